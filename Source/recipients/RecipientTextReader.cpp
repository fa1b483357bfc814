#include "RecipientTextReader.h"

#include "ByteDecoders.h"

#include <QIODevice>
#include <QStringDecoder>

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

} // namespace

// The text's lines as fields, from pieces of text as they come: the state between two pieces is
// kept, so a piece may end anywhere (inside a quote, between CR and LF).
class RecipientTextReader::Splitter {
public:
    Splitter(QChar inSeparator, const LineHandler& inHandler) : mSeparator(inSeparator), mHandler(inHandler) {}

    // False when the handler ended the pass.
    bool Feed(QStringView inText);
    bool Finish();

private:
    bool IsSpecial(QChar inChar) const
    {
        return inChar == QLatin1Char('"') || inChar == mSeparator || inChar == QLatin1Char('\r') ||
               inChar == QLatin1Char('\n');
    }
    qsizetype FeedQuoted(QStringView inText, qsizetype inAt);
    bool EndLine();

    QChar mSeparator;
    const LineHandler& mHandler;
    QStringList mFields;
    QString mField;
    bool mLineHasText = false;
    bool mInQuote = false;
    bool mQuotePending = false; // a quote inside a quoted field ended the last piece
    bool mSkipLF = false;       // a CR ended the last line
};

bool RecipientTextReader::Splitter::Feed(QStringView inText)
{
    qsizetype at = 0;
    while (at < inText.size()) {
        if (mSkipLF) {
            mSkipLF = false;
            if (inText[at] == QLatin1Char('\n')) {
                ++at;
                continue;
            }
        }
        if (mQuotePending) {
            mQuotePending = false;
            if (inText[at] == QLatin1Char('"')) {
                mField.append(QLatin1Char('"'));
                ++at;
                continue;
            }
            mInQuote = false;
        }
        if (mInQuote) {
            at = FeedQuoted(inText, at);
            continue;
        }
        qsizetype end = at;
        while (end < inText.size() && !IsSpecial(inText[end]))
            ++end;
        if (end > at) {
            mField.append(inText.sliced(at, end - at));
            mLineHasText = true;
            at = end;
            continue;
        }
        const QChar c = inText[at++];
        if (c == QLatin1Char('"')) {
            // A quote opens a quoted field only at the field's start; elsewhere it is dropped.
            mInQuote = mField.isEmpty();
            mLineHasText = mLineHasText || mInQuote;
            continue;
        }
        if (c == mSeparator) {
            mFields.append(mField);
            mField.clear();
            mLineHasText = true;
            continue;
        }
        mSkipLF = c == QLatin1Char('\r');
        if (!EndLine())
            return false;
    }
    return true;
}

// Inside a quoted field: everything up to the closing quote is data, two quotes standing for one.
qsizetype RecipientTextReader::Splitter::FeedQuoted(QStringView inText, qsizetype inAt)
{
    const qsizetype quote = inText.indexOf(QLatin1Char('"'), inAt);
    if (quote < 0) {
        mField.append(inText.sliced(inAt));
        return inText.size();
    }
    mField.append(inText.sliced(inAt, quote - inAt));
    const qsizetype next = quote + 1;
    if (next == inText.size()) {
        mQuotePending = true;
        return next;
    }
    if (inText[next] == QLatin1Char('"')) {
        mField.append(QLatin1Char('"'));
        return next + 1;
    }
    mInQuote = false;
    return next;
}

bool RecipientTextReader::Splitter::Finish()
{
    mInQuote = false;
    mQuotePending = false;
    return mLineHasText || !mField.isEmpty() ? EndLine() : true;
}

bool RecipientTextReader::Splitter::EndLine()
{
    mFields.append(mField);
    mField.clear();
    const bool hasText = mLineHasText;
    mLineHasText = false;
    const bool goOn = !hasText || mHandler(mFields);
    mFields.clear();
    return goOn;
}

RecipientTextReader::RecipientTextReader(QIODevice& inDevice, Pause inPause)
    : mDevice(inDevice)
    , mPause(std::move(inPause))
{
}

// Empty at the end of the device.
bool RecipientTextReader::ReadPiece(QByteArray& outPiece)
{
    outPiece.resize(kPieceSize);
    const qint64 got = mDevice.read(outPiece.data(), kPieceSize);
    outPiece.resize(got > 0 ? got : 0);
    return got >= 0;
}

// UTF-16 code units across pieces (an odd byte waits in ioCarry): a tab before the first NUL.
void RecipientTextReader::ExamineUtf16(const QByteArray& inPiece, QByteArray& ioCarry, bool& ioEnded, bool& ioTab) const
{
    const QByteArray bytes = ioCarry + inPiece;
    const qsizetype units = bytes.size() / 2;
    for (qsizetype index = 0; index < units && !ioEnded; ++index) {
        const auto first = uchar(bytes[2 * index]);
        const auto second = uchar(bytes[2 * index + 1]);
        const unsigned unit = mEncoding == EEncoding::utf16LE ? first | second << 8 : first << 8 | second;
        ioEnded = unit == 0;
        ioTab = ioTab || unit == '\t';
    }
    ioCarry = bytes.sliced(units * 2);
}

bool RecipientTextReader::Examine()
{
    QByteArray piece;
    if (!mDevice.seek(0) || !ReadPiece(piece))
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
    bool utf8 = true; // every byte so far, past the NUL too
    QByteArray carry;
    while (!piece.isEmpty()) {
        if (mEncoding != EEncoding::utf8) {
            ExamineUtf16(piece, carry, ended, tab);
        } else {
            if (!ended) {
                const qsizetype nul = piece.indexOf('\0');
                tab = tab || QByteArrayView(piece).first(nul < 0 ? piece.size() : nul).contains('\t');
                ended = nul >= 0;
            }
            const QByteArray bytes = carry + piece;
            const qsizetype complete = CompleteLength(bytes);
            utf8 = utf8 && IsValidUtf8(bytes.first(complete));
            carry = bytes.sliced(complete);
        }
        if (mPause)
            mPause();
        if (!ReadPiece(piece))
            return false;
    }
    if (mEncoding == EEncoding::utf8 && !(utf8 && carry.isEmpty()))
        mEncoding = EEncoding::windows1252;
    mSeparator = tab ? QLatin1Char('\t') : QLatin1Char(',');
    return true;
}

bool RecipientTextReader::ForEachLine(const LineHandler& inLine)
{
    if (!mDevice.seek(mMarkLength))
        return false;
    Splitter splitter(mSeparator, inLine);
    QStringDecoder utf16(mEncoding == EEncoding::utf16BE ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QByteArray carry;
    QByteArray piece;
    for (;;) {
        if (!ReadPiece(piece))
            return false;
        const bool last = piece.isEmpty();
        QString text;
        if (mEncoding == EEncoding::utf8) {
            // Whole characters only: a valid text decodes piece by piece as it does whole.
            const QByteArray bytes = carry + piece;
            const qsizetype complete = last ? bytes.size() : CompleteLength(bytes);
            text = QString::fromUtf8(bytes.first(complete));
            carry = bytes.sliced(complete);
        } else if (mEncoding == EEncoding::windows1252) {
            text = DecodeWindows1252(piece);
        } else {
            text = utf16(piece);
        }
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        if (!splitter.Feed(text))
            return true;
        if (last || nul >= 0)
            break;
        if (mPause)
            mPause();
    }
    splitter.Finish();
    return true;
}
