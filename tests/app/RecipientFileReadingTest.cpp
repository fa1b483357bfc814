// What a recipients file gives, over generated files (seeded, so a failure names the seed that
// shows it): names with accented letters written in UTF-8, Windows-1252 or Mac OS Roman with any
// line ends read back as written; bytes that are no text refused whole, "@" strings or not;
// vCards with broken lines among their lines give every card's person and tell each broken line;
// a file cut while it is read gives a prefix of its lines, never zeros.
#include "RecipientTextReader.h"
#include "TextEncodingGuess.h"
#include "VCardRecipients.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

using EEncoding = TextEncodingGuess::EEncoding;

// The bytes of a text in a single-byte encoding, each character looked up among the encoding's
// own: the test writes as the encoding's users' programs do, not through the reader's tables.
QByteArray Encode(const QString& inText, EEncoding inEncoding)
{
    std::map<char16_t, char> bytes;
    for (int code = 128; code < 256; ++code) {
        const QString decoded = TextEncodingGuess::Decode(QByteArray(1, char(code)), inEncoding);
        if (decoded.size() == 1 && decoded[0] != QChar(0xFFFD))
            bytes.emplace(decoded[0].unicode(), char(code));
    }
    QByteArray encoded;
    for (const QChar character : inText) {
        if (character.unicode() < 0x80) {
            encoded.append(char(character.unicode()));
            continue;
        }
        const auto found = bytes.find(character.unicode());
        EXPECT_NE(found, bytes.end()) << "no byte for U+" << std::hex << unsigned(character.unicode());
        encoded.append(found != bytes.end() ? found->second : '?');
    }
    return encoded;
}

// A name as people have them: a capital, then small letters, some of them accented (every letter
// here is in both Windows-1252 and Mac OS Roman).
QString RandomName(std::mt19937& ioRandom)
{
    static const QString kCapitals = QStringLiteral(u"ÄÖÜÅØÆÉÑÇ");
    static const QString kSmall = QStringLiteral(u"äöüßéèêëàâçñóòôíìîïúùûåøæ");
    const auto pick = [&](int inCount) { return int(ioRandom() % unsigned(inCount)); };
    QString name;
    name += pick(6) == 0 ? kCapitals[pick(int(kCapitals.size()))] : QChar(char16_t(u'A' + pick(26)));
    for (int letter = 0, length = 2 + pick(7); letter < length; ++letter)
        name += pick(4) == 0 ? kSmall[pick(int(kSmall.size()))] : QChar(char16_t(u'a' + pick(26)));
    return name;
}

struct ReadLine {
    QStringList fields;
    qint64 line = 0;
};

struct ReadFile {
    bool examined = false;
    bool text = true;
    QString guessed;
    std::vector<ReadLine> lines;
};

// inExamined runs between the first passes (encoding, separator) and the reading of the lines.
ReadFile ReadThrough(const QString& inPath, RecipientTextReader::Pause inPause = {},
                     const std::function<void()>& inExamined = {})
{
    QFile file(inPath);
    ReadFile read;
    if (!file.open(QIODevice::ReadOnly))
        return read;
    RecipientTextReader reader(file, std::move(inPause));
    read.examined = reader.Examine();
    read.text = reader.IsText();
    if (inExamined)
        inExamined();
    reader.ForEachLine([&](RecipientFields& ioFields) {
        read.lines.push_back({ioFields.ToList(), reader.LineNumber()});
        return true;
    });
    read.guessed = reader.GuessedEncoding();
    return read;
}

class RecipientFileReading : public ::testing::Test {
protected:
    QString Write(const QString& inName, const QByteArray& inBytes)
    {
        const QString path = mFolder.filePath(inName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(inBytes);
        return path;
    }

    QTemporaryDir mFolder;
};

} // namespace

