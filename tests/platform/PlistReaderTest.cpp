// The property-list reader: what it tolerates, and a table of malformed inputs that must give an
// error naming the line and no value.
#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray Wrap(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Every case must read to its value with the error left empty. A lone byte that starts no valid
// UTF-8 sequence reads as its Latin-1 character, while a valid sequence still reads as UTF-8, so
// both spellings give é.
TEST(PlistReader, ToleratesWhatHandEditedFilesHold)
{
    const struct {
        const char* name;
        QByteArray bytes;
        CFPropertyList expected;
    } cases[] = {
        {"no declaration or DOCTYPE", "<plist><string>a</string></plist>", "a"},
        {"byte-order mark", "\xEF\xBB\xBF<plist><true/></plist>", true},
        {"DOCTYPE with internal subset", "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]><plist><false/></plist>", false},
        {"comments everywhere", "<!-- a --><plist><!-- b --><array><!-- c --><string>x<!-- d -->y</string></array>"
                                "<!-- e --></plist>\n<!-- f -->\n",
         CFPropertyList::Array{"xy"}},
        {"CDATA", Wrap("<string><![CDATA[<a & b>]]> &amp; c</string>"), "<a & b> & c"},
        {"entities and character references",
         Wrap("<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;&#x1F600;</string>"),
         QString::fromUtf8("<>&\"'ABé\xF0\x9F\x98\x80")},
        {"whitespace inside base64", Wrap("<data>\n\t\tQnJl\n  dmFu\r\n\tdG8=\n</data>"), QByteArray("Brevanto")},
        {"CR kept in strings and keys", Wrap("<dict><key>a\rb</key><string>1\r\n2\r</string></dict>"),
         CFPropertyList::Dictionary{{"a\rb", "1\r\n2\r"}}},
        {"later duplicate key wins", Wrap("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"),
         CFPropertyList::Dictionary{{"k", 2}}},
        {"long-form booleans and empty elements",
         Wrap("<array><true></true><false> </false><string/><dict></dict><array></array></array>"),
         CFPropertyList::Array{true, false, "", CFPropertyList::Dictionary(), CFPropertyList::Array()}},
        {"runs of booleans among other members",
         Wrap("<array>\n\t<true/>\n\t<false/> <true />\t<false/><integer>1</integer><true/><false>\n</false></array>"),
         CFPropertyList::Array{true, false, true, false, 1, true, false}},
        {"numbers with signs and spaces", Wrap("<array><integer> -7 </integer><integer>+7</integer>"
                                               "<integer>0x1F</integer><real>-1.5e3</real><real>.5</real></array>"),
         CFPropertyList::Array{-7, 7, 31, -1500.0, 0.5}},
        {"bytes that are not UTF-8 count as Latin-1", Wrap("<string>caf\xE9 \xC3\xA9</string>"),
         QString::fromUtf8("café é")},
    };
    for (const auto& c : cases) {
        QString error;
        // The reader's error is printed with the case name, so a failing case shows why it was
        // refused.
        EXPECT_EQ(CFPropertyListReader::Read(c.bytes, &error), c.expected) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << c.name;
    }
}

// Base64 as Qt's strict decoder takes it once the whitespace is gone: an unpadded last group
// gives its whole bytes, padding is one or two '=' closing a whole group and nothing after them.
TEST(PlistReader, DataPaddingAsQtsStrictDecoderTakesIt)
{
    // The expected bytes come from Qt's strict decoder on the text with spaces, newlines and tabs
    // removed. The reader must either give those bytes or refuse with "bad base64" and no value.
    const char* texts[] = {"",        "Q",         "QQ",       "QUI",      "QUJD",     "QQ==",     "QUI=",
                           "QQ=",     "QQ===",     "Q===",     "QQ==QQ==", "QUJD=",    "QU=I",     "Q Q = =",
                           "QQ= \n=", "QUJD\nQQ", "QQ==\n\t", "QQ==x",    "=",        "====",     "QUJDRA=="};
    for (const char* text : texts) {
        QByteArray compact(text);
        compact.replace(' ', "").replace('\n', "").replace('\t', "");
        const auto expected = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        QString error;
        const CFPropertyList value = CFPropertyListReader::Read(Wrap(QByteArray("<data>") + text + "</data>"), &error);
        if (expected)
            EXPECT_EQ(value, CFPropertyList(expected.decoded)) << text << ": " << error.toStdString();
        else
            EXPECT_TRUE(value.IsNull() && error.contains("bad base64")) << text;
    }
}

