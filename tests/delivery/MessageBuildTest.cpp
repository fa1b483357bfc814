// The header lines and texts of a build that the goldens do not spell out as tables: Date
// offsets, Message-IDs by host, subjects, the cc/bcc lists, To/CC folding for a batch,
// preamble and epilogue, and the writer's guarantees (CR LF only, never Bcc, unique boundary).

#include "BuildFixture.h"
#include "HeaderForms.h"
#include "MergeFieldContext.h"

namespace {

using BuildHeaders = MessageBuildTest;

// The header line (with its folded continuation lines) that starts with `name` + ": ".
std::string HeaderLine(const std::string& source, const std::string& name)
{
    // The start is matched either at offset 0 or just after a CR LF, so a name that only ends
    // another header's name, or that appears inside a value, is not taken.
    const std::string start = name + ": ";
    const size_t headerEnd = source.find("\r\n\r\n");
    size_t at = source.compare(0, start.size(), start) == 0 ? 0 : source.find("\r\n" + start);
    // A match found after the first blank line is in the body, not the header. For example, in "A:
    // 1\r\nB: 2\r\n 3\r\n\r\n", the name B gives "B: 2\r\n 3".
    if (at == std::string::npos || at > headerEnd)
        return std::string();
    if (at > 0)
        at += 2;
    size_t end = source.find("\r\n", at);
    // A line end followed by a blank or a TAB is a fold, so the line keeps going through it up to
    // the first line end that no blank follows.
    while (end + 2 < source.size() && (source[end + 2] == ' ' || source[end + 2] == '\t'))
        end = source.find("\r\n", end + 2);
    return source.substr(at, end - at);
}

}  // namespace

TEST_F(BuildHeaders, DateCarriesTheRealOffset)
{
    const struct {
        int offset;
        const char* line;
    } cases[] = {
        {5 * 3600 + 1800, "Date: Tue, 5 Mar 2024 14:07:09 +0530"},
        {-(3 * 3600 + 1800), "Date: Tue, 5 Mar 2024 14:07:09 -0330"},
        {0, "Date: Tue, 5 Mar 2024 14:07:09 +0000"},
        {-1800, "Date: Tue, 5 Mar 2024 14:07:09 -0030"},
    };
    for (const auto& c : cases) {
        SetZone(c.offset);
        EXPECT_EQ(HeaderLine(Build(BasicMessage()), "Date"), c.line);
    }
}

