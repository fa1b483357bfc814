// What one HTTP request asks for: the URL (held whole, never cut), GET or HEAD, whether
// redirects are followed, the User-Agent, Basic credentials, the connect and idle time-outs,
// the largest body taken and any extra header lines. A plain value; any thread.
#pragma once

#include "AllowedEndpoints.h"

#include <cstdint>
#include <string>
#include <vector>

struct HttpRequestOptions {
    std::string url;
    bool head = false;              // HEAD (no body) instead of GET
    bool followRedirects = true;    // at most kMaxRedirects, http and https only
    std::string userAgent;          // control characters are dropped before it is sent
    std::string userName;           // Basic credentials go out only when both are non-empty,
    std::string password;           // on the first request, never to another origin
    int connectTimeoutSeconds = 60; // 0 or less counts as 60
    int idleTimeoutSeconds = 60;    // no byte for this long ends the request; 0 or less: 60
    std::vector<std::string> headerLines; // extra "Name: value" lines, sent as they stand
    // A body larger than this, counted after decoding (a small gzip body can inflate to
    // gigabytes), ends the request as a failure; 0 takes any size.
    uint64_t maxBodyBytes = 0;
    // Set for a request that an answer from a public address named (an update list's download):
    // it may reach no more than that answer's site could, by a redirect, so its first connection
    // too must not go to this computer or its networks.
    bool namedByPublicSite = false;
    // When held (AllowedEndpoints::IsHeld), the only addresses and ports any connection of the request may go to (none for Nowhere), its
    // redirects' included. A name listed there is not looked up again: it leads to its listed
    // addresses. Any other name is not looked up at all, and a connection elsewhere (a redirect
    // to another address or port) ends the request with a text naming where it led.
    AllowedEndpoints onlyEndpoints;

    static constexpr int kMaxRedirects = 10;
    static constexpr int kDefaultTimeoutSeconds = 60;
};
