// Whether an address lies on this computer or its own networks, never beyond a router to the
// Internet: loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local
// (169.254/16, fe80::/10), "this network" (0/8, ::) and IPv4 addresses mapped into IPv6.
// Any thread; only LookUpHost looks anything up.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

// 4 bytes for AF_INET, 16 for AF_INET6; false for any other family.
bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes);
// Whether the address is this computer's own loopback: 127/8, ::1, or 127/8 mapped into IPv6.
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
// (LookUpHost's answer for them); nothing for a name only a look-up can tell.
std::optional<HostLookup> HostKnownWithoutLookUp(const std::string& inHost);
