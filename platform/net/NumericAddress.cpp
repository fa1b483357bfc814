#include "NumericAddress.h"

#include <arpa/inet.h>

std::optional<in_addr> ReadIPv4Address(const QString& inText)
{
    const QByteArray text = inText.simplified().toLatin1();
    // inet_aton ignores what follows a space, and takes a text with a colon for no IPv4 address
    // anyway; neither is an address here.
    if (text.contains(' ') || text.contains(':'))
        return std::nullopt;
    in_addr address{};
    if (::inet_aton(text.constData(), &address) == 0)
        return std::nullopt;
    return address;
}

std::optional<in6_addr> ReadIPv6Address(const QString& inText)
{
    QByteArray text = inText.simplified().toLatin1();
    const qsizetype zone = text.indexOf('%');
    if (zone >= 0)
        text.truncate(zone);
    in6_addr address{};
    if (::inet_pton(AF_INET6, text.constData(), &address) != 1)
        return std::nullopt;
    return address;
}
