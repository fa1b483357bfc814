/*
 * Converts through iconv with UTF-8 as the pivot: encoding converts the QString's UTF-8 into the
 * named set, and decoding does the reverse. Encoding retries once in composed form for sets other
 * than UTF-8. UnheldCharacters reuses encoding, first on the whole text and then on each grapheme.
 * Transcoding either returns the bytes as given for matching names or decodes and re-encodes them.
 */
#include "CharsetConversion.h"

#include <QTextBoundaryFinder>

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

QByteArray ConverterName(const QString& charset)
{
    // An empty name means UTF-8; other names go to iconv as their Latin-1 bytes.
    return charset.isEmpty() ? QByteArrayLiteral("UTF-8") : charset.toLatin1();
}

// The whole input converted; nullopt on any invalid or unconvertible sequence.
std::optional<QByteArray> Convert(const QByteArray& input, const QByteArray& from, const QByteArray& to)
{
    // iconv_open takes the target first. An unknown name fails here, so the whole conversion
    // returns nullopt.
    iconv_t converter = iconv_open(to.constData(), from.constData());
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray output;
    std::string buffer(4096, '\0');
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = size_t(input.size());
    bool flushed = false;
    bool ok = true;
    // Each pass fills a 4096-byte buffer. E2BIG only means the buffer is full, so the loop goes on
    // with the input left. Any other error, such as an invalid or unconvertible sequence, fails
    // the conversion. After the input is used up, one extra call flushes any closing shift, and
    // then the loop ends.
    while (ok) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        // After the input, one call with no input writes a stateful set's closing shift.
        const size_t result = flushed ? iconv(converter, nullptr, nullptr, &out, &outLeft)
                                      : iconv(converter, &in, &inLeft, &out, &outLeft);
        // Whatever a pass wrote is kept before its result is checked, because a full buffer still
        // holds good output.
        output.append(buffer.data(), qsizetype(buffer.size() - outLeft));
        if (result == size_t(-1) && errno != E2BIG)
            ok = false;
        else if (result != size_t(-1) && flushed)
            break;
        else if (result != size_t(-1))
            flushed = true;
    }
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    return output;
}

} // namespace

std::optional<QByteArray> EncodeInCharset(const QString& text, const QString& charset)
{
    std::optional<QByteArray> bytes = Convert(text.toUtf8(), QByteArrayLiteral("UTF-8"), ConverterName(charset));
    // The composed retry is for non-Unicode sets only, since UTF-8 can hold every character either
    // way.
    if (bytes || IsUnicodeCharset(charset))
        return bytes;
    // A letter written as a base and a combining accent ("e" U+0301) is the same letter as the
    // one character a set like ISO-8859-1 holds: the composed form says the same thing.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    // If composing changes nothing, a second try would fail in the same way.
    if (composed == text)
        return std::nullopt;
    return Convert(composed.toUtf8(), QByteArrayLiteral("UTF-8"), ConverterName(charset));
}

bool IsUnicodeCharset(const QString& charset)
{
    return charset.isEmpty() || charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

QStringList UnheldCharacters(const QString& text, const QString& charset)
{
    QStringList unheld;
    // Fast path: when the whole text encodes, nothing is unheld and no grapheme pass is needed.
    if (EncodeInCharset(text, charset))
        return unheld;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 after the last grapheme, which ends the loop. Each grapheme is
    // tried alone and listed once; for example, "Zoë€€" in ISO-8859-1 gives ["€"].
    for (qsizetype end = graphemes.toNextBoundary(); end > start; end = graphemes.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        if (!unheld.contains(character) && !EncodeInCharset(character, charset))
            unheld.append(character);
        start = end;
    }
    return unheld;
}

std::optional<QString> DecodeFromCharset(const QByteArray& bytes, const QString& charset)
{
    const std::optional<QByteArray> utf8 = Convert(bytes, ConverterName(charset), QByteArrayLiteral("UTF-8"));
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

bool IsSameCharset(const QString& one, const QString& other)
{
    // A UTF-8 name equals only another UTF-8 name, so "" and "utf8" match but "" and "ISO-8859-1"
    // do not.
    if (IsUnicodeCharset(one) || IsUnicodeCharset(other))
        return IsUnicodeCharset(one) && IsUnicodeCharset(other);
    return one.compare(other, Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> TranscodeCharset(const QByteArray& bytes, const QString& from, const QString& to)
{
    // Matching names return the bytes without checking that they are valid in the set.
    if (IsSameCharset(from, to))
        return bytes;
    const std::optional<QString> text = DecodeFromCharset(bytes, from);
    if (!text)
        return std::nullopt;
    return EncodeInCharset(*text, to);
}