// Long values are decoded sixteen symbols at a time: any byte at any place of such a run reads
// as Qt's strict decoder takes the text without its whitespace, or is refused.
TEST(PlistReader, AnyByteAnywhereInALongValueReadsAsQtsDecoderTakesIt)
{
    QByteArray bytes;
    for (int index = 0; index < 51; ++index)
        bytes.append(char(index * 53 + 7));
    // 51 is a multiple of three, so 51 / 3 × 4 = 68 symbols with no padding.
    const QByteArray encoded = bytes.toBase64(); // 68 symbols, a line as the writer makes it
    for (qsizetype at = 0; at < encoded.size(); ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            if (byte == '<' || byte == '&')
                continue; // markup, not data
            QByteArray text = encoded;
            text[at] = char(byte);
            QByteArray compact = text;
            // '\r' is removed too, because byte 13 is among those written into the text.
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            const auto expected = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            QString error;
            const CFPropertyList value = CFPropertyListReader::Read(Wrap("<data>" + text + "</data>"), &error);
            // ASSERT stops at the first mismatch, instead of reporting from up to 68 × 254 =
            // 17,272 reads.
            if (expected)
                ASSERT_EQ(value, CFPropertyList(expected.decoded)) << "byte " << byte << " at " << at;
            else
                ASSERT_TRUE(value.IsNull() && error.contains("bad base64")) << "byte " << byte << " at " << at;
        }
    }
}

