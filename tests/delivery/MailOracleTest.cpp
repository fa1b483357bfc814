// Built messages read back by Python's email package (data/mail_oracle.py, policy.default):
// the goldens and about 200 generated messages with hostile names, subjects, bodies and file
// names must parse without defects, decode to what was meant, and keep to 998-octet CR LF lines,
// every header line (a long name's, a long file name's) folded at 78 characters.

#include "BuildFixture.h"
#include "HeaderForms.h"
#include "MergeFieldContext.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

namespace {

using Oracle = MessageBuildTest;

// Picked at random for every address header; each name is either made into a header form (To,
// From) or typed by the user (Cc, Reply-To, Return-Path), and the oracle is told the raw name it
// must decode back to.
const char* const kNames[] = {
    "Ada Lovelace",
    "Smith, John",
    "Ann \"the boss\" Lee",
    "Zo\xC3\xAB \xC3\x9Cnal",
    "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D",
    "Party \xF0\x9F\x8E\x89\xF0\x9F\x98\x80 Person",
    "Eve\r\nBcc: victim@example.org",
    "=?UTF-8?B?Zm9v?=",
    "back\\slash (and) <angle> [box]: semi; at@",
    "",
    "   spaced   ",
    "Tab\tName",
    "Dots. In. Name",
    "O'Brien",
    "Jos\xC3\xA9 Mar\xC3\xAD" "a N\xC3\xBA\xC3\xB1" "ez-Garc\xC3\xAD" "a",
};

// Each subject goes through SetSubjectString and EncodeCFString, and the oracle is given the text
// as written here.
const char* const kSubjects[] = {
    "",
    "Hello",
    "Line one\r\nline two\tand some more text!!!",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9" "b",
    "Party \xF0\x9F\x8E\x89 time \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    "Subject with =?iso-8859-1?q?fake?= word",
    "Re: [list] Smith, John's \"quote\"",
    "Line\r\nBcc: evil@example.org",
};

// Bodies with bare CR, bare LF, dot lines, a "From " line, a boundary-like line and nothing at
// all, each of which the built part must carry through to the decoded text.
const char* const kBodies[] = {
    "Hello there\nSecond line",
    "Bare\rCR and bare\nLF\r\nand CRLF",
    ".\n..\nFrom me\n.",
    "--==_Boundary-1_==\r\nContent-Type: text/evil\r\n\r\nfake part",
    "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x89 und Tsch\xC3\xBC\xC3\x9F",
    "",
};

// File names with quotes, a semicolon, a backslash, a newline, an encoded-word lookalike, and two
// long enough that their header lines must fold.
const char* const kFileNames[] = {
    "report.pdf", "say \"hi\".txt", "r\xC3\xA9sum\xC3\xA9 final.pdf", "data;x=1.bin",
    "emoji \xF0\x9F\x8E\x89.png", "back\\slash.txt", "line\nbreak.txt", "notes.txt",
    "=?UTF-8?B?SGk=?=.txt",
    "\xC5\x81ukasz \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE5\xB1\xB1\xE7\x94\xB0 quarterly report for the "
    "board and the shareholders, final version \xE2\x80\x94 \xE5\xB1\xB1\xE7\x94\xB0 \xCE\xA9.pdf",
    "a plain long file name that is written as a quoted string and must be folded too.txt",
};

// `seconds` goes to SetZone; `minutes` is the offset the oracle expects in Date, seconds / 60
// (19800 / 60 = 330, -12600 / 60 = -210).
struct Zone {
    int seconds;
    int minutes;
};
const Zone kZones[] = {{19800, 330}, {-12600, -210}, {0, 0}, {45900, 765}, {-36000, -600}};

// `host` becomes message.mailServer and `domain` is what the oracle is told to expect for it.
struct Host {
    const char* host;
    const char* domain;
};
// A dotted host keeps its last two labels, a single label stays as it is, and an IPv4 address is
// expected as a bracketed literal.
const Host kHosts[] = {{"smtp.example.com", "example.com"},
                       {"mail", "mail"},
                       {"a.b.c.example.org", "example.org"},
                       {"127.0.0.1", "[127.0.0.1]"}};

// One address in the oracle's form: a two-element array of name and address.
QJsonArray Pair(const std::string& name, const std::string& address)
{
    return QJsonArray {QString::fromStdString(name), QString::fromStdString(address)};
}

// "Name <address>" as a user types it: the name quoted (with \" and \\) when it holds a
// character that would end it or split the list.
std::string Typed(const std::string& name, const std::string& address)
{
    // With no name there is nothing to quote, so the bare address stands alone.
    if (name.empty())
        return address;
    // Only the characters in this set force quoting; a tab or a dot does not, so "Tab\tName" and
    // "Dots. In. Name" stay unquoted.
    if (name.find_first_of(",;<>@\"\\\r\n") == std::string::npos)
        return name + " <" + address + ">";
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\" <" + address + ">";
}

// Runs the oracle script on the cases file and waits up to 120 seconds; a nonzero exit reports its
// stderr, and stdout that is not a JSON object yields an empty object, so the caller's "checked"
// count then fails.
QJsonObject RunOracle(const QString& casesPath)
{
    QProcess python;
    python.start(QStringLiteral(BREVANTO_PYTHON), {QStringLiteral(BREVANTO_TEST_DATA "/mail_oracle.py"), casesPath});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Builds the generated cases from one fixed-seed random stream, so the same 200 messages come out
// every run as long as the calls keep their order.
class Generator {
public:
    Generator(Oracle& test, const QString& folder)
        : mTest(test)
        , mFolder(folder)
    {
    }

    // Any array of N items; the next random number modulo N chooses one, returned by reference
    // into the array.
    template <class T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[mRandom() % N];
    }

    // Draws zone, host, names, subject and texts for one message; every 17th index gets a long To
    // name, every tenth a Cc batch, indexes ending in 5 reply addresses and a receipt request,
    // every third attachments; builds it, writes it to its own file and returns what the oracle
    // must find.
    QJsonObject Make(int index, FakeBuildWindow& window, const MessageBuildSettings& settings)
    {
        QJsonObject expect;
        Message message;
        const Zone zone = Pick(kZones);
        const Host host = Pick(kHosts);
        // The clock source is shared by the whole build, so the zone has to be set before
        // BuildSendJobMessage reads the date.
        MessageBuildTest::SetZone(zone.seconds);
        expect["offsetMinutes"] = zone.minutes;
        message.mailServer = host.host;
        expect["domain"] = host.domain;

        std::string toName = Pick(kNames);
        if (index % 17 == 0)
            MakeLongName(toName);
        const std::string toAddress = "user" + std::to_string(index) + "@example.org";
        // To is stored already in header form, unlike Cc and Reply-To, which hold typed text the
        // build must parse.
        message.to = MakeAddressHeaderForm(QString::fromStdString(toName), QString::fromStdString(toAddress)).c_str();
        expect["to"] = QJsonArray {Pair(toName, toAddress)};
        const std::string fromName = Pick(kNames);
        message.from = MakeAddressHeaderForm(QString::fromStdString(fromName), "sender@example.com").c_str();
        expect["from"] = Pair(fromName, "sender@example.com");

        const std::string subject = Pick(kSubjects);
        message.SetSubjectString(QString::fromStdString(subject));
        // The encoded subject replaces message.subject; the context is empty because no subject
        // here holds a merge tag.
        EncodeCFString(message, MergeFieldContext(), message.subject);
        expect["subject"] = QString::fromStdString(subject);

        if (index % 10 == 0)
            expect["cc"] = AddBatchCc(message);
        if (index % 10 == 5)
            AddReplyAddresses(message, expect);
        AddTexts(message, expect);
        if (index % 3 == 0)
            expect["attachments"] = AddFiles(message, index);

        // Even indexes turn "Encode QP" on and odd ones off; the receipt key is cleared by nullptr
        // except at indexes ending in 5, matching the Disposition-Notification-To that
        // AddReplyAddresses expects only there.
        SetPreference(index % 2 == 0 ? "true" : "false", CString256(kEncodeQPKey));
        SetPreference(index % 10 == 5 ? "true" : nullptr, CString256(kIncludeMDNHeaderKey));
        CMailMessage mail;
        EXPECT_TRUE(BuildSendJobMessage(settings, message, mail));
        const QString path = mFolder + QStringLiteral("/generated-%1.eml").arg(index);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string source = mail.WriteSource();
        file.write(source.data(), qint64(source.size()));
        expect["path"] = path;
        return expect;
    }

private:
    // Appends 12-byte non-ASCII pieces or 6-byte "Name, " pieces until at least 300 bytes, so the
    // name needs both quoting and encoded words and lies past the 128 bytes where folding starts.
    void MakeLongName(std::string& name)
    {
        name.clear();
        while (name.size() < 300)
            name.append((mRandom() % 2) ? "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 " : "Name, ");
    }

    // 25 typed Cc addresses with names of every kind.
    QJsonArray AddBatchCc(Message& message)
    {
        // Every fifth member (i = 0, 5, 10, 15, 20) is "Smith, John", so each batch has names
        // whose commas would split the list if left unquoted.
        QJsonArray list;
        std::string cc;
        for (int i = 0; i < 25; ++i) {
            const std::string name = i % 5 == 0 ? std::string("Smith, John") : std::string(Pick(kNames));
            const std::string address = "cc" + std::to_string(i) + "@example.net";
            if (!cc.empty())
                cc += ", ";
            cc += Typed(name, address);
            list.append(Pair(name, address));
        }
        message.cc = cc.c_str();
        return list;
    }

    // A typed Reply-To of two named addresses (also the receipt address) and a Return-Path.
    void AddReplyAddresses(Message& message, QJsonObject& expect)
    {
        // The same two addresses are expected in Reply-To and Disposition-Notification-To; of
        // Return-Path the oracle expects only the address, without the name.
        const std::string first = Pick(kNames);
        const std::string second = Pick(kNames);
        message.replyTo = (Typed(first, "reply@example.net") + ", " + Typed(second, "team@example.net")).c_str();
        const QJsonArray replies {Pair(first, "reply@example.net"), Pair(second, "team@example.net")};
        expect["reply-to"] = replies;
        expect["disposition-notification-to"] = replies;
        message.returnPath = Typed(Pick(kNames), "bounces@example.net").c_str();
        expect["return-path"] = "bounces@example.net";
    }

    void AddTexts(Message& message, QJsonObject& expect)
    {
        // One body in four gains a 1500-character line, longer than the 998-octet limit, so the
        // build has to encode it to keep within that limit.
        std::string body = Pick(kBodies);
        if (mRandom() % 4 == 0)
            body += "\n" + std::string(1500, 'L') + "\n";
        const bool html = mRandom() % 2 == 0;
        message.contentType = html ? "text/html" : "text/plain";
        if (html)
            body = "<html><body>" + body + "</body></html>";
        message.body = body.c_str();
        QJsonArray texts;
        // Half the messages also carry a plain alternative; it is listed before the main body in
        // the expected texts.
        if (mRandom() % 2 == 0) {
            const std::string plain = Pick(kBodies);
            message.plainText = plain.c_str();
            texts.append(QString::fromStdString(plain));
        }
        texts.append(QString::fromStdString(body));
        expect["texts"] = texts;
    }

    // Disposition 1 to 3 and 1 to 3 files; the third file is empty unless replaced, and one file
    // in three is replaced by CRLF text so some parts may go out as 7bit.
    QJsonArray AddFiles(Message& message, int index)
    {
        QJsonArray files;
        message.attachmentDisposition = SInt16(1 + mRandom() % 3);
        const int count = 1 + int(mRandom() % 3);
        for (int i = 0; i < count; ++i) {
            const std::string name = Pick(kFileNames);
            QByteArray bytes;
            const int size = int(mRandom() % 3000) * (i == 2 ? 0 : 1);
            for (int b = 0; b < size; ++b)
                bytes.append(char(mRandom() % 256));
            if (mRandom() % 3 == 0)
                bytes = "Plain CRLF text\r\nfor a 7bit part\r\n";
            // A folder per file, so a file name drawn twice for one message does not overwrite the
            // first file's bytes.
            const QString folder = mFolder + QStringLiteral("/files-%1-%2").arg(index).arg(i);
            QDir().mkpath(folder);
            const QString path = folder + "/" + QString::fromStdString(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.close();
            EXPECT_EQ(message.AddAttachment(path.toUtf8().constData()), noErr) << name;
            files.append(QJsonArray {QString::fromStdString(name), QString::fromLatin1(bytes.toBase64())});
        }
        return files;
    }

    Oracle& mTest;
    QString mFolder;
    // The fixed seed makes every pick, size and byte repeatable from run to run.
    std::mt19937 mRandom {20240305};
};

// Writes the cases file, runs the oracle over it and reports every failure it names.
void ExpectOracleAccepts(const QJsonArray& cases, const QString& folder)
{
    // Writes all cases as one JSON array, requires that the oracle checked each one, and turns
    // every named failure into its own test failure.
    const QString casesPath = folder + "/cases.json";
    QFile file(casesPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(cases).toJson());
    file.close();

    const QJsonObject result = RunOracle(casesPath);
    EXPECT_EQ(result["checked"].toInt(), cases.size());
    const QJsonObject failures = result["failures"].toObject();
    for (auto it = failures.begin(); it != failures.end(); ++it)
        ADD_FAILURE() << it.key().toStdString() << ": "
                      << QJsonDocument(it.value().toArray()).toJson(QJsonDocument::Compact).toStdString();
}

// Writes the built source and returns a case holding only its path; callers add what the oracle
// must find.
QJsonObject WriteCase(CMailMessage& mail, const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const std::string source = mail.WriteSource();
    file.write(source.data(), qint64(source.size()));
    return QJsonObject {{"path", path}};
}

}  // namespace

TEST_F(Oracle, GoldensAndGeneratedMessagesReadBackAsMeant)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QJsonArray cases;
    const QDir goldens(QStringLiteral(BREVANTO_TEST_DATA "/golden"));
    for (const QString& name : goldens.entryList({QStringLiteral("*.eml")}, QDir::Files))
        cases.append(QJsonObject {{"path", goldens.filePath(name)}});
    // With fewer than ten goldens found the golden folder is taken to be missing, rather than
    // letting a near-empty run pass.
    ASSERT_GE(cases.size(), 10);

