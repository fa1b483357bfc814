#include "RecipientTextReader.h"

#include "ByteDecoders.h"
#include "DescriptorIO.h"
#include "MailboxText.h"
#include "PagesReady.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 kPieceSize = 1 << 20;
// The first sample of a file's beginning its shape is judged on; doubled until it holds enough.
constexpr qsizetype kShapeSample = 64 << 10;

// The length of the bytes without a UTF-8 sequence cut short at their end, which the next piece
// completes.
qsizetype CompleteLength(QByteArrayView inBytes)
{
    const qsizetype size = inBytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = uchar(inBytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Where the first of the separator, a quote, CR or LF stands at or after inFrom; the text's size
// when none does. Sixteen bytes (eight UTF-16 units) at a time where the processor allows.
template <class Char>
size_t FirstSpecial(std::basic_string_view<Char> inText, size_t inFrom, char inSeparator)
{
    const Char* const begin = inText.data();
    const Char* const end = begin + inText.size();
    const Char* at = begin + inFrom;
#if defined(__SSE2__)
    const auto same = [](__m128i inOne, __m128i inOther) {
        if constexpr (sizeof(Char) == 1)
            return _mm_cmpeq_epi8(inOne, inOther);
        else
            return _mm_cmpeq_epi16(inOne, inOther);
    };
    const auto all = [](char inByte) {
        if constexpr (sizeof(Char) == 1)
            return _mm_set1_epi8(inByte);
        else
            return _mm_set1_epi16(short(inByte));
    };
    const __m128i quote = all('"');
    const __m128i separator = all(inSeparator);
    const __m128i cr = all('\r');
    const __m128i lf = all('\n');
    constexpr ptrdiff_t kStep = 16 / sizeof(Char);
    for (; end - at >= kStep; at += kStep) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(same(units, quote), same(units, separator)),
                                          _mm_or_si128(same(units, cr), same(units, lf)));
        if (const int mask = _mm_movemask_epi8(hits))
            return size_t(at - begin) + __builtin_ctz(unsigned(mask)) / sizeof(Char);
    }
#endif
    for (; at < end; ++at) {
        if (*at == Char('"') || *at == Char(inSeparator) || *at == Char('\r') || *at == Char('\n'))
            break;
    }
    return size_t(at - begin);
}

// The UTF-16 of whole UTF-8 characters, written at outText (room for one unit per byte: no byte
// gives more); where it ends. ASCII, nearly all of a recipients file, is widened sixteen (then
// eight) bytes at a time where the processor allows; the other runs go through Qt's decoder
// (which keeps a U+FEFF inside the text, as QString::fromUtf8 does).
char16_t* DecodeUtf8(std::string_view inBytes, char16_t* outText)
{
    char16_t* at = outText;
    const auto* in = reinterpret_cast<const uchar*>(inBytes.data());
    const uchar* const end = in + inBytes.size();
    while (in < end) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; end - in >= 16; in += 16, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), _mm_unpackhi_epi8(bytes, zero));
        }
        // A field's tail (most fields are shorter than sixteen bytes): eight at a time too.
        if (end - in >= 8) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
            if (_mm_movemask_epi8(bytes) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(bytes, zero));
                in += 8;
                at += 8;
            }
        }
#endif
        for (; in < end && *in < 0x80; ++in)
            *at++ = *in;
        const uchar* const other = in;
        while (in < end && *in >= 0x80)
            ++in;
        if (in > other) {
            QStringDecoder others(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            const QByteArrayView run(other, in - other);
            at = reinterpret_cast<char16_t*>(others.appendToBuffer(reinterpret_cast<QChar*>(at), run));
        }
    }
    return at;
}

// The length of the bytes up to the end of their last line (its CR or LF); a line longer than
// the bytes is cut after its last whole UTF-8 character.
qsizetype WholeLinesLength(QByteArrayView inBytes)
{
    for (qsizetype at = inBytes.size() - 1; at >= 0; --at) {
        if (inBytes[at] == '\n' || inBytes[at] == '\r')
            return at + 1;
    }
    return CompleteLength(inBytes);
}