// nan and ±infinity are spelled as the writer spells them. Dates are seconds from 1970, so
// 1904-01-01 is -2082844800, and 2000-02-29 is a leap day in a century year. 5e-324 must read as
// the smallest denormal, not as an error.
TEST(PlistReader, ReadsNonFiniteRealsAndDates)
{
    const CFPropertyList value = CFPropertyListReader::Read(
        Wrap("<array><real>nan</real><real>+infinity</real><real>-infinity</real>"
             "<date>1904-01-01T00:00:00Z</date><date>2000-02-29T23:59:59Z</date><real>5e-324</real></array>"));
    ASSERT_EQ(value.Count(), 6);
    EXPECT_TRUE(std::isnan(value.At(0).ToReal()));
    EXPECT_EQ(value.At(1).ToReal(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(value.At(2).ToReal(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(value.At(3), CFPropertyList::FromDate(-2082844800));
    EXPECT_EQ(value.At(4), CFPropertyList::FromDate(951868799));
    EXPECT_EQ(value.At(5).ToReal(), std::numeric_limits<double>::denorm_min());
}

QByteArray Nested(int depth)
{
    return QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth);
}

TEST(PlistReader, MalformedInputGivesAnErrorNamingTheLine)
{
    const struct {
        const char* name;
        QByteArray bytes;
        int line;
    } cases[] = {
        {"empty", "", 1},
        {"only whitespace", " \n \n", 3},
        {"binary", QByteArray("bplist00\xD1\x01\x02", 11), 1},
        {"not a plist root", "<dict></dict>", 1},
        {"unknown tag", Wrap("<dict>\n<key>a</key>\n<float>1</float></dict>"), 5},
        {"mismatched end tag", Wrap("<string>a</integer>"), 3},
        {"container closed by the wrong tag", Wrap("<array></dict>"), 3},
        {"key without a value", Wrap("<dict><key>a</key></dict>"), 3},
        {"value without a key", Wrap("<dict><string>a</string></dict>"), 3},
        {"key outside a dictionary", Wrap("<key>a</key>"), 3},
        {"plist without a value", "<plist>\n</plist>", 2},
        {"empty plist element", "<plist/>", 1},
        {"two root values", Wrap("<true/><false/>"), 3},
        {"stray text in an array", Wrap("<array>x<true/></array>"), 3},
        {"text inside a boolean", Wrap("<true>yes</true>"), 3},
        {"tag inside a string", Wrap("<string>a<b/></string>"), 3},
        {"bad integer", Wrap("<integer>12a</integer>"), 3},
        {"empty integer", Wrap("<integer></integer>"), 3},
        {"integer overflow", Wrap("<integer>9223372036854775808</integer>"), 3},
        {"integer underflow", Wrap("<integer>-9223372036854775809</integer>"), 3},
        {"bad real", Wrap("<real>1.2.3</real>"), 3},
        {"real overflow", Wrap("<real>1e400</real>"), 3},
        {"impossible date", Wrap("<date>2023-02-29T00:00:00Z</date>"), 3},
        {"date without time", Wrap("<date>2024-01-01</date>"), 3},
        {"date with a space", Wrap("<date>2024-01-01 10:00:00Z</date>"), 3},
        {"bad base64", Wrap("<data>@@@@</data>"), 3},
        {"unknown entity", Wrap("<string>&nbsp;</string>"), 3},
        {"NUL character reference", Wrap("<string>&#0;</string>"), 3},
        {"surrogate character reference", Wrap("<string>&#xD800;</string>"), 3},
        {"unterminated string", Wrap("<string>abc"), 4},
        {"unterminated comment", Wrap("<!-- abc"), 3},
        {"truncated document", "<plist><array><string>a</string>", 1},
        {"content after </plist>", Wrap("<true/>") + "<true/>", 5},
        {"text after </plist>", Wrap("<true/>") + "x", 5},
        {"513 nested containers", "<plist>" + Nested(513) + "</plist>", 1},
        {"10,000 nested containers", "<plist>" + Nested(10000) + "</plist>", 1},
        {"10,000 unclosed containers", "<plist>" + QByteArray("<dict><key>k</key>").repeated(10000), 1},
    };
    for (const auto& c : cases) {
        QString error;
        const CFPropertyList value = CFPropertyListReader::Read(c.bytes, &error);
        EXPECT_TRUE(value.IsNull()) << c.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line %1:").arg(c.line))) << c.name << ": " << error.toStdString();
    }
    // 512 levels are the deepest accepted; the 513 case above is one past it.
    EXPECT_FALSE(CFPropertyListReader::Read("<plist>" + Nested(512) + "</plist>").IsNull());
}

} // namespace

// Reading bytes that are given up gives back the memory under large data values as they are
// decoded, and decodes a value that is most of the bytes over its own text: the values, and the
// lines errors name, are those of an ordinary read.
TEST(PlistReader, SpendingTheBytesReadsTheSameValuesAndErrors)
{
    // 12 MiB of bytes, each computed from its own offset.
    QByteArray large(12 << 20, Qt::Uninitialized);
    for (qsizetype at = 0; at < large.size(); ++at)
        large[at] = char(at * 7 + at / 4099);
    const QByteArray lines = CFPropertyListWriter::Write(CFPropertyList::Dictionary{{"Big", large}, {"Small", QByteArray("x")}});
    // The last 5 MiB of large plus "tail", a second value of a different length.
    const QByteArray other = large.right(5 << 20) + "tail";
    // Padded at its end, with more lines and an error after it.
    const QByteArray padded = CFPropertyListWriter::Write(CFPropertyList::Dictionary{{"Big", large.left(large.size() - 1)}});
    QByteArray badSymbol = lines;
    // The base64 runs to about 16 MiB (12 MiB × 4 / 3), so a symbol 9 MiB past <data> lies deep
    // inside the value.
    badSymbol[badSymbol.indexOf("<data>") + (9 << 20)] = '@';
    const struct {
        const char* what;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"large data among other values", lines, true},
        {"two large values", Wrap("<array><data>" + large.toBase64() + "</data><data>\n" + other.toBase64() + "\n</data></array>"), true},
        {"an error after large data", lines.left(lines.lastIndexOf("</dict>")) + "<key>k</key><bad/></dict></plist>", false},
        {"large data cut short", lines.left(lines.indexOf("</data>")), false},
        {"a bad symbol deep in large data", badSymbol, false},
        {"padded large data, then an error", padded.left(padded.lastIndexOf("</dict>")) + "\n\n<bad/></dict></plist>", false},
        {"padded large data", padded, true},
    };
    // The ordinary Read gives the expected value and error, and ReadSpending must match both.
    // valid then checks that the expected value is null exactly when the case is malformed.
    for (const auto& c : cases) {
        QString expectedError;
        const CFPropertyList expected = CFPropertyListReader::Read(c.bytes, &expectedError);
        // ReadSpending gets a copy, since it may give up the memory of the bytes it is handed.
        QByteArray spent = c.bytes;
        QString error;
        EXPECT_EQ(CFPropertyListReader::ReadSpending(spent, &error), expected) << c.what;
        EXPECT_EQ(error, expectedError) << c.what;
        EXPECT_EQ(expected.IsNull(), !c.valid) << c.what << ": " << expectedError.toStdString();
    }
}
