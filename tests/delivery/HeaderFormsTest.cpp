// Header forms of names, addresses and subjects: the exact texts, and the rules that keep data
// from breaking a header (no CR/LF, specials quoted, non-ASCII as UTF-8 words, the address
// never cut). MailOracleTest reads the same forms back with Python's email package.

#include "BuildFixture.h"
#include "HeaderForms.h"
#include "HeaderWordDecoder.h"
#include "MergeFieldValues.h"
#include "Message.h"

#include <QString>

namespace {

struct NameCase {
    const char* name;
    const char* address;
    const char* form;
};

}  // namespace

TEST(HeaderForms, NameAndAddressForms)
{
    const NameCase cases[] = {
        {"Ada Lovelace", "ada@example.org", "Ada Lovelace <ada@example.org>"},
        {"", "ada@example.org", "ada@example.org"},
        {"   ", "ada@example.org", "ada@example.org"},
        {"Ada", "", ""},
        {"Smith, John", "js@example.org", "\"Smith, John\" <js@example.org>"},
        {"Ann \"the boss\" Lee", "a@x.org", "\"Ann \\\"the boss\\\" Lee\" <a@x.org>"},
        {"back\\slash", "b@x.org", "\"back\\\\slash\" <b@x.org>"},
        {"J. R. Hacker", "j@x.org", "\"J. R. Hacker\" <j@x.org>"},
        {"Eve\r\nBcc: victim@x.org", "eve@x.org", "\"Eve  Bcc: victim@x.org\" <eve@x.org>"},
        {"Zo\xC3\xAB", "z@x.org", "=?UTF-8?B?Wm/Dqw==?= <z@x.org>"},
        {"=?UTF-8?B?Zm9v?=", "f@x.org", "=?UTF-8?B?PT9VVEYtOD9CP1ptOXY/PQ==?= <f@x.org>"},
        {"Ada", " ada@example.org\r\n", "Ada <ada@example.org>"},
        // An address is refused, never joined into another one.
        {"Ada", " ada@exa mple.org\r\n", ""},
        {"Ada", "<ada@x.org>, evil@y.org", ""},
        {"Ann", "ann@example.org\r\nBcc:victim@x.example", ""},
        {"Ann", "ann@example.org\tx", ""},
        // A domain in its own letters goes in its ASCII form.
        {"J\xC3\xB6rg", "joerg@m\xC3\xBCller.example", "=?UTF-8?B?SsO2cmc=?= <joerg@xn--mller-kva.example>"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(MakeAddressHeaderForm(QString::fromUtf8(c.name), QString::fromUtf8(c.address)), c.form)
            << c.name;
    }
}

// A batch carries its members in a typed list: each member must come back with the form it
// would have had in To, its name encoded once, however the name is written.
TEST(HeaderForms, TypedPiecesReadBackAsTheirOwnForms)
{
    const char* const names[] = {"Jos\xC3\xA9 M\xC3\xBCller", "Smith, John", "Ann \"the boss\" Lee", "back\\slash",
                                 "=?UTF-8?B?Zm9v?=", "Eve\r\nBcc: victim@x.org", "<x@y.org>", "", "   "};
    CText list;
    std::vector<std::string> expected;
    for (const char* name : names) {
        const QString address = QStringLiteral("m%1@example.org").arg(expected.size());
        const std::string piece = MakeTypedAddressPiece(QString::fromUtf8(name), address);
        expected.push_back(MakeAddressHeaderForm(QString::fromUtf8(name), address));
        std::vector<std::string> one;
        std::string bad;
        ASSERT_TRUE(MakeTypedAddressForms(CText(piece.c_str()), one, bad)) << piece;
        EXPECT_EQ(one, std::vector<std::string>{expected.back()}) << piece;
        if (list.length > 0)
            list.Append(",");
        list.Append(piece.c_str());
    }
    std::vector<std::string> all;
    std::string bad;
    ASSERT_TRUE(MakeTypedAddressForms(list, all, bad));
    EXPECT_EQ(all, expected);
    EXPECT_EQ(MakeTypedAddressPiece(QStringLiteral("Ann"), QStringLiteral("a@x.org, evil@y.org")), "");
}

// A name is never cut: past 128 bytes its words fold one to a line, the address on its own,
// every word whole characters and no line over 78 characters.
TEST(HeaderForms, LongNamesTravelWholeFoldedAcrossWords)
{
    for (const QString& name : {QString(100, QChar(0x00E9)), QString(100, QChar(0x5916)),
                                QStringLiteral("A very long plain ASCII name, ").repeated(6),
                                QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 ").repeated(20)}) {
        const std::string form = MakeAddressHeaderForm(name, QStringLiteral("long@example.org"));
        EXPECT_EQ(DecodeHeaderWords(form), name.trimmed().toStdString() + " <long@example.org>");
        EXPECT_TRUE(form.ends_with("\r\n <long@example.org>")) << form;
        size_t start = 0;
        for (size_t end = form.find("\r\n"); start < form.size(); end = form.find("\r\n", start)) {
            const size_t stop = end == std::string::npos ? form.size() : end;
            EXPECT_LE(stop - start, 76u) << form;  // with "To: " or a fold's blank, 78 at most
            start = stop + 2;
        }
    }
    // Up to 128 bytes a name keeps the form it always had: its words on one line.
    const std::string short_form = MakeAddressHeaderForm(QString(64, QChar(0x00E9)), QStringLiteral("a@b.org"));
    EXPECT_EQ(short_form.find('\n'), std::string::npos);
    EXPECT_EQ(DecodeHeaderWords(short_form), QString(64, QChar(0x00E9)).toStdString() + " <a@b.org>");

    std::string address(240, 'a');
    address += "@example.org";
    const std::string limited = MakeAddressHeaderForm(QStringLiteral("Some Name"), QString::fromStdString(address), 255);
    EXPECT_EQ(limited, address);  // the name goes, the 252-byte address stays whole
    const std::string shortened = MakeAddressHeaderForm(QStringLiteral("Some Name"), QStringLiteral("a@b.org"), 18);
    EXPECT_EQ(shortened, "Some Nam <a@b.org>");
}

TEST(HeaderForms, SubjectWordsCutOnCharacterBoundaries)
{
    struct SubjectCase {
        std::string text;
        std::string words;
    };
    const SubjectCase cases[] = {
        {"", ""},
        // 40 bytes with CR, LF and TAB: they become blanks, then 32 + 8 bytes.
        {"Line one\r\nline two\tand some more text!!!",
         "=?UTF-8?B?TGluZSBvbmUgIGxpbmUgdHdvIGFuZCBzb21lIG1vcmU=?=\r\n\t=?UTF-8?B?IHRleHQhISE=?="},
        // "é" would straddle bytes 32 and 33: the first word stops after 31 bytes.
        {std::string(31, 'a').append("\xC3\xA9" "b"),
         "=?UTF-8?B?YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ==?=\r\n\t=?UTF-8?B?w6li?="},
    };
    for (const SubjectCase& c : cases)
        EXPECT_EQ(MakeSubjectWords(c.text.data(), c.text.size()), c.words) << c.text;
}

TEST(HeaderForms, EncodeCFStringExpandsMergeTagsFirst)
{
    InstallMergeFieldValues(); // as the program's start-up does
    MergeFieldContext context;
    context.recipient.firstName = "Ada\r\n";
    Message message;
    CText out("stale");
    EncodeCFString(message, context, out);  // null subject
    EXPECT_EQ(out.length, 0);
    message.SetSubjectString(QStringLiteral("Hi {ToNameFirst}"));
    EncodeCFString(message, context, out);
    EXPECT_STREQ(out.buffer, "=?UTF-8?B?SGkgQWRhICA=?=");  // "Hi Ada  "
}
