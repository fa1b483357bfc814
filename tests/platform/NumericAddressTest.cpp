// Numeric addresses in each form they are written in, and texts that only look like one.
#include "NumericAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

// Turns an optional address into inet_ntop's text form, or "none" when empty, so cases compare as
// plain strings.
std::string Text(const std::optional<in_addr>& inAddress)
{
    char text[INET_ADDRSTRLEN] = {};
    // The buffer's size fits the longest form. inet_ntop's result points into text and is copied
    // into the returned string before text goes out of scope.
    return inAddress ? ::inet_ntop(AF_INET, &*inAddress, text, sizeof(text)) : "none";
}

std::string Text(const std::optional<in6_addr>& inAddress)
{
    char text[INET6_ADDRSTRLEN] = {};
    return inAddress ? ::inet_ntop(AF_INET6, &*inAddress, text, sizeof(text)) : "none";
}

} // namespace

TEST(NumericAddress, IsReadInEveryWrittenFormAndNothingElseIs)
{
    const struct {
        const char* text;
        const char* v4;
        const char* v6;
    } cases[] = {
        {"192.0.2.1", "192.0.2.1", "none"},
        {" 127.0.0.1\t", "127.0.0.1", "none"},
        {"127.1", "127.0.0.1", "none"},
        {"0x7f.0.0.1", "127.0.0.1", "none"},
        {"0177.0.0.1", "127.0.0.1", "none"},
        {"0", "0.0.0.0", "none"},
        {"::1", "none", "::1"},
        {"fe80::1%eth0", "none", "fe80::1"},
        {" ::ffff:127.0.0.1 ", "none", "::ffff:127.0.0.1"},
        {"127.0.0.1 x", "none", "none"},
        {"256.0.0.1", "none", "none"},
        {"1.2.3.4.5", "none", "none"},
        {"[::1]", "none", "none"},
        {"mail.example", "none", "none"},
        {"", "none", "none"},
    };
    for (const auto& c : cases) {
        // An IPv4 text must give none as IPv6 and the reverse, so neither reader accepts the
        // other's form.
        EXPECT_EQ(Text(ReadIPv4Address(QString::fromLatin1(c.text))), c.v4) << c.text;
        EXPECT_EQ(Text(ReadIPv6Address(QString::fromLatin1(c.text))), c.v6) << c.text;
    }
}
