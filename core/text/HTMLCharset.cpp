/*
 * Finds the character set of fetched text in a fixed order: a byte order mark, then a content-type
 * charset the converters know, then, for text/html only, a meta declaration found by a prescan.
 * The prescan walks tags, skipping comments and other markup, and reads each meta element's
 * attributes through NextAttribute. Names are accepted only when EncodeInCharset can use them.
 * ContentTypeWithCharset writes a chosen charset back into a content type.
 */
#include "HTMLCharset.h"

#include "CharsetConversion.h"
#include "TextHelpers.h"

#include <QByteArray>
#include <QString>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view word)
{
    // Checks the bounds first, so a match that runs past the end fails instead of reading out of
    // range.
    if (at > text.size() || text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        // Only the text is lowered, so word must be written in small letters.
        if (LowerAscii(text[at + i]) != word[i])
            return false;
    }
    return true;
}

// A charset label as the converters know it; "" for one they do not.
std::string KnownCharset(std::string_view label)
{
    size_t first = 0;
    size_t last = label.size();
    while (first < last && IsBlank(label[first]))
        ++first;
    while (last > first && IsBlank(label[last - 1]))
        --last;
    const std::string name(label.substr(first, last - first));
    if (name.empty())
        return std::string();
    // A name counts as known when "a" can be encoded in it; any name iconv rejects fails here.
    if (!EncodeInCharset(QStringLiteral("a"), QString::fromLatin1(name.data(), qsizetype(name.size()))))
        return std::string();
    return name;
}

struct Attribute {
    std::string name;
    std::string value;
};

// One attribute at `at` of a tag (the prescan's "get an attribute"); false at the tag's end.
bool NextAttribute(std::string_view text, size_t& at, Attribute& out)
{
    // Blanks and '/' between attributes are skipped, so "<meta/charset=x>" still reads charset.
    while (at < text.size() && (IsBlank(text[at]) || text[at] == '/'))
        ++at;
    if (at >= text.size() || text[at] == '>')
        return false;
    out.name.clear();
    out.value.clear();
    while (at < text.size()) {
        const char c = text[at];
        // '=' ends a name only once it has a character, so in "=x" the '=' becomes part of the
        // name.
        if (c == '=' && !out.name.empty())
            break;
        if (IsBlank(c) || c == '/' || c == '>')
            break;
        out.name += LowerAscii(c);
        ++at;
    }
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    // An attribute with no '=' has an empty value.
    if (at >= text.size() || text[at] != '=')
        return true;
    ++at;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    // A quoted value runs to the matching quote, and step 754 passes that quote.
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        while (at < text.size() && text[at] != quote)
            out.value += LowerAscii(text[at++]);
        ++at;
        return true;
    }
    // An unquoted value ends at a blank or '>'.
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '>')
        out.value += LowerAscii(text[at++]);
    return true;
}

// Where the value starts of the first "charset" followed by "=" (blanks allowed around it) in a
// text in small letters: the rule a meta element's content and a content type share. npos when
// there is none.
size_t CharsetValueAt(std::string_view lower)
{
    // A "charset" with no '=' after it is skipped and the search goes on from there; "charsetx;
    // charset = utf-8" gives the position of "utf-8".
    for (size_t at = 0; (at = lower.find("charset", at)) != std::string_view::npos;) {
        at += 7;
        size_t i = at;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        ++i;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        return i;
    }
    return std::string_view::npos;
}

// The charset a meta element's content (in small letters) names ("text/html; charset=koi8-r"),
// as the prescan reads it; "" when none.
std::string CharsetInContent(std::string_view content)
{
    const size_t i = CharsetValueAt(content);
    if (i >= content.size())
        return std::string();
    // A quoted value needs its closing quote; without one, no charset is named.
    if (content[i] == '"' || content[i] == '\'') {
        const size_t end = content.find(content[i], i + 1);
        return end == std::string_view::npos ? std::string() : std::string(content.substr(i + 1, end - i - 1));
    }
    size_t end = i;
    // An unquoted value ends at a blank or ';'.
    while (end < content.size() && !IsBlank(content[end]) && content[end] != ';')
        ++end;
    return std::string(content.substr(i, end - i));
}

} // namespace

std::string ByteOrderMarkCharset(std::string_view bytes)
{
    // Only the UTF-8 and UTF-16 marks are checked, and the three-byte UTF-8 mark is tested first.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    return std::string();
}

