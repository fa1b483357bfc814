// Where a received mailing's web page is fetched from, as its form says it: an address literal,
// in whatever spelling a URL writes it, is named as the place it is (this computer, a private
// network, the Internet) and never as a name to be looked up; a name is said to be looked up
// once. The page's address as a document carries it, through the form's own reading of it.
#include "MailingDisclosure.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

constexpr const char* kComputer = "on this computer";
constexpr const char* kPrivate = "on a private network (this computer's or your local network)";
constexpr const char* kInternet = "on the Internet";
constexpr const char* kLookedUp = "Its name is looked up once";

} // namespace

TEST(WebPagePlace, EveryAddressLiteralIsNamedAsThePlaceItIsAndOnlyANameIsLookedUp)
{
    const struct {
        const char* url;
        const char* place;
        bool name; // looked up after the OK
    } cases[] = {
        // Scoped by a zone, as a URL escapes it and as typed (the URL reader takes it too).
        {"http://[fe80::1%25lo]:18098/p", kPrivate, false},
        {"http://[fe80::1%25eth0]/p", kPrivate, false},
        {"http://[fe80::1%eth0]:18098/p", kPrivate, false},
        {"http://[::1%25lo]:18098/p", kComputer, false},
        // IPv4 written into IPv6: compatible, mapped, NAT64 (well-known and local-use prefixes).
        {"http://[::127.0.0.1]:18098/p", kComputer, false},
        {"http://[::7f00:1]/p", kComputer, false},
        {"http://[::10.0.0.1]/p", kPrivate, false},
        {"http://[::ffff:a00:1]/p", kPrivate, false},
        {"http://[::ffff:127.0.0.1]/p", kComputer, false},
        {"http://[::ffff:203.0.113.7]/p", kInternet, false},
        {"http://[64:ff9b::a00:1]/p", kPrivate, false},
        {"http://[64:ff9b::10.0.0.1]/p", kPrivate, false},
        {"http://[64:ff9b::127.0.0.1]/p", kPrivate, false},
        {"http://[64:ff9b::cb00:7107]/p", kInternet, false},
        {"http://[64:ff9b:1::a00:1]/p", kPrivate, false},
        // The shared address space of a provider's network, and its edges.
        {"http://100.64.0.1/p", kPrivate, false},
        {"http://100.127.255.254/p", kPrivate, false},
        {"http://100.63.255.255/p", kInternet, false},
        {"http://100.128.0.1/p", kInternet, false},
        // What a connection takes for this computer.
        {"http://0.0.0.0:8080/p", kComputer, false},
        {"http://[::]/p", kComputer, false},
        {"http://0/p", kComputer, false},
        // IPv4 in the spellings resolvers read.
        {"http://0x7f.1/p", kComputer, false},
        {"http://0177.0.0.1/p", kComputer, false},
        {"http://2130706433/p", kComputer, false},
        {"http://0x0a.0.0.1/p", kPrivate, false},
        {"http://10.1/p", kPrivate, false},
        {"http://[fec0::1]/p", kPrivate, false},
        {"http://[fd00::1]/p", kPrivate, false},
        {"http://[2001:db8::1]/p", kInternet, false},
        {"http://203.0.113.7/p", kInternet, false},
        // Names, however much they look like addresses.
        {"http://page.author.example/p", kInternet, true},
        {"http://127.0.0.1.nip.example/p", kInternet, true},
        {"http://1.2.3.4.5/p", kInternet, true},
        {"http://localhost:18098/p", kComputer, false},
    };
    static const QRegularExpression kFetched(QStringLiteral("fetched from the host: (.*) port (\\d+), (.*)\\."));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        MailingDisclosure what;
        what.server = QStringLiteral("127.0.0.1");
        what.port = 25;
        what.SetWebSource(QString::fromLatin1(test.url));
        const QString form = what.Form().PlainText();
        const QRegularExpressionMatch fetched = kFetched.match(form);
        ASSERT_TRUE(fetched.hasMatch()) << form.toStdString();
        EXPECT_EQ(fetched.captured(3).toStdString(), test.place);
        EXPECT_EQ(form.contains(QLatin1String(kLookedUp)), test.name);
    }
}