    Generator generator(*this, folder.path());
    for (int i = 0; i < 200; ++i)
        cases.append(generator.Make(i, window, settings));

    ExpectOracleAccepts(cases, folder.path());
}

// What a reader must see of texts and names that the generated mix does not reach: a body
// holding NUL with "Encode QP" off, typed Cc names, and an embedded part with a non-ASCII name
// that the HTML points at by "cid:".
TEST_F(Oracle, TypedAddressesNulBodiesAndContentIDsReadBackAsMeant)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QJsonArray cases;
    // With "Encode QP" off, the NUL body is expected as a base64 part, as nulCase's encodings
    // record.
    Set(kEncodeQPKey, "false");

    Message nul = BasicMessage();
    nul.contentType = "text/plain";
    nul.body.Clear();
    // 15 bytes: "before" 6, NUL 1, "after" 5, LF 1, "ü" 2; AppendBytes keeps the NUL that a C
    // string would end at.
    nul.body.AppendBytes("before\0after\n\xC3\xBC", 15);
    // Typed Cc names with non-ASCII letters and no specials, left unquoted as a user would type
    // them.
    nul.cc = "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1" "ez <jose@example.org>, \xE5\xB1\xB1\xE7\x94\xB0 <yamada@example.org>";
    CMailMessage nulMail;
    ASSERT_TRUE(BuildSendJobMessage(settings, nul, nulMail));
    QJsonObject nulCase = WriteCase(nulMail, folder.path() + "/nul.eml");
    nulCase["texts"] = QJsonArray {QString::fromUtf8("before\0after\n\xC3\xBC", 15)};
    nulCase["encodings"] = QJsonArray {"base64"};
    nulCase["cc"] = QJsonArray {Pair("Jos\xC3\xA9 N\xC3\xBA\xC3\xB1" "ez", "jose@example.org"),
                                Pair("\xE5\xB1\xB1\xE7\x94\xB0", "yamada@example.org")};
    cases.append(nulCase);

    const QString photoFolder = folder.path() + "/photos";
    QDir().mkpath(photoFolder);
    // A file name with a non-ASCII letter, a space and angle brackets, each of which the
    // Content-ID has to carry.
    const QString photo = photoFolder + QString::fromUtf8("/caf\xC3\xA9 <1>.png");
    QFile::copy(QString::fromStdString(FilePath("photo.png")), photo);
    Message embedded = BasicMessage();
    embedded.attachmentDisposition = Message::kEmbedded;
    embedded.body = "<html><body><img src=\"cid:caf\xC3\xA9 <1>.png\"> and plain.png</body></html>";
    ASSERT_EQ(embedded.AddAttachment(photo.toUtf8().constData()), noErr);
    CMailMessage embeddedMail;
    ASSERT_TRUE(BuildSendJobMessage(settings, embedded, embeddedMail));
    QJsonObject embeddedCase = WriteCase(embeddedMail, folder.path() + "/embedded.eml");
    QFile bytes(photo);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    embeddedCase["attachments"] = QJsonArray {
        QJsonArray {QString::fromUtf8("caf\xC3\xA9 <1>.png"), QString::fromLatin1(bytes.readAll().toBase64())}};
    cases.append(embeddedCase);

    ExpectOracleAccepts(cases, folder.path());
    // In the Content-ID "é" becomes %C3%A9, "<" %3C and ">" %3E while the space stays, so the
    // HTML's "cid:" reference still names the part.
    EXPECT_NE(embeddedMail.WriteSource().find("Content-ID: <caf%C3%A9 %3C1%3E.png>"), std::string::npos);
}
