// Whether an address lies on this computer or its own networks, never beyond a router to the
// Internet: loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local
// (169.254/16, fe80::/10), "this network" (0/8, ::) and IPv4 addresses mapped into IPv6.
// Any thread; only HostReach looks anything up.
#pragma once

#include <sys/socket.h>

#include <string>

// 4 bytes for AF_INET, 16 for AF_INET6; false for any other family.
bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes);
// The address of a socket address (sockaddr_in or sockaddr_in6).
bool IsLocalSocketAddress(const sockaddr* inAddress);

// Where a host of a URL (a name, an address, or an IPv6 address in brackets) leads.
enum class HostReach { local, beyond, unknown };
// "localhost" and names under it (with or without the final dot) and local addresses are local
// without a look-up; any other name is looked up (blocking) and is local when any of its
// addresses is; unknown when it cannot be looked up.
HostReach HostReachOf(const std::string& inHost);