// Every name written in UTF-8, Windows-1252 or Mac OS Roman, with CR, LF or CR LF line ends,
// reads back as it was written, and the encoding a file was guessed in is the one it was written in.
TEST_F(RecipientFileReading, AccentedNamesReadAsWrittenInEveryEncoding)
{
    const struct {
        const char* name;
        std::optional<EEncoding> encoding; // none: UTF-8
    } encodings[] = {{"UTF-8", std::nullopt}, {"Windows-1252", EEncoding::windows1252}, {"Mac OS Roman", EEncoding::macRoman}};
    const char* const lineEnds[] = {"\r", "\n", "\r\n"};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto& encoding = encodings[random() % 3];
        const char* lineEnd = lineEnds[random() % 3];
        const char separator = ",;\t"[random() % 3];
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << encoding.name << ", separator " << int(separator)
                                        << ", line end " << (lineEnd[0] == '\n' ? "LF" : lineEnd[1] ? "CRLF" : "CR"));
        std::vector<QStringList> people;
        QString text = QStringLiteral("First Name%1Last Name%1Email%2").arg(QChar(separator), QString::fromLatin1(lineEnd));
        for (unsigned row = 0, rows = 2 + random() % 40; row < rows; ++row) {
            const QStringList person{RandomName(random), RandomName(random), QStringLiteral("p%1@example.org").arg(row)};
            people.push_back(person);
            text += person.join(QChar(separator)) + QString::fromLatin1(lineEnd);
        }
        const QByteArray bytes = encoding.encoding ? Encode(text, *encoding.encoding) : text.toUtf8();
        const ReadFile read = ReadThrough(Write("people.csv", bytes));
        ASSERT_TRUE(read.examined);
        ASSERT_TRUE(read.text);
        ASSERT_EQ(read.lines.size(), people.size() + 1);
        for (size_t row = 0; row < people.size(); ++row)
            EXPECT_EQ(read.lines[row + 1].fields, people[row]) << "row " << row;
        const bool guessed = encoding.encoding && bytes != text.toUtf8(); // names without accents are ASCII
        EXPECT_EQ(read.guessed, guessed ? TextEncodingGuess::Name(*encoding.encoding) : QString());
    }
}

// A spreadsheet's "CSV (Macintosh)" and the texts of other single-byte encodings, as their users
// write them: each read in its own encoding, and a UTF-8 file with a line in another read by line.
TEST_F(RecipientFileReading, SingleByteExportsAsTheirUsersWriteThem)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList second; // the fields of the second line
        const char* guessed;
    } cases[] = {
        {"an old Mac spreadsheet", "First Name,Last Name,Email\rJ\x9Arg,M\x9Fller,j@example.de\rFran\x8Doise,Lef\x8E" "bvre,f@example.fr\r",
         {"J\xC3\xB6rg", "M\xC3\xBCller", "j@example.de"}, "Mac OS Roman"},
        {"Windows-1252 with curly quotes and the euro",
         "Name;Note;E-mail\r\nJos\xE9 Mu\xF1oz;\x93" "Caf\xE9\x94 \x80" "5;jose@example.es\r\n",
         {"Jos\xC3\xA9 Mu\xC3\xB1oz", "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC" "5", "jose@example.es"}, "Windows-1252"},
        {"Czech names in ISO-8859-2", "Jm\xE9no,P\xF8\xEDjmen\xED,Email\n\xA9t\xECp\xE1n,R\xF9\xBEi\xE8ka,s@example.cz\n",
         {"\xC5\xA0t\xC4\x9Bp\xC3\xA1n", "R\xC5\xAF\xC5\xBEi\xC4\x8Dka", "s@example.cz"}, "ISO-8859-2"},
        {"UTF-16 without its byte-order mark",
         QByteArray("E\0m\0a\0i\0l\0,\0N\0a\0m\0e\0\n\0z\0@\0x\0.\0o\0r\0g\0,\0Z\0o\0\xEB\0\n\0", 46),
         {"z@x.org", "Zo\xC3\xAB"}, "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadFile read = ReadThrough(Write("export.csv", c.bytes));
        ASSERT_TRUE(read.text);
        ASSERT_GE(read.lines.size(), 2u);
        EXPECT_EQ(read.lines[1].fields, c.second);
        EXPECT_EQ(read.guessed, QString::fromUtf8(c.guessed));
    }
}

