/*
 * Reads and rewrites a whole MIME message source, one part at a time. WalkEntity splits an entity
 * into headers, blank line and body, descends into multipart bodies by their boundary, and hands
 * each text part's headers and body to a visitor. It then joins everything back together, so bytes
 * nobody changed come out as they went in. SourceTextParts uses the walk only to list each part's
 * charset, decoded text and kind. ExpandMessageSource decodes each text part, fills its tags
 * (after converting it to UTF-8 when asked), and encodes it again.
 */
#include "MessageSourceParts.h"

#include "CharsetConversion.h"
#include "TextHelpers.h"
#include "HTMLCharset.h"
#include "LMailMessage.h"
#include "MergeFieldContext.h"
#include "MergeFieldValues.h"
#include "MergeTagExpansion.h"
#include "MessageCharsets.h"
#include "TextEncodings.h"

#include <QByteArray>

#include <functional>

namespace {

std::string Trimmed(std::string_view text)
{
    // Only blanks, tabs and line ends are trimmed; an all-blank text gives an empty string.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::string();
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// An entity: its header block (line ends as they came) and its body.
struct Entity {
    std::string headers;
    std::string separator; // the blank line between them, as it came
    std::string body;
};

Entity SplitEntity(std::string_view source)
{
    Entity entity;
    // A source that starts with a line end has no headers: that line end is the separator and the
    // rest is the body.
    if (source.substr(0, 2) == "\r\n" || source.substr(0, 1) == "\n") {
        entity.separator = source[0] == '\r' ? "\r\n" : "\n";
        entity.body = std::string(source.substr(entity.separator.size()));
        return entity;
    }
    const size_t crlf = source.find("\r\n\r\n");
    const size_t lf = source.find("\n\n");
    // The first blank line wins, whichever line end it uses. Example: "A: b\r\n\r\nhi" gives
    // headers "A: b\r\n", separator "\r\n" and body "hi", and joining the three gives back the
    // source exactly.
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        entity.headers = std::string(source.substr(0, crlf + 2));
        entity.separator = "\r\n";
        entity.body = std::string(source.substr(crlf + 4));
    } else if (lf != std::string_view::npos) {
        entity.headers = std::string(source.substr(0, lf + 1));
        entity.separator = "\n";
        entity.body = std::string(source.substr(lf + 2));
    } else {
        // With no blank line, everything is headers and the body is empty.
        entity.headers = std::string(source);
    }
    return entity;
}

// Where each header starts and ends (its folded lines included) in a header block.
struct HeaderSpan {
    size_t start;
    size_t end;
};

bool FindHeader(const std::string& headers, std::string_view name, HeaderSpan& span)
{
    size_t line = 0;
    while (line < headers.size()) {
        size_t end = headers.find('\n', line);
        end = end == std::string::npos ? headers.size() : end + 1;
        // The name must be passed in lower case, because only the block's bytes are lowered. A
        // blank before the colon defeats the match, and only the first header with the name is
        // found.
        if (LowerAsciiText(std::string_view(headers).substr(line, name.size() + 1)) == std::string(name) + ":") {
            // Lines that start with a blank or tab are folded continuations and join the span.
            while (end < headers.size() && (headers[end] == ' ' || headers[end] == '\t')) {
                const size_t next = headers.find('\n', end);
                end = next == std::string::npos ? headers.size() : next + 1;
            }
            span = {line, end};
            return true;
        }
        line = end;
    }
    return false;
}

// A header's value, unfolded; "" when there is none.
std::string HeaderValue(const std::string& headers, std::string_view name)
{
    HeaderSpan span{};
    if (!FindHeader(headers, name, span))
        return std::string();
    std::string value;
    // Line ends are dropped, so a folded value keeps the blank that began its next line. Example:
    // "Subject: a\r\n b" gives "a b".
    for (size_t i = span.start + name.size() + 1; i < span.end; ++i) {
        if (headers[i] != '\r' && headers[i] != '\n')
            value += headers[i];
    }
    return Trimmed(value);
}

// The header written with `value` where it stood (or added last), its line ends as the block's.
void SetHeader(std::string& headers, std::string_view name, const std::string& value)
{
    // The new line ends with CR LF if any line in the block does, or if the block is empty.
    const std::string end = headers.find("\r\n") != std::string::npos || headers.empty() ? "\r\n" : "\n";
    const std::string line = std::string(name) + ": " + value + end;
    HeaderSpan span{};
    if (FindHeader(headers, LowerAsciiText(name), span))
        headers.replace(span.start, span.end - span.start, line);
    else
        headers += line;
}

// A content type's parameter ("boundary"), its quotes taken off; "".
std::string Parameter(std::string_view type, std::string_view name)
{
    // The search runs on a lower-cased copy, and the value is then taken from the original at the
    // same index, so its case is kept.
    const std::string lower = LowerAsciiText(type);
    for (size_t at = 0; (at = lower.find(std::string(name), at)) != std::string::npos; at += name.size()) {
        // A match counts only at the start or after ';' or a blank, so "xboundary=" is not taken
        // for "boundary".
        if (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' ' && lower[at - 1] != '\t')
            continue;
        size_t i = at + name.size();
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        ++i;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
            ++i;
        // A quoted value runs to the next quote, or to the end when the quote is never closed.
        // Example: multipart/mixed; boundary="=_a1" gives =_a1.
        if (i < type.size() && type[i] == '"') {
            const size_t close = type.find('"', i + 1);
            return std::string(type.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
        }
        size_t end = i;
        while (end < type.size() && type[end] != ';' && type[end] != ' ' && type[end] != '\t')
            ++end;
        return std::string(type.substr(i, end - i));
    }
    return std::string();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // An '=' before a line end is a soft break: the '=' and its CR LF, lone CR or lone LF all
        // vanish.
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1;
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        // An '=' without two hex digits after it is kept, and the bytes that follow are read
        // normally.
        if (high < 0 || low < 0) {
            out += '=';
            continue;
        }
        // Example: "=C3" gives 12 * 16 + 3 = 195.
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// Quoted-printable of bytes (RFC 2045): lines of at most 76 characters, soft breaks "=" CR LF,
// the text's own line ends kept as CR LF, a blank before a line end encoded.
std::string EncodeQuotedPrintable(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    const auto put = [&](const std::string& piece) {
        // Lines are held at 75 characters so that the "=" of a soft break keeps each line within
        // 76; an "=XX" triple is never split across lines.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A CR followed by LF is dropped and the LF writes CR LF. A lone CR is not a line end, so
        // it is encoded as =0D.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // A blank or tab before a line end or at the end of the text is encoded. Example: "a b \n"
        // gives "a b=20\r\n".
        const bool lineEnd = i + 1 >= bytes.size() || bytes[i + 1] == '\n' || bytes[i + 1] == '\r';
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        if (plain)
            put(std::string(1, char(c)));
        else
            put(std::string{'=', kHex[c >> 4], kHex[c & 0x0F]});
    }
    return out;
}

bool IsSevenBit(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
            return false;
    }
    return true;
}

struct TextKind {
    bool text = false;
    bool html = false;
};

TextKind KindOf(const std::string& type)
{
    const std::string lower = LowerAsciiText(Trimmed(type));
    // A part with no content type is treated as plain text.
    if (lower.empty() || lower.rfind("text/plain", 0) == 0)
        return {true, false};
    if (lower.rfind("text/html", 0) == 0)
        return {true, true};
    return {};
}

std::string Decoded(const std::string& encoding, const std::string& body)
{
    // The encoding is compared as written, so callers lower-case it first. Any other value, or
    // none, returns the bytes unchanged.
    if (encoding == "base64") {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray(body.data(), qsizetype(body.size())));
        return std::string(bytes.constData(), size_t(bytes.size()));
    }
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(body);
    return body;
}

// Walks the entity's text parts, depth first: `visit` gets each one's headers and body and may
// change both; the entity is written back with whatever changed.
using PartVisitor = std::function<void(std::string& headers, std::string& body)>;

std::string WalkEntity(std::string_view source, const PartVisitor& visit)
{
    Entity entity = SplitEntity(source);
    const std::string type = HeaderValue(entity.headers, "content-type");
    // A multipart type without a boundary is neither walked into nor visited, so it passes through
    // unchanged.
    const std::string boundary = Parameter(type, "boundary");
    if (LowerAsciiText(type).rfind("multipart/", 0) == 0 && !boundary.empty()) {
        const std::string delimiter = "--" + boundary;
        std::string body;
        size_t at = 0;
        std::vector<size_t> starts;
        // Delimiter lines: at the body's start or after a line end.
        for (size_t found = entity.body.find(delimiter); found != std::string::npos;
             found = entity.body.find(delimiter, found + delimiter.size())) {
            // Only delimiters at the body's start or at the start of a line count.
            if (found == 0 || entity.body[found - 1] == '\n')
                starts.push_back(found);
        }
        for (size_t n = 0; n < starts.size(); ++n) {
            const size_t lineEnd = entity.body.find('\n', starts[n]);
            const bool last = entity.body.compare(starts[n] + delimiter.size(), 2, "--") == 0;
            const size_t partStart = lineEnd == std::string::npos ? entity.body.size() : lineEnd + 1;
            // Copies, unchanged, everything from the last copied point through this delimiter
            // line: the preamble, and after that each part's trailing line end.
            body += entity.body.substr(at, partStart - at);
            at = partStart;
            // After the closing delimiter, or the last one found, nothing more is walked; the rest
            // is copied by the line after the loop.
            if (last || n + 1 >= starts.size())
                break;
            // The part ends before the line end that precedes the next delimiter.
            size_t partEnd = starts[n + 1];
            // The line end before a delimiter belongs to the delimiter. Example: in "--b\r\nA:
            // x\r\n\r\nhi\r\n--b--\r\n" the next delimiter is at 17, so the part spans 5..15 ("A:
            // x\r\n\r\nhi").
            partEnd -= partEnd >= 2 && entity.body.compare(partEnd - 2, 2, "\r\n") == 0 ? 2 : 1;
            if (partEnd < partStart)
                partEnd = partStart;
            body += WalkEntity(std::string_view(entity.body).substr(partStart, partEnd - partStart), visit);
            // The line end taken off the part is copied in front of the next delimiter in the next
            // round.
            at = partEnd;
        }
        body += entity.body.substr(at);
        entity.body = body;
    } else if (KindOf(type).text) {
        // Any other type, nested messages included, is left untouched.
        visit(entity.headers, entity.body);
    }
    return entity.headers + entity.separator + entity.body;
}

} // namespace

