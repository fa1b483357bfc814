/*
 * Reads, normalises and matches endpoint lists. Every address, whether from the text form, from
 * Add or from a connection, goes through CanonicalAddress before it is stored or compared, so
 * differently spelled literals of one address match. Host names go through NameKey instead.
 * FromText builds a held list by calling Add once per entry, and Add skips duplicates. Allows,
 * AllowsSocket and AddressesFor only read the list.
 */
#include "AllowedEndpoints.h"

#include "LocalAddresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Lower(std::string text)
{
    // Each byte is taken as unsigned char because tolower on a negative char value is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A name as compared: lower case, without one final dot ("Flip.Example." is flip.example).
std::string NameKey(const std::string& host)
{
    std::string key = Lower(host);
    // Only one dot is removed, so "a.." becomes "a.".
    if (!key.empty() && key.back() == '.')
        key.pop_back();
    return key;
}

std::optional<uint16_t> PortOf(const std::string& text)
{
    // Digits only, and at most five, so stol cannot overflow and signs or spaces are refused;
    // "00080" still reads as 80.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const long port = std::stol(text);
    // Both 0 and 65536 are refused.
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return uint16_t(port);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: "a;;b" splits into "a", "" and "b", and the empty text gives a single
    // empty part.
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::optional<std::string> CanonicalAddress(const std::string& literal)
{
    std::string text = literal;
    // Brackets are removed only as a pair with something between them; "[]" is left as it is and
    // then fails to read.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.find('%') != std::string::npos)
        return std::nullopt; // a zone names an interface, not an address of its own
    char numeric[INET6_ADDRSTRLEN] = {};
    in6_addr six {};
    if (inet_pton(AF_INET6, text.c_str(), &six) == 1) {
        static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(six.s6_addr, kMapped, sizeof kMapped) == 0)
            return inet_ntop(AF_INET, six.s6_addr + 12, numeric, sizeof numeric) ? std::optional<std::string>(numeric)
                                                                                 : std::nullopt;
        // inet_ntop writes the compressed form, so "0:0:0:0:0:0:0:1" becomes "::1".
        return inet_ntop(AF_INET6, &six, numeric, sizeof numeric) ? std::optional<std::string>(numeric) : std::nullopt;
    }
    // inet_aton reads what resolvers and URL parsers take for IPv4: "127.1", "0x7f000001",
    // "2130706433", "0177.0.0.1". A name that merely begins with digits is not one.
    in_addr four {};
    if (inet_aton(text.c_str(), &four) != 0 && text.find_first_not_of("0123456789abcdefxABCDEFX.") == std::string::npos)
        return inet_ntop(AF_INET, &four, numeric, sizeof numeric) ? std::optional<std::string>(numeric) : std::nullopt;
    return std::nullopt;
}

AllowedEndpoints AllowedEndpoints::Nowhere()
{
    AllowedEndpoints nowhere;
    // The held flag makes this empty list a rule that refuses every connection.
    nowhere.mHeld = true;
    return nowhere;
}

void AllowedEndpoints::Add(const std::string& host, const std::vector<std::string>& addresses, uint16_t port)
{
    // Port 0, which DefaultPort returns for an unknown scheme, is never listed.
    if (port == 0)
        return;
    // A host that is an address literal is stored in its canonical form, and any other host as its
    // name key ("Flip.Example." becomes "flip.example").
    const std::string name = CanonicalAddress(host).value_or(NameKey(host));
    for (const std::string& address : addresses) {
        const std::optional<std::string> canonical = CanonicalAddress(address);
        if (!canonical)
            continue;
        const AllowedEndpoint endpoint {name, *canonical, port};
        // Duplicates are skipped so that each endpoint appears once in the list and in its text.
        if (std::find(mEndpoints.begin(), mEndpoints.end(), endpoint) == mEndpoints.end())
            mEndpoints.push_back(endpoint);
    }
}

bool AllowedEndpoints::Allows(const std::string& address, uint16_t port) const
{
    const std::optional<std::string> canonical = CanonicalAddress(address);
    // An address that does not read as numeric is never allowed.
    return canonical && std::any_of(mEndpoints.begin(), mEndpoints.end(), [&](const AllowedEndpoint& each) {
               return each.address == *canonical && each.port == port;
           });
}

bool AllowedEndpoints::AllowsSocket(const sockaddr* address) const
{
    if (!address)
        return false;
    uint16_t port = 0;
    // The port is converted to host order to compare with the list; families other than IPv4 and
    // IPv6 are refused.
    if (address->sa_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address->sa_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    else
        return false;
    return Allows(SocketAddressText(address), port);
}

std::vector<std::string> AllowedEndpoints::AddressesFor(const std::string& host, uint16_t port) const
{
    std::vector<std::string> addresses;
    // An address literal is never matched by name; it is returned only when it is itself listed at
    // this port.
    if (const std::optional<std::string> literal = CanonicalAddress(host)) {
        if (Allows(*literal, port))
            addresses.push_back(*literal);
        return addresses;
    }
    const std::string name = NameKey(host);
    // For example, AddressesFor("FLIP.example.", 80) finds the entries added for "flip.example" at
    // port 80.
    for (const AllowedEndpoint& each : mEndpoints)
        if (each.host == name && each.port == port)
            addresses.push_back(each.address);
    return addresses;
}

std::string AllowedEndpoints::ToText() const
{
    std::string text;
    for (const AllowedEndpoint& each : mEndpoints)
        text += (text.empty() ? "" : ";") + each.host + "," + each.address + "," + std::to_string(each.port);
    return text;
}

std::optional<AllowedEndpoints> AllowedEndpoints::FromText(const std::string& text)
{
    AllowedEndpoints list = Nowhere();
    // Empty text gives the held list to nowhere, not the absence of a rule.
    if (text.empty())
        return list;
    for (const std::string& entry : Split(text, ';')) {
        const std::vector<std::string> fields = Split(entry, ',');
        // One bad entry rejects the whole text; a trailing ";" gives an empty entry with a single
        // field and fails here.
        if (fields.size() != 3 || fields[0].empty())
            return std::nullopt;
        const std::optional<std::string> address = CanonicalAddress(fields[1]);
        const std::optional<uint16_t> port = PortOf(fields[2]);
        if (!address || !port)
            return std::nullopt;
        list.Add(fields[0], {*address}, *port);
    }
    return list;
}

uint16_t AllowedEndpoints::DefaultPort(const std::string& scheme)
{
    const std::string lower = Lower(scheme);
    // The scheme is compared without case, so "HTTPS" gives 443.
    if (lower == "http" || lower == "ws")
        return 80;
    if (lower == "https" || lower == "wss")
        return 443;
    return 0;
}

std::string AllowedEndpoints::Describe(const std::string& address, uint16_t port)
{
    // A colon marks IPv6, which is bracketed so its colons are not mistaken for the port.
    const bool six = address.find(':') != std::string::npos;
    return (six ? "[" + address + "]" : address) + " port " + std::to_string(port);
}