// Bytes that are no text (a picture's, an archive's: random bytes) are refused, whatever "@"
// strings they hold; text with a stray control character or NULs padding its end is text.
TEST_F(RecipientFileReading, BytesThatAreNoTextAreNotText)
{
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        QByteArray bytes;
        for (unsigned count = 64 + random() % 20000; count > 0; --count)
            bytes.append(char(random()));
        for (int strings = 1 + int(random() % 4); strings > 0; --strings)
            bytes.insert(qsizetype(random() % unsigned(bytes.size())), "made by info@example.org\n");
        const ReadFile read = ReadThrough(Write("picture.csv", bytes));
        ASSERT_TRUE(read.examined);
        EXPECT_FALSE(read.text);
    }
    for (const QByteArray& text : {QByteArray("Email\nann@example.org\x1B\n"), QByteArray("Email\nann@example.org\n") + QByteArray(4096, '\0'),
                                   QByteArray("Email\n\x0C" "ann@example.org\x0B" "x\n")}) {
        const ReadFile read = ReadThrough(Write("list.csv", text));
        EXPECT_TRUE(read.text) << text.left(40).toStdString();
    }
}

// Cards with broken lines among their lines: every card gives its person (named by N, at its most
// preferred address that is not empty), and every broken line is told with its line number.
TEST_F(RecipientFileReading, BrokenVCardLinesAreSkippedAndToldAndTheirCardsKept)
{
    // Broken lines as programs and people make them; each stands for one line of the file.
    const QByteArray kBroken[] = {
        "wants prices",                                 // a line break typed into a NOTE
        "Phone number: ask at the desk",                // a name with blanks
        "EMAIL;TYPE=\"work:ann@example.org",             // a quote left open
        "NOTE;ENCODING=QUOTED-PRINTABLE:caf=E9=XZ",     // not quoted-printable
        ";TYPE=home:nobody@example.org",                // no property name
        "EMAIL;=work:ann@example.org",                  // a parameter without a name
        "END:VCALENDAR",                                // the end of nothing
    };
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        QByteArray file;
        qsizetype line = 0;
        std::vector<qsizetype> brokenLines;
        std::vector<std::tuple<QString, QString, QString>> people;
        const auto add = [&](const QByteArray& inLine) {
            file += inLine + (random() % 2 ? "\r\n" : "\n");
            ++line;
        };
        const auto maybeBreak = [&] {
            if (random() % 4 != 0)
                return;
            add(kBroken[random() % std::size(kBroken)]);
            brokenLines.push_back(line);
        };
        const unsigned cards = 1 + random() % 6;
        for (unsigned card = 0; card < cards; ++card) {
            const QString first = RandomName(random);
            const QString last = RandomName(random);
            add("BEGIN:VCARD");
            if (random() % 5 == 0) { // a continuation of no line
                add(" continued");
                brokenLines.push_back(line);
            }
            add(random() % 2 ? "VERSION:3.0" : "VERSION:4.0");
            maybeBreak();
            add("N:" + last.toUtf8() + ";" + first.toUtf8() + ";;;");
            maybeBreak();
            add("FN:" + first.toUtf8() + " " + last.toUtf8());
            const unsigned addresses = 1 + random() % 3;
            const unsigned preferred = random() % (addresses + 1); // addresses: none preferred
            if (random() % 3 == 0)
                add("EMAIL;TYPE=INTERNET;TYPE=pref:"); // preferred, and empty
            QString expected;
            for (unsigned address = 0; address < addresses; ++address) {
                const QString written = QStringLiteral("c%1a%2@example.org").arg(card).arg(address);
                add("EMAIL;TYPE=INTERNET" + QByteArray(address == preferred ? ";TYPE=pref" : "") + ":" + written.toUtf8());
                if (address == preferred || (expected.isEmpty() && preferred == addresses && address == 0))
                    expected = written;
                maybeBreak();
            }
            if (random() % 4 == 0) {
                add("NOTE:fair");
                add("wants prices");
                brokenLines.push_back(line);
            }
            add("END:VCARD");
            people.emplace_back(first, last, expected);
        }
        const VCardRecipients read = VCardRecipients::FromBytes(file);
        std::vector<std::tuple<QString, QString, QString>> listed;
        for (const Person& person : read.People())
            listed.emplace_back(person.FirstName(), person.LastName(), person.Email());
        EXPECT_EQ(listed, people) << file.toStdString();
        std::vector<qsizetype> told;
        for (const VCardSkippedLine& skipped : read.Skipped())
            told.push_back(skipped.line);
        EXPECT_EQ(told, brokenLines) << file.toStdString();
        EXPECT_FALSE(read.Refusal());
        EXPECT_EQ(read.Note().IsEmpty(), brokenLines.empty());
    }
}

