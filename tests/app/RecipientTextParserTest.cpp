// Reading recipients text files: header rows in any column order, headerless lines, quoting,
// empty fields, the separator, mailboxes, encodings and line ends; files written by Python's csv
// module read back as the rows that were written.
#include "RecipientTextParser.h"

#include "../core/DecodingPeer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

// Each expected person as three plain strings in the order first name, last name, e-mail. Whole
// vectors of them are compared, so a test checks both the order and the count of the people a text
// gives.
struct Expected {
    std::string first;
    std::string last;
    std::string email;
};

// Turns the parser's People() into Expected values in the order they are listed. A text that gives
// nobody yields an empty vector, so a case expecting {} fails if even one person slips through.
std::vector<Expected> Records(const RecipientTextParser& inParser)
{
    std::vector<Expected> records;
    for (const Person& person : inParser.People())
        records.push_back({person.FirstName().toStdString(), person.LastName().toStdString(), person.Email().toStdString()});
    return records;
}

// The file's lines that gave nobody or left an address out.
std::vector<qint64> ToldLines(const RecipientTextParser& inParser)
{
    std::vector<qint64> lines;
    for (const RecipientTextParser::LineOutcome& outcome : inParser.Outcomes()) {
        if (!outcome.problem.isEmpty())
            lines.push_back(outcome.line);
    }
    return lines;
}

// Expected sits in the anonymous namespace, so EXPECT_EQ on a vector<Expected> finds this operator
// and PrintTo by argument-dependent lookup. Without them the comparisons would not compile, and a
// failure would not print readably.
bool operator==(const Expected& a, const Expected& b)
{
    return a.first == b.first && a.last == b.last && a.email == b.email;
}

void PrintTo(const Expected& e, std::ostream* os) { *os << "{" << e.first << "|" << e.last << "|" << e.email << "}"; }

// Sends the rows, the encoding name and the delimiter (a comma by default) as one JSON object to
// the peer that runs write_csv.py, and returns the bytes it answers with. The encoding strings are
// passed on as the caller gives them.
QByteArray CsvFromPython(const QJsonArray& inRows, const QString& inEncoding, const QString& inDelimiter = ",")
{
    const QJsonObject request{{"rows", inRows}, {"encoding", inEncoding}, {"delimiter", inDelimiter}};
    return RunDecodingPeer("write_csv.py", QJsonDocument(request).toJson());
}

} // namespace

