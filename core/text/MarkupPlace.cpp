/*
 * Tracks where a byte offset of HTML stands and escapes plain text to suit that place.
 * MarkupScanner::Advance runs a reduced tokenizer state machine over the text, and EndTag switches
 * to raw text after the opening tag of an element whose content is not parsed as markup. Point
 * maps the current state to a place, an attribute kind and whether the value has begun.
 * FitTextToMarkup then chooses an escape from that point: entities for text and values,
 * percent-encoding for links, hex escapes for scripts and styles. Attribute values get the
 * attribute's own escape first, and the result is then entity-encoded.
 */
#include "MarkupPlace.h"

#include <algorithm>
#include <array>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAlnum(char c)
{
    return IsLetter(c) || (c >= '0' && c <= '9');
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view word)
{
    // If `at` is past the end, min clamps the remaining length to 0, so no byte is read out of
    // range. `word` must be lowercase, because only the text side is lowered.
    if (text.size() - std::min(at, text.size()) < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[at + i]) != word[i])
            return false;
    }
    return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The five characters that end or start markup, as entities; blanks and the characters that
// end an unquoted value too, when `unquoted`.
std::string AsEntities(std::string_view value, bool unquoted)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Only unquoted values need these: a blank, '=' or '`' would end the value or start a
            // new attribute there, so a space becomes "&#32;".
            if (unquoted && (IsBlank(c) || c == '=' || c == '`')) {
                out += "&#" + std::to_string(int(static_cast<unsigned char>(c))) + ";";
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Every byte but a letter, digit, blank or one outside ASCII as a script's "\xHH": the value
// reads back as itself inside a string literal and can end neither the string nor the script.
std::string ScriptEscaped(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Every other byte, quotes and '<' included, is escaped; '"' becomes "\x22".
        if (IsAlnum(c) || c == ' ' || byte >= 0x80) {
            out += c;
        } else {
            out += "\\x";
            AppendHex(out, byte);
        }
    }
    return out;
}

// The same for a style sheet: "\HH " (the blank ends the escape).
std::string StyleEscaped(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAlnum(c) || byte >= 0x80) {
            out += c;
        } else {
            // '"' becomes "\22 ". The trailing blank keeps a following hex digit from joining the
            // escape.
            out += '\\';
            AppendHex(out, byte);
            out += ' ';
        }
    }
    return out;
}

