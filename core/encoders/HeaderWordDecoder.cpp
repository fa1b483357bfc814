/*
 * Decodes RFC 2047 encoded words in a header text. DecodeHeaderWords scans the text, unfolding CR
 * LF followed by a blank, and at each position asks DecodeWord whether an encoded word starts
 * there. DecodeWord splits the word into charset, encoding and payload, decodes B with Qt's base64
 * and Q with DecodeQ, then converts the bytes from the charset. Anything that fails to decode is
 * copied as written, one character at a time.
 */
#include "HeaderWordDecoder.h"

#include "CharsetConversion.h"
#include "TextHelpers.h"

#include <QByteArray>

#include <optional>

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<QByteArray> DecodeQ(std::string_view text)
{
    QByteArray out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            // An "=" needs two hex digits after it; "=4" at the end or "=G1" makes the whole word
            // fail to decode.
            if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
                return std::nullopt;
            out += char(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One word "=?charset?enc?text?=" at `at`: its UTF-8 text and its length; nullopt when it is
// not a word that decodes.
std::optional<std::string> DecodeWord(std::string_view text, size_t at, size_t& outLength)
{
    if (text.substr(at, 2) != "=?")
        return std::nullopt;
    const size_t q1 = text.find('?', at + 2);
    // The encoding is the single character after the first "?" and must be followed by "?". For
    // example, "=?UTF-8?B?QQ==?=" gives charset UTF-8, encoding B and payload QQ==.
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?')
        return std::nullopt;
    const size_t end = text.find("?=", q1 + 3);
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view charset = text.substr(at + 2, q1 - at - 2);
    if (const size_t star = charset.find('*'); star != std::string_view::npos)
        charset = charset.substr(0, star); // RFC 2231 language
    // OR-ing with 0x20 lower-cases an ASCII letter, so B and Q are accepted in either case; any
    // other encoding leaves bytes empty and the word undecoded.
    const char encoding = char(text[q1 + 1] | 0x20);
    const std::string_view payload = text.substr(q1 + 3, end - q1 - 3);
    // A blank inside the payload means the text is not a single word.
    if (payload.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (encoding == 'b') {
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray(payload.data(), qsizetype(payload.size())),
                                                             QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            bytes = *decoded;
    } else if (encoding == 'q') {
        bytes = DecodeQ(payload);
    }
    if (!bytes)
        return std::nullopt;
    const std::optional<QString> decoded =
        DecodeFromCharset(*bytes, QString::fromLatin1(charset.data(), qsizetype(charset.size())));
    if (!decoded)
        return std::nullopt;
    // The length is set only on success, so a caller's value is left as it was on every nullopt
    // return.
    outLength = end + 2 - at;
    return decoded->toStdString();
}

} // namespace

std::string DecodeHeaderWords(std::string_view text)
{
    std::string out;
    std::string pendingBlanks; // between a decoded word and whatever follows
    bool afterWord = false;
    for (size_t i = 0; i < text.size();) {
        // Only the CR LF is dropped; the blank after it is then handled like any other blank.
        if (text.substr(i, 3) == "\r\n " || text.substr(i, 3) == "\r\n\t") {
            i += 2; // the fold's line break; its blank stays
            continue;
        }
        const char c = text[i];
        // Blanks after a decoded word are held back: they are dropped if another word follows, and
        // written out before any other character.
        if (afterWord && (c == ' ' || c == '\t')) {
            pendingBlanks += c;
            ++i;
            continue;
        }
        size_t length = 0;
        if (const std::optional<std::string> word = DecodeWord(text, i, length)) {
            out += *word; // blanks between two words are no part of the text
            pendingBlanks.clear();
            afterWord = true;
            i += length;
            continue;
        }
        out += pendingBlanks;
        pendingBlanks.clear();
        afterWord = false;
        out += c;
        ++i;
    }
    // Blanks still held back at the end of the text are kept.
    return out + pendingBlanks;
}
