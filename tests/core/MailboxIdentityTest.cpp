// Which addresses are one mailbox: the forms people, programs and other countries write one
// address in, and the ones that only look alike.
#include "MailboxIdentity.h"
#include "SendableAddress.h"

#include <gtest/gtest.h>

TEST(MailboxIdentityTest, FormsOfOneAddressAreOneMailboxAndOthersAreNot)
{
    const struct {
        const char* one;
        const char* other;
        bool same;
    } cases[] = {
        {"joerg@müller.example", "joerg@xn--mller-kva.example", true},
        {"JOERG@MÜLLER.EXAMPLE", "joerg@XN--MLLER-KVA.example", true},
        {"joerg@müller.example", "joerg@mu\u0308ller.example", true},          // decomposed ü
        {"joerg@müller\uFF0Eexample", "joerg@müller.example", true},            // fullwidth full stop
        {"joerg@müller\u3002example", "joerg@müller.example", true},            // ideographic full stop
        {"joerg@müller\uFF61example", "joerg@müller.example", true},            // halfwidth ideographic
        {"joerg@müller.example.", "joerg@xn--mller-kva.example", true},         // a final dot
        {"ann@example.org.", "ANN@example.org", true},
        {" ann@example.org\t", "ann@example.org", true},                        // blanks around
        {"ann@ｅｘａｍｐｌｅ.org", "ann@example.org", true},                        // fullwidth letters
        {"cara@café.example", "cara@xn--caf-dma.example", true},
        {"ivan@ПРИМЕР.РФ", "ivan@xn--e1afmkfd.xn--p1ai", true},
        {"eli@ΠΑΡΆΔΕΙΓΜΑ.ΔΟΚΙΜΉ", "eli@παράδειγμα.δοκιμή", true},
        {"tea@☕.example", "tea@xn--53h.example", true},
        {"ann@bücher.例え", "ann@xn--bcher-kva.xn--r8jz45g", true},
        {"jörg@example.org", "JÖRG@example.org", true},                        // outside ASCII, letter case aside
        // The send mails "straße" at its own name (xn--strae-oqa), not at "strasse".
        {"eve@straße.example", "eve@xn--strae-oqa.example", true},
        {"eve@straße.example", "eve@strasse.example", false},
        {"joerg@müller.example", "joerg@muller.example", false},
        {"joerg@müller.example", "jorg@müller.example", false},
        {"joerg@müller.example", "joerg@xn--mller-kva.example.org", false},
        {"ann@example.org..", "ann@example.org", false},                       // one final dot only
        // No ASCII form: compared as written, letter case aside.
        {"odd@exa mple.例え", "ODD@EXA MPLE.例え", true},
        {"odd@exa mple.例え", "odd@exa mple.例", false},
        {"no address", "NO ADDRESS", true},
        {"", "   ", true},
    };
    for (const auto& test : cases) {
        const QString one = QString::fromUtf8(test.one);
        const QString other = QString::fromUtf8(test.other);
        SCOPED_TRACE((one + " | " + other).toStdString());
        EXPECT_EQ(IsSameMailbox(one, other), test.same);
        EXPECT_EQ(MailboxIdentity(one) == MailboxIdentity(other), test.same);
        EXPECT_EQ(MailboxSet({one}).Contains(other), test.same && !MailboxIdentity(one).isEmpty());
    }
}

// The identity of an address the send takes is the address as it is sent, in small letters:
// what is mailed and what is compared are one.
TEST(MailboxIdentityTest, TheIdentityIsWhatTheSendMails)
{
    for (const char* written : {"Joerg@Müller.example", "ann@例え.テスト", "X@XN--MLLER-KVA.EXAMPLE", "o'brien+a@ex-ample.org"}) {
        const QString address = QString::fromUtf8(written);
        const QString sent = SendableAddress(address);
        ASSERT_FALSE(sent.isEmpty()) << written;
        EXPECT_EQ(MailboxIdentity(address), sent.toLower()) << written;
    }
}

// A pattern is tried on the address with its domain in each of its forms.
TEST(MailboxIdentityTest, AnAddressIsWrittenInEachFormOfItsDomain)
{
    EXPECT_EQ(MailboxDomainForms(u"joerg@xn--mller-kva.example"),
              (QStringList{"joerg@xn--mller-kva.example", QString::fromUtf8("joerg@müller.example")}));
    EXPECT_EQ(MailboxDomainForms(QString::fromUtf8("Joerg@MÜLLER.example.")),
              (QStringList{QString::fromUtf8("Joerg@MÜLLER.example."), "Joerg@xn--mller-kva.example",
                           QString::fromUtf8("Joerg@müller.example")}));
    EXPECT_EQ(MailboxDomainForms(u"ann@example.org"), QStringList{"ann@example.org"});
    EXPECT_EQ(MailboxDomainForms(u"no address"), QStringList{"no address"});
}