TEST_F(BuildHeaders, MessageIDDomainFromTheHost)
{
    const struct {
        const char* host;
        const char* id;
    } cases[] = {
        {"mail", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@mail>"},
        {"smtp.example.com", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@example.com>"},
        {"a.b.mail.example.org", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@example.org>"},
        {"smtp.example.com.", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@example.com>"},
        {"", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@localhost>"},
        {"evil>\r\nX: y.com", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@evilXy.com>"},
        {"127.0.0.1", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@[127.0.0.1]>"},
        {"::1", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@[IPv6:::1]>"},
        {"[10.0.0.2]", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@[10.0.0.2]>"},
        {"1.2.3", "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@2.3>"},
    };
    for (const auto& c : cases) {
        CText id;
        MakeMessageID(id, CText(c.host));
        EXPECT_STREQ(id.buffer, c.id) << c.host;
    }
    Message message = BasicMessage();
    // Build takes the Message-Id host from the message's mailServer.
    message.mailServer = "mail";
    EXPECT_EQ(HeaderLine(Build(message), "Message-Id"), "Message-Id: <0f1e2d3c4b5a69788796a5b4c3d2e1f0@mail>");
}

TEST_F(BuildHeaders, SubjectHeaders)
{
    const struct {
        QString subject;
        const char* line;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("1234567890123456789012345678901234567890"),
         "Subject: =?UTF-8?B?MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI=?=\r\n\t=?UTF-8?B?MzQ1Njc4OTA=?="},
    };
    for (const auto& c : cases) {
        Message message = BasicMessage();
        message.SetSubjectString(c.subject);
        EncodeCFString(message, MergeFieldContext(), message.subject);
        EXPECT_EQ(HeaderLine(Build(message), "Subject"), c.line);
    }
}

TEST_F(BuildHeaders, CcAndBccListsTakeOnlyAddresses)
{
    Message message = BasicMessage();
    // In the cc list, the empty item and "nobody", which has no '@', are dropped.
    message.cc = "a@x.org,,nobody";
    // In the bcc list, the comma inside the quoted name does not split it.
    message.bcc = "\"Smith, John\" <js@x.org>, b@y.org";
    CMailMessage mail;
    ASSERT_TRUE(BuildSendJobMessage(settings, message, mail));
    EXPECT_EQ(mail.GetCc(), std::vector<std::string>({"a@x.org"}));
    EXPECT_EQ(mail.GetBcc(), std::vector<std::string>({"\"Smith, John\" <js@x.org>", "b@y.org"}));
    const std::string source = mail.WriteSource();
    EXPECT_EQ(HeaderLine(source, "CC"), "CC: a@x.org");
    EXPECT_EQ(source.find("js@x.org"), std::string::npos);  // Bcc is never written
    EXPECT_EQ(source.find("Bcc"), std::string::npos);
}

// A mailing reads the build's preferences when it starts: changed while it sends, they leave its
// messages as the first one was built.
TEST_F(BuildHeaders, ARunsPreferencesHoldAgainstChangesMadeWhileItSends)
{
    Set(kIncludeBCCHeaderKey, "true");
    Set(kIncludeMDNHeaderKey, "true");
    Set(kXMailerHeaderKey, "Run Mailer");
    Set(kEncodeQPKey, "false");
    // The preferences are read into the settings here, so the Set calls that follow change only
    // the stored keys. The build must still show Bcc on, MDN on, "Run Mailer" and 8 bit.
    settings.preferences = MessageBuildPreferences::Read();
    Set(kIncludeBCCHeaderKey, "false");
    Set(kIncludeMDNHeaderKey, "false");
    Set(kXMailerHeaderKey, "Later Mailer");
    Set(kEncodeQPKey, "true");

    Message message = BasicMessage();
    message.replyTo = "help@x.org";
    CMailMessage mail;
    ASSERT_TRUE(BuildSendJobMessage(settings, message, mail));
    EXPECT_EQ(mail.GetBcc(), std::vector<std::string>({"Brevanto Test <sender@example.com>"}));
    const std::string source = mail.WriteSource();
    EXPECT_EQ(HeaderLine(source, "Disposition-Notification-To"), "Disposition-Notification-To: help@x.org");
    EXPECT_EQ(HeaderLine(source, "X-Mailer"), "X-Mailer: Run Mailer");
    EXPECT_EQ(HeaderLine(source, "Content-Transfer-Encoding"), "Content-Transfer-Encoding: 8bit");
}

// Typed lists get the forms To has; Return-Path holds the bare address, the receipt request
// the Reply-To list.
TEST_F(BuildHeaders, TypedAddressListsTakeTheHeaderForms)
{
    Set(kIncludeMDNHeaderKey, "true");
    Message message = BasicMessage();
    message.cc = "Jos\xC3\xA9 <jose@example.org>, \"Smith, John\" <js@x.org>,<bare@x.org>";
    // The Reply-To name that is already an encoded word is not kept as typed; it is encoded again
    // as text, as the expected value below shows.
    message.replyTo = "Help Desk <help@x.org>, =?UTF-8?B?SGk=?= <hi@x.org>";
    message.returnPath = "Bounces <bounce@x.org>";
    const std::string source = Build(message);
    EXPECT_EQ(HeaderLine(source, "CC"), "CC: =?UTF-8?B?Sm9zw6k=?= <jose@example.org>, \"Smith, John\" <js@x.org>,\r\n bare@x.org");
    // A list longer than a line folds between its addresses.
    const char* replies = "Help Desk <help@x.org>,\r\n =?UTF-8?B?PT9VVEYtOD9CP1NHaz0/PQ==?= <hi@x.org>";
    EXPECT_EQ(HeaderLine(source, "Reply-To"), std::string("Reply-To: ") + replies);
    EXPECT_EQ(HeaderLine(source, "Disposition-Notification-To"), std::string("Disposition-Notification-To: ") + replies);
    EXPECT_EQ(HeaderLine(source, "Return-Path"), "Return-Path: <bounce@x.org>");
}

// An address that would have to be repaired (a CR or LF inside, a blank, a stray bracket) fails
// the message with a text naming the header and the address; nothing is joined into a different
// address, and no message goes out without its To or From.
TEST_F(BuildHeaders, RefusedAddressesFailTheMessageNamingThem)
{
    // The CR LF in the address shows up as two blanks in the error text, and the address is
    // refused, not repaired.
    const QString junk = QStringLiteral("ann@example.org\r\nBcc:victim@x.example");
    const struct {
        const char* field;
        const char* typed;
        const char* named;
    } cases[] = {
        {"to", nullptr, "Invalid address in To: Ann <ann@example.org  Bcc:victim@x.example>"},
        {"from", nullptr, "Invalid address in From: Ann <ann@example.org  Bcc:victim@x.example>"},
        {"cc", "ok@x.org, ann@example.org\r\nBcc:victim@x.example", "Invalid address in Cc: ann@example.org  Bcc:victim@x.example"},
        {"bcc", "Ann <ann@exa mple.org>", "Invalid address in Bcc: Ann <ann@exa mple.org>"},
        {"replyTo", "Ann <ann@x.org> junk@y.org", "Invalid address in Reply-To: Ann <ann@x.org> junk@y.org"},
        {"returnPath", "bounce@x.org>", "Invalid address in Return-Path: bounce@x.org>"},
    };
    for (const auto& c : cases) {
        Message message = BasicMessage();
        const std::string field = c.field;
        if (field == "to") {
            message.to = MakeAddressHeaderForm(QStringLiteral("Ann"), junk).c_str();
            message.toDisplay = MakeAddressDisplayForm(QStringLiteral("Ann"), junk).c_str();
        }
        if (field == "from") {
            message.from = MakeAddressHeaderForm(QStringLiteral("Ann"), junk).c_str();
            message.fromDisplay = MakeAddressDisplayForm(QStringLiteral("Ann"), junk).c_str();
        }
        // For the to and from cases, typed stays nullptr, so the return path is selected but never
        // assigned.
        CText& typed = field == "cc" ? message.cc : field == "bcc" ? message.bcc : field == "replyTo" ? message.replyTo : message.returnPath;
        if (c.typed != nullptr)
            typed = c.typed;
        CMailMessage mail;
        EXPECT_FALSE(BuildSendJobMessage(settings, message, mail)) << c.field;
        EXPECT_TRUE(mail.BuildFailed()) << c.field;
        EXPECT_STREQ(mail.buildErrorText.buffer, c.named) << c.field;
    }
}

TEST_F(BuildHeaders, BatchCcFoldsBetweenAddresses)
{
    Message message = BasicMessage();
    std::string cc;
    // Each name holds a comma, so the list can only be split correctly by reading its quotes. The
    // 25 parsed entries show that no name was split apart.
    for (int i = 0; i < 25; ++i) {
        if (i > 0)
            cc += ", ";
        cc += MakeAddressHeaderForm(QStringLiteral("Recipient Number %1, Esq.").arg(i),
                                    QStringLiteral("recipient.%1@example.org").arg(i));
    }
    message.cc = cc.c_str();
    CMailMessage mail;
    ASSERT_TRUE(BuildSendJobMessage(settings, message, mail));
    ASSERT_EQ(mail.GetCc().size(), 25u);
    const std::string line = HeaderLine(mail.WriteSource(), "CC");
    size_t start = 0;
    int folds = 0;
    // Each CR LF found is one fold: the piece before it must fit in 78 characters and end at a
    // comma, and the piece after it must start with a blank.
    for (size_t end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2, ++folds) {
        EXPECT_LE(end - start, 78u);
        EXPECT_EQ(line[end + 2], ' ');
        EXPECT_EQ(line[end - 1], ',');  // folds fall between addresses
    }
    // The last piece has no CR LF after it, so the loop skips it and its length is checked here.
    EXPECT_LE(line.size() - start, 78u);
    // 25 long addresses cannot fit in fewer lines, so at least 12 folds are expected.
    EXPECT_GE(folds, 12);
}

TEST(MessageWrapping, PreambleAndEpilogue)
{
    const struct {
        const char* type;
        const char* preamble;
        const char* epilogue;
        const char* body;
        const char* wrapped;
    } cases[] = {
        {"text/plain", "Pre", "Post", "Body", "Pre\r\nBody\r\nPost"},
        {"text/plain", "", "Post", "Body", "Body\r\nPost"},
        {"TEXT/PLAIN; charset=x", "Pre", "", "Body", "Pre\r\nBody"},
        {"text/html", "Pre", "Post", "<html><BODY bgcolor=\"#fff\" class=x>Inner <b>text</b></body></html>",
         "<html><body bgcolor=\"#fff\" class=x><table  border=\"0\">\r\n"
         "<tr><td align=\"left\">Pre</td></tr>\r\n"
         "<tr><td align=\"left\">Inner <b>text</b></td></tr>\r\n"
         "<tr><td align=\"left\">Post</td></tr>\r\n"
         "</table>\r\n</body>\r\n</html>"},
        {"text/html", "", "Post", "<body>In</body>",
         "<body><table  border=\"0\">\r\n<tr><td align=\"left\">In</td></tr>\r\n"
         "<tr><td align=\"left\">Post</td></tr>\r\n</table>\r\n</body>\r\n"},
        {"text/html", "Pre", "", "<p>no body tag</p>", "<p>no body tag</p>"},
        {"text/html", "Pre", "", "<body class=x>never closed", "<body class=x>never closed"},
        {"text/html", "", "", "<body>Same</body>", "<body>Same</body>"},
        {"message/rfc822", "Pre", "Post", "Raw", "Raw"},
    };
    for (const auto& c : cases) {
        Message message;
        message.contentType = c.type;
        message.preamble = c.preamble;
        message.epilogue = c.epilogue;
        message.body = c.body;
        message.ApplyPreambleAndEpilogue();
        EXPECT_STREQ(message.body.buffer, c.wrapped) << c.type << " " << c.body;
    }
}

TEST(MailWriter, HeaderValuesAndBodiesCannotBreakTheFormat)
{
    // Boundary numbers come from a global counter, so the test sets it to 7 first to make the
    // boundary names predictable.
    LMailMessage::SetNextBoundaryNumber(7);
    LMailMessage mail;
    mail.SetMessageId("abc@host");
    mail.SetFrom("a@b.org\r\nBcc: evil@x.org");
    mail.SetSubject("=?UTF-8?B?YQ==?=\r\n\t=?UTF-8?B?Yg==?=\nX: 1\r");
    mail.AddBcc("hidden@x.org");
    mail.SetContentType("multipart/mixed");
    auto part = std::make_unique<LMailMessage>();
    part->SetContentType("text/plain");
    part->SetTransferEncoding("8bit");
    // The part body holds a bare CR, a bare LF, and a line that looks like the boundary for number
    // 7.
    part->SetBody("a\rb\nc\r\n--==_Boundary-7_==\r\nfake part");
    mail.AddPart(std::move(part));
    const std::string source = mail.WriteSource();

    EXPECT_EQ(HeaderLine(source, "Message-Id"), "Message-Id: <abc@host>");
    // CR and LF inside a header value each become a blank, so the value cannot start a new header.
    EXPECT_EQ(HeaderLine(source, "From"), "From: a@b.org  Bcc: evil@x.org");
    // The subject's own CR LF TAB fold is kept, while its stray LF and CR turn into blanks.
    EXPECT_EQ(HeaderLine(source, "Subject"), "Subject: =?UTF-8?B?YQ==?=\r\n\t=?UTF-8?B?Yg==?= X: 1 ");
    EXPECT_EQ(source.find("hidden"), std::string::npos);
    EXPECT_EQ(source.find("Boundary-8"), std::string::npos);  // the part took 8
    EXPECT_NE(source.find("boundary=\"==_Boundary-9_==\""), std::string::npos) << source;  // 7 was in the body
    // Each CR must be followed by LF and each LF preceded by CR, so the bare line ends in the body
    // and headers must all have become CR LF.
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            EXPECT_EQ(source[i + 1], '\n') << i;
        }
        if (source[i] == '\n') {
            EXPECT_EQ(source[i - 1], '\r') << i;
        }
    }
    EXPECT_TRUE(source.ends_with("\r\n--==_Boundary-9_==--\r\n"));
}

// Every header line folds before a blank a word follows: at 78 characters where it can (between
// addresses first, its own folds kept), never past 998 octets; unfolded it is the value again.
TEST(MailWriter, EveryHeaderLineFoldsAt78AndNeverPast998)
{
    // Each word is 72 characters. "Subject: " plus one word is already more than 78, so the first
    // word has to go onto a continuation line after the colon.
    const std::string word = "=?UTF-8?B?" + std::string(60, 'Q') + "?=";
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += (i ? " " : "") + word;
    // A 1500-character word cannot fold anywhere, so its case only limits lines to 998 octets, and
    // the unfold check at the end is skipped.
    const std::string longWord(1500, 'x');
    const struct {
        const char* header;
        std::string value;
        size_t longest;
    } cases[] = {
        {"To", words + " <to@example.org>", 78},
        {"Subject", words, 78},
        {"X-Mailer", std::string(120, 'm') + " after", 998},
        {"X-Mailer", longWord + " " + longWord, 998},
        {"Reply-To", "\"Smith, John\" <js@x.org>, " + words + " <a@x.org>, Ann <ann@x.org>", 78},
    };
    for (const auto& c : cases) {
        LMailMessage mail;
        if (std::string(c.header) == "Subject")
            mail.SetSubject(c.value);
        else if (std::string(c.header) == "Reply-To")
            mail.SetReplyTo(c.value);
        else if (std::string(c.header) == "To")
            mail.AddTo(c.value);
        else
            mail.SetXMailer(c.value);
        const std::string source = mail.WriteSource();
        const std::string name = std::string(c.header) + ": ";
        // The header's lines: from its name to the line end no blank follows.
        const size_t from = source.starts_with(name.substr(0, name.size() - 1))
                                ? 0
                                : source.find("\r\n" + std::string(c.header) + ":") + 2;
        size_t to = source.find("\r\n", from);
        while (source[to + 2] == ' ' || source[to + 2] == '\t')
            to = source.find("\r\n", to + 2);
        const std::string line = source.substr(from, to - from);
        size_t longest = 0;
        // The bound is inclusive, so the last piece, which has no CR LF after it, is still
        // measured.
        for (size_t at = 0; at <= line.size();) {
            const size_t end = std::min(line.find("\r\n", at), line.size());
            longest = std::max(longest, end - at);
            EXPECT_TRUE(at == 0 || line[at] == ' ' || line[at] == '\t') << c.header;
            at = end + 2;
        }
        EXPECT_LE(longest, c.longest) << c.header << ": " << line.substr(0, 200);
        std::string unfolded;
        for (size_t i = 0; i < line.size(); ++i) {
            // Only the CR LF is removed, so the blank that starts each continuation line stays.
            // Unfolding must therefore give the name and the value back exactly.
            if (line.compare(i, 2, "\r\n") == 0)
                ++i;
            else
                unfolded += line[i];
        }
        if (c.value.find(longWord) == std::string::npos) {
            EXPECT_EQ(unfolded, name + c.value) << c.header;
        }
    }
    // Between addresses first: a list breaks after its commas, not inside a name.
    LMailMessage list;
    list.SetReplyTo("Help Desk <help@x.org>, Second Person Name <second.person@example.org>, C <c@x.org>");
    // The list folds after the first comma. The rest fits in one continuation line, so "Second
    // Person Name" is never split.
    EXPECT_EQ(HeaderLine(list.WriteSource(), "Reply-To"),
              "Reply-To: Help Desk <help@x.org>,\r\n Second Person Name <second.person@example.org>, C <c@x.org>");
}

TEST(MailWriter, EveryKindOfLineEndBecomesOneCRLF)
{
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {{"", ""},
                 {"a", "a"},
                 {"a\r", "a\r\n"},
                 {"a\n", "a\r\n"},
                 {"a\r\n", "a\r\n"},
                 {"\r\r\n", "\r\n\r\n"},
                 {"\n\r", "\r\n\r\n"},
                 {"\n\n", "\r\n\r\n"},
                 {"x\ry\nz\r\nw", "x\r\ny\r\nz\r\nw"}};
    for (const auto& c : cases) {
        EXPECT_EQ(LMailMessage::CanonicalLineEnds(c.text), c.canonical) << c.text;
        std::string appended = "head";
        // The append form leaves the existing text alone and converts only what it adds.
        LMailMessage::AppendCanonicalLineEnds(appended, c.text);
        EXPECT_EQ(appended, std::string("head") + c.canonical) << c.text;
    }
}
