#include "RecipientTextReader.h"

#include "ByteDecoders.h"
#include "PagesReady.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 kPieceSize = 1 << 20;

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
// gives more); where it ends. ASCII, nearly all of a recipients file, is widened sixteen bytes
// at a time where the processor allows; the other runs go through Qt's decoder (which keeps a
// U+FEFF inside the text, as QString::fromUtf8 does).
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

template <class Char>
bool HoldsAt(std::basic_string_view<Char> inText)
{
    if constexpr (sizeof(Char) == 1)
        return std::memchr(inText.data(), '@', inText.size()) != nullptr;
    else
        return QStringView(inText.data(), qsizetype(inText.size())).contains(QLatin1Char('@'));
}

} // namespace

// What chooses a text's separator: a tab anywhere makes it the tab; otherwise a comma outside
// quotes the comma, and without one a semicolon outside quotes the semicolon (what spreadsheets
// write where the comma is the decimal mark). A quote toggles quoting (two of them inside a
// quoted field toggle it twice) until the line ends, so a stray quote misleads one line at most.
class SeparatorClues {
public:
    // False once the characters can no longer change the choice but for a tab.
    bool Wanted() const { return !mComma; }
    void Take(char16_t inCharacter)
    {
        switch (inCharacter) {
        case u'"': mQuoted = !mQuoted; break;
        case u'\r':
        case u'\n': mQuoted = false; break;
        case u',': mComma = mComma || !mQuoted; break;
        case u';': mSemicolon = mSemicolon || !mQuoted; break;
        default: break;
        }
    }
    void Take(QByteArrayView inBytes)
    {
        for (qsizetype at = 0; at < inBytes.size() && Wanted(); ++at)
            Take(char16_t(uchar(inBytes[at])));
    }
    QChar Separator(bool inTab) const
    {
        return QLatin1Char(inTab ? '\t' : mComma || !mSemicolon ? ',' : ';');
    }

private:
    bool mQuoted = false;
    bool mComma = false;
    bool mSemicolon = false;
};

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
    bool EndLine();

    char mSeparator; // a tab, a comma or a semicolon
    Sink& mSink;
    bool mLineHasText = false;
    bool mInQuote = false;
    bool mQuotePending = false; // a quote inside a quoted field ended the last piece
    bool mSkipLF = false;       // a CR ended the last line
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
    if (quote == inText.npos) {
        mSink.Text(inText.substr(inAt));
        return inText.size();
    }
    mSink.Text(inText.substr(inAt, quote - inAt));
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
    return mSink.EndLine(hasText);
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
    explicit FieldSink(const LineHandler& inHandler) : mHandler(inHandler) {}

    bool FieldIsEmpty() const { return mLine.FieldIsEmpty(); }
    template <class Char>
    void Text(std::basic_string_view<Char> inText) { mLine.Text(inText); }
    void EndField() { mLine.EndField(); }
    bool EndLine(bool inHasText)
    {
        EndField();
        bool goOn = true;
        if (inHasText) {
            RecipientFields fields = mLine.Packed();
            goOn = mHandler(fields);
        }
        mLine.Clear();
        return goOn;
    }

private:
    const LineHandler& mHandler;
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

    bool FieldIsEmpty() const { return mMaking ? mLine.FieldIsEmpty() : mFieldEmpty; }
    template <class Char>
    void Text(std::basic_string_view<Char> inText)
    {
        mHasAt = mHasAt || HoldsAt(inText);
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
    bool EndLine(bool inHasText)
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
    char16_t mLead[2] = {};
    int mLeadLength = 0;
};

