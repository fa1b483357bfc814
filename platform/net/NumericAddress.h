// NumericAddress: IP addresses written as numbers, read in every form they are written in: IPv4
// as inet_aton reads it ("192.0.2.1", "127.1", "0x7f.0.0.1"), IPv6 with or without a zone
// ("fe80::1%eth0"), spaces around either ignored. Anything else (a host name, an address in
// brackets, words after the address) is not an address. Any thread.
#pragma once

#include <QString>

#include <netinet/in.h>
#include <optional>

std::optional<in_addr> ReadIPv4Address(const QString& inText);
std::optional<in6_addr> ReadIPv6Address(const QString& inText);
