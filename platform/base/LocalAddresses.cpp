#include "LocalAddresses.h"

#include <netinet/in.h>

#include <cstring>

namespace {

bool IsLocalIPv4(const unsigned char* a)
{
    return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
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