std::vector<SourceTextPart> SourceTextParts(std::string_view source)
{
    std::vector<SourceTextPart> parts;
    // The visitor changes nothing, so the rewritten text is discarded. Parts arrive depth first,
    // in the order they appear in the document.
    WalkEntity(source, [&parts](std::string& headers, std::string& body) {
        const std::string type = HeaderValue(headers, "content-type");
        const std::string charset = ContentTypeCharset(type);
        SourceTextPart part;
        // A part that names no charset is taken as us-ascii.
        part.charset = charset.empty() ? QStringLiteral("us-ascii") : QString::fromStdString(charset);
        const std::string text = Decoded(LowerAsciiText(HeaderValue(headers, "content-transfer-encoding")), body);
        part.text.AppendBytes(text.data(), long(text.size()));
        part.html = KindOf(type).html;
        parts.push_back(std::move(part));
    });
    return parts;
}

void ExpandMessageSource(const MergeFieldContext& inContext, CText& ioSource, bool inUnicode)
{
    const std::string source(ioSource.buffer ? ioSource.buffer : "", size_t(ioSource.length));
    const std::string written = WalkEntity(source, [&](std::string& headers, std::string& body) {
        std::string type = HeaderValue(headers, "content-type");
        const std::string encoding = LowerAsciiText(HeaderValue(headers, "content-transfer-encoding"));
        const bool html = KindOf(type).html;
        std::string declared = ContentTypeCharset(type);
        if (declared.empty())
            declared = "us-ascii";
        std::string text = Decoded(encoding, body);
        CText part;
        part.AppendBytes(text.data(), long(text.size()));
        // A part with no tags, other than an HTML part that is to carry the tracking image, keeps
        // its bytes and its transfer encoding as they came.
        if (TagNamesIn(part, "{", "}").isEmpty() && !(html && !inContext.trackingHost.isEmpty()))
            return; // nothing of this recipient's goes in: the part keeps its bytes
        // Each part gets its own copy of the context, so values are encoded in that part's
        // charset.
        MergeFieldContext context = inContext;
        context.partCharset = QString::fromStdString(declared);
        // With inUnicode, a part not already in Unicode is converted when TranscodeCharset gives a
        // result. Its Content-Type is relabelled, and so is its HTML head when it has one.
        if (inUnicode && !IsUnicodeCharset(context.partCharset)) {
            const QByteArray bytes(text.data(), qsizetype(text.size()));
            if (const std::optional<QByteArray> converted = TranscodeCharset(bytes, context.partCharset, QStringLiteral("UTF-8"))) {
                part.Clear();
                part.AppendBytes(converted->constData(), long(converted->size()));
            }
            if (html)
                RelabelMetaCharset(part, "UTF-8");
            context.partCharset = QStringLiteral("UTF-8");
            // A part with no Content-Type gets a plain-text one, matching how KindOf read it.
            type = type.empty() ? std::string("text/plain; charset=UTF-8") : ContentTypeWithCharset(type, "UTF-8");
            SetHeader(headers, "Content-Type", type);
        }
        // Tags are filled in the decoded text, where base64 cannot hide them and a soft break
        // cannot split them.
        if (html)
            ExpandMergeTags(context, part);
        else
            ExpandPlainMergeTags(context, part);
        const std::string_view expanded(part.buffer ? part.buffer : "", size_t(part.length));
        // The part goes back in the transfer encoding it arrived in, so its
        // Content-Transfer-Encoding header stays true.
        if (encoding == "base64") {
            body = Base64Lines(LMailMessage::CanonicalLineEnds(expanded));
        } else if (encoding == "quoted-printable") {
            body = EncodeQuotedPrintable(expanded);
        } else {
            body = std::string(expanded);
            // A 7bit or unlabelled part that now holds 8-bit or NUL bytes is switched to
            // quoted-printable. 8bit and binary parts keep their raw bytes.
            if ((encoding.empty() || encoding == "7bit") && !IsSevenBit(body)) {
                body = EncodeQuotedPrintable(expanded);
                SetHeader(headers, "Content-Transfer-Encoding", "quoted-printable");
            }
        }
    });
    // The source is replaced by the walked text even when no part changed, which gives back the
    // same bytes.
    ioSource.Clear();
    ioSource.AppendBytes(written.data(), long(written.size()));
}
