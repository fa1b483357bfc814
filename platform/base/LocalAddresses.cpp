/*
 * Sorts addresses into this computer, local networks or the Internet, and answers where a URL host
 * leads. PlaceOfIPv4 and PlaceOfIPv6 hold the byte rules, and every public test goes through
 * PlaceOfAddressBytes; literals reach it through ReadAddressLiteral, socket addresses through
 * their address field. LookUpHost tries HostKnownWithoutLookUp first and sends only a name left
 * over to getaddrinfo, whose addresses are judged by the same rules and kept as numeric text.
 */
#include "LocalAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

AddressPlace PlaceOfIPv4(const unsigned char* a)
{
    if (a[0] == 127 || (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0))
        return AddressPlace::thisComputer;
    const bool local = a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
                       (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
                       (a[0] == 100 && (a[1] & 0xc0) == 64) || // shared address space
                       (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255);
    return local ? AddressPlace::localNetwork : AddressPlace::internet;
}

AddressPlace PlaceOfIPv6(const unsigned char* a)
{
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char kCompatible[12] = {};
    static const unsigned char kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    static const unsigned char kLocalNat64[6] = {0, 0x64, 0xff, 0x9b, 0, 0x01};
    if (std::memcmp(a, kCompatible, sizeof kCompatible) == 0) {
        if (a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] <= 1)
            return AddressPlace::thisComputer; // :: and ::1
        return PlaceOfIPv4(a + 12);
    }
    if (std::memcmp(a, kMapped, sizeof kMapped) == 0)
        return PlaceOfIPv4(a + 12);
    if (std::memcmp(a, kNat64, sizeof kNat64) == 0)
        return PlaceOfIPv4(a + 12) == AddressPlace::internet ? AddressPlace::internet : AddressPlace::localNetwork;
    if (std::memcmp(a, kLocalNat64, sizeof kLocalNat64) == 0)
        return AddressPlace::localNetwork;
    // The first test covers fc00:: to fdff::, the second, with the top bit of the second byte,
    // fe80:: to feff::.
    const bool local = (a[0] & 0xfe) == 0xfc                       // unique local
                       || (a[0] == 0xfe && (a[1] & 0x80) == 0x80); // link-local fe80::/10, site-local fec0::/10
    return local ? AddressPlace::localNetwork : AddressPlace::internet;
}

// The bytes of an address literal (PlaceOfAddressLiteral's spellings): its family, or 0 for a name.
int ReadAddressLiteral(std::string inText, unsigned char* outBytes)
{
    if (inText.size() > 2 && inText.front() == '[' && inText.back() == ']')
        inText = inText.substr(1, inText.size() - 2);
    if (inText.empty())
        return 0;
    if (const size_t zone = inText.find('%'); zone != std::string::npos) {
        // A zone names the interface an IPv6 address is reached through; it is no part of the
        // address ("%25" is how a URL writes the "%").
        if (zone + 1 >= inText.size())
            return 0;
        // Everything from the '%' on is dropped, so "fe80::1%25lo" and "fe80::1%lo" give the same
        // bytes, and text with a zone is read only as IPv6.
        inText.erase(zone);
        return inet_pton(AF_INET6, inText.c_str(), outBytes) == 1 ? AF_INET6 : 0;
    }
    if (inet_pton(AF_INET6, inText.c_str(), outBytes) == 1)
        return AF_INET6;
    // As resolvers and URL parsers read IPv4; a name that merely begins with digits is not one.
    in_addr four {};
    if (inet_aton(inText.c_str(), &four) != 0 &&
        inText.find_first_not_of("0123456789abcdefxABCDEFX.") == std::string::npos) {
        std::memcpy(outBytes, &four, 4);
        return AF_INET;
    }
    return 0;
}

// "localhost" and its subdomains, which resolvers answer with loopback whatever the hosts file says.
bool IsLocalhostName(std::string inName)
{
    // Case and one final dot are ignored, so "Foo.LOCALHOST." matches; ".localhost" alone and
    // "xlocalhost" do not.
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
    // AF_UNSPEC asks for IPv4 and IPv6; one socket type keeps getaddrinfo from repeating each
    // address once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed look-up or an empty list is unknown, the default HostLookup.
    if (getaddrinfo(inName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    // Starts beyond and turns local at the first local address; once local it never turns back.
    HostLookup lookup {HostReach::beyond, {}};
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (address->ai_family != AF_INET && address->ai_family != AF_INET6)
            continue;
        if (IsLocalSocketAddress(address->ai_addr))
            lookup.reach = HostReach::local;
        lookup.addresses.push_back(NumericAddress(address->ai_addr));
    }
    freeaddrinfo(found);
    // Entries of other families are skipped, so a list with none left is unknown too.
    if (lookup.addresses.empty())
        return {};
    return lookup;
}

} // namespace

AddressPlace PlaceOfAddressBytes(int inFamily, const unsigned char* inBytes)
{
    if (inFamily == AF_INET)
        return PlaceOfIPv4(inBytes);
    if (inFamily == AF_INET6)
        return PlaceOfIPv6(inBytes);
    return AddressPlace::internet;
}

std::optional<AddressPlace> PlaceOfAddressLiteral(const std::string& inText)
{
    unsigned char bytes[16] = {};
    const int family = ReadAddressLiteral(inText, bytes);
    if (family == 0)
        return std::nullopt;
    return PlaceOfAddressBytes(family, bytes);
}

bool IsLoopbackAddressBytes(int inFamily, const unsigned char* inBytes)
{
    return PlaceOfAddressBytes(inFamily, inBytes) == AddressPlace::thisComputer;
}

bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes)
{
    return PlaceOfAddressBytes(inFamily, inBytes) != AddressPlace::internet;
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
    // inet_pton takes IPv4 only in the four-part dotted form, so an unbracketed "10.1" falls
    // through to a look-up; a found address is given in its canonical text.
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, text.c_str(), bytes) != 1)
            continue;
        inet_ntop(family, bytes, numeric, sizeof numeric);
        return HostLookup{IsLocalAddressBytes(family, bytes) ? HostReach::local : HostReach::beyond, {numeric}};
    }
    // With a zone: the address with the zone as written (a connection needs it).
    if (const size_t zone = text.find('%'); zone != std::string::npos && zone + 1 < text.size() &&
                                            inet_pton(AF_INET6, text.substr(0, zone).c_str(), bytes) == 1) {
        inet_ntop(AF_INET6, bytes, numeric, sizeof numeric);
        // The zone name after "%25" or a bare "%": "[fe80::1%25eth0]" gives "fe80::1%eth0", judged
        // local.
        const std::string name = text.compare(zone, 3, "%25") == 0 && text.size() > zone + 3 ? text.substr(zone + 3)
                                                                                               : text.substr(zone + 1);
        return HostLookup{IsLocalAddressBytes(AF_INET6, bytes) ? HostReach::local : HostReach::beyond,
                          {std::string(numeric) + "%" + name}};
    }
    // Brackets that hold no address make the host unknown rather than a name to look up.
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
