// The one address rule every typed field and every import is held to: a domain in its own
// letters goes in its ASCII form; what the send would refuse is refused, with a reason that
// names what is wrong.
#include "SendableAddress.h"

#include <gtest/gtest.h>

TEST(SendableAddressTest, TheSendTakesWhatItCanCarryAndSaysWhyNot)
{
    const struct {
        const char* written;
        const char* sent;  // empty: refused
        const char* why;   // a part of the reason
    } cases[] = {
        {"ann@example.org", "ann@example.org", ""},
        {"  ann@example.org ", "ann@example.org", ""},
        {"joerg@müller.example", "joerg@xn--mller-kva.example", ""},
        {"ann@bücher.例え", "ann@xn--bcher-kva.xn--r8jz45g", ""},
        {"o'brien+tag@x-y.example.org", "o'brien+tag@x-y.example.org", ""},
        {"ann@xn--mller-kva.example", "ann@xn--mller-kva.example", ""},
        {"用户@example.org", "", "outside ASCII"},
        {"jörg@example.org", "", "outside ASCII"},
        {"ann lee@example.org", "", "a blank"},
        {"ann@exa mple.org", "", "a blank"},
        {"ann@example", "", "top-level name"},
        {"ann.example.org", "", "\"@\""},
        {"@example.org", "", "\"@\""},
        {"ann@", "", "\"@\""},
        {"", "", "empty"},
        {"<ann@example.org>", "", "\"<\""},
        {"ann@example.org,bo@example.org", "", "\",\""},
        {"\"john smith\"@example.org", "", "quotation mark"},
        {"ann@ex\r\nample.org", "", "a control character"},
        {"ann@例え.テスト", "ann@xn--r8jz45g.xn--zckzah", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.written);
        QString why;
        const QString sent = SendableAddress(QString::fromUtf8(test.written), &why);
        EXPECT_EQ(sent, QString::fromUtf8(test.sent));
        EXPECT_EQ(IsSendableAddress(AddressWithAsciiDomain(QString::fromUtf8(test.written).trimmed())),
                  !sent.isEmpty());
        if (sent.isEmpty())
            EXPECT_TRUE(why.contains(QString::fromUtf8(test.why))) << why.toStdString();
        else
            EXPECT_TRUE(why.isEmpty());
    }
}
