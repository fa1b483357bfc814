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

std::string NumericAddress(const sockaddr* inAddress)
{
    if (!inAddress || (inAddress->sa_family != AF_INET && inAddress->sa_family != AF_INET6))
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = inAddress->sa_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(inAddress)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(inAddress)->sin6_addr);
    return inet_ntop(inAddress->sa_family, bytes, text, sizeof text) ? std::string(text) : std::string();
}

// Every address the name has, local when any one is: a name may carry a public and a local one.
HostLookup LookedUp(const std::string& inName)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(inName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    HostLookup lookup {HostReach::beyond, {}};
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (address->ai_family != AF_INET && address->ai_family != AF_INET6)
            continue;
        if (IsLocalSocketAddress(address->ai_addr))
            lookup.reach = HostReach::local;
        lookup.addresses.push_back(NumericAddress(address->ai_addr));
    }
    freeaddrinfo(found);
    if (lookup.addresses.empty())
        return {};
    return lookup;
}

const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

} // namespace

bool IsLoopbackAddressBytes(int inFamily, const unsigned char* inBytes)
{
    if (inFamily == AF_INET)
        return inBytes[0] == 127;
    if (inFamily != AF_INET6)
        return false;
    if (std::memcmp(inBytes, kMappedPrefix, sizeof kMappedPrefix) == 0)
        return inBytes[12] == 127;
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(inBytes, kLoopback, sizeof kLoopback) == 0;
}

bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes)
{
    if (inFamily == AF_INET)
        return IsLocalIPv4(inBytes);
    if (inFamily != AF_INET6)
        return false;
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

std::string SocketAddressText(const sockaddr* inAddress)
{
    return NumericAddress(inAddress);
}

std::optional<HostLookup> HostKnownWithoutLookUp(const std::string& inHost)
{
    if (inHost.empty())
        return HostLookup{};
    if (IsLocalhostName(inHost))
        return HostLookup{HostReach::local, {"127.0.0.1", "::1"}};
    const bool bracketed = inHost.size() > 2 && inHost.front() == '[' && inHost.back() == ']';
    const std::string text = bracketed ? inHost.substr(1, inHost.size() - 2) : inHost;
    unsigned char bytes[16] = {};
    char numeric[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, text.c_str(), bytes) != 1)
            continue;
        inet_ntop(family, bytes, numeric, sizeof numeric);
        return HostLookup{IsLocalAddressBytes(family, bytes) ? HostReach::local : HostReach::beyond, {numeric}};
    }
    if (bracketed)
        return HostLookup{};
    return std::nullopt;
}

HostLookup LookUpHost(const std::string& inHost)
{
    if (const std::optional<HostLookup> known = HostKnownWithoutLookUp(inHost))
        return *known;
    return LookedUp(inHost);
}
