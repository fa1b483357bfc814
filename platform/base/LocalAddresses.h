// Whether an address lies on this computer or its own networks, never beyond a router to the
// Internet: loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local
// (169.254/16, fe80::/10), "this network" (0/8, ::) and IPv4 addresses mapped into IPv6.
// Pure; any thread.
#pragma once

#include <sys/socket.h>

// 4 bytes for AF_INET, 16 for AF_INET6; false for any other family.
bool IsLocalAddressBytes(int inFamily, const unsigned char* inBytes);
// The address of a socket address (sockaddr_in or sockaddr_in6).
bool IsLocalSocketAddress(const sockaddr* inAddress);
