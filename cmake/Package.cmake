# `cpack -G DEB` from the build folder: a Debian package of what `cmake --install` puts in place,
# its maintainer, home page and version those of the top-level CMakeLists.txt.
# The library dependencies are computed from the installed binaries (dpkg-shlibdeps), so no
# hand-kept list can drift from what the programs link. What is loaded by name at run time is
# invisible there and named here, each only when no installed binary links it (dpkg-shlibdeps
# names those, and a name given twice is a fault in the control file): Qt's SQLite driver, which
# holds the Message Monitor's store; Qt's platform plugins, without which no window opens;
# libcurl, libsndfile and libasound, libqpdf and libsecret, loaded at the first web request,
# sound, PDF and keychain use (libgnutls, loaded at the first document mark, is linked by the
# secure road's module). chromium is only recommended: page imaging alone needs it, and
# says so when it is missing.
set(CPACK_PACKAGE_NAME brevanto)
set(CPACK_PACKAGE_VENDOR "Brevanto")
set(CPACK_PACKAGE_CONTACT "${BREVANTO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BREVANTO_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personalised bulk e-mail through your own mail server")
set(CPACK_PACKAGE_DESCRIPTION "Brevanto sends one message to many recipients, each copy personalised
with merge tags, through the SMTP server you choose: throttling, batches,
pause and resume, retries, scheduling and preview. Its Message Monitor
records opened messages, and its companion tool, Pictavor, renders web
pages to images that a mailing can attach.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2, libcurl4, libqpdf29, libqt6sql6-sqlite, libsecret-1-0, libsndfile1, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, hunspell-en-us, xdg-utils")
set(CPACK_GENERATOR DEB)
include(CPack)