RecipientTextReader::RecipientTextReader(QIODevice& inDevice, Pause inPause)
    : mDevice(inDevice)
    , mPause(std::move(inPause))
{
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
    const qint64 got = mDevice.read(ioPiece.data() + inKept, kPieceSize);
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

// UTF-16 code units across pieces (an odd byte waits in ioCarry): a tab before the first NUL,
// and the other separators' clues.
void RecipientTextReader::ExamineUtf16(const QByteArray& inPiece, QByteArray& ioCarry, bool& ioEnded, bool& ioTab,
                                       SeparatorClues& ioClues) const
{
    const QByteArray bytes = ioCarry + inPiece;
    const qsizetype units = bytes.size() / 2;
    for (qsizetype index = 0; index < units && !ioEnded; ++index) {
        const auto first = uchar(bytes[2 * index]);
        const auto second = uchar(bytes[2 * index + 1]);
        const unsigned unit = mEncoding == EEncoding::utf16LE ? first | second << 8 : first << 8 | second;
        ioEnded = unit == 0;
        ioTab = ioTab || unit == '\t';
        if (!ioEnded && unit < 0x80)
            ioClues.Take(char16_t(unit));
    }
    ioCarry = bytes.sliced(units * 2);
}

bool RecipientTextReader::Examine()
{
    QByteArray& piece = mPiece;
    if (!mDevice.seek(0) || !ReadPiece(piece, 0))
        return false;
    const bool littleEndian = piece.startsWith("\xFF\xFE");
    if (littleEndian || piece.startsWith("\xFE\xFF")) {
        mEncoding = littleEndian ? EEncoding::utf16LE : EEncoding::utf16BE;
        mMarkLength = 2;
    } else {
        mEncoding = EEncoding::utf8;
        mMarkLength = piece.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    }
    piece.remove(0, mMarkLength);
    bool ended = false; // the text's NUL was met
    bool tab = false;
    SeparatorClues clues;
    bool utf8 = true; // every byte so far, past the NUL too
    QByteArray carry;   // UTF-16: an odd byte
    qsizetype kept = 0; // UTF-8: the bytes of a character cut short, at the piece's front
    while (piece.size() > kept) {
        if (mEncoding != EEncoding::utf8) {
            ExamineUtf16(piece, carry, ended, tab, clues);
        } else {
            if (!ended) {
                const qsizetype nul = piece.indexOf('\0');
                const QByteArrayView text = QByteArrayView(piece).first(nul < 0 ? piece.size() : nul);
                tab = tab || text.contains('\t');
                // The separators and quotes are ASCII: the bytes tell them in every encoding read here.
                clues.Take(text);
                ended = nul >= 0;
            }
            const qsizetype complete = CompleteLength(piece);
            utf8 = utf8 && IsValidUtf8(QByteArrayView(piece).first(complete));
            kept = KeepTail(piece, complete);
        }
        if (mPause)
            mPause();
        if (!ReadPiece(piece, kept))
            return false;
    }
    if (mEncoding == EEncoding::utf8 && !(utf8 && kept == 0))
        mEncoding = EEncoding::windows1252;
    mSeparator = clues.Separator(tab);
    return true;
}

template <class Feed>
bool RecipientTextReader::ForEachPiece(Feed&& inFeed)
{
    if (!mDevice.seek(mMarkLength))
        return false;
    QStringDecoder utf16(mEncoding == EEncoding::utf16BE ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QByteArray& piece = mPiece;
    qsizetype kept = 0; // UTF-8: the bytes of a character cut short, at the piece's front
    QString text;
    for (;;) {
        if (!ReadPiece(piece, kept))
            return false;
        const bool last = piece.size() == kept;
        bool goOn = true;
        qsizetype nul = -1;
        if (mEncoding == EEncoding::utf8) {
            // Whole characters only: a valid text splits piece by piece as it does whole.
            const qsizetype complete = last ? piece.size() : CompleteLength(piece);
            const std::string_view bytes(piece.constData(), size_t(complete));
            const size_t end = bytes.find('\0');
            nul = end == bytes.npos ? -1 : qsizetype(end);
            goOn = inFeed(bytes.substr(0, end));
            kept = KeepTail(piece, complete);
        } else {
            text = mEncoding == EEncoding::windows1252 ? DecodeWindows1252(piece) : utf16(piece);
            nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            goOn = inFeed(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
        }
        if (!goOn || last || nul >= 0)
            return true;
        if (mPause)
            mPause();
    }
}

bool RecipientTextReader::ForEachLine(const LineHandler& inLine)
{
    FieldSink sink(inLine);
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
    return sink.Count();
}