// vCard shapes the generator does not make: a card without END:VCARD before the next, a block of
// another kind inside a card, 2.1's agent card, quoted-printable soft breaks with a CHARSET, a
// Mac OS Roman card that names none, and a card of nothing but broken lines.
TEST_F(RecipientFileReading, VCardShapesAroundBrokenLines)
{
    using Row = std::tuple<QString, QString, QString>;
    const struct {
        const char* what;
        QByteArray cards;
        std::vector<Row> people;
        std::vector<qsizetype> told;
    } cases[] = {
        {"a card without its END", "BEGIN:VCARD\nN:Lee;Ann\nEMAIL:ann@x.org\nBEGIN:VCARD\nN:Ng;Bo\nEMAIL:bo@x.org\nEND:VCARD\n",
         {{"Ann", "Lee", "ann@x.org"}, {"Bo", "Ng", "bo@x.org"}}, {3}},
        {"the last card without its END", "BEGIN:VCARD\nN:Lee;Ann\nEMAIL:ann@x.org\n", {{"Ann", "Lee", "ann@x.org"}}, {3}},
        {"a calendar inside a card",
         "BEGIN:VCARD\nN:Lee;Ann\nBEGIN:VCALENDAR\nX-A:1\nEND:VCALENDAR\nEMAIL:ann@x.org\nEND:VCARD\n",
         {{"Ann", "Lee", "ann@x.org"}}, {3}},
        {"2.1's agent card is no person of the file",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Al\r\nEMAIL:al@x.org\r\nEND:VCARD\r\n"
         "EMAIL;INTERNET:ann@x.org\r\nEND:VCARD\r\n",
         {{"Ann", "Lee", "ann@x.org"}}, {}},
        {"2.1 quoted-printable soft breaks and a CHARSET",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FC=\r\nller;J=F6=\r\nrg\r\n"
         "NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0A=\r\nline two=\r\nEND:VCARD\r\n",
         {{"J\xC3\xB6rg", "M\xC3\xBCller", ""}}, {}},
        {"Mac OS Roman without a CHARSET", "BEGIN:VCARD\rVERSION:2.1\rN:M\x9Fller;J\x9Arg\rEMAIL:j@x.de\rEND:VCARD\r",
         {{"J\xC3\xB6rg", "M\xC3\xBCller", "j@x.de"}}, {}},
        {"a card of broken lines and another", "BEGIN:VCARD\nVERSION:3.0\nno colon here\nEND:VCARD\nBEGIN:VCARD\nN:Ng;Bo\nEMAIL:bo@x.org\nEND:VCARD\n",
         {{"Bo", "Ng", "bo@x.org"}}, {3}},
        {"text outside the cards", "Exported 2026\nBEGIN:VCARD\nN:Ng;Bo\nEMAIL:bo@x.org\nEND:VCARD\n", {{"Bo", "Ng", "bo@x.org"}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VCardRecipients read = VCardRecipients::FromBytes(c.cards);
        std::vector<Row> listed;
        for (const Person& person : read.People())
            listed.emplace_back(person.FirstName(), person.LastName(), person.Email());
        EXPECT_EQ(listed, c.people);
        std::vector<qsizetype> told;
        for (const VCardSkippedLine& skipped : read.Skipped())
            told.push_back(skipped.line);
        EXPECT_EQ(told, c.told);
    }
}

// A file's separator is judged on its first thousand lines, which may run from a few kilobytes
// to past the first megabyte read: lines of any width, quoted fields holding the other
// separators and line ends, CR LF cut anywhere. Every line reads with the fields it was written
// with, whatever the width of its first thousand lines.
TEST_F(RecipientFileReading, TheSeparatorIsFoundWhateverTheWidthOfTheFirstLines)
{
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        const char separator = ",;\t"[random() % 3];
        // From about 20 bytes a line (a thousand lines in the first sample) to about 1,500 (past
        // the first megabyte).
        const unsigned widest = 20u << (seed % 8);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", separator " << int(separator) << ", lines up to "
                                        << widest << " bytes");
        QByteArray bytes = QByteArray("Name") + separator + "Note" + separator + "Email\r\n";
        const int rows = 1100 + int(random() % 200);
        for (int row = 0; row < rows; ++row) {
            QByteArray note(1 + int(random() % widest), 'x');
            for (int mark = 0; mark < 3; ++mark)
                note[int(random() % unsigned(note.size()))] = ",;\t\n"[random() % 4];
            bytes += "P" + QByteArray::number(row) + separator + '"' + note.replace('"', "") + '"' + separator + "p" +
                     QByteArray::number(row) + "@example.org\r\n";
        }
        const ReadFile read = ReadThrough(Write("wide.csv", bytes));
        ASSERT_TRUE(read.examined);
        ASSERT_EQ(read.lines.size(), size_t(rows) + 1);
        for (size_t line = 0; line < read.lines.size(); ++line)
            ASSERT_EQ(read.lines[line].fields.size(), 3) << "line " << line + 1 << ": " << read.lines[line].fields.join('|').left(80).toStdString();
    }
}

