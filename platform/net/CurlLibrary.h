// CurlLibrary: libcurl, loaded at the first HTTP request instead of with the program (with the
// TLS, directory, SSH and compression libraries it brings, loading it takes some 35 ms). The
// calls are those of <curl/curl.h>, reached through a table of the loaded library's functions;
// its global set-up runs once, right after loading (safe beside other threads: the library
// says so of itself, and a library that does not is refused). Any thread; never throws.
// Internal to platform/net.
#pragma once

#include <curl/curl.h>

#include <string>

struct CurlCalls {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
};

namespace CurlLibrary {
// The library's calls, loading it first; null when it cannot be loaded or set up.
const CurlCalls* Calls();
// Why Calls() answered null, as a sentence.
std::string UnavailableText();
// The calls of the library once Calls() has answered them (what runs on a handle it made).
const CurlCalls& Loaded();
} // namespace CurlLibrary
