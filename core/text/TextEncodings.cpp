/*
 * Turns a CText into other forms (escapes, base64, quoted-printable, percent and form decoding,
 * HTML entities) and scans or edits the markup and words in it. Most operations read the text
 * through View, build a std::string and write it back with SetBytes, so NUL bytes survive. The
 * in-place byte loops (ReplaceChar, ReplaceBytesInSet, MakeLower, BlankMarkup) keep the length.
 * The whole-word search, replace and bold functions all go through FindWholeWordFrom and
 * IsWholeWordAt. The long loops call YieldFromTextOperation at fixed counts so other cooperative
 * threads can run.
 */
#include "TextEncodings.h"

#include "CEnvironment.h"
#include "CQuotedPrintableEncoder.h"
#include "CSeparatorSet.h"
#include "CString32.h"
#include "CharacterMaps.h"
#include "DatesAndTimes.h"
#include "LMainContext.h"
#include "LThread.h"
#include "TextHelpers.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kBullet[] = "\xE2\x80\xA2";  // "•"
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 48 bytes are 16 groups of three, so each full line is 64 characters and only the last line can
// carry "=" padding.
constexpr size_t kBase64LineInput = 48;

// The two characters of every 12-bit value: half the lookups of one character at a time.
struct Base64PairTable {
    char pairs[4096][2];
    // Built at compile time: 4096 pairs of two characters, 8 KB. Each index is the top or bottom
    // 12 bits of a 24-bit group.
    constexpr Base64PairTable() : pairs()
    {
        for (int value = 0; value < 4096; ++value) {
            pairs[value][0] = kBase64Alphabet[value >> 6];
            pairs[value][1] = kBase64Alphabet[value & 0x3F];
        }
    }
};
constexpr Base64PairTable kBase64Pairs;

// Yield intervals: ReplaceChar counts replacements, ReplaceBytesInSet counts bytes examined,
// ExtractURLTokens counts dots.
constexpr int kReplacementsPerYield = 1000;
constexpr int kBytesPerYield = 50;
constexpr int kDotsPerYield = 50;
// Matches the CString256 capacity in the list form of ExtractURLTokens. It is also the longest
// suffix looked up as an extension.
constexpr size_t kMaxTokenLength = 255;

bool HasBuffer(const CText& text) { return text.buffer != nullptr; }

std::string_view View(const CText& text)
{
    // A text without a buffer reads as empty, so callers can loop over it without another check.
    return HasBuffer(text) ? std::string_view(text.buffer, size_t(text.length)) : std::string_view();
}

// Replaces the whole content by `bytes` (NULs allowed).
void SetBytes(CText& text, std::string_view bytes)
{
    // Emptying first and then appending by length keeps embedded NULs, which a plain Assign of a C
    // string would cut off.
    text.Assign("");
    text.AppendBytes(bytes.data(), long(bytes.size()));
}

// Lets the other cooperative threads run when called on one; nothing on the main context or an
// OS thread.
void YieldFromTextOperation()
{
    if (LMainContext::OnGuiThread() && LThread::GetCurrentThread() != nullptr)
        LThread::YieldToAnyThread();
}

bool IsAsciiAlnum(unsigned char c) { return IsAlphaChar(c) || IsDigitChar(c); }

bool IsURLTokenChar(unsigned char c)
{
    return IsAsciiAlnum(c) || IsSafeURLChar(c) || IsExtraURLChar(c) || IsReservedURLChar(c) || IsUnsafeURLChar(c);
}