template <class Char>
bool HoldsAt(std::basic_string_view<Char> inText)
{
    if constexpr (sizeof(Char) == 1)
        return std::memchr(inText.data(), '@', inText.size()) != nullptr;
    else
        return HoldsAtSign(QStringView(inText.data(), qsizetype(inText.size())));
}

// True when the characters hold one that is not blank (a space of any width, a tab, a
// byte-order mark written again).
bool HoldsNonBlank(std::u16string_view inText)
{
    return std::any_of(inText.begin(), inText.end(), [](char16_t inCharacter) {
        return inCharacter != u'\uFEFF' && !QChar(inCharacter).isSpace();
    });
}

bool HoldsNonBlank(std::string_view inBytes)
{
    for (size_t at = 0; at < inBytes.size();) {
        const auto byte = uchar(inBytes[at]);
        if (byte < 0x80) {
            if (!(byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f'))
                return true;
            ++at;
            continue;
        }
        // Whole characters: the blanks written with several bytes are read as characters.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        const QString character = QString::fromUtf8(inBytes.substr(at, length));
        if (HoldsNonBlank(std::u16string_view(reinterpret_cast<const char16_t*>(character.utf16()), size_t(character.size()))))
            return true;
        at += length;
    }
    return false;
}

} // namespace

// The separator that splits the text's lines into the same number of fields most often: for each
// of the tab, the comma and the semicolon, the lines are split as the reader splits them (a quote
// opening a field runs to its closing quote, line ends inside it too), and the count of fields
// most lines share (more than one) is what the separator is judged by; the header counts as a
// line, so a separator that splits the lines but not the header loses to one that splits both
// alike. A comma between two digits is a decimal comma and splits nothing here. Ties go to the
// separator splitting more fields, then to the tab, the comma and the semicolon in that order.
namespace {

class SeparatorChoice {
public:
    // inText: the text's beginning; inWhole: it is the whole text (else its last line, perhaps
    // cut short, is not judged).
    SeparatorChoice(QStringView inText, bool inWhole);
    // The same for a text as read, its NULs (no characters of a recipients text) left out.
    static SeparatorChoice OfText(QString inText, bool inWhole)
    {
        inText.remove(QChar(0));
        return SeparatorChoice(inText, inWhole);
    }
    QChar Separator() const { return mSeparator; }
    // True when every separator was judged on as many lines as are ever judged: the text past
    // them would change nothing.
    bool JudgedEnough() const { return mJudgedEnough; }

private:
    struct Line {
        qsizetype fields = 1;
    };
    static std::vector<Line> Lines(QStringView inText, QChar inSeparator, bool inWhole);
    static std::pair<qsizetype, qsizetype> Score(const std::vector<Line>& inLines);

    QChar mSeparator = QLatin1Char(',');
    bool mJudgedEnough = true;
};

// The lines judged: enough to see a file's shape, few enough to cost nothing.
constexpr size_t kJudgedLines = 1000;

bool IsDigit(QChar inCharacter) { return inCharacter >= u'0' && inCharacter <= u'9'; }

SeparatorChoice::SeparatorChoice(QStringView inText, bool inWhole)
{
    std::pair<qsizetype, qsizetype> best{0, 0}; // how many lines share the count, and the count
    for (const char separator : {'\t', ',', ';'}) {
        const std::vector<Line> lines = Lines(inText, QLatin1Char(separator), inWhole);
        mJudgedEnough = mJudgedEnough && lines.size() == kJudgedLines;
        const std::pair<qsizetype, qsizetype> score = Score(lines);
        if (score > best) {
            best = score;
            mSeparator = QLatin1Char(separator);
        }
    }
}

// The lines with text and their fields, split as the reader splits them.
std::vector<SeparatorChoice::Line> SeparatorChoice::Lines(QStringView inText, QChar inSeparator, bool inWhole)
{
    std::vector<Line> lines;
    Line line;
    bool hasText = false;
    bool fieldEmpty = true;
    bool quoted = false;
    const qsizetype size = inText.size();
    for (qsizetype at = 0; at < size && lines.size() < kJudgedLines; ++at) {
        const QChar c = inText[at];
        if (quoted) {
            if (c == u'"') {
                const bool doubled = at + 1 < size && inText[at + 1] == u'"';
                at += doubled ? 1 : 0;
                quoted = doubled;
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (hasText)
                lines.push_back(line);
            line = Line();
            hasText = false;
            fieldEmpty = true;
            continue;
        }
        hasText = true;
        if (c == u'"' && fieldEmpty) {
            quoted = true;
            fieldEmpty = false;
        } else if (c == inSeparator && !(c == u',' && at > 0 && at + 1 < size && IsDigit(inText[at - 1]) &&
                                         IsDigit(inText[at + 1]))) {
            ++line.fields;
            fieldEmpty = true;
        } else {
            fieldEmpty = false;
        }
    }
    if (hasText && inWhole)
        lines.push_back(line);
    return lines;
}

// How many lines share the commonest count of more than one field, and that count; none when no
// line is split.
std::pair<qsizetype, qsizetype> SeparatorChoice::Score(const std::vector<Line>& inLines)
{
    std::map<qsizetype, qsizetype> lines; // by their count of fields
    for (const Line& line : inLines) {
        if (line.fields > 1)
            ++lines[line.fields];
    }
    std::pair<qsizetype, qsizetype> best{0, 0};
    for (const auto& [fields, count] : lines)
        best = std::max(best, std::pair{count, fields});
    return best;
}

} // namespace

// The text's lines, from pieces of text as they come: the state between two pieces is kept, so a
// piece may end anywhere (inside a quote, between CR and LF). What becomes of a field's
// characters is the sink's: the fields made (FieldSink) or only what counting needs (CountSink),
// so the count and the lines read can never split a text differently. A piece is UTF-16, or the
// UTF-8 bytes themselves: the separators, quotes and line ends are ASCII, so the bytes split
// where the characters would, and a sink is handed whole characters (a piece ends on one).
template <class Sink>
class RecipientTextReader::Splitter {
public:
    Splitter(QChar inSeparator, Sink& ioSink) : mSeparator(char(inSeparator.toLatin1())), mSink(ioSink) {}

    // False when the sink ended the pass.
    template <class Char>
    bool Feed(std::basic_string_view<Char> inText);
    bool Finish();

private:
    template <class Char>
    size_t FeedQuoted(std::basic_string_view<Char> inText, size_t inAt);
    template <class Char>
    void CountQuotedLineEnds(std::basic_string_view<Char> inText);
    bool EndLine();

    char mSeparator; // a tab, a comma or a semicolon
    Sink& mSink;
    bool mLineHasText = false;
    bool mInQuote = false;
    bool mQuotePending = false; // a quote inside a quoted field ended the last piece
    bool mSkipLF = false;       // a CR ended the last line
    bool mQuotedCR = false;     // a CR inside a quoted field ended the last text
    qint64 mLine = 1;           // the file's line being read (CR, LF and CR LF end one)
    qint64 mFirstLine = 1;      // the line the current line of fields began on
};

namespace {
template <class Char>
constexpr Char kQuoteCharacter = Char('"');
template <class Char>
constexpr std::basic_string_view<Char> kQuote(&kQuoteCharacter<Char>, 1);
} // namespace

template <class Sink>
template <class Char>
bool RecipientTextReader::Splitter<Sink>::Feed(std::basic_string_view<Char> inText)
{
    size_t at = 0;
    while (at < inText.size()) {
        if (mSkipLF) {
            mSkipLF = false;
            if (inText[at] == Char('\n')) {
                ++at;
                continue;
            }
        }
        if (mQuotePending) {
            mQuotePending = false;
            if (inText[at] == Char('"')) {
                mSink.Text(kQuote<Char>);
                ++at;
                continue;
            }
            mInQuote = false;
        }
        if (mInQuote) {
            at = FeedQuoted(inText, at);
            continue;
        }
        const size_t end = FirstSpecial(inText, at, mSeparator);
        if (end > at) {
            mSink.Text(inText.substr(at, end - at));
            mLineHasText = true;
            at = end;
            continue;
        }
        const Char c = inText[at++];
        if (c == Char('"')) {
            // A quote opens a quoted field only at the field's start; elsewhere it is dropped.
            mInQuote = mSink.FieldIsEmpty();
            mLineHasText = mLineHasText || mInQuote;
            continue;
        }
        if (c == Char(mSeparator)) {
            mSink.EndField();
            mLineHasText = true;
            continue;
        }
        mSkipLF = c == Char('\r');
        if (!EndLine())
            return false;
    }
    return true;
}

// Inside a quoted field: everything up to the closing quote is data, two quotes standing for one.
template <class Sink>
template <class Char>
size_t RecipientTextReader::Splitter<Sink>::FeedQuoted(std::basic_string_view<Char> inText, size_t inAt)
{
    const size_t quote = inText.find(Char('"'), inAt);
    const auto data = inText.substr(inAt, quote == inText.npos ? inText.npos : quote - inAt);
    CountQuotedLineEnds(data);
    mSink.Text(data);
    if (quote == inText.npos)
        return inText.size();
    const size_t next = quote + 1;
    if (next == inText.size()) {
        mQuotePending = true;
        return next;
    }
    if (inText[next] == Char('"')) {
        mSink.Text(kQuote<Char>);
        return next + 1;
    }
    mInQuote = false;
    return next;
}

// The line ends inside a quoted field are the file's lines too.
template <class Sink>
template <class Char>
void RecipientTextReader::Splitter<Sink>::CountQuotedLineEnds(std::basic_string_view<Char> inText)
{
    // Most quoted fields hold no line end: two searches (memchr for bytes) tell.
    if (inText.empty())
        return;
    if (inText.find(Char('\n')) == inText.npos && inText.find(Char('\r')) == inText.npos) {
        mQuotedCR = false;
        return;
    }
    for (const Char c : inText) {
        if (c == Char('\n'))
            mLine += mQuotedCR ? 0 : 1;
        else if (c == Char('\r'))
            ++mLine;
        mQuotedCR = c == Char('\r');
    }
}

template <class Sink>
bool RecipientTextReader::Splitter<Sink>::Finish()
{
    mInQuote = false;
    mQuotePending = false;
    return mLineHasText || !mSink.FieldIsEmpty() ? EndLine() : true;
}

template <class Sink>
bool RecipientTextReader::Splitter<Sink>::EndLine()
{
    const bool hasText = mLineHasText;
    mLineHasText = false;
    const qint64 firstLine = mFirstLine;
    mFirstLine = ++mLine;
    mQuotedCR = false;
    return mSink.EndLine(hasText, firstLine);
}

// A line's fields as they are split: their characters back to back and where each ends. Kept
// from line to line, so splitting allocates nothing; a line is packed only when handed over.
class RecipientTextReader::LineFields {
public:
    bool FieldIsEmpty() const { return mSize == (mEnds.empty() ? 0 : mEnds.back()); }
    void Text(std::u16string_view inText)
    {
        std::copy(inText.begin(), inText.end(), Room(inText.size()));
        mSize += qsizetype(inText.size());
    }
    void Text(std::string_view inText)
    {
        char16_t* const at = Room(inText.size());
        mSize += DecodeUtf8(inText, at) - at;
    }
    void EndField() { mEnds.push_back(mSize); }
    RecipientFields Packed() const { return RecipientFields(QStringView(mText.data(), mSize), mEnds); }
    void Clear()
    {
        mSize = 0;
        mEnds.clear();
    }

private:
    // Where the next characters go, with room for this many; the room only grows, never filled.
    char16_t* Room(size_t inUnits)
    {
        const size_t needed = size_t(mSize) + inUnits;
        if (mText.size() < needed)
            mText.resize(std::max(needed, 2 * mText.size()));
        return mText.data() + mSize;
    }

    std::vector<char16_t> mText;
    qsizetype mSize = 0; // the characters of the line so far
    std::vector<qsizetype> mEnds;
};

// Every line's fields, to the reader's line handler.
class RecipientTextReader::FieldSink {
public:
    FieldSink(const LineHandler& inHandler, qint64& outLineNumber) : mHandler(inHandler), mLineNumber(outLineNumber) {}

    bool FieldIsEmpty() const { return mLine.FieldIsEmpty(); }
    template <class Char>
    void Text(std::basic_string_view<Char> inText) { mLine.Text(inText); }
    void EndField() { mLine.EndField(); }
    bool EndLine(bool inHasText, qint64 inLineNumber)
    {
        EndField();
        bool goOn = true;
        if (inHasText) {
            mLineNumber = inLineNumber;
            RecipientFields fields = mLine.Packed();
            goOn = mHandler(fields);
        }
        mLine.Clear();
        return goOn;
    }

private:
    const LineHandler& mHandler;
    qint64& mLineNumber;
    LineFields mLine;
};

// The lines holding "@", counted without making fields: an "@" in any field's characters is one in
// the line's fields. The fields are made only for a line that may be the header: the first, and
// one whose first field begins "!!" while no header was taken (known by its first two characters,
// or bytes, when the fields start being made).
class RecipientTextReader::CountSink {
public:
    explicit CountSink(const HeaderQuestion& inIsHeader) : mIsHeader(inIsHeader) {}

    qint64 Count() const { return mCount; }
    bool HoldsText() const { return mHoldsText; }

    bool FieldIsEmpty() const { return mMaking ? mLine.FieldIsEmpty() : mFieldEmpty; }
    template <class Char>
    void Text(std::basic_string_view<Char> inText)
    {
        mHasAt = mHasAt || HoldsAt(inText);
        mHoldsText = mHoldsText || HoldsNonBlank(inText);
        if (mMaking) {
            mLine.Text(inText);
            return;
        }
        mFieldEmpty = mFieldEmpty && inText.empty();
        if (mAsking && mFieldIndex == 0 && mLeadLength < 2)
            TakeLead(inText);
    }
    void EndField()
    {
        if (mMaking)
            mLine.EndField();
        ++mFieldIndex;
        mFieldEmpty = true;
    }
    bool EndLine(bool inHasText, qint64 /*inLineNumber*/)
    {
        EndField();
        if (inHasText) {
            const bool header = mMaking && mAsking && mIsHeader(mLine.Packed());
            mAsking = mAsking && !header;
            mCount += mHasAt && !header ? 1 : 0;
            mSawLine = true;
        }
        mLine.Clear();
        mMaking = !mSawLine;
        mFieldIndex = 0;
        mLeadLength = 0;
        mHasAt = false;
        return true;
    }

private:
    // "!" is ASCII: the first two bytes of UTF-8 are "!!" exactly when its first two characters are.
    template <class Char>
    void TakeLead(std::basic_string_view<Char> inText)
    {
        size_t taken = 0;
        while (mLeadLength < 2 && taken < inText.size())
            mLead[mLeadLength++] = char16_t(inText[taken++]);
        if (mLeadLength == 2 && mLead[0] == u'!' && mLead[1] == u'!') {
            // Every character of the field so far is in the lead.
            mMaking = true;
            mLine.Text(std::u16string_view(u"!!"));
            mLine.Text(inText.substr(taken));
        }
    }

    const HeaderQuestion& mIsHeader;
    qint64 mCount = 0;
    bool mAsking = true;  // no header taken yet
    bool mSawLine = false;
    bool mMaking = true;  // this line's fields are made
    LineFields mLine;
    qsizetype mFieldIndex = 0;
    bool mFieldEmpty = true;
    bool mHasAt = false;
    bool mHoldsText = false; // a character that is not blank was met
    char16_t mLead[2] = {};
    int mLeadLength = 0;
};

namespace {

// The room of the pieces of the last reader gone, for the next one to read into: each import,
// check and preview reads through one, and its megabyte would otherwise be fresh memory (a
// mapping of its own, given back whole when freed). Any thread; one room kept at most.
class SparePiece {
public:
    static QByteArray Take()
    {
        const std::lock_guard<std::mutex> lock(Mutex());
        return std::exchange(Room(), QByteArray());
    }
    static void Keep(QByteArray&& ioPiece)
    {
        if (ioPiece.capacity() < kPieceSize || !ioPiece.isDetached())
            return;
        ioPiece.resize(0); // its room stays
        const std::lock_guard<std::mutex> lock(Mutex());
        if (Room().capacity() < ioPiece.capacity())
            Room() = std::move(ioPiece);
    }

private:
    // Never destroyed: a reader may end during the exit, after statics are gone.
    static std::mutex& Mutex()
    {
        static auto* const mutex = new std::mutex;
        return *mutex;
    }
    static QByteArray& Room()
    {
        static auto* const room = new QByteArray;
        return *room;
    }
};

} // namespace

RecipientTextReader::RecipientTextReader(QIODevice& inDevice, Pause inPause)
    : mDevice(inDevice)
    , mPause(std::move(inPause))
    , mPiece(SparePiece::Take())
{
}

RecipientTextReader::~RecipientTextReader()
{
    SparePiece::Keep(std::move(mPiece));
}

bool RecipientTextReader::SeekTo(qint64 inPosition)
{
    // The descriptor is taken when the reading starts: the file is open by then.
    const auto* file = qobject_cast<QFileDevice*>(&mDevice);
    mDescriptor = file && file->isOpen() ? file->handle() : -1;
    mPosition = inPosition;
    return mDescriptor >= 0 || mDevice.seek(inPosition);
}

// Up to inCount bytes from where the last read ended; -1 when the device fails.
qint64 RecipientTextReader::ReadAt(char* outBytes, qint64 inCount)
{
    if (mDescriptor < 0)
        return mDevice.read(outBytes, inCount);
    size_t got = 0;
    if (ReadFullyAt(mDescriptor, outBytes, size_t(inCount), mPosition, &got) != 0)
        return -1;
    mPosition += qint64(got);
    return qint64(got);
}

// The next piece of the device, after the first inKept bytes of ioPiece (what the last piece
// left over); nothing is added at the end of the device. The piece's room is kept from read to
// read. False when the device fails.
bool RecipientTextReader::ReadPiece(QByteArray& ioPiece, qsizetype inKept)
{
    const qsizetype room = ioPiece.capacity();
    ioPiece.resize(inKept + kPieceSize);
    if (ioPiece.capacity() != room) // fresh room, which the read would otherwise fill page by page
        MakePagesReady(ioPiece.data(), size_t(ioPiece.capacity()));
    const qint64 got = ReadAt(ioPiece.data() + inKept, kPieceSize);
    ioPiece.resize(inKept + (got > 0 ? got : 0));
    return got >= 0;
}

// Keeps the bytes from inFrom on at the front of ioPiece, for the next read to follow; their count.
qsizetype RecipientTextReader::KeepTail(QByteArray& ioPiece, qsizetype inFrom)
{
    const qsizetype kept = ioPiece.size() - inFrom;
    std::memmove(ioPiece.data(), ioPiece.constData() + inFrom, size_t(kept));
    return kept;
}

bool RecipientTextReader::Examine()
{
    QByteArray& piece = mPiece;
    if (!SeekTo(0) || !ReadPiece(piece, 0))
        return false;
    mGuessed = false;
    mIsText = true;
    mNuls = 0;
    mNulLines.clear();
    mBytes = 0;
    mControlCharacters = 0;
    const bool littleEndian = piece.startsWith("\xFF\xFE");
    if (littleEndian || piece.startsWith("\xFE\xFF")) {
        mEncoding = littleEndian ? EEncoding::utf16LE : EEncoding::utf16BE;
        mMarkLength = 2;
    } else {
        mEncoding = EEncoding::utf8;
        mMarkLength = piece.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    }
    const bool whole = piece.size() < kPieceSize;
    piece.remove(0, mMarkLength);
    if (mEncoding != EEncoding::utf8) {
        TakeShape(QStringDecoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE)(piece), whole);
        return true;
    }
    if (mMarkLength == 0 && TakeUtf16WithoutMark(piece, whole))
        return true;
    TakeShapeOfUtf8(piece, whole);
    TextEncodingGuess guess;
    bool utf8 = true;      // every byte so far
    bool sequence = false; // a character of several bytes was met
    qsizetype kept = 0;    // the bytes of a character cut short, at the piece's front
    while (piece.size() > kept) {
        const qsizetype complete = CompleteLength(piece);
        const QByteArrayView bytes = QByteArrayView(piece).first(complete);
        const bool ascii = IsAscii(bytes);
        const bool valid = ascii || IsValidUtf8(bytes);
        utf8 = utf8 && valid;
        // A piece that is not UTF-8 is weighed line by line: its lines that are say so.
        // Valid UTF-8 writes a character of several bytes wherever a byte is not ASCII.
        sequence = sequence || (valid && !ascii);
        if (valid)
            guess.Add(bytes, false); // counted, not weighed: UTF-8 says nothing of another encoding
        else
            guess.AddBesideUtf8(bytes);
        kept = KeepTail(piece, complete);
        if (mPause)
            mPause();
        if (!ReadPiece(piece, kept))
            return false;
    }
    guess.AddBesideUtf8(piece);
    mIsText = guess.IsText();
    mNuls = guess.Nuls();
    mNulLines = guess.FirstNulLines();
    mControlCharacters = guess.ControlCharacters();
    mBytes = guess.Bytes();
    // A 7-bit file may be written in an encoding of escapes (ISO-2022-JP): not when its mark says UTF-8.
    if (utf8 && kept == 0 && (mMarkLength > 0 || !guess.IsEscapedEncoding()))
        return true;
    // A file that is UTF-8 but for some lines (pasted from elsewhere) reads those lines in the
    // encoding found for them; one that never writes a character as UTF-8 would is read in it
    // throughout, its shape judged again on its characters (a byte inside one of them may look
    // like a separator or a quote).
    mReading = guess.Conclude();
    mGuessed = true;
    // A file is UTF-8 but for some lines when some of its lines write a character as UTF-8 does
    // (a run of bytes inside a line of another encoding may be UTF-8 by chance); text of several
    // bytes a character (Shift_JIS, Big5) holds whole lines that are UTF-8 by chance: such a file
    // is UTF-8 but for some lines only when most of its lines are.
    sequence = sequence || guess.Utf8Lines() > 0;
    if (mReading.IsSeveralBytes() && guess.Utf8Lines() <= guess.OtherLines())
        sequence = false;
    if (sequence || mMarkLength > 0) {
        mEncoding = EEncoding::utf8ByLine;
        return true;
    }
    mEncoding = EEncoding::decoded;
    if (!SeekTo(mMarkLength) || !ReadPiece(piece, 0))
        return false;
    TextReading::Decoder decoder = mReading.NewDecoder();
    TakeShape(decoder(piece), piece.size() < kPieceSize);
    return true;
}

// UTF-16 written without its byte-order mark, known by the NULs of the text's beginning.
bool RecipientTextReader::TakeUtf16WithoutMark(const QByteArray& inPiece, bool inWhole)
{
    TextEncodingGuess guess;
    guess.Add(inPiece, false); // only its NULs are counted
    const std::optional<bool> littleEndian = guess.Utf16LittleEndian();
    if (!littleEndian)
        return false;
    mEncoding = *littleEndian ? EEncoding::utf16LE : EEncoding::utf16BE;
    mGuessed = true;
    TakeShape(QStringDecoder(*littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE)(inPiece), inWhole);
    return true;
}

QString RecipientTextReader::GuessedEncoding() const
{
    if (!mGuessed)
        return {};
    if (mEncoding == EEncoding::utf16LE || mEncoding == EEncoding::utf16BE)
        return QStringLiteral("UTF-16");
    if (mEncoding == EEncoding::utf8ByLine && mSingleByteLines.empty())
        return {};
    return mReading.Name();
}

void RecipientTextReader::TakeShape(QString inText, bool inWhole)
{
    mSeparator = SeparatorChoice::OfText(std::move(inText), inWhole).Separator();
}

// The same for UTF-8 bytes, judged on as little of their beginning as holds the lines judged:
// the whole first piece decoded would be a megabyte of text made for a thousand lines.
void RecipientTextReader::TakeShapeOfUtf8(QByteArrayView inBytes, bool inWhole)
{
    for (qsizetype length = kShapeSample; length < inBytes.size(); length *= 2) {
        const QByteArrayView sample = inBytes.first(CompleteLength(inBytes.first(length)));
        const SeparatorChoice choice = SeparatorChoice::OfText(QString::fromUtf8(sample), false);
        if (choice.JudgedEnough()) {
            mSeparator = choice.Separator();
            return;
        }
    }
    TakeShape(QString::fromUtf8(inBytes), inWhole);
}

// The UTF-16 of the UTF-8 bytes of whole lines, each line that is not UTF-8 read in the
// single-byte encoding and its number noted. A line end's CR and LF are counted as the splitter counts them.
QString RecipientTextReader::DecodeByLine(QByteArrayView inBytes)
{
    QString text;
    text.reserve(inBytes.size());
    qsizetype start = 0;
    while (start < inBytes.size()) {
        qsizetype end = start;
        while (end < inBytes.size() && inBytes[end] != '\n' && inBytes[end] != '\r')
            ++end;
        if (end > start) {
            const QByteArrayView line = inBytes.sliced(start, end - start);
            if (IsValidUtf8(line)) {
                text.append(QString::fromUtf8(line));
            } else {
                text.append(mReading.Decode(line));
                if (mSingleByteLines.empty() || mSingleByteLines.back() != mByteLine)
                    mSingleByteLines.push_back(mByteLine);
            }
            mAfterCR = false;
        }
        if (end == inBytes.size())
            break;
        const char ending = inBytes[end];
        text.append(QLatin1Char(ending));
        if (!(ending == '\n' && mAfterCR))
            ++mByteLine;
        mAfterCR = ending == '\r';
        start = end + 1;
    }
    return text;
}

template <class Feed>
bool RecipientTextReader::ForEachPiece(Feed&& inFeed)
{
    if (!SeekTo(mMarkLength))
        return false;
    mSingleByteLines.clear();
    mByteLine = 1;
    mAfterCR = false;
    QStringDecoder utf16(mEncoding == EEncoding::utf16BE ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    // A character cut between two pieces is kept by the decoder for the next.
    TextReading::Decoder decoded = mReading.NewDecoder();
    QByteArray& piece = mPiece;
    qsizetype kept = 0; // UTF-8: the bytes of a character (or, by line, of a line) cut short
    QString text;
    std::string clean;
    for (;;) {
        if (!ReadPiece(piece, kept))
            return false;
        const bool last = piece.size() == kept;
        bool goOn = true;
        if (mEncoding == EEncoding::utf8) {
            // Whole characters only: a valid text splits piece by piece as it does whole.
            const qsizetype complete = last ? piece.size() : CompleteLength(piece);
            std::string_view bytes(piece.constData(), size_t(complete));
            // A NUL is no character of a recipients text: it is left out, and the text goes on.
            if (bytes.find('\0') != bytes.npos) {
                clean.assign(bytes);
                std::erase(clean, '\0');
                bytes = clean;
            }
            goOn = inFeed(bytes);
            kept = KeepTail(piece, complete);
        } else {
            if (mEncoding == EEncoding::utf8ByLine) {
                const qsizetype complete = last ? piece.size() : WholeLinesLength(piece);
                text = DecodeByLine(QByteArrayView(piece).first(complete));
                kept = KeepTail(piece, complete);
            } else {
                text = mEncoding == EEncoding::decoded ? decoded(piece) : utf16(piece);
            }
            text.remove(QChar(0));
            goOn = inFeed(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
        }
        if (!goOn || last)
            return true;
        if (mPause)
            mPause();
    }
}

bool RecipientTextReader::ForEachLine(const LineHandler& inLine)
{
    FieldSink sink(inLine, mLineNumber);
    Splitter<FieldSink> splitter(mSeparator, sink);
    bool ended = false;
    if (!ForEachPiece([&](auto inText) { return !(ended = !splitter.Feed(inText)); }))
        return false;
    if (!ended)
        splitter.Finish();
    return true;
}

std::optional<qint64> RecipientTextReader::CountAddressLines(const HeaderQuestion& inIsHeader)
{
    CountSink sink(inIsHeader);
    Splitter<CountSink> splitter(mSeparator, sink);
    if (!ForEachPiece([&](auto inText) { return splitter.Feed(inText); }))
        return std::nullopt;
    splitter.Finish();
    mHoldsText = sink.HoldsText();
    return sink.Count();
}
