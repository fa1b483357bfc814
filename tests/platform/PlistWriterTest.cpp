// The property-list writer against a committed file in the Mac's layout, and its refusals.
#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

QByteArray ReadFixture(const char* name)
{
    // The data folder macro is a string literal joined to "/" and the fixture's name. A missing
    // fixture is reported, and the empty bytes then fail the comparisons.
    QFile file(QStringLiteral(BREVANTO_TEST_DATA "/") + QLatin1StringView(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The value the fixture every-type.plist holds, its keys added out of order.
CFPropertyList EveryType()
{
    // Bytes 0 to 99, one of each.
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(char(i));
    CFPropertyList::Dictionary deep;
    deep.insert("Deep", QByteArray("Brevanto data, nested three levels deep in the file!"));
    CFPropertyList::Dictionary root;
    // The emoji's surrogate pair sorts before U+FB00, and "lower" after every capital, so the
    // writer must order keys by UTF-16 units whatever the insertion order.
    root.insert(QString::fromUtf8("\xEF\xAC\x80"), "U+FB00");
    root.insert(QString::fromUtf8("\xF0\x9F\x98\x80"), "surrogate pair sorts before U+FB00");
    root.insert(QString::fromUtf8("Über"), QString::fromUtf8("Zoë, Grüße, 日本語, 😀"));
    root.insert("lower", "after every capital");
    root.insert("a < b", "key with an escape");
    root.insert("Two", 2.0);
    root.insert("True", true);
    root.insert("Real", 0.1);
    root.insert("Negative", -42);
    // Min and Big are the limits of long long, the integer range the reader accepts.
    root.insert("Min", std::numeric_limits<long long>::min());
    root.insert("False", false);
    root.insert("Escapes", "Tom & Jerry <tom@example.com> \"q\" 'a'");
    root.insert("Empty", QString(""));
    root.insert("Date", CFPropertyList::FromDate(1709214307)); // 2024-02-29T13:45:07Z
    root.insert("Data", hundred);
    root.insert("Big", std::numeric_limits<long long>::max());
    root.insert("Array", CFPropertyList::Array{1, "two", CFPropertyList::Array(), CFPropertyList::Dictionary(),
                                               deep});
    return root;
}

TEST(PlistWriter, WritesEveryTypeByteForByteInTheMacLayout)
{
    // The writer must reproduce the fixture byte for byte with no error, and reading the fixture
    // must give the same value back.
    const QByteArray expected = ReadFixture("every-type.plist");
    QString error;
    EXPECT_EQ(CFPropertyListWriter::Write(EveryType(), &error), expected);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(CFPropertyListReader::Read(expected, &error), EveryType()) << error.toStdString();
}

TEST(PlistWriter, WritesScalarsAtTheRoot)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n";
    // 0.1 needs 17 significant digits to read back as the same double, while 2.0 is written as
    // "2". FromDate(59.9) drops the fraction, giving second 59. 57 bytes are 76 symbols, exactly
    // one full line at the root, and empty data still writes both tags.
    const struct {
        CFPropertyList value;
        const char* body;
    } cases[] = {
        {0.1, "<real>0.10000000000000001</real>\n"},
        {2.0, "<real>2</real>\n"},
        {-0.5, "<real>-0.5</real>\n"},
        {1e20, "<real>1e+20</real>\n"},
        {std::numeric_limits<double>::quiet_NaN(), "<real>nan</real>\n"},
        {std::numeric_limits<double>::infinity(), "<real>+infinity</real>\n"},
        {-std::numeric_limits<double>::infinity(), "<real>-infinity</real>\n"},
        {CFPropertyList::FromDate(-2082844800), "<date>1904-01-01T00:00:00Z</date>\n"},
        {CFPropertyList::FromDate(59.9), "<date>1970-01-01T00:00:59Z</date>\n"},
        {CFPropertyList::FromDate(253402300799.0), "<date>9999-12-31T23:59:59Z</date>\n"},
        {"line\rbreak\r\n", "<string>line\rbreak\r\n</string>\n"},
        {QByteArray(), "<data>\n</data>\n"},
        {QByteArray(57, 'x'), "<data>\neHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\n</data>\n"},
        {CFPropertyList::Array(), "<array/>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFPropertyListWriter::Write(c.value), head + c.body + "</plist>\n") << c.body;
}

TEST(PlistWriter, Base64LinesNarrowWithTheTagIndentation)
{
    // 76 columns, a tab counting 8: 68 characters at level 1, 20 at level 7, one group at level 9+.
    CFPropertyList value = QByteArray(100, 'y');
    // value is nested ten deep, for the read-back at the end of the test.
    for (int level = 0; level < 10; ++level)
        value = CFPropertyList::Array{value};
    const QByteArray bytes = CFPropertyListWriter::Write(value);
    const int expected[] = {76, 68, 60, 52, 44, 36, 28, 20, 12, 4};
    for (int level = 0; level < 10; ++level) {
        CFPropertyList data = QByteArray(100, 'y');
        for (int i = 0; i < level; ++i)
            data = CFPropertyList::Array{data};
        const QList<QByteArray> lines = CFPropertyListWriter::Write(data).split('\n');
        ASSERT_GT(lines.size(), 5 + level);
        const QByteArray firstLine = lines[4 + level];
        EXPECT_EQ(firstLine, QByteArray(level, '\t') + QByteArray(100, 'y').toBase64().left(expected[level]))
            << "level " << level;
    }
    // Even at ten levels deep, with lines of one group, the value reads back whole.
    EXPECT_EQ(CFPropertyListReader::Read(bytes), value);
}

TEST(PlistWriter, RefusesNullsUnwritableDatesAndExcessiveNesting)
{
    QString error;
    // An empty result is how Write refuses, and the reason goes into error.
    EXPECT_TRUE(CFPropertyListWriter::Write(CFPropertyList(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    CFPropertyList::Dictionary holder;
    holder.insert("absent", CFPropertyList());
    EXPECT_TRUE(CFPropertyListWriter::Write(CFPropertyList::Array{1, holder}, &error).isEmpty());

    // 253402300800 is one second past 9999-12-31T23:59:59Z, the last date written above.
    EXPECT_TRUE(CFPropertyListWriter::Write(CFPropertyList::FromDate(253402300800.0)).isEmpty()) << "year 10000";
    EXPECT_TRUE(CFPropertyListWriter::Write(CFPropertyList::FromDate(std::nan(""))).isEmpty());

    // One empty array plus 511 wrappers makes 512 levels. Wrapping once more crosses the limit,
    // and the error names 512.
    CFPropertyList nested = CFPropertyList::Array();
    for (int depth = 1; depth < 512; ++depth)
        nested = CFPropertyList::Array{nested};
    const QByteArray deepest = CFPropertyListWriter::Write(nested);
    EXPECT_FALSE(deepest.isEmpty()) << "512 nested containers are written";
    EXPECT_EQ(CFPropertyListReader::Read(deepest), nested);
    EXPECT_TRUE(CFPropertyListWriter::Write(CFPropertyList::Array{nested}, &error).isEmpty());
    EXPECT_TRUE(error.contains("512"));
}

} // namespace

// Data of every length up to a few lines (every byte value among them), at several depths: the
// lines are Qt's base64 cut at the line width, and the reader gives back the bytes.
TEST(PlistWriter, DataOfEveryLengthMatchesQtsBase64AndReadsBack)
{
    QByteArray bytes;
    // bytes grows by one each outer pass, so every length from 0 to 300 is tried at levels 0, 1
    // and 3.
    for (int length = 0; length <= 300; ++length) {
        for (int level : {0, 1, 3}) {
            CFPropertyList value = bytes;
            for (int i = 0; i < level; ++i)
                value = CFPropertyList::Array{value};
            const QByteArray written = CFPropertyListWriter::Write(value);
            const QByteArray indent(level, '\t');
            // The width is 76 at level 0, 68 at level 1 and 52 at level 3. Each line is indented
            // like its tag, and empty data gives no lines between the tags.
            const int width = 76 - 8 * level;
            const QByteArray encoded = bytes.toBase64();
            QByteArray lines;
            for (qsizetype at = 0; at < encoded.size(); at += width)
                lines += indent + encoded.mid(at, width) + '\n';
            EXPECT_TRUE(written.contains(indent + "<data>\n" + lines + indent + "</data>\n"))
                << "length " << length << " level " << level;
            EXPECT_EQ(CFPropertyListReader::Read(written), value) << "length " << length << " level " << level;
        }
        // Appending after the checks makes the first pass use length 0.
        bytes.append(char(length * 37 + 11));
    }
}

namespace {

// Keeps every piece it is given; stops taking them after stopAfter pieces.
class PieceCollector : public CFPropertyListSink {
public:
    // The default stopAfter of -1 never equals pieces, so everything is taken. Otherwise Take
    // returns false once stopAfter pieces are held. Each piece must fit in kPieceBytes.
    bool Take(QByteArrayView piece) override
    {
        if (pieces == stopAfter)
            return false;
        EXPECT_LE(piece.size(), kPieceBytes);
        bytes += piece;
        ++pieces;
        return true;
    }
    QString LocatedKey() const override { return locatedKey; }
    // start must not lie before the bytes already taken, so the location is reported before the
    // piece holding the text arrives.
    void Located(qsizetype start, qsizetype end) override
    {
        EXPECT_LE(bytes.size(), start) << "told after a piece that held the text";
        located = {start, end};
    }

    QByteArray bytes;
    int pieces = 0;
    int stopAfter = -1;
    QString locatedKey;
    // Stays {-1, -1} until Located is called.
    std::pair<qsizetype, qsizetype> located{-1, -1};
};

} // namespace

// Written a piece at a time, the bytes are those written whole, across piece boundaries that fall
// inside base64 lines, long strings and indentation; the located string is found where it stands.
TEST(PlistWriter, PiecesGivenToASinkAreTheWholeWritersBytes)
{
    // Three pieces and 7 bytes, so the data's base64 crosses several piece boundaries. Each byte
    // is computed from its offset.
    QByteArray data(3 * CFPropertyListSink::kPieceBytes + 7, '\0');
    for (qsizetype at = 0; at < data.size(); ++at)
        data[at] = char(at * 2654435761u >> 11);
    CFPropertyList::Dictionary nested;
    nested.insert("Mark", "not the top level's");
    nested.insert("Data", data);
    CFPropertyList::Dictionary root = EveryType().ToDictionary();
    // Each '&' becomes "&amp;", so this string alone is far longer than a piece.
    root.insert("Long", QString(CFPropertyListSink::kPieceBytes + 3, QLatin1Char('&')));
    root.insert("Nested", CFPropertyList::Array{nested, data});
    // Mark appears both at the top and in nested, and only the top-level one may be located.
    root.insert("Mark", "a < b & c");
    const QByteArray whole = CFPropertyListWriter::Write(root);

    PieceCollector sink;
    sink.locatedKey = "Mark";
    // error starts non-empty, so the test sees Write clear it on success.
    QString error = "unchanged";
    EXPECT_TRUE(CFPropertyListWriter::Write(root, sink, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_GT(sink.pieces, 10);
    // == inside EXPECT_TRUE avoids printing two large arrays when they differ.
    EXPECT_TRUE(sink.bytes == whole);
    const QByteArray text = "a &lt; b &amp; c";
    ASSERT_GE(sink.located.first, 0);
    EXPECT_EQ(whole.mid(sink.located.first, sink.located.second - sink.located.first), text);
    const QByteArray entry = "\n\t<key>Mark</key>\n\t<string>";
    // The top-level entry is indented by one tab and the nested one is deeper, so this match
    // places located at the top level's string.
    EXPECT_EQ(whole.indexOf(entry + text) + entry.size(), sink.located.first);

    PieceCollector stopping;
    // After two pieces the sink refuses. Write then returns false and leaves error alone, and the
    // bytes given must be a prefix of the whole.
    stopping.stopAfter = 2;
    EXPECT_FALSE(CFPropertyListWriter::Write(root, stopping, &error));
    EXPECT_TRUE(error.isEmpty()) << "the sink keeps its own reason";
    EXPECT_EQ(stopping.bytes, whole.first(stopping.bytes.size()));

    PieceCollector refused;
    // A null value anywhere makes Write fail, with an error naming null.
    root.insert("Null", CFPropertyList());
    EXPECT_FALSE(CFPropertyListWriter::Write(root, refused, &error));
    EXPECT_TRUE(error.contains("null"));
}

namespace {

// Bytes made from their offsets; remembers where each read began, to show they come in order.
class MadeBytes : public CFPropertyListDataSource {
public:
    explicit MadeBytes(qsizetype size) : mSize(size) {}
    // Each byte depends only on its offset, so Whole and any Read range agree.
    static char At(qsizetype offset) { return char(offset * 2654435761u >> 13); }
    QByteArray Whole() const
    {
        QByteArray bytes(mSize, Qt::Uninitialized);
        for (qsizetype at = 0; at < mSize; ++at)
            bytes[at] = At(at);
        return bytes;
    }
    qsizetype Size() const override { return mSize; }
    // Records each start, so the test can check that reads never go backwards.
    void Read(qsizetype offset, char* out, qsizetype count) const override
    {
        EXPECT_LE(offset + count, mSize);
        starts.push_back(offset);
        for (qsizetype at = 0; at < count; ++at)
            out[at] = At(offset + at);
    }

    // mutable because Read is const yet must record starts.
    mutable std::vector<qsizetype> starts;

private:
    qsizetype mSize;
};

} // namespace

// A top-level data value made as it is written gives the bytes of the same value held whole, for
// sizes around the writer's runs of lines and the sink's pieces; a nested key of the same name
// and a root without the key keep what they hold; a sink that stops ends the reading.
TEST(PlistWriter, StreamedDataIsWrittenAsTheSameValueHeldWhole)
{
    const qsizetype run = 51 * 1024; // the bytes of 1024 lines at the top level's depth
    // At depth 1 a line holds 68 symbols, which is 51 bytes, so 50 and 52 sit around one line. The
    // run sizes sit around one run of lines, and the last size exceeds one piece.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(50), qsizetype(52), run - 1, run, run + 1,
                                 3 * run + 2, CFPropertyListSink::kPieceBytes + 5}) {
        const auto source = std::make_shared<MadeBytes>(size);
        CFPropertyList::Dictionary root;
        root.insert("A", "before");
        root.insert("Nested", CFPropertyList::Dictionary{{"Records", QByteArray("kept")}});
        root.insert("Z", "after");
        CFPropertyList::Dictionary whole = root;
        // whole holds the bytes directly, while root holds a null Records for the source to fill
        // during Write.
        whole.insert("Records", source->Whole());
        root.insert("Records", CFPropertyList());

        PieceCollector sink;
        QString error = "unchanged";
        // The last argument names a top-level key and the source whose bytes are written for it.
        ASSERT_TRUE(CFPropertyListWriter::Write(root, sink, &error, {"Records", source})) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        // The nested Records keeps "kept", so only the top-level key is taken from the source.
        EXPECT_TRUE(sink.bytes == CFPropertyListWriter::Write(whole)) << "size " << size;
        EXPECT_TRUE(std::is_sorted(source->starts.begin(), source->starts.end())) << "size " << size;
    }

    const auto source = std::make_shared<MadeBytes>(40 * CFPropertyListSink::kPieceBytes);
    PieceCollector without;
    const CFPropertyList::Dictionary plain{{"Subject", "no records"}};
    // Without the key, the output equals a plain write and the source is never read.
    EXPECT_TRUE(CFPropertyListWriter::Write(plain, without, nullptr, {"Records", source}));
    EXPECT_EQ(without.bytes, CFPropertyListWriter::Write(plain));
    EXPECT_TRUE(source->starts.empty());

    PieceCollector stopping;
    stopping.stopAfter = 2;
    // The sink stops after two pieces, so the source is read far fewer times than 40 pieces of
    // data would need.
    EXPECT_FALSE(CFPropertyListWriter::Write(CFPropertyList::Dictionary{{"Records", CFPropertyList()}}, stopping,
                                             nullptr, {"Records", source}));
    EXPECT_LT(source->starts.size(), 100u) << "reading stops with the sink, not at the end of 40 MB";
}