bool IsURLToken(std::string_view token)
{
    for (char c : token) {
        if (!IsURLTokenChar(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool IsTokenTerminator(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '(' || c == ')' || c == '<' || c == '>';
}

// An empty suffix passes here. Callers reject it later through their own empty check. Otherwise
// the suffix passes when it is a known extension, or when it is 2 to 4 bytes long and the bytes
// after the first are letters or digits with at least one letter. For example "gif" passes this
// second test even when it is not a known extension.
bool LooksLikeURLSuffix(std::string_view suffix)
{
    if (suffix.empty())
        return true;
    if (suffix.size() <= kMaxTokenLength && IsKnownExtension(std::string(suffix).c_str()))
        return true;
    if (suffix.size() > 4 || suffix.size() < 2)
        return false;
    bool hasLetter = false;
    for (size_t i = 1; i < suffix.size(); ++i) {
        const auto c = static_cast<unsigned char>(suffix[i]);
        if (!IsAsciiAlnum(c))
            return false;
        hasLetter = hasLetter || IsAlphaChar(c);
    }
    return hasLetter;
}

bool StartsWithNoCase(std::string_view text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && CompareNoCaseN(text.data(), prefix, length) == 0;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Index of the next occurrence of `word` at or after `from`, exactly or ignoring ASCII case; -1.
SInt32 FindOccurrence(const CText& text, const char* word, SInt32 from, bool noCase)
{
    // A negative start is clamped to 0, so callers can pass any offset.
    if (from < 0)
        from = 0;
    return noCase ? text.FindFrom(from, word) : text.FindCaseSensitive(from, word);
}

SInt32 FindWholeWordFrom(const CText& text, const CSeparatorSet& separators, const char* word, SInt32 offset,
                         bool noCase)
{
    if (!HasBuffer(text) || word == nullptr || *word == 0)
        return -1;
    const auto length = SInt32(std::strlen(word));
    // Every occurrence is tried in turn, restarting one byte past the last hit. This way an
    // occurrence that overlaps a rejected one is still seen.
    for (SInt32 at = FindOccurrence(text, word, offset, noCase); at >= 0;
         at = FindOccurrence(text, word, at + 1, noCase)) {
        if (IsWholeWordAt(text, separators, at, length))
            return at;
    }
    return -1;
}

void ReplaceWholeWordsImpl(CText& text, const CSeparatorSet& separators, const char* word, const char* replacement,
                           bool noCase)
{
    if (!HasBuffer(text) || word == nullptr || *word == 0 || replacement == nullptr)
        return;
    const auto wordLength = SInt32(std::strlen(word));
    const auto replacementLength = SInt32(std::strlen(replacement));
    // The next search starts after the inserted replacement, so a replacement that contains the
    // word is not matched again. Example: with "cat" → "<B>cat</B>" at 4, the search resumes at
    // 14.
    for (SInt32 at = FindWholeWordFrom(text, separators, word, 0, noCase); at >= 0;
         at = FindWholeWordFrom(text, separators, word, at + replacementLength, noCase)) {
        // ReplaceRange takes an inclusive end, hence the -1.
        text.ReplaceRange(at, at + wordLength - 1, replacement);
    }
}

std::string BoldWord(const char* word)
{
    return std::string("<B>") + word + "</B>";
}

// Replaces every byte of `set` (a predicate) by `replacement`, yielding every 50 bytes examined.
template <class InSet>
void ReplaceBytesInSet(CText& text, InSet inSet, char replacement)
{
    if (!HasBuffer(text))
        return;
    // Works in place byte by byte, so the length never changes.
    for (SInt32 i = 0; i < text.length; ++i) {
        if (inSet(text.buffer[i]))
            text.buffer[i] = replacement;
        if ((i + 1) % kBytesPerYield == 0)
            YieldFromTextOperation();
    }
}

std::string LongDateAndTime(const char* separator, bool timeFirst)
{
    // One reading of the clock serves both halves, so the date and the time always belong to the
    // same instant.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray date = LongDateText(now.date()).toUtf8();
    const QByteArray time = TimeTextWithSeconds(now.time()).toUtf8();
    const QByteArray& first = timeFirst ? time : date;
    const QByteArray& second = timeFirst ? date : time;
    return first.toStdString() + separator + second.toStdString();
}

void AppendKeyLine(CText& text, const char* key, std::string_view value)
{
    text.Append(key != nullptr ? key : "");
    text.AppendChar(' ');
    text.AppendBytes(value.data(), long(value.size()));
    // The bullet is three UTF-8 bytes. It comes before the CR, after the value.
    text.Append(kBullet);
    text.AppendChar('\r');
}

}  // namespace

// --- Escaping and encoding ----------------------------------------------------------------------

void EscapeChars(CText& text)
{
    const CCharacterMaps* maps = GetCharacterMaps();
    if (!HasBuffer(text) || maps == nullptr)
        return;
    const std::string_view source = View(text);
    std::string out;
    out.reserve(source.size());
    // Works per character, not per byte: ReadCharacter gives the width, and a character without an
    // escape text is copied with all its bytes.
    for (size_t i = 0; i < source.size();) {
        char32_t character;
        const size_t width = ReadCharacter(source.data() + i, source.size() - i, character);
        if (const CString32* escape = maps->FindEscapeText(character))
            out.append(escape->text);
        else
            out.append(source.data() + i, width);
        i += width;
    }
    SetBytes(text, out);
}

void AppendEscaped(CText& text, const char* source)
{
    if (!HasBuffer(text))
        return;
    // The source is escaped on a copy first, so the bytes already in the text are not escaped a
    // second time. The other Append* functions follow the same pattern.
    CText escaped(source);
    EscapeChars(escaped);
    text.AppendText(escaped);
}

void EscapeFormChars(CText& text)
{
    if (!HasBuffer(text))
        return;
    const std::string_view source = View(text);
    std::string out;
    out.reserve(source.size() * 3);
    for (char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlnum(byte) || c == '$' || c == '-' || c == '.' || c == '_') {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        // Example: a space becomes "%20", and the UTF-8 bytes C3 A9 of "é" become "%c3%a9".
        out.push_back(kLowerHex[byte >> 4]);
        out.push_back(kLowerHex[byte & 0x0F]);
    }
    SetBytes(text, out);
}

void AppendFormEscaped(CText& text, const char* source)
{
    if (!HasBuffer(text))
        return;
    CText escaped(source);
    EscapeFormChars(escaped);
    text.AppendText(escaped);
}

void EscapeURLChars(CText& text)
{
    if (!HasBuffer(text))
        return;
    std::string out;
    char escaped[4];
    for (char c : View(text)) {
        // EscapeURLChar writes a NUL-terminated string of at most three characters into the
        // four-byte buffer. append then takes it up to the NUL.
        EscapeURLChar(escaped, static_cast<unsigned char>(c));
        out.append(escaped);
    }
    SetBytes(text, out);
}

std::string Base64Lines(std::string_view source)
{
    // Example: 100 bytes give 3 lines and (102/3)*4 = 136 characters plus 6 for CR LF, 142 in all.
    // Because 48 is a multiple of 3, the padding count is exact.
    const size_t lines = (source.size() + kBase64LineInput - 1) / kBase64LineInput;
    // Written straight into a buffer of the exact size: an attachment is encoded for every
    // recipient, and growing the text a character at a time was most of a message's build.
    std::string out((source.size() + 2) / 3 * 4 + lines * 2, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(source.data());
    const unsigned char* const last = in + source.size();
    char* at = out.data();
    while (in < last) {
        const unsigned char* const lineEnd = in + std::min<size_t>(kBase64LineInput, size_t(last - in));
        for (; lineEnd - in >= 3; in += 3) {
            // Each group is 24 bits. Its top 12 bits index the first pair of characters and its
            // bottom 12 bits the second pair.
            const uint32_t group = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            std::memcpy(at, kBase64Pairs.pairs[group >> 12], 2);
            std::memcpy(at + 2, kBase64Pairs.pairs[group & 0xFFF], 2);
            at += 4;
        }
        if (in < lineEnd) {
            const bool two = lineEnd - in == 2;
            // One or two leftover bytes end the last line. Example: the single byte 0x4D gives
            // indices 19 and 16, so "TQ==".
            const uint32_t group = uint32_t(in[0]) << 16 | (two ? uint32_t(in[1]) << 8 : 0);
            *at++ = kBase64Alphabet[group >> 18];
            *at++ = kBase64Alphabet[(group >> 12) & 0x3F];
            *at++ = two ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
            *at++ = '=';
            in = lineEnd;
        }
        *at++ = '\r';
        *at++ = '\n';
    }
    return out;
}

void Base64Encode(CText& text)
{
    if (HasBuffer(text))
        SetBytes(text, Base64Lines(View(text)));
}

bool QuotedPrintableEncode(CText& text)
{
    if (!HasBuffer(text))
        return false;
    bool plain = true;
    // All bytes are checked. An empty text counts as plain, so it returns false and stays
    // unchanged.
    for (char c : View(text))
        plain = plain && CQuotedPrintableEncoder::IsPlainChar(c);
    if (plain)
        return false;
    // The encoder is handed a C string, so it reads the copy only up to its first NUL.
    const std::string source(View(text));
    CQuotedPrintableEncoder encoder(source.c_str());
    encoder.Encode();
    SetBytes(text, encoder.Output());
    return true;
}

void EncodeHTMLEntities(CText& text)
{
    if (!HasBuffer(text) || gEnvironment == nullptr || gEnvironment->htmlEntityTable == nullptr)
        return;
    // The returned buffer is owned here and released with delete[]. A null result leaves the text
    // as it was.
    std::unique_ptr<char[]> encoded(gEnvironment->htmlEntityTable->EncodeEntities(text.buffer));
    if (encoded != nullptr)
        text.Assign(encoded.get());
}

void DecodeHTMLEntities(CText& text)
{
    if (!HasBuffer(text) || gEnvironment == nullptr || gEnvironment->htmlEntityTable == nullptr)
        return;
    gEnvironment->htmlEntityTable->DecodeEntities(text.buffer);
    // The table decodes in the buffer itself, so the length is recomputed with strlen and ends at
    // the first NUL.
    text.length = SInt32(std::strlen(text.buffer));
}

void AppendHTMLEncoded(CText& text, const char* source)
{
    if (!HasBuffer(text))
        return;
    CText encoded(source);
    EncodeHTMLEntities(encoded);
    text.AppendText(encoded);
}

void AppendHTMLEncodedCFString(CText& text, const QString& source)
{
    AppendHTMLEncoded(text, source.toUtf8().constData());
}

// --- Decoding -----------------------------------------------------------------------------------

void PercentDecode(CText& text)
{
    if (!HasBuffer(text))
        return;
    const size_t length = size_t(text.length);
    // One extra byte beyond the input length. PercentDecodeBytes returns the count of bytes it
    // wrote.
    std::unique_ptr<char[]> decoded(new char[length + 1]);
    const size_t count = PercentDecodeBytes(decoded.get(), text.buffer, length);
    SetBytes(text, std::string_view(decoded.get(), count));
}

void FormDecode(CText& text)
{
    if (!HasBuffer(text))
        return;
    const size_t length = size_t(text.length);
    // Twice the input length, because a decoded code is written as UTF-8 and can take more bytes
    // than its escape.
    std::unique_ptr<char[]> decoded(new char[2 * length + 1]);
    const size_t count = FormDecodeBytes(decoded.get(), text.buffer, length);
    SetBytes(text, std::string_view(decoded.get(), count));
}

void Decode(CText& text, int mode)
{
    if (mode == 1)
        FormDecode(text);
    else if (mode == 0)
        PercentDecode(text);
}

void CRLFEscapesToNewlines(CText& text)
{
    if (!HasBuffer(text))
        return;
    // The pair is replaced before FormDecode runs, so it never reaches FormDecode as two separate
    // codes.
    text.ReplaceAll("%0D%0A", "\r\n");
    FormDecode(text);
}

void CRLFEscapesToCommas(CText& text)
{
    if (!HasBuffer(text))
        return;
    text.ReplaceAll("%0D%0A", ",");
    FormDecode(text);
}

// --- Markup -------------------------------------------------------------------------------------

bool IsHTML(const CText& text)
{
    return HasBuffer(text) && (text.Find("<HTML") >= 0 || text.Find("<!DOCTYPE HTML") >= 0);
}

bool IsInsideTag(const CText& text, SInt32 index)
{
    // A text that is not HTML has no tags, so every index is outside. For an index out of range
    // the answer is true.
    if (!IsHTML(text))
        return false;
    if (index < 0 || index >= text.length)
        return true;
    const char here = text.buffer[index];
    if (here == '<' || here == '>')
        return false;
    char before = 0;
    // The nearest '<' or '>' before the index and the nearest one after it decide the answer.
    // Example: in "<a href>x", index 3 sees '<' and '>' (inside), while 'x' sees '>' before it
    // (outside).
    for (SInt32 i = index - 1; i >= 0 && before == 0; --i) {
        if (text.buffer[i] == '<' || text.buffer[i] == '>')
            before = text.buffer[i];
    }
    char after = 0;
    for (SInt32 i = index + 1; i < text.length && after == 0; ++i) {
        if (text.buffer[i] == '<' || text.buffer[i] == '>')
            after = text.buffer[i];
    }
    return before == '<' && after == '>';
}

void QuoteSrcAttributes(CText& text)
{
    if (!HasBuffer(text))
        return;
    SInt32 position = 0;
    // The search for "src=" ignores case, so "SRC=" is found too.
    for (SInt32 at = text.FindFrom(position, "src="); at >= 0; at = text.FindFrom(position, "src=")) {
        const SInt32 value = at + 4;
        position = value;
        if (value >= text.length || text.buffer[value] == '"' || text.buffer[value] == '\'')
            continue;
        SInt32 end = value;
        while (end < text.length && !IsAsciiSpace(text.buffer[end]) && text.buffer[end] != '>')
            ++end;
        // An empty value is skipped. So is a value that runs to the end of the text with no space
        // or '>'; such a value is left unquoted.
        if (end == value || end >= text.length)
            continue;
        // The closing quote goes in first, so `value` still points at the right byte for the
        // opening quote.
        text.Insert(end, "\"");
        text.Insert(value, "\"");
        // The two inserted quotes shift the tail by 2. Example: in `<img src=a.gif>`, value 9 and
        // end 14 give `src="a.gif"`, and the scan resumes at the '>' now at 16.
        position = end + 2;
    }
}

void StripAnchorOpenings(CText& text)
{
    if (!HasBuffer(text))
        return;
    text.DeleteSpansNoCase("<a href=\"", "\"");
    text.DeleteSpansNoCase("<a href='", "'");
}

void StripTags(CText& text)
{
    if (!HasBuffer(text))
        return;
    // After a deletion, the next '<' is searched from the same index, because the bytes after the
    // deleted tag have moved there.
    for (SInt32 open = text.FindCaseSensitive(0, "<"); open >= 0; open = text.FindCaseSensitive(open, "<")) {
        const SInt32 close = text.FindCaseSensitive(open, ">");
        // An unclosed '<' ends the strip, and everything from it on stays.
        if (close < 0)
            return;
        text.DeleteRange(open, close);
    }
}

bool IsKnownExtension(const char* extension)
{
    if (gEnvironment == nullptr || extension == nullptr)
        return false;
    std::string key = ".";
    // Example: "GIF" is looked up as ".gif".
    for (const char* p = extension; *p != 0; ++p)
        key.push_back(LowerAscii(*p));
    return gEnvironment->FindExtension(key.c_str()) != nullptr;
}

void ExtractURLTokens(const CText& text, std::vector<std::string>& tokens)
{
    if (!HasBuffer(text))
        return;
    const std::string_view whole = View(text);
    int dots = 0;
    for (size_t dot = whole.find('.'); dot != std::string_view::npos; dot = whole.find('.', dot + 1)) {
        if (++dots % kDotsPerYield == 0)
            YieldFromTextOperation();
        size_t end = dot + 1;
        // The suffix runs from the dot to the next terminator. A dot whose suffix reaches the end
        // of the text without one yields no token.
        while (end < whole.size() && !IsTokenTerminator(whole[end]))
            ++end;
        if (end >= whole.size())
            continue;
        const std::string_view suffix = whole.substr(dot + 1, end - dot - 1);
        if (!LooksLikeURLSuffix(suffix))
            continue;
        size_t start = dot;
        // The prefix runs backwards to the previous terminator or the start of the text. Example:
        // in `src="logo.gif">`, the token is "logo.gif".
        while (start > 0 && !IsTokenTerminator(whole[start - 1]))
            --start;
        const std::string_view prefix = whole.substr(start, dot - start);
        if (prefix.empty() || suffix.empty() || !IsURLToken(prefix) || !IsURLToken(suffix))
            continue;
        const std::string_view token = whole.substr(start, end - start);
        if (token.front() == '#' || StartsWithNoCase(token, "mailto:"))
            continue;
        tokens.emplace_back(token);
    }
}

void ExtractURLTokens(const CText& text, CList<CString256>& tokens)
{
    std::vector<std::string> whole;
    ExtractURLTokens(text, whole);
    for (const std::string& token : whole)
        tokens.Append(CString256(token.substr(0, kMaxTokenLength).c_str()));
}

// --- Whole words --------------------------------------------------------------------------------

bool IsWholeWordAt(const CText& text, const CSeparatorSet& separators, SInt32 index, SInt32 length)
{
    // The sum is computed in 64 bits, so a huge index or length cannot wrap past the bounds check.
    if (!HasBuffer(text) || index < 0 || length < 0 || int64_t(index) + length > text.length)
        return false;
    // A span that itself holds a separator is never a word.
    for (SInt32 i = index; i < index + length; ++i) {
        if (separators.Contains(text.buffer[i]))
            return false;
    }
    const SInt32 after = index + length;
    // At the start of the text, only the byte after the span is checked, and it must not be an
    // ASCII letter or digit. Elsewhere the span must be preceded by a separator and followed by a
    // separator or the end. Example: with separators " ,", "cat" in "a cat, cats" matches at 2 but
    // not at 7.
    if (index == 0)
        return after >= text.length || !IsAsciiAlnum(static_cast<unsigned char>(text.buffer[after]));
    if (!separators.Contains(text.buffer[index - 1]))
        return false;
    return after >= text.length || separators.Contains(text.buffer[after]);
}

SInt32 FindWholeWord(const CText& text, const CSeparatorSet& separators, const char* word, SInt32 offset)
{
    return FindWholeWordFrom(text, separators, word, offset, false);
}

SInt32 FindWholeWordNoCase(const CText& text, const CSeparatorSet& separators, const char* word, SInt32 offset)
{
    return FindWholeWordFrom(text, separators, word, offset, true);
}

void ReplaceWholeWords(CText& text, const CSeparatorSet& separators, const char* word, const char* replacement)
{
    ReplaceWholeWordsImpl(text, separators, word, replacement, false);
}

void ReplaceWholeWordsNoCase(CText& text, const CSeparatorSet& separators, const char* word, const char* replacement)
{
    ReplaceWholeWordsImpl(text, separators, word, replacement, true);
}

void MarkBold(CText& text, const char* word)
{
    if (!HasBuffer(text) || word == nullptr || *word == 0)
        return;
    // Takes the first exact occurrence without any word-boundary test, even inside a longer word.
    const SInt32 at = text.FindCaseSensitive(0, word);
    if (at >= 0)
        text.ReplaceRange(at, at + SInt32(std::strlen(word)) - 1, BoldWord(word).c_str());
}

void MarkBoldWholeWords(CText& text, const CSeparatorSet& separators, const char* word)
{
    if (word != nullptr)
        ReplaceWholeWordsImpl(text, separators, word, BoldWord(word).c_str(), false);
}

void MarkBoldWholeWordsNoCase(CText& text, const CSeparatorSet& separators, const char* word)
{
    if (word != nullptr)
        ReplaceWholeWordsImpl(text, separators, word, BoldWord(word).c_str(), true);
}

// --- Clean-ups and small transforms -------------------------------------------------------------

void ReplaceChar(CText& text, char from, char to)
{
    if (!HasBuffer(text))
        return;
    int replaced = 0;
    for (SInt32 i = 0; i < text.length; ++i) {
        if (text.buffer[i] != from)
            continue;
        text.buffer[i] = to;
        // Counts replacements rather than bytes, so a long text with few matches never yields.
        if (++replaced % kReplacementsPerYield == 0)
            YieldFromTextOperation();
    }
}

void ReplaceCharsInSet(CText& text, const char* set, char replacement)
{
    if (set == nullptr)
        return;
    CSeparatorSet members(set);
    // NUL bytes are never replaced here, because the set comes from a C string and a NUL in it is
    // excluded.
    ReplaceBytesInSet(text, [&](char c) { return c != 0 && members.Contains(c); }, replacement);
}

void ReplaceCharsInSet(CText& text, const CList<char>& set, char replacement)
{
    CSeparatorSet members;
    set.Rewind();
    // The list is rewound first, since Next walks from the list's current position.
    while (const char* c = set.Next())
        members.Add(*c);
    ReplaceBytesInSet(text, [&](char c) { return members.Contains(c); }, replacement);
}

void RemoveChars(CText& text, const char* set)
{
    if (!HasBuffer(text) || set == nullptr)
        return;
    const CSeparatorSet members(set);
    std::string out;
    for (char c : View(text)) {
        // NUL bytes are always kept.
        if (c == 0 || !members.Contains(c))
            out.push_back(c);
    }
    SetBytes(text, out);
}

void ReplaceNuls(CText& text)
{
    ReplaceBytesInSet(text, [](char c) { return c == 0; }, ' ');
}

void ReplaceNonPrintable(CText& text)
{
    if (!HasBuffer(text))
        return;
    const std::string_view source = View(text);
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size();) {
        char32_t character;
        const size_t width = ReadCharacter(source.data() + i, source.size() - i, character);
        // Decides per decoded character, so a C1 control written in two UTF-8 bytes becomes one
        // space. Example: C2 85 becomes " ".
        const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
        if (control)
            out.push_back(' ');
        else
            out.append(source.data() + i, width);
        i += width;
    }
    SetBytes(text, out);
}

void ReplaceNonAlphanumeric(CText& text)
{
    if (!HasBuffer(text))
        return;
    for (SInt32 i = 0; i < text.length; ++i) {
        // Byte by byte: each byte of a multi-byte UTF-8 character becomes its own space.
        if (!IsAsciiAlnum(static_cast<unsigned char>(text.buffer[i])))
            text.buffer[i] = ' ';
    }
}

void SqueezeSpaces(CText& text)
{
    if (!HasBuffer(text))
        return;
    std::string out;
    for (char c : View(text)) {
        // Only ' ' is squeezed, not tabs or newlines. Example: "a   b" becomes "a b".
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    SetBytes(text, out);
}

void CollapseSpaces(CText& text)
{
    SqueezeSpaces(text);
}

void BlankMarkup(CText& text)
{
    if (!HasBuffer(text))
        return;
    SInt32 i = 0;
    while (i < text.length) {
        if (text.buffer[i] != '&' && text.buffer[i] != '<') {
            ++i;
            continue;
        }
        SInt32 end = i + 1;
        while (end < text.length && text.buffer[end] != ';' && text.buffer[end] != '>')
            ++end;
        // An opener without a later ';' or '>' ends the pass, and the rest stays unchanged.
        if (end >= text.length)
            return;
        // Blanked in place, so the length and the offsets of the other bytes stay the same.
        // Example: "a&amp;b" becomes "a     b".
        std::memset(text.buffer + i, ' ', size_t(end - i + 1));
        i = end + 1;
    }
}

void MakeLower(CText& text)
{
    if (!HasBuffer(text))
        return;
    for (SInt32 i = 0; i < text.length; ++i)
        text.buffer[i] = LowerAscii(text.buffer[i]);
}

void Reverse(CText& text)
{
    if (!HasBuffer(text))
        return;
    const std::string_view source = View(text);
    std::string out(source.size(), '\0');
    size_t end = source.size();
    for (size_t i = 0; i < source.size();) {
        char32_t character;
        const size_t width = ReadCharacter(source.data() + i, source.size() - i, character);
        // Each character is copied whole to the mirrored place from the end. Example: bytes 61 C3
        // A9 ("aé") become C3 A9 61.
        end -= width;
        std::memcpy(out.data() + end, source.data() + i, width);
        i += width;
    }
    SetBytes(text, out);
}

void ReverseRange(char* bytes, size_t count)
{
    if (bytes == nullptr || count < 2)
        return;
    std::reverse(bytes, bytes + count);
}

// --- Lines and dates ----------------------------------------------------------------------------

void AppendKeyValue(CText& text, const char* key, const char* value)
{
    if (HasBuffer(text))
        AppendKeyLine(text, key, value != nullptr ? value : "");
}

void AppendKeyValue(CText& text, const char* key, const CText& value)
{
    if (HasBuffer(text))
        AppendKeyLine(text, key, View(value));
}

void AppendKeyValue(CText& text, const char* key, long value)
{
    if (HasBuffer(text))
        AppendKeyLine(text, key, std::to_string(value));
}

void AppendKeyList(CText& text, const char* key, const CList<CString256>& items)
{
    if (!HasBuffer(text))
        return;
    std::string joined;
    items.Rewind();
    while (const CString256* item = items.Next()) {
        if (!joined.empty())
            joined.push_back(',');
        joined.append(item->text);
    }
    AppendKeyLine(text, key, joined);
}

void AppendDateTime(CText& text)
{
    if (HasBuffer(text))
        text.Append(LongDateAndTime(", ", false).c_str());
}

void SetTimeDate(CText& text)
{
    // The time comes first and the parts are joined by a bare ",". This function does not check
    // for a buffer before it assigns.
    text.Assign(LongDateAndTime(",", true).c_str());
}
