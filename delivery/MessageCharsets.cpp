/*
 * Works out which charset each text part's bytes are in and which one it is written in, and reads
 * charset names from content types and from HTML heads. Of derives the sets from the content type
 * and the chosen set, and Unicode() switches only the targets to UTF-8. CharsetsNamed turns the
 * sets into words for a person to read. Every search here ignores ASCII letter case.
 */
#include "MessageCharsets.h"

#include "CharsetConversion.h"
#include "MessageSourceParts.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from)
{
    // The start is clamped to the text's end, so a start past the end finds nothing instead of
    // running over.
    const auto found = std::search(text.begin() + std::min(from, text.size()), text.end(), needle.begin(),
                                   needle.end(), [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
    return found == text.end() ? std::string_view::npos : size_t(found - text.begin());
}

// Where a charset name written after "charset=" ends: at a quote, blank, ";", "/" or ">".
size_t NameEnd(std::string_view text, size_t from)
{
    size_t end = from;
    // Example: in charset="iso-8859-1"; the name begins after the opening quote and ends at the
    // closing one.
    while (end < text.size() && std::string_view("\"' \t\r\n;/>").find(text[end]) == std::string_view::npos)
        ++end;
    return end;
}

} // namespace

bool ContentTypeTakesTags(std::string_view inType)
{
    for (const char* prefix : {"text/plain", "text/html", "message/rfc822"}) {
        // A prefix counts only at index 0, so a type with a leading blank does not match.
        if (FindNoCase(inType, prefix, 0) == 0)
            return true;
    }
    return false;
}

QString CharsetOfContentType(std::string_view inType)
{
    const size_t at = FindNoCase(inType, "charset=", 0);
    if (at == std::string_view::npos)
        return QString();
    // Adding 8 skips "charset=" itself. Only the first occurrence is read, and "charset = x" with
    // blanks is not found. Example: text/plain; charset="UTF-8" gives UTF-8.
    size_t start = at + 8;
    while (start < inType.size() && (inType[start] == '"' || inType[start] == '\''))
        ++start;
    const size_t end = NameEnd(inType, start);
    return QString::fromLatin1(inType.data() + start, qsizetype(end - start)).trimmed();
}

MessageCharsets MessageCharsets::Of(std::string_view inContentType, const QString& inChosen, std::string_view inBody)
{
    MessageCharsets sets;
    sets.chosen = inChosen;
    const QString own = CharsetOfContentType(inContentType);
    // A whole message source names its sets inside it, part by part: the body as one text is
    // moved as it is.
    const bool wholeSource = FindNoCase(inContentType, "message/rfc822", 0) == 0;
    sets.wholeSource = wholeSource;
    if (wholeSource) {
        QStringList named;
        for (const SourceTextPart& part : SourceTextParts(inBody)) {
            // Each set is listed once, regardless of case, in the order its parts come. Example:
            // two iso-8859-1 parts and one windows-1252 part give "iso-8859-1 or windows-1252".
            if (!IsUnicodeCharset(part.charset) && !named.contains(part.charset, Qt::CaseInsensitive))
                named.append(part.charset);
        }
        sets.sourceSets = named.join(QStringLiteral(" or "));
    }
    // Example: "text/html; charset=iso-8859-1" in a windows-1252 mailing gives body iso-8859-1 and
    // plainTarget windows-1252.
    sets.body = wholeSource ? QStringLiteral("UTF-8") : own.isEmpty() ? inChosen : own;
    sets.bodyTarget = sets.body;
    sets.plainTarget = inChosen;
    return sets;
}

MessageCharsets MessageCharsets::Unicode() const
{
    // body and chosen still record where the bytes are now, so a conversion has both of its ends.
    MessageCharsets sets = *this;
    sets.bodyTarget = QStringLiteral("UTF-8");
    sets.plainTarget = QStringLiteral("UTF-8");
    sets.unicode = true;
    return sets;
}

bool MessageCharsets::AllUnicode() const
{
    // The chosen set counts as well. A whole source with non-Unicode parts qualifies only after
    // Unicode().
    return IsUnicodeCharset(bodyTarget) && IsUnicodeCharset(plainTarget) && IsUnicodeCharset(chosen)
           && (unicode || sourceSets.isEmpty());
}

void RelabelMetaCharset(CText& ioHTML, const char* inCharset)
{
    std::string text(ioHTML.buffer ? ioHTML.buffer : "", size_t(ioHTML.length));
    const size_t headEnd = FindNoCase(text, "</head>", 0);
    // Only declarations before the first "</head>" are changed; when there is no "</head>",
    // declarations anywhere are changed.
    const size_t limit = headEnd == std::string::npos ? text.size() : headEnd;
    bool changed = false;
    for (size_t meta = FindNoCase(text, "<meta", 0); meta != std::string::npos && meta < limit;
         meta = FindNoCase(text, "<meta", meta + 5)) {
        const size_t close = text.find('>', meta);
        if (close == std::string::npos)
            break;
        // The search for charset= is confined to this tag, so one in a later tag is never taken.
        const size_t at = FindNoCase(std::string_view(text).substr(0, close), "charset=", meta);
        if (at == std::string::npos)
            continue;
        size_t start = at + 8;
        while (start < close && (text[start] == '"' || text[start] == '\''))
            ++start;
        const size_t end = NameEnd(text, start);
        // Example: content="text/html; charset=iso-8859-1" becomes charset=UTF-8, and the closing
        // quote is kept.
        text.replace(start, end - start, inCharset);
        changed = true;
    }
    if (!changed)
        return;
    ioHTML.Clear();
    ioHTML.AppendBytes(text.data(), long(text.size()));
}

QString CharsetsNamed(const MessageCharsets& inSets)
{
    if (!inSets.sourceSets.isEmpty() && !inSets.unicode)
        return inSets.sourceSets;
    if (IsSameCharset(inSets.body, inSets.chosen))
        return inSets.chosen; // as the pop-up spells it
    if (IsUnicodeCharset(inSets.chosen))
        return inSets.body;
    if (IsUnicodeCharset(inSets.body))
        return inSets.chosen;
    // Example: body iso-8859-1 with chosen windows-1252 gives "iso-8859-1 or windows-1252".
    return inSets.body + QStringLiteral(" or ") + inSets.chosen;
}
