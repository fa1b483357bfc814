/*
 * Makes text safe for a header. Characters turns the input into code points, with controls as
 * spaces and invalid bytes as U+FFFD. IsPlain decides whether the text can stand as written; if
 * not, EncodedWords builds Q-encoded words whose charset depends only on the characters being
 * encoded. Encode applies the length limit, either by cutting plain text or by searching for the
 * longest prefix whose encoded words fit.
 */
#include "HeaderWordEncoder.h"

#include "TextHelpers.h"

#include <cstring>
#include <vector>

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char kPhraseSpecials[] = "()<>[]:;@\\,\"";

bool IsControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

bool StandsAlone(unsigned char c)
{
    return c >= 32 && c <= 126 && c != '=' && std::strchr(kPhraseSpecials, c) == nullptr;
}

// Narrower than StandsAlone: inside a Q payload only letters, digits and these five marks are kept
// literally.
bool StandsAsItIs(unsigned char c)
{
    return IsAlphaChar(c) || IsDigitChar(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
}

void AppendQByte(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (StandsAsItIs(c)) {
        out += char(c);
    } else if (c == ' ') {
        out += '_';
    } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
}

// The characters of the text: controls as spaces, bytes that start no UTF-8 sequence as U+FFFD.
std::vector<char32_t> Characters(const char* text, size_t length)
{
    std::vector<char32_t> characters;
    for (size_t i = 0; i < length;) {
        const size_t width = Utf8SequenceLength(text + i, length - i);
        if (width == 0) {
            characters.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        char32_t c;
        ReadCharacter(text + i, length - i, c);
        characters.push_back(IsControl(c) ? U' ' : c);
        i += width;
    }
    return characters;
}

bool IsPlain(const std::vector<char32_t>& characters)
{
    for (char32_t c : characters) {
        // c > 0x7F is tested first, so the cast to unsigned char is reached only for ASCII.
        if (c > 0x7F || !StandsAlone(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string PlainText(const std::vector<char32_t>& characters)
{
    std::string text;
    for (char32_t c : characters)
        text += char(c);
    return text;
}

// The Q-encoded form of one character in the chosen character set.
std::string EncodedCharacter(char32_t c, bool latin1)
{
    std::string piece;
    if (latin1) {
        // In the ISO-8859-1 case every character is at most 0xFF, so the cast keeps it whole.
        AppendQByte(piece, static_cast<unsigned char>(c));
        return piece;
    }
    char bytes[4];
    const size_t count = WriteUtf8Character(c, bytes);
    for (size_t i = 0; i < count; ++i)
        AppendQByte(piece, static_cast<unsigned char>(bytes[i]));
    return piece;
}

// Encoded words, separated by single spaces, of characters[0..count).
std::string EncodedWords(const std::vector<char32_t>& characters, size_t count)
{
    // The charset depends on characters[0..count) only, so a cut prefix can be ISO-8859-1 even
    // when the whole text needs UTF-8.
    bool latin1 = true;
    for (size_t i = 0; i < count; ++i)
        latin1 = latin1 && characters[i] <= 0xFF;
    const std::string prefix = latin1 ? "=?ISO-8859-1?Q?" : "=?UTF-8?Q?";
    const std::string suffix = "?=";
    // The room left for the payload is 75 - 15 - 2 = 58 characters for ISO-8859-1 and 75 - 10 - 2
    // = 63 for UTF-8.
    const size_t room = CHeaderWordEncoder::kMaxWordLength - prefix.size() - suffix.size();

    std::string out;
    std::string payload;
    auto closeWord = [&] {
        if (!out.empty())
            out += ' ';
        out += prefix + payload + suffix;
        payload.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string piece = EncodedCharacter(characters[i], latin1);
        // A word is closed before a piece that would overflow it, never inside one, so a
        // character's bytes stay in one word. Because the payload must be non-empty, no word is
        // ever empty.
        if (!payload.empty() && payload.size() + piece.size() > room)
            closeWord();
        payload += piece;
    }
    if (!payload.empty())
        closeWord();
    return out;
}

}  // namespace

std::string CHeaderWordEncoder::Encode(const char* text, size_t length, size_t limit)
{
    // A null text is treated as empty, and an empty text is plain, so it returns an empty string.
    const std::vector<char32_t> characters = Characters(text != nullptr ? text : "", text != nullptr ? length : 0);
    if (IsPlain(characters)) {
        const std::string plain = PlainText(characters);
        // The cut stays on a character boundary; a plain text is all ASCII, so this is simply the
        // first limit bytes.
        return plain.substr(0, CutAtCharacterBoundary(plain.data(), plain.size(), limit));
    }
    std::string whole = EncodedWords(characters, characters.size());
    if (whole.size() <= limit)
        return whole;
    // The encoded length only grows with the prefix, so the longest fitting prefix is found by
    // halving.
    size_t fits = 0;
    size_t tooLong = characters.size();
    // fits always names a prefix that fits (0 gives an empty string), and tooLong one that does
    // not. For 10 characters the first middle is 5, then 7 or 2, until the two are adjacent.
    while (tooLong - fits > 1) {
        const size_t middle = fits + (tooLong - fits) / 2;
        if (EncodedWords(characters, middle).size() <= limit)
            fits = middle;
        else
            tooLong = middle;
    }
    return EncodedWords(characters, fits);
}
