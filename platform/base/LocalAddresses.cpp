#include "LocalAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool IsLocalIPv4(const unsigned char* a)
{
    return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
}

// "localhost" and its subdomains, which resolvers answer with loopback whatever the hosts file says.
bool IsLocalhostName(std::string inName)
{
    std::transform(inName.begin(), inName.end(), inName.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (!inName.empty() && inName.back() == '.')
        inName.pop_back();
    static const std::string kName = "localhost";
    static const std::string kSuffix = ".localhost";
    return inName == kName ||
           (inName.size() > kSuffix.size() && inName.compare(inName.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
}

// Every address the name has, local when any one is: a name may carry a public and a local one.
HostReach LookedUpReach(const std::string& inName)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(inName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return HostReach::unknown;
    bool local = false;
    for (const addrinfo* address = found; address && !local; address = address->ai_next)
        local = IsLocalSocketAddress(address->ai_addr);
    freeaddrinfo(found);
    return local ? HostReach::local : HostReach::beyond;
}

} // namespace

bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes)
{
    if (inFamily == AF_INET)
        return IsLocalIPv4(inBytes);
    if (inFamily != AF_INET6)
        return false;
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(inBytes, kMappedPrefix, sizeof kMappedPrefix) == 0)
        return IsLocalIPv4(inBytes + 12);
    static const unsigned char kUnspecified[15] = {};
    if (std::memcmp(inBytes, kUnspecified, sizeof kUnspecified) == 0 && inBytes[15] <= 1)
        return true; // :: and ::1
    return (inBytes[0] & 0xfe) == 0xfc                       // unique local
        || (inBytes[0] == 0xfe && (inBytes[1] & 0xc0) == 0x80); // link-local
}

bool IsLocalSocketAddress(const sockaddr* inAddress)
{
    if (!inAddress)
        return false;
    if (inAddress->sa_family == AF_INET)
        return IsLocalAddressBytes(
            AF_INET, reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(inAddress)->sin_addr));
    if (inAddress->sa_family == AF_INET6)
        return IsLocalAddressBytes(
            AF_INET6, reinterpret_cast<const sockaddr_in6*>(inAddress)->sin6_addr.s6_addr);
    return false;
}

HostReach HostReachOf(const std::string& inHost)
{
    if (inHost.empty())
        return HostReach::unknown;
    if (IsLocalhostName(inHost))
        return HostReach::local;
    const bool bracketed = inHost.size() > 2 && inHost.front() == '[' && inHost.back() == ']';
    const std::string text = bracketed ? inHost.substr(1, inHost.size() - 2) : inHost;
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return IsLocalAddressBytes(AF_INET, bytes) ? HostReach::local : HostReach::beyond;
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return IsLocalAddressBytes(AF_INET6, bytes) ? HostReach::local : HostReach::beyond;
    return bracketed ? HostReach::unknown : LookedUpReach(text);
}
