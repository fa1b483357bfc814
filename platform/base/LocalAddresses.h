// Where an address leads: this computer (loopback 127/8 and ::1, and 0.0.0.0 and ::, which a
// connection takes for this computer), its own networks, never beyond a router to the Internet
// (private 10/8, 172.16/12, 192.168/16, fc00::/7; link-local 169.254/16, fe80::/10; site-local
// fec0::/10; the shared address space 100.64/10 of a provider's network; "this network" 0/8; the
// limited broadcast 255.255.255.255; the local-use NAT64 prefix 64:ff9b:1::/48), or the
// Internet. An IPv4 address written into IPv6 (mapped ::ffff:a.b.c.d, compatible ::a.b.c.d)
// leads where the IPv4 address does; one behind the NAT64 prefix 64:ff9b::/96 where the gateway
// takes it: the Internet for an Internet address, the gateway's own networks for any other.
// Any thread; only LookUpHost looks anything up.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

enum class AddressPlace { internet, localNetwork, thisComputer };
// The one rule of where an address leads (above). 4 bytes for AF_INET, 16 for AF_INET6; the
// Internet for any other family.
AddressPlace PlaceOfAddressBytes(int inFamily, const unsigned char* inBytes);
// Where an address literal leads, in any spelling a URL or a resolver reads as an address: IPv4
// as inet_aton reads it ("10.1", "0x0a.0.0.1", "0177.0.0.1", "167772161"), IPv6 with or without
// brackets, with a zone naming the interface ("fe80::1%lo", "[fe80::1%25lo]", as a URL escapes
// it); nothing for a name.
std::optional<AddressPlace> PlaceOfAddressLiteral(const std::string& inText);
// Not the Internet (PlaceOfAddressBytes).
bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes);
// This computer (PlaceOfAddressBytes).
bool IsLoopbackAddressBytes(int inFamily, const unsigned char* inBytes);
// The address of a socket address (sockaddr_in or sockaddr_in6).
bool IsLocalSocketAddress(const sockaddr* inAddress);
// The numeric text of a socket address ("203.0.113.7", "::1"), as LookUpHost gives addresses;
// empty for another family.
std::string SocketAddressText(const sockaddr* inAddress);

// Where a host of a URL (a name, an address, or an IPv6 address in brackets) leads.
enum class HostReach { local, beyond, unknown };
// Where a host leads and every address it leads to, numeric ("203.0.113.7", "::1"): what a
// connection to the host must use so that it goes where the host was judged to lead.
struct HostLookup {
    HostReach reach = HostReach::unknown;
    std::vector<std::string> addresses; // empty when unknown
};
// "localhost" and names under it (with or without the final dot) lead to 127.0.0.1 and ::1, and
// an address to itself, without a look-up; any other name is looked up once (blocking) and is
// local when any of its addresses is; unknown when it cannot be looked up.
HostLookup LookUpHost(const std::string& inHost);
// Where a host leads when that is known without asking anyone: a localhost name or an address
// (LookUpHost's answer for them; an IPv6 address with a zone is answered as written, zone and
// all); nothing for a name only a look-up can tell.
std::optional<HostLookup> HostKnownWithoutLookUp(const std::string& inHost);
