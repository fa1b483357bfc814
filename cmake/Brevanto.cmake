# Shared helpers: every folder is one static library made of the sources it holds,
# every test folder one GoogleTest executable registered test by test with CTest.

# brevanto_folder_library(<target> [SUBDIRS <folders>...] [DEPS <targets>...]
#                         [PCH <headers>... | PCH_FROM <target>])
# SUBDIRS: the library is made of those sub-folders of the current folder (each one an include
# folder of its users) instead of the current folder's own files.
# PCH_FROM: uses that target's precompiled header instead of making one of its own (the header
# is a few hundred megabytes; one copy serves every target whose flags agree).
function(brevanto_folder_library target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "SUBDIRS;DEPS;PCH" ${ARGN})
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SUBDIRS)
    list(TRANSFORM ARG_SUBDIRS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE folders)
  endif()
  set(sources "")
  set(headers "")
  foreach(folder IN LISTS folders)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  if(NOT sources)
    # A folder that holds no code yet still links, so its users can be written first.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${folders})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${folders})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  endif()
endfunction()

# brevanto_loaded_library(<target> <library> <macro>)
# For a library loaded by name when first needed (SharedLibrary): <target> gets the macro
# <macro> holding the shared-object name that the file `-l<library>` would link names in itself
# (libcurl.so.4 for curl), and is not linked to the library.
function(brevanto_loaded_library target library macro)
  find_library(BREVANTO_${library}_FILE NAMES ${library} REQUIRED)
  get_filename_component(file "${BREVANTO_${library}_FILE}" REALPATH)
  execute_process(COMMAND ${CMAKE_READELF} -d "${file}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" soname_line "${dynamic}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "${file} names no shared-object name to load it by")
  endif()
  target_compile_definitions(${target} PRIVATE ${macro}="${CMAKE_MATCH_1}")
endfunction()

# brevanto_test_folder(<target> DEPS <targets>... [RUN_UNDER <wrapper>] [BROWSER_TESTS <filter>])
# RUN_UNDER: a script that every test (and the listing of the tests) runs under.
# BROWSER_TESTS: a GoogleTest filter of the tests that run a browser. Each takes one of ctest's
# "browsers" (scripts/test.sh says how many there are): it starts only once one is free, so its
# time limit does not run while it waits for the others.
function(brevanto_test_folder target)
  cmake_parse_arguments(ARG "" "RUN_UNDER;BROWSER_TESTS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${target} ${sources} ${headers})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} brevanto_test_main GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    BREVANTO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    BREVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_precompile_headers(${target} REUSE_FROM brevanto_test_main)
  if(ARG_RUN_UNDER)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${ARG_RUN_UNDER})
  endif()
  if(NOT ARG_BROWSER_TESTS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_BROWSER_TESTS}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_BROWSER_TESTS}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 RESOURCE_GROUPS "browsers:1")
endfunction()