// Each case is a whole text read in one go, with its people compared in order. A first line
// starting "!!" is a header whose columns name the fields. Without a header, the fields holding
// "@" give the address and the other fields give the name.
TEST(RecipientTextParser, LinesBecomeRecords)
{
    // 10,000 bytes whose 255th and 256th bytes are one character (é).
    const std::string longName = std::string(254, 'n') + "\xC3\xA9" + std::string(9744, 'm');
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> records;
    };
    // In the long-name case the text is 254 + 2 + 9744 = 10,000 bytes. The expected first name is
    // the 254 'n's alone, so the cut keeps no part of the two-byte character that follows them,
    // and the address is still read. In the long-address case the address is 290 + 12 = 302
    // characters, and only bo's line gives a person.
    const std::vector<Case> cases = {
        {"header in any order, a fourth column", "!!Email Address\tLast Name\tFirst Name\tCompany\r\nann@x.org\tLee\tAnn\tAcme\r\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"comma header", "!!First Name,Last Name,Email Address\nAnn,Lee,ann@x.org\n", {{"Ann", "Lee", "ann@x.org"}}},
        {"empty fields keep their columns",
         "!!First Name,Last Name,Email Address\n,Lee,ann@x.org\nAnn,,bo@x.org\nCy,Do,cy@x.org,\n",
         {{"", "Lee", "ann@x.org"}, {"Ann", "", "bo@x.org"}, {"Cy", "Do", "cy@x.org"}}},
        {"quoted fields", "!!First Name,Last Name,Email Address\n\"Acme, Inc.\",Lee,ann@x.org\n"
                          "\"Say \"\"hi\"\"\",B,b@x.org\n\"Two\r\nlines\",C,c@x.org\nAnn \"the\" Lee,D,d@x.org\n",
         {{"Acme, Inc.", "Lee", "ann@x.org"}, {"Say \"hi\"", "B", "b@x.org"}, {"Two\r\nlines", "C", "c@x.org"},
          {"Ann the Lee", "D", "d@x.org"}}},
        {"tabs make commas data", "!!First Name\tLast Name\tEmail Address\nLee, Ann\tX\tann@x.org\n",
         {{"Lee, Ann", "X", "ann@x.org"}}},
        {"every line end, none at the end", "a@x.org\rb@x.org\nc@x.org\r\n\r\nd@x.org",
         {{"", "", "a@x.org"}, {"", "", "b@x.org"}, {"", "", "c@x.org"}, {"", "", "d@x.org"}}},
        {"lines without @ are not recipients", "Customers\n------\n\nann@x.org\n", {{"", "", "ann@x.org"}}},
        {"!! inside a data line is data", "Hi!! there\tLee\tann@x.org\n", {{"Hi!! there", "Lee", "ann@x.org"}}},
        {"the header is the first line starting !!", "ann@x.org\tAnn\n!!Email Address\tFirst Name\nbo@x.org\tBo\n",
         {{"Ann", "", "ann@x.org"}, {"Bo", "", "bo@x.org"}}},
        {"headerless name then address", "Ann Lee\tann@x.org\n", {{"Ann", "Lee", "ann@x.org"}}},
        {"headerless address then name", "ann@x.org\tAnn Marie Lee\n", {{"Ann Marie", "Lee", "ann@x.org"}}},
        {"headerless address alone", "ann@x.org\n", {{"", "", "ann@x.org"}}},
        {"headerless empty middle field", "Ann Marie\t\tann@x.org\n", {{"Ann", "Marie", "ann@x.org"}}},
        {"headerless: only fields with @ are addresses", "Ann\tLee\tann@x.org\textra\tann@home.org\n",
         {{"Ann", "Lee", "ann@x.org, ann@home.org"}}},
        {"headerless comma list: a city is no address", "Ann,Lee,ann@x.org,\"Portland, OR\"\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"a spreadsheet's header row names the columns",
         "First Name,Last Name,Email Address,City\nPaul,Pike,paul@x.org,Leeds\nAnn,Lee,ann@x.org,\"Portland, OR\"\n",
         {{"Paul", "Pike", "paul@x.org"}, {"Ann", "Lee", "ann@x.org"}}},
        {"header names in other words and order", "E-mail\tSurname\tGiven Name\nann@x.org\tLee\tAnn\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"a line with @ only outside the address column is refused",
         "Name,Email,Note\nAnn,none,ask ann@x.org\nBo,bo@x.org,\n", {{"Bo", "", "bo@x.org"}}},
        {"a first line naming no address column is no header", "Name,City\nAnn Lee,ann@x.org\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"a long name is cut, the address kept", longName + "\tLee\tann@x.org\n",
         {{std::string(254, 'n'), "Lee", "ann@x.org"}}},
        {"a long address is refused", "Ann\tLee\t" + std::string(290, 'a') + "@example.org\nbo@x.org\n",
         {{"", "", "bo@x.org"}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF!!Email Address,First Name\nann@x.org,Ann\n", {{"Ann", "", "ann@x.org"}}},
        {"Windows-1252 accents", "Jos\xE9\tM\xFCller\tjose@x.org\n", {{"Jos\xC3\xA9", "M\xC3\xBCller", "jose@x.org"}}},
        {"the separator splitting the header and the lines alike", "Name;Email;Note\nAnn Lee;ann@x.org;a, b\nBo Ng;bo@x.org;c, d\n",
         {{"Ann", "Lee", "ann@x.org"}, {"Bo", "Ng", "bo@x.org"}}},
        {"quoted semicolons in a comma file", "First Name,Email\n\"Lee; Ann\",ann@x.org\n\"Ng; Bo\",bo@x.org\n",
         {{"Lee; Ann", "", "ann@x.org"}, {"Ng; Bo", "", "bo@x.org"}}},
        {"one column under a name not known", "Adresse\nann@x.org\nbo@x.org\n", {{"", "", "ann@x.org"}, {"", "", "bo@x.org"}}},
        {"a mailbox and an address in one e-mail cell", "Email\n\"Doe, John <john@x.org>, ann@x.org\"\n",
         {{"John", "Doe", "john@x.org, ann@x.org"}}},
        {"a name and a mailbox", "Ann Lee\t\"Lee, A.\" <ann@x.org>\n", {{"Ann", "Lee", "ann@x.org"}}},
        {"a mailbox beside an empty name", "\t<ann@x.org>\n", {{"", "", "ann@x.org"}}},
        {"one mailbox twice on a line, its domain in two forms",
         "Dora D\xC3\xBCrr <dora@d\xC3\xBCrr.example>, DORA@XN--DRR-HOA.example\n",
         {{"Dora", "D\xC3\xBCrr", "dora@xn--drr-hoa.example"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The parser is built from bytes, so the Windows-1252 and byte-order-mark cases reach it
        // exactly as written, with no conversion by the test.
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        EXPECT_EQ(Records(parser), c.records);
    }
}

TEST(RecipientTextParser, HeaderColumnsStayInTheRecordAndALongAddressSaysWhy)
{
    // The second data line's address is 300 + 6 = 306 characters. That line is still counted as a
    // record, but it cannot be turned into a person.
    const RecipientTextParser parser("!!Email Address,First Name,Company\nann@x.org,Ann,Acme\n" +
                                     QByteArray(300, 'a') + "@x.org,Bo,Beta\n");
    // Count() covers the refused line too: it is 2 here, and RecordAt(1) is asked for and fails
    // instead of being out of range.
    ASSERT_EQ(parser.Count(), 2);
    const std::optional<Person> ann = parser.RecordAt(0);
    // ColumnValues() is tested before use. Columns that are not names or addresses, such as
    // Company, are reached through it by their header names.
    ASSERT_TRUE(ann && ann->ColumnValues());
    EXPECT_EQ(ann->ColumnValues()->Value("Company"), "Acme");
    QString problem;
    EXPECT_FALSE(parser.RecordAt(1, &problem));
    EXPECT_TRUE(problem.contains("line 3")) << problem.toStdString(); // the file's line
}

TEST(RecipientTextParser, FilesFromPythonsCsvReadAsTheirRows)
{
    // The header keeps its "!!" mark. The rows hold a quoted comma, doubled quotes, a line break
    // inside a field, empty fields and letters outside ASCII, all of which the writer must quote
    // or encode.
    const QJsonArray rows{
        QJsonArray{"!!First Name", "Last Name", "Email Address", "Company"},
        QJsonArray{"Ann", "Lee, Jr.", "ann@x.org", "Acme \"Best\" Inc."},
        QJsonArray{"", "Ødegård", "bo@x.org", ""},
        QJsonArray{"Cy\nDo", "", "cy@x.org", "x"},
        QJsonArray{"José", "Müller", "jose@x.org", "Señor"},
    };
    // Four encodings times two delimiters give eight files of the same rows. Among them are one
    // with a UTF-8 byte-order mark, one in UTF-16 and one in a single-byte encoding.
    for (const char* encoding : {"utf-8", "utf-8-sig", "utf-16", "cp1252"}) {
        for (const char* delimiter : {",", "\t"}) {
            SCOPED_TRACE(std::string(encoding) + " delimiter " + delimiter);
            const RecipientTextParser parser(CsvFromPython(rows, encoding, delimiter));
            // Every data row must give a record: rows.size() - 1 = 4, the header being no record.
            ASSERT_EQ(parser.Count(), rows.size() - 1);
            for (SInt32 line = 0; line < parser.Count(); ++line) {
                // Record index `line` matches rows entry line + 1, because entry 0 is the header.
                const QJsonArray row = rows.at(line + 1).toArray();
                const std::optional<Person> person = parser.RecordAt(line);
                ASSERT_TRUE(person);
                EXPECT_EQ(person->FirstName(), row.at(0).toString());
                EXPECT_EQ(person->LastName(), row.at(1).toString());
                EXPECT_EQ(person->Email(), row.at(2).toString());
                // Bo's Company is empty, so the lookup by header name must give an empty string
                // for that cell.
                EXPECT_EQ(person->ColumnValues()->Value("Company"), row.at(3).toString());
            }
        }
    }
}

// Texts are read a megabyte at a time: whatever falls on the boundary between two pieces (a
// doubled quote, CR LF, a character of several bytes, in UTF-8 and UTF-16) reads as it does
// anywhere else.
TEST(RecipientTextParser, LinesAcrossTheReadingPiecesReadAsAnywhereElse)
{
    // A mebibyte, 1,048,576 bytes, which is the piece size the boundary cases aim at.
    constexpr qsizetype kPiece = 1 << 20;
    const struct {
        const char* what;
        QString line;
        Expected record;
    } cases[] = {
        {"doubled quote", "\"Say \"\"hi\"\"\",Lee,ann@x.org\r\n", {"Say \"hi\"", "Lee", "ann@x.org"}},
        {"CR LF", "Ann,Lee,ann@x.org\r\nBo,Do,bo@x.org\r\n", {"Bo", "Do", "bo@x.org"}},
        {"characters of two and four bytes", QString::fromUtf8("Jos\xC3\xA9,\xF0\x9F\x98\x80,jose@x.org\n"),
         {"Jos\xC3\xA9", "\xF0\x9F\x98\x80", "jose@x.org"}},
    };
    for (const auto& c : cases) {
        for (const bool utf16 : {false, true}) {
            // The UTF-16 form is the QString's own 16-bit units taken as bytes, and the FF FE mark
            // is put before it.
            const QByteArray line = utf16 ? QByteArray(reinterpret_cast<const char*>(c.line.utf16()), c.line.size() * 2)
                                          : c.line.toUtf8();
            const QByteArray mark = utf16 ? QByteArray("\xFF\xFE") : QByteArray();
            // Bytes per character of the filler, so that the filler's length can be worked out in
            // bytes in either form.
            const qsizetype newline = utf16 ? 2 : 1;
            // Tries every split point strictly inside the line, from after its first byte to
            // before its last.
            for (qsizetype into = 1; into < line.size(); ++into) {
                SCOPED_TRACE(std::string(c.what) + (utf16 ? " UTF-16" : " UTF-8") + " split after byte " +
                             std::to_string(into));
                // A filler line without "@" puts the piece boundary `into` bytes into the line.
                const qsizetype filler = (kPiece - mark.size() - into) / newline - 1;
                const QString fill = QString(filler, QLatin1Char('x')) + QLatin1Char('\n');
                const QByteArray fillBytes =
                    utf16 ? QByteArray(reinterpret_cast<const char*>(fill.utf16()), fill.size() * 2) : fill.toUtf8();
                // In UTF-16 with into = 5, the division rounds down: filler = 524,283, and 2 +
                // 1,048,568 + 5 = 1,048,575. The sum misses the piece, so the split is skipped.
                if (mark.size() + fillBytes.size() + into != kPiece)
                    continue; // an odd split of a UTF-16 text: no unit starts there
                // The filler line holds no "@" and so gives nobody. The last record is therefore
                // the test line's own; in the CR LF case that is the second of its two lines.
                const RecipientTextParser parser(mark + fillBytes + line);
                const std::vector<Expected> records = Records(parser);
                ASSERT_FALSE(records.empty());
                EXPECT_EQ(records.back(), c.record);
            }
        }
    }
}

// What people write where an address goes, and what exports put beside it: every address listed
// is one the send takes, every person has their own name, and a line that gives nobody (or
// leaves an address out) is told.
TEST(RecipientTextParser, AddressesAreOnlyWhatTheSendTakesAndNamesNeverHoldThem)
{
    // `told` lists the file's line numbers, counted from 1 and including any header, of lines that
    // gave nobody or left an address out.
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> records;
        std::vector<qint64> told;
    };
    // One text line can give several people, as the pasted To fields show, or one person with
    // several addresses joined by ", ", as the header cell cases show. Forms such as mailto:, a
    // trailing dot and a non-ASCII domain are expected in the single form the send takes, with the
    // domain in its xn-- form.
    const std::vector<Case> cases = {
        {"a list copied from a message", "ann@example.org, bob@example.org, cara@example.org\n",
         {{"", "", "ann@example.org"}, {"", "", "bob@example.org"}, {"", "", "cara@example.org"}}, {}},
        {"a pasted To field with semicolons", "Ann Archer <ann@x.org>; \"Stone, Bob\" <bob@x.org>; cara@x.org\n",
         {{"Ann", "Archer", "ann@x.org"}, {"Bob", "Stone", "bob@x.org"}, {"", "", "cara@x.org"}}, {}},
        {"a pasted To field with commas and a quoted comma",
         "\"Doe, John\" <john@x.org>, Ann Archer <ann@x.org>, \"Lee, Kim\" <kim@x.org>\n",
         {{"John", "Doe", "john@x.org"}, {"Ann", "Archer", "ann@x.org"}, {"Kim", "Lee", "kim@x.org"}}, {}},
        {"a group", "Friends: ann@x.org, bob@x.org;\n", {{"", "", "ann@x.org"}, {"", "", "bob@x.org"}}, {}},
        {"the forms of one address", "Finn\t<mailto:finn@example.org>\nGus\tmailto:gus@example.org?subject=Hi\n"
         "pat@example.org (Pat Poe)\nCara\tcara@example.org.\nDee\t  dee@example.org  \nIda\tida@b\u00FCcher.example\n",
         {{"Finn", "", "finn@example.org"}, {"Gus", "", "gus@example.org"}, {"Pat", "Poe", "pat@example.org"},
          {"Cara", "", "cara@example.org"}, {"Dee", "", "dee@example.org"}, {"Ida", "", "ida@xn--bcher-kva.example"}},
         {}},
        {"addresses the send refuses are told", "Al\tal@@x.org\nBo\tbo@localhost\nJo\tj\u00F6rg@x.org\nKay\t\"k l\"@x.org\n",
         {}, {1, 2, 3, 4}},
        {"one person's cell of several addresses", "Email,First Name\n\"kim@example.org; kim.lee@work.example\",Kim\n"
         "\"a@x.org, b@x.org\",Al\nc@x.org ::: d@x.org,Cy\n",
         {{"Kim", "", "kim@example.org, kim.lee@work.example"}, {"Al", "", "a@x.org, b@x.org"}, {"Cy", "", "c@x.org, d@x.org"}},
         {}},
        {"a cell with one address the send refuses keeps the others", "Name\tEmail\nAl Lee\tal@x.org; al@@home\n",
         {{"Al", "Lee", "al@x.org"}}, {2}},
        {"Last, First in a Name column and without a header", "Name,Email\n\"Doe, John\",john@x.org\n",
         {{"John", "Doe", "john@x.org"}}, {}},
        {"Last, First without a header", "Doe, Jane\tjane@x.org\n", {{"Jane", "Doe", "jane@x.org"}}, {}},
        {"name columns in other languages", "\xEF\xBB\xBF\xE5\xA7\x93,\xE5\x90\x8D,\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB"
         "\xE3\x82\xA2\xE3\x83\x89\xE3\x83\xAC\xE3\x82\xB9\n\xE5\xB1\xB1\xE7\x94\xB0,\xE5\xA4\xAA\xE9\x83\x8E,taro@x.jp\n",
         {{"\xE5\xA4\xAA\xE9\x83\x8E", "\xE5\xB1\xB1\xE7\x94\xB0", "taro@x.jp"}}, {}},
        {"words in brackets", "First Name [Required],Last Name [Required],Email Address [Required]\nAnn,Lee,ann@x.org\n",
         {{"Ann", "Lee", "ann@x.org"}}, {}},
        {"Vorname beside Name", "Vorname;Name;E-Mail\nJ\xC3\xBCrgen;J\xC3\xA4ger;j@x.de\n", {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "j@x.de"}}, {}},
        {"a French export: the note is no address",
         "Pr\xC3\xA9nom,Nom,Premi\xC3\xA8re adresse \xC3\xA9lectronique,Notes\n"
         "Zazie,Lac,zazie@new.example,ancienne adresse : z@old.example (ne plus utiliser)\n"
         "Yves,Roy,,ancienne adresse : y@old.example (ne plus utiliser)\n",
         {{"Zazie", "Lac", "zazie@new.example"}}, {3}},
        {"a professional network's export: notes above the header, titles holding @",
         "Notes:\n\"When exporting your connection data, you may notice that some addresses are missing.\"\n\n"
         "First Name,Last Name,URL,Email Address,Company,Position,Connected On\n"
         "Bob,Stone,https://x.example/in/bob,bob@beta.example,Beta,Founder @ Beta,01 Jan 2024\n"
         "Cara,Diaz,https://x.example/in/cara,,Gamma,CTO @ Gamma,02 Jan 2024\n"
         "Dan,Eve,https://x.example/in/dan,,Delta,Engineer,03 Jan 2024\n",
         {{"Bob", "Stone", "bob@beta.example"}}, {6, 7}},
        {"a header below notes, found above the first line with an address",
         "Club list\nprinted by x@y.example\nNafn;Netfang;S\xC3\xADmi\nAnna;anna@x.is;555\n",
         {{"", "", "anna@x.is"}}, {2}},
        {"without a header, notes holding @ are no address", "Bob\tFounder @ Beta\tbob@x.org\nsee me @ noon\n",
         {{"Bob", "", "bob@x.org"}}, {2}},
        {"an address written as its own display name is one person",
         "First Name,Last Name,Display Name,Primary Email\n,,cara@x.org,cara@x.org\n", {{"", "", "cara@x.org"}}, {}},
        {"a separator at the end of every line, empty fields", "Ann;Lee;ann@x.org;\nBo;;bo@x.org;\n;;;\n",
         {{"Ann", "Lee", "ann@x.org"}, {"Bo", "", "bo@x.org"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        // People and told lines are checked together, so a line may give a person and be told, as
        // the refused-address cell does, and neither check hides the other.
        EXPECT_EQ(Records(parser), c.records);
        EXPECT_EQ(ToldLines(parser), c.told);
    }
}

// Header rows as exports in many languages write them: the name columns are known whatever the
// accents, vowel points, hamza, capitals and dotted or dotless i, the e-mail column by its
// words; a column whose name only holds the word for a name (a company's) is no name column, and
// a column beside the e-mail that says how it is shown gives no address.
TEST(RecipientTextParser, HeaderWordsOfManyLanguagesNameTheirColumns)
{
    // A case with unread names is one whose header has columns holding the word for a name, none
    // of which is read as a person's name.
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> records;
        bool namesUnread = false; // the header's columns are told as read, none being a name
    };
    // The headers are UTF-8 literals in the source. Cases come in pairs of ordinary headers and
    // variants: capitals, marks removed or added, whole-name columns split at the last space, and
    // columns that only contain the word for a name.
    const std::vector<Case> cases = {
        {"Greek, as an address book writes it", "Όνομα,Επώνυμο,Διεύθυνση ηλεκτρονικού ταχυδρομείου\nΓιώργος,Παπαδόπουλος,g@x.gr\n",
         {{"Γιώργος", "Παπαδόπουλος", "g@x.gr"}}},
        {"Greek capitals without accents", "ΟΝΟΜΑ;ΕΠΩΝΥΜΟ;EMAIL\nΆννα;Νικολάου;a@x.gr\n", {{"Άννα", "Νικολάου", "a@x.gr"}}},
        {"Greek whole names, final sigma", "Πλήρες όνομα,Ηλ. ταχυδρομείο\nΆννα Νικολάου,a@x.gr\n", {{"Άννα", "Νικολάου", "a@x.gr"}}},
        {"Greek: the header found by its e-mail word above a note",
         "Επώνυμο,Όνομα,Ηλεκτρονικό ταχυδρομείο\n(μέλη)\nΠαπαδόπουλος,Γιώργος,g@x.gr\n", {{"Γιώργος", "Παπαδόπουλος", "g@x.gr"}}},
        {"Greek: the e-mail's display name gives no address",
         "Εμφανιζόμενο όνομα ηλεκτρονικού ταχυδρομείου,Διεύθυνση ηλεκτρονικού ταχυδρομείου,Όνομα\n"
         "Γιώργος (old@x.gr),g@x.gr,Γιώργος\n",
         {{"Γιώργος", "", "g@x.gr"}}},
        {"Greek: a company's name is no name", "Όνομα εταιρείας,Ταχυδρομική διεύθυνση,Email\nΆλφα ΑΕ,Οδός 1,info@x.gr\n",
         {{"", "", "info@x.gr"}}, true},
        {"Turkish, as an address book writes it", "Ad,İkinci Ad,Soyadı,Şirket,E-posta Adresi\nAyşe,,Yılmaz,Acme,ayse@x.tr\n",
         {{"Ayşe", "Yılmaz", "ayse@x.tr"}}},
        {"Turkish capitals, dotless I", "AD;SOYADI;E-POSTA\nAYŞE;YILMAZ;ayse@x.tr\n", {{"AYŞE", "YILMAZ", "ayse@x.tr"}}},
        {"Turkish dotted İ, a second e-mail column", "İSİM,SOYİSİM,E-posta 1,E-posta 2\nÖmer,Çelik,,omer@x.tr\n",
         {{"Ömer", "Çelik", "omer@x.tr"}}},
        {"Turkish whole names", "Adı Soyadı,E-posta\nFatma Şahin,fatma@x.tr\n", {{"Fatma", "Şahin", "fatma@x.tr"}}},
        {"Turkish: a company's name is no name", "Şirket Adı,E-posta\nAcme Ltd,info@x.tr\n", {{"", "", "info@x.tr"}}, true},
        {"Hebrew", "שם פרטי,שם משפחה,דואר אלקטרוני\nדוד,כהן,david@x.il\n", {{"דוד", "כהן", "david@x.il"}}},
        {"Hebrew with vowel points and a right-to-left mark", "\u200Fשֵׁם פְּרָטִי,שֵׁם מִשְׁפָּחָה,\"דוא\"\"ל\"\nשרה,לוי,sara@x.il\n",
         {{"שרה", "לוי", "sara@x.il"}}},
        {"Hebrew whole names", "שם,דוא״ל\nמשה מזרחי,moshe@x.il\n", {{"משה", "מזרחי", "moshe@x.il"}}},
        {"Hebrew: a company's name is no name", "שם החברה,מייל\nאקמה,info@x.il\n", {{"", "", "info@x.il"}}, true},
        {"Arabic", "الاسم الأول,اسم العائلة,البريد الإلكتروني\nمحمد,أحمد,m@x.sa\n", {{"محمد", "أحمد", "m@x.sa"}}},
        {"Arabic without hamza, teh marbuta as heh", "الاسم الاول,اسم العائله,بريد الكتروني\nفاطمة,علي,f@x.sa\n",
         {{"فاطمة", "علي", "f@x.sa"}}},
        {"Arabic with its vowel marks and tatweel", "الاِسْمُ الأَوَّل,اســم العائِلة,الإيميل\nيوسف,إبراهيم,y@x.sa\n",
         {{"يوسف", "إبراهيم", "y@x.sa"}}},
        {"Arabic whole names", "الاسم,البريد الإلكتروني\nمريم خالد,maryam@x.sa\n", {{"مريم", "خالد", "maryam@x.sa"}}},
        {"Arabic: a company's name and a postal code", "اسم الشركة,الرمز البريدي,البريد الإلكتروني\nشركة,12345,info@x.sa\n",
         {{"", "", "info@x.sa"}}, true},
        {"Thai", "ชื่อ,นามสกุล,อีเมล\nสมชาย,ใจดี,somchai@x.th\n", {{"สมชาย", "ใจดี", "somchai@x.th"}}},
        {"Thai whole names", "ชื่อ-นามสกุล,อีเมล์\nสมชาย ใจดี,somchai@x.th\n", {{"สมชาย", "ใจดี", "somchai@x.th"}}},
        {"Thai: a company's name is no name", "ชื่อบริษัท,อีเมล\nบริษัท,info@x.th\n", {{"", "", "info@x.th"}}, true},
        {"Vietnamese: a middle name is no name column", "Tên,Tên đệm,Họ,Email\nAn,Văn,Nguyễn,an@x.vn\n",
         {{"An", "Nguyễn", "an@x.vn"}}},
        {"Indonesian", "Nama Depan,Nama Belakang,Alamat Email\nBudi,Santoso,budi@x.id\n", {{"Budi", "Santoso", "budi@x.id"}}},
        {"Indonesian whole names; a company's", "Nama,Nama Perusahaan,Email\nBudi Santoso,Acme,budi@x.id\n",
         {{"Budi", "Santoso", "budi@x.id"}}},
        {"Persian", "نام,نام خانوادگی,ایمیل\nعلی,رضایی,ali@x.ir\n", {{"علی", "رضایی", "ali@x.ir"}}},
        {"Persian as Windows-1256 writes it (Arabic yeh)", "نام,نام خانوادگي,پست الكترونيك\nعلي,رضايي,ali@x.ir\n",
         {{"علي", "رضايي", "ali@x.ir"}}},
        {"Persian: a company's name and a postal code", "نام شرکت,کد پستی,ایمیل\nشرکت,1234,info@x.ir\n",
         {{"", "", "info@x.ir"}}, true},
        {"Ukrainian, a typographic apostrophe", "Ім’я,Прізвище,Адреса електронної пошти\nОлена,Шевченко,olena@x.ua\n",
         {{"Олена", "Шевченко", "olena@x.ua"}}},
        {"Hindi", "पहला नाम,अंतिम नाम,ईमेल पता\nराहुल,शर्मा,rahul@x.in\n", {{"राहुल", "शर्मा", "rahul@x.in"}}},
        {"languages mixed in one header", "Όνομα,Last Name,E-posta\nΆννα,Lee,anna@x.org\n", {{"Άννα", "Lee", "anna@x.org"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        EXPECT_EQ(Records(parser), c.records);
        // No column read as a name (a missing first or last name alone is told otherwise).
        EXPECT_EQ(parser.MissingName() == QLatin1String("a name") && !parser.UnreadNameColumns().isEmpty(), c.namesUnread)
            << parser.UnreadNameColumns().join(u'|').toStdString();
    }
}

// The e-mail column is a column: named by the header, else the one whose fields are addresses on
// most lines. Another column's "@" (a member's handle, a note) never gives, replaces or spoils a
// person's address, and a line whose e-mail field holds none is told by its number.
TEST(RecipientTextParser, TheEmailColumnAloneGivesTheAddress)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> records;
        std::vector<qint64> told;
    };
    // Without an e-mail header word, the address column is the one holding addresses on most
    // lines. So "Ann@Home" in the Member column neither becomes the address nor stops the Contact
    // column's address from being taken.
    const std::vector<Case> cases = {
        {"a handle beside the address, the header naming no e-mail column",
         "Member,Contact,Phone\nAnn@Home,ann@example.org,555-0100\n", {{"", "", "ann@example.org"}}, {}},
        {"one handle among others", "Member,Contact,Phone\nBob,bob@example.org,555-0101\nAnn@Home,ann@example.org,555-0100\n"
         "Cy,cy@example.org,555-0102\n",
         {{"", "", "bob@example.org"}, {"", "", "ann@example.org"}, {"", "", "cy@example.org"}}, {}},
        {"the address column's field empty or no address", "Member,Contact,Phone\nBob,bob@example.org,1\nAnn@Home,,2\n"
         "Cy,cy@example.org,3\nDee@Work,call her,4\nEve,eve@example.org,5\n",
         {{"", "", "bob@example.org"}, {"", "", "cy@example.org"}, {"", "", "eve@example.org"}}, {3, 5}},
        {"a handle beside the address without a header", "Bob,bob@example.org,555-0101\nAnn@Home,ann@example.org,555-0100\n",
         {{"Bob", "", "bob@example.org"}, {"", "", "ann@example.org"}}, {}},
        {"a named e-mail column: another column's address gives nothing",
         "Name,Email,Backup\nAnn Lee,ann@example.org,old@example.org\nBo Ng,,bo@example.org\n",
         {{"Ann", "Lee", "ann@example.org"}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        EXPECT_EQ(Records(parser), c.records);
        EXPECT_EQ(ToldLines(parser), c.told);
    }
}

// A spreadsheet's marks around a cell are no part of its address.
TEST(RecipientTextParser, SpreadsheetCellMarksAreNoPartOfTheAddress)
{
    // Each case's e-mail cell is wrapped the way a spreadsheet might export it. Only the address
    // inside must remain, and an apostrophe in a name field is kept.
    const struct {
        const char* what;
        std::string text;
        std::vector<Expected> records;
    } cases[] = {
        {"a leading apostrophe", "Name,Email\nDan Dale,'dan.dale@example.org\n", {{"Dan", "Dale", "dan.dale@example.org"}}},
        {"apostrophes around", "Dan Dale\t'dan.dale@example.org'\n", {{"Dan", "Dale", "dan.dale@example.org"}}},
        {"an apostrophe in a name stays", "Name,Email\n't Hart,jan@example.org\n", {{"'t", "Hart", "jan@example.org"}}},
        {"a link, written quoted", "Name,Email\nAnn Lee,\"=HYPERLINK(\"\"mailto:ann@example.org\"\",\"\"ann@example.org\"\")\"\n",
         {{"Ann", "Lee", "ann@example.org"}}},
        {"a link with semicolons", "Name;Email\nAnn Lee;\"=HYPERLINK(\"\"mailto:ann@example.org\"\";\"\"Ann\"\")\"\n",
         {{"Ann", "Lee", "ann@example.org"}}},
        {"a link showing a name", "Name\tEmail\nAnn Lee\t=HYPERLINK(\"mailto:ann@example.org\",\"Ann Lee\")\n",
         {{"Ann", "Lee", "ann@example.org"}}},
        {"a text formula, quoted", "Name,Email\nAnn Lee,\"=\"\"ann@example.org\"\"\"\n", {{"Ann", "Lee", "ann@example.org"}}},
        {"a text formula as written", "Name,Email\nAnn Lee,=\"ann@example.org\"\n", {{"Ann", "Lee", "ann@example.org"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        EXPECT_EQ(Records(parser), c.records);
    }
}

// What a refused file or line is told is what is true of it.
TEST(RecipientTextParser, ProblemsSayWhatIsTrue)
{
    // Each expected text is matched whole, wording and punctuation included, so any change to a
    // message's phrasing must be made here too.
    const struct {
        const char* what;
        std::string text;
        const char* problem; // of the first line told, or of the file when no line holds "@"
    } cases[] = {
        {"a quoted local part, as written", "Name,Email\nJohn Smith,\"\"\"john smith\"\"@example.org\"\n",
         "Import line 2 holds an address that cannot be sent to: \"john smith\"@example.org"},
        {"a quoted local part, its quotes read off", "Name,Email\nJohn Smith,\"john smith\"@example.org\n",
         "Import line 2 holds an address that cannot be sent to: john smith@example.org"},
        {"a quoted local part without a header", "\"john smith\"@example.org\n",
         "Import line 1 holds an address that cannot be sent to: john smith@example.org"},
        {"blank lines with a byte-order mark", "\xEF\xBB\xBF   \r\n\t\r\n  \r\n", "The file holds no people: its lines are blank."},
        {"a title below blank lines", "\n\n  \nCustomers\n", "Import line 4 holds no address: Customers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipientTextParser parser(QByteArray::fromStdString(c.text));
        // When Outcomes() is empty, the file-wide FirstLineProblem() is what is compared. Either
        // way only one text is checked, and it must equal the case's exactly.
        const QString problem = parser.Outcomes().empty() ? parser.FirstLineProblem() : parser.Outcomes().front().problem;
        EXPECT_EQ(problem.toStdString(), c.problem);
    }
}

TEST(RecipientTextParser, AnLdifExportIsKnown)
{
    // The texts are made of "dn:" records with attribute lines. The second starts with a "version:
    // 1" line and a blank line before its first dn.
    EXPECT_TRUE(RecipientTextParser("dn: cn=Ann Archer,mail=ann.archer@example.org\nobjectclass: inetOrgPerson\n"
                                    "cn: Ann Archer\nmail: ann.archer@example.org\n\n")
                    .IsLdif());
    EXPECT_TRUE(RecipientTextParser("version: 1\n\ndn: cn=Bo,mail=bo@example.org\nmail: bo@example.org\n").IsLdif());
    // A comma-separated header before the "dn:" text is expected to make the file not LDIF,
    // although that text starts a line.
    EXPECT_FALSE(RecipientTextParser("Name,Email\ndn: x,ann@example.org\n").IsLdif());
}

// Long fields of the shapes that once cost the square of their size (a note of words and commas
// holding an address, a cell of commas alone, names before a "<" never closed) are read whole
// and give their lines' people; bench's long-note row shows what they cost.
TEST(RecipientTextParser, LongFieldsGiveTheirPeople)
{
    // The note fields are 1,048,576 commas; 20 + 20 × 50,000 = 1,000,020 bytes of words; and 15 +
    // 11 × 50,000 = 550,015 bytes of unclosed "<".
    const QByteArray commas(1 << 20, ',');
    const QByteArray words = QByteArray("see bo@example.org, ") + QByteArray("call her, then ask, ").repeated(50000);
    const QByteArray angles = QByteArray("a@example.org, ") + QByteArray("Doe, John <").repeated(50000);
    for (const QByteArray& note : {commas, words, angles}) {
        // Each note is quoted, so its commas and line content stay inside the Note field. Bo's
        // line after it must still be found as a line of its own.
        const RecipientTextParser parser("Name,Email,Note\nAnn Lee,ann@example.org,\"" + note + "\"\nBo Ng,bo@example.org,x\n");
        EXPECT_EQ(Records(parser), (std::vector<Expected>{{"Ann", "Lee", "ann@example.org"}, {"Bo", "Ng", "bo@example.org"}}));
    }
}
