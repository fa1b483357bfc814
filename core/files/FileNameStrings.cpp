/*
 * Converts between FSRef and path text through UTF-8 byte strings capped at kMaxPathTextBytes,
 * finds the text between case-insensitive patterns with QString searches, and makes file names by
 * replacing separators and controls, cutting to 255 UTF-8 bytes on a character boundary and
 * guarding dot-only names.
 */
#include "FileNameStrings.h"

#include "FileManager.h"

namespace {

constexpr int kMaxNameBytes = 255;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// UTF-8 length of a code point: U+00E9 takes 2 bytes, U+20AC takes 3 and U+1F600 takes 4.
int Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The longest prefix of whole characters that fits `limit` UTF-8 bytes.
QString CutToUtf8Bytes(const QString& text, int limit)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured as its one code point (4 bytes) and is kept or dropped
        // whole; a lone surrogate counts as 3 bytes.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size()
            && text[end + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        const int size = (text[end].isSurrogate() && !pair) ? 3 : Utf8Bytes(c);
        // Stops at the first character that would pass the limit, so the cut never splits a
        // character: with a limit of 255 and 254 bytes taken, a 2-byte "é" is dropped.
        if (bytes + size > limit)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

bool IsDotsOnly(const QString& text)
{
    for (QChar c : text) {
        if (c != u'.')
            return false;
    }
    return true;
}

// An empty match is an empty text, never the null "not found".
QString NonNullText(QString text) { return text.isNull() ? QString("") : text; }

} // namespace

QString StringWithFSRef(const FSRef* ref)
{
    if (!ref)
        return {};
    std::string path;
    if (FSRefMakePath(*ref, &path) != noErr || path.size() > size_t(kMaxPathTextBytes))
        return {};
    return QString::fromStdString(path);
}

bool GetFSRef(const QString& path, FSRef* ref)
{
    if (!ref)
        return false;
    const QByteArray bytes = path.toUtf8();
    if (bytes.size() > kMaxPathTextBytes)
        return false;
    return FSPathMakeRef(std::string_view(bytes.constData(), size_t(bytes.size())), ref) == noErr;
}

QString ExtractBetweenPattern(const QString& text, const QString& start, const QString& end)
{
    if (start.isEmpty() || end.isEmpty())
        return {};
    const qsizetype found = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (found < 0)
        return {};
    const qsizetype begin = found + start.size();
    const qsizetype stop = text.indexOf(end, begin, Qt::CaseInsensitive);
    if (stop < 0)
        return {};
    return NonNullText(text.mid(begin, stop - begin));
}

QString ReverseExtractBetweenPattern(const QString& text, const QString& start, const QString& end)
{
    if (start.isEmpty() || end.isEmpty())
        return {};
    const qsizetype stop = text.indexOf(end, 0, Qt::CaseInsensitive);
    // An end found before there is room for a whole start pattern leaves nothing to match.
    if (stop < 0 || stop < start.size())
        return {};
    // lastIndexOf searches backward from stop - start.size(), so the start it finds ends at or
    // before the end pattern. In "a<b>c</b>" with "<b>" and "</b>", stop is 5, the search begins
    // at 2 and finds 1, and the result is "c".
    const qsizetype found = text.lastIndexOf(start, stop - start.size(), Qt::CaseInsensitive);
    if (found < 0)
        return {};
    const qsizetype begin = found + start.size();
    return NonNullText(text.mid(begin, stop - begin));
}

QString CleanForFilename(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        // The test runs on each UTF-16 unit: surrogates lie above 0x9F and so never count as
        // controls.
        if (c == u'/' || c == u':' || IsControl(c.unicode()))
            c = u'-';
    }
    // Cutting comes before the dot test, so a cut that leaves only dots is still caught.
    clean = CutToUtf8Bytes(clean, kMaxNameBytes);
    // A name of dots only, such as "." or "..", would name the folder itself or its parent; each
    // dot becomes "-", so "..." gives "---".
    if (IsDotsOnly(clean))
        clean.fill(u'-');
    // An empty text passes the dot test unchanged and ends here as "-".
    return clean.isEmpty() ? QStringLiteral("-") : clean;
}