// A file cut short between the pieces of a read, at a point of the seed's choosing: the lines
// read are the file's first lines (the last perhaps cut short), never more, never zeros.
TEST_F(RecipientFileReading, AFileCutWhileItIsReadGivesAPrefixOfItsLines)
{
    QByteArray whole;
    std::vector<QString> lines;
    for (int row = 0; whole.size() < (3 << 20) + 12345; ++row) {
        lines.push_back(QStringLiteral("Person %1,person%1@example.org").arg(row));
        whole += lines.back().toUtf8() + "\n";
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QString path = Write("long.csv", whole);
        const qint64 cut = qint64(random() % unsigned(whole.size()));
        int pauses = 0;
        const int cutAt = 1 + int(random() % 7); // in the first pass (the encoding's) or the last
        bool examining = true;
        bool cutBeforeTheLines = false;
        const ReadFile read = ReadThrough(
            path,
            [&] {
                if (++pauses != cutAt)
                    return;
                QFile::resize(path, cut);
                cutBeforeTheLines = examining;
            },
            [&] { examining = false; });
        ASSERT_TRUE(read.examined);
        const qint64 now = QFileInfo(path).size();
        qint64 bytes = 0;
        for (size_t index = 0; index < read.lines.size(); ++index) {
            const QString got = read.lines[index].fields.join(u',');
            ASSERT_LT(index, lines.size());
            EXPECT_FALSE(got.contains(QChar(0)));
            if (index + 1 < read.lines.size())
                EXPECT_EQ(got, lines[index]);
            else
                EXPECT_TRUE(lines[index].startsWith(got)) << got.toStdString();
            bytes += got.toUtf8().size() + 1;
        }
        // Lines read before a cut were the file's; once cut before its lines were read, nothing
        // comes from past its new end.
        if (cutBeforeTheLines)
            EXPECT_LE(bytes - 1, now) << "nothing past the file's end";
    }
}