// A part of a link: every byte but the unreserved ones percent-encoded (UTF-8).
std::string URLPart(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        // Only these unreserved bytes pass. A space becomes "%20" and each UTF-8 byte is encoded
        // alone, so 0xC3 becomes "%C3".
        if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            AppendHex(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

// A whole link: what a link can never hold percent-encoded, the rest as it is.
std::string WholeURL(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' itself passes, so escapes already in the link stay as they are.
        if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"'<>`{}|\\^").find(c) != std::string_view::npos) {
            out += '%';
            AppendHex(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

// True for a value that is a link a mail reader opens as a page, a message or a part: its
// scheme (read as a browser reads it, blanks and controls in it ignored) is one of these.
bool HasSafeScheme(std::string_view value)
{
    std::string scheme;
    for (const char c : value) {
        if (c == ':')
            break;
        // Blanks and control bytes before the colon are dropped, so "java\tscript:" is read as the
        // scheme "javascript" and refused.
        if (static_cast<unsigned char>(c) <= 0x20)
            continue;
        if (!IsAlnum(c) && c != '+' && c != '-' && c != '.')
            return false;
        scheme += Lower(c);
    }
    if (scheme.size() == value.size())
        return false; // no colon
    static constexpr std::array<std::string_view, 9> kSafe = {"http", "https", "mailto", "ftp", "tel",
                                                              "sms", "file", "cid", "news"};
    return std::find(kSafe.begin(), kSafe.end(), scheme) != kSafe.end();
}

EAttributeKind KindOf(const std::string& name)
{
    static constexpr std::array<std::string_view, 15> kLinks = {
        "href", "src", "action", "formaction", "background", "cite", "longdesc", "poster",
        "data", "codebase", "usemap", "lowsrc", "dynsrc", "srcset", "xlink:href"};
    if (std::find(kLinks.begin(), kLinks.end(), name) != kLinks.end())
        return EAttributeKind::url;
    // The name must be longer than "on", so "onclick" is a handler and a bare "on" is plain. Names
    // arrive already lowercased by the scanner.
    if (name.size() > 2 && name[0] == 'o' && name[1] == 'n')
        return EAttributeKind::script;
    if (name == "style")
        return EAttributeKind::style;
    return EAttributeKind::plain;
}

} // namespace

void MarkupScanner::EndTag()
{
    mState = State::data;
    // An end tag, or a start tag not in the list, only returns to data.
    if (mEndTag)
        return;
    static constexpr std::array<std::string_view, 9> kRaw = {"script", "style", "title", "textarea", "xmp",
                                                             "iframe", "noembed", "noframes", "plaintext"};
    if (std::find(kRaw.begin(), kRaw.end(), mTagName) == kRaw.end())
        return;
    mState = State::rawText;
    mRawEnd = mTagName;
    // title and textarea keep entities, so Point reports them as text, not raw.
    mRawRCData = mTagName == "title" || mTagName == "textarea";
}

void MarkupScanner::Advance(std::string_view text, size_t to)
{
    to = std::min(to, text.size());
    while (mAt < to) {
        const char c = text[mAt];
        bool consume = true;
        switch (mState) {
        case State::data:
            if (c == '<')
                mState = State::tagOpen;
            break;
        case State::tagOpen:
            if (c == '!') {
                mState = State::markupDeclaration;
            } else if (c == '/') {
                mState = State::endTagOpen;
            } else if (IsLetter(c)) {
                mTagName.assign(1, Lower(c));
                mEndTag = false;
                mState = State::tagName;
            } else if (c == '?') {
                mState = State::bogusComment;
            } else {
                mState = State::data;
                consume = false;
            }
            break;
        case State::endTagOpen:
            if (IsLetter(c)) {
                mTagName.assign(1, Lower(c));
                mEndTag = true;
                mState = State::tagName;
            } else {
                // "</>" is dropped as nothing; "</" followed by anything else but a letter reads
                // as a bogus comment up to '>'.
                mState = c == '>' ? State::data : State::bogusComment;
            }
            break;
        case State::tagName:
            if (IsBlank(c))
                mState = State::beforeAttrName;
            else if (c == '/')
                mState = State::selfClosing;
            else if (c == '>')
                EndTag();
            else
                mTagName += Lower(c);
            break;
        case State::beforeAttrName:
        case State::afterAttrName:
            if (IsBlank(c)) {
            } else if (c == '/') {
                mState = State::selfClosing;
            } else if (c == '>') {
                EndTag();
            } else if (c == '=' && mState == State::afterAttrName) {
                mState = State::beforeAttrValue;
            } else {
                mAttrName.assign(1, Lower(c));
                mState = State::attrName;
            }
            break;
        case State::attrName:
            if (IsBlank(c))
                mState = State::afterAttrName;
            else if (c == '/')
                mState = State::selfClosing;
            else if (c == '>')
                EndTag();
            else if (c == '=')
                mState = State::beforeAttrValue;
            else
                mAttrName += Lower(c);
            break;
        case State::beforeAttrValue:
            // mValueBlank is reset on each byte here, so blanks before the value are not counted
            // as content.
            mValueBlank = true;
            if (IsBlank(c)) {
            } else if (c == '"') {
                mState = State::attrDouble;
            } else if (c == '\'') {
                mState = State::attrSingle;
            } else if (c == '>') {
                EndTag();
            } else {
                mState = State::attrUnquoted;
                // The first value byte is left unconsumed, so attrUnquoted reads it and clears
                // mValueBlank.
                consume = false;
            }
            break;
        case State::attrDouble:
        case State::attrSingle:
            if (c == (mState == State::attrDouble ? '"' : '\''))
                mState = State::afterAttrValue;
            else if (!IsBlank(c))
                mValueBlank = false;
            break;
        case State::attrUnquoted:
            if (IsBlank(c))
                mState = State::beforeAttrName;
            else if (c == '>')
                EndTag();
            else
                mValueBlank = false;
            break;
        case State::afterAttrValue:
        case State::selfClosing:
            if (c == '>') {
                EndTag();
            } else {
                mState = State::beforeAttrName;
                // A byte right after a closing quote that is neither blank nor '>' starts a new
                // attribute: in a="1"b, "b" begins a name.
                consume = IsBlank(c);
            }
            break;
        case State::markupDeclaration:
            // The lookahead reads past `to` but stays within `text`; "<!-" whose next byte is not
            // '-' becomes a bogus comment.
            if (c == '-' && mAt + 1 < text.size() && text[mAt + 1] == '-') {
                mState = State::comment;
                ++mAt;
            } else {
                mState = State::bogusComment;
                consume = false;
            }
            break;
        case State::comment:
            if (c == '-' && StartsNoCase(text, mAt, "-->")) {
                // Adding 2 here and the usual consume step moves past the whole "-->"; the "--!>"
                // branch skips 4 bytes the same way.
                mAt += 2;
                mState = State::data;
            } else if (c == '-' && StartsNoCase(text, mAt, "--!>")) {
                mAt += 3;
                mState = State::data;
            }
            break;
        case State::bogusComment:
            if (c == '>')
                mState = State::data;
            break;
        case State::rawText:
            // Raw text ends only at "</" plus the element name in any case, followed by a blank,
            // '/', '>' or the text's end. <plaintext> never ends.
            if (c == '<' && mRawEnd != "plaintext" && mAt + 1 < text.size() && text[mAt + 1] == '/'
                && StartsNoCase(text, mAt + 2, mRawEnd)) {
                const size_t after = mAt + 2 + mRawEnd.size();
                if (after >= text.size() || IsBlank(text[after]) || text[after] == '/' || text[after] == '>') {
                    mState = State::data;
                    // The '<' is not consumed, so data reads it again and parses the end tag
                    // normally.
                    consume = false;
                }
            }
            break;
        }
        if (consume)
            ++mAt;
    }
}

MarkupPoint MarkupScanner::Point() const
{
    MarkupPoint point;
    switch (mState) {
    case State::data:
        point.place = EMarkupPlace::text;
        break;
    case State::rawText:
        // Raw elements other than script and style, such as iframe or xmp, are reported as
        // comments, where only '<' and '>' are escaped.
        point.place = mRawRCData                ? EMarkupPlace::text
                      : mRawEnd == "script"     ? EMarkupPlace::script
                      : mRawEnd == "style"      ? EMarkupPlace::style
                                                : EMarkupPlace::comment;
        break;
    case State::beforeAttrValue:
    case State::attrDouble:
    case State::attrSingle:
    case State::attrUnquoted:
        point.place = mState == State::attrDouble   ? EMarkupPlace::doubleQuoted
                      : mState == State::attrSingle ? EMarkupPlace::singleQuoted
                                                    : EMarkupPlace::unquoted;
        point.attribute = KindOf(mAttrName);
        // Before a quote has been read the point counts as the value's start, as does any value
        // that holds only blanks so far.
        point.valueStart = mState == State::beforeAttrValue || mValueBlank;
        break;
    case State::markupDeclaration:
    case State::comment:
    case State::bogusComment:
        point.place = EMarkupPlace::comment;
        break;
    default:
        // The default covers tag names, attribute names and the states around them.
        point.place = EMarkupPlace::tag;
        break;
    }
    return point;
}

std::string FitTextToMarkup(const MarkupPoint& point, std::string_view value)
{
    switch (point.place) {
    case EMarkupPlace::text:
        return AsEntities(value, false);
    case EMarkupPlace::comment: {
        std::string out;
        for (const char c : value)
            out += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : std::string(1, c);
        return out;
    }
    case EMarkupPlace::script:
        return ScriptEscaped(value);
    case EMarkupPlace::style:
        return StyleEscaped(value);
    case EMarkupPlace::tag: {
        // A value standing where a name is read: only letters and digits go in as they are.
        std::string out;
        for (const char c : value) {
            if (IsAlnum(c) || static_cast<unsigned char>(c) >= 0x80)
                out += c;
            else
                out += "&#" + std::to_string(int(static_cast<unsigned char>(c))) + ";";
        }
        return out;
    }
    case EMarkupPlace::doubleQuoted:
    case EMarkupPlace::singleQuoted:
    case EMarkupPlace::unquoted:
        break;
    }
    std::string written;
    switch (point.attribute) {
    case EAttributeKind::url:
        // A link is kept whole only at the value's start with a listed scheme. Otherwise it is
        // percent-encoded as a part, so "javascript:x" becomes "javascript%3Ax" and carries no
        // scheme.
        written = point.valueStart && HasSafeScheme(value) ? WholeURL(value) : URLPart(value);
        break;
    case EAttributeKind::script:
        written = ScriptEscaped(value);
        break;
    case EAttributeKind::style:
        written = StyleEscaped(value);
        break;
    case EAttributeKind::plain:
        written.assign(value);
        break;
    }
    // Entities are applied last and are decoded first when the value is read, so a '&' kept by
    // WholeURL is written "&amp;" and read back as '&'.
    return AsEntities(written, point.place == EMarkupPlace::unquoted);
}