std::string DeclaredHTMLCharset(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        // The search for "-->" starts at the first '-', so "<!-->" closes at once. An unclosed
        // comment ends the scan with no charset.
        if (StartsNoCase(text, at, "<!--")) {
            const size_t end = text.find("-->", at + 2);
            if (end == std::string_view::npos)
                return std::string();
            at = end + 3;
            continue;
        }
        // "<meta" counts only when a blank or '/' follows it, so "<metadata" is handled as an
        // ordinary tag.
        if (StartsNoCase(text, at, "<meta") && at + 5 < text.size() && (IsBlank(text[at + 5]) || text[at + 5] == '/')) {
            at += 5;
            bool gotPragma = false;
            int needPragma = -1; // -1: no charset seen; 0: from charset=; 1: from content=
            std::string charset;
            std::string seen;
            Attribute attribute;
            while (NextAttribute(text, at, attribute)) {
                // A repeated attribute is ignored, so the first of each name wins; seen holds each
                // name between '|' marks.
                if (seen.find("|" + attribute.name + "|") != std::string::npos)
                    continue;
                seen += "|" + attribute.name + "|";
                if (attribute.name == "http-equiv" && attribute.value == "content-type") {
                    gotPragma = true;
                } else if (attribute.name == "content" && charset.empty()) {
                    const std::string named = CharsetInContent(attribute.value);
                    if (!named.empty()) {
                        charset = named;
                        needPragma = 1;
                    }
                } else if (attribute.name == "charset") {
                    charset = attribute.value;
                    needPragma = 0;
                }
            }
            // An unusable meta does not end the scan; the loop goes on to later elements.
            if (needPragma < 0 || (needPragma == 1 && !gotPragma))
                continue;
            const std::string known = KnownCharset(charset);
            if (known.empty())
                continue;
            const std::string lower = LowerAsciiText(known);
            // The prescan only reads ASCII-compatible bytes, so a UTF-16 label there gives UTF-8
            // instead.
            if (lower.rfind("utf-16", 0) == 0 || lower.rfind("utf16", 0) == 0)
                return "UTF-8";
            if (lower == "x-user-defined")
                return "windows-1252";
            return known;
        }
        // For other tags, the tag name is skipped and then its attributes are consumed, so a '>'
        // or '<' inside a quoted value does not end the tag early. Step 870 then passes the '>'.
        if (at + 1 < text.size() && (IsLetter(text[at + 1]) || (text[at + 1] == '/' && at + 2 < text.size() && IsLetter(text[at + 2])))) {
            at += text[at + 1] == '/' ? 2 : 1;
            while (at < text.size() && !IsBlank(text[at]) && text[at] != '>')
                ++at;
            Attribute attribute;
            while (NextAttribute(text, at, attribute)) {
            }
            ++at;
            continue;
        }
        // Declarations, processing instructions and a "</" without a letter are skipped up to the
        // next '>'; if none follows, no charset is found.
        if (StartsNoCase(text, at, "<!") || StartsNoCase(text, at, "</") || StartsNoCase(text, at, "<?")) {
            const size_t end = text.find('>', at);
            if (end == std::string_view::npos)
                return std::string();
            at = end + 1;
            continue;
        }
        // A '<' that starts nothing is plain text.
        ++at;
    }
    return std::string();
}

std::string ContentTypeCharset(std::string_view contentType)
{
    const std::string lower = LowerAsciiText(contentType);
    size_t i = CharsetValueAt(lower);
    if (i == std::string_view::npos)
        return std::string();
    // An opening quote is skipped; the value then ends at a blank, quote or ';'.
    if (i < lower.size() && (lower[i] == '"' || lower[i] == '\''))
        ++i;
    size_t end = i;
    while (end < lower.size() && !IsBlank(lower[end]) && std::string_view("\"';").find(lower[end]) == std::string_view::npos)
        ++end;
    // Positions come from the lowered copy, but the slice is taken from the original, so
    // Charset="ISO-8859-7" gives "ISO-8859-7" in its own case.
    return std::string(contentType.substr(i, end - i));
}

std::string FindTextCharset(std::string_view contentType, std::string_view bytes)
{
    // A byte order mark wins over any label, and a label wins over any meta declaration.
    if (std::string bom = ByteOrderMarkCharset(bytes); !bom.empty())
        return bom;
    if (std::string labelled = KnownCharset(ContentTypeCharset(contentType)); !labelled.empty())
        return labelled;
    // Only HTML is prescanned; for other types with no usable label the result is "".
    if (StartsNoCase(LowerAsciiText(contentType), 0, "text/html"))
        return DeclaredHTMLCharset(bytes);
    return std::string();
}

std::string ContentTypeWithCharset(std::string_view contentType, std::string_view charset)
{
    const std::string lower = LowerAsciiText(contentType);
    // The first "charset=" parameter gets the new value up to the next ';', without its trailing
    // blanks. "text/plain; charset=us-ascii; format=flowed" with "UTF-8" gives "text/plain;
    // charset=UTF-8; format=flowed".
    for (size_t at = 0; (at = lower.find("charset", at)) != std::string::npos;) {
        size_t i = at + 7;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (i >= lower.size() || lower[i] != '=') {
            at += 7;
            continue;
        }
        size_t end = i + 1;
        while (end < lower.size() && lower[end] != ';')
            ++end;
        while (end > i + 1 && IsBlank(lower[end - 1]))
            --end;
        return std::string(contentType.substr(0, at)) + "charset=" + std::string(charset)
               + std::string(contentType.substr(end));
    }
    // With no charset parameter, trailing blanks and ';' are trimmed first, so "text/plain;"
    // becomes "text/plain; charset=UTF-8".
    std::string type(contentType);
    while (!type.empty() && (IsBlank(type.back()) || type.back() == ';'))
        type.pop_back();
    return type + "; charset=" + std::string(charset);
}
