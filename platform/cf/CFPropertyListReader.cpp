#include "CFPropertyListReader.h"

#include "CFPropertyListLimits.h"
#include "CFStringBytes.h"
#include "HugePages.h"
#include "PagesReady.h"
#include "SpentMemory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cctype>
#include <cmath>
#include <functional>
#include <ctime>
#include <limits>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CF_BASE64_BLOCKS 1
#endif

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsSpace(text.back()))
        text.chop(1);
    return text;
}

std::optional<int64_t> ParseInteger(QByteArrayView text)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (status != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

std::optional<double> ParseReal(QByteArrayView text)
{
    text = Trimmed(text);
    const QByteArray lower = text.toByteArray().toLower();
    if (lower == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == "+infinity" || lower == "infinity" || lower == "inf" || lower == "+inf")
        return std::numeric_limits<double>::infinity();
    if (lower == "-infinity" || lower == "-inf")
        return -std::numeric_limits<double>::infinity();
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1); // from_chars takes a minus sign only
    const QByteArrayView unsignedPart = text.startsWith('-') ? text.sliced(1) : text;
    if (unsignedPart.isEmpty() || !(std::isdigit(uchar(unsignedPart.front())) || unsignedPart.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, status] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (status != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Two decimal digits at text[at]; -1 when they are not digits.
int TwoDigits(QByteArrayView text, int at)
{
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// YYYY-MM-DDTHH:MM:SSZ, in UTC, to seconds since 1970.
std::optional<double> ParseDate(QByteArrayView text)
{
    text = Trimmed(text);
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const int century = TwoDigits(text, 0);
    const int yearInCentury = TwoDigits(text, 2);
    const int month = TwoDigits(text, 5);
    const int day = TwoDigits(text, 8);
    const int hour = TwoDigits(text, 11);
    const int minute = TwoDigits(text, 14);
    const int second = TwoDigits(text, 17);
    if (century < 0 || yearInCentury < 0 || month < 1 || month > 12 || day < 1 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const int year = century * 100 + yearInCentury;
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int monthDays = kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > monthDays)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return double(timegm(&parts));
}

// Per byte: its 6-bit value, or one of the marks below.
constexpr unsigned char kBase64Space = 64;
constexpr unsigned char kBase64Pad = 65;
constexpr unsigned char kBase64Bad = 255;

struct Base64Table {
    unsigned char values[256];
    constexpr Base64Table() : values()
    {
        for (unsigned char& value : values)
            value = kBase64Bad;
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int index = 0; index < 64; ++index)
            values[uchar(alphabet[index])] = uchar(index);
        for (char space : {' ', '\t', '\n', '\r'})
            values[uchar(space)] = kBase64Space;
        values[uchar('=')] = kBase64Pad;
    }
};
constexpr Base64Table kBase64;

// Four symbols at in decoded into three bytes at out, written once all four are read; false, and
// nothing written, when one of them is not of the alphabet.
inline bool DecodeBase64Group(const unsigned char* in, char* out)
{
    const uint32_t a = kBase64.values[in[0]];
    const uint32_t b = kBase64.values[in[1]];
    const uint32_t c = kBase64.values[in[2]];
    const uint32_t d = kBase64.values[in[3]];
    if ((a | b | c | d) >= 64)
        return false;
    const uint32_t group = a << 18 | b << 12 | c << 6 | d;
    out[0] = char(group >> 16);
    out[1] = char(group >> 8);
    out[2] = char(group);
    return true;
}

// What a run of whole groups decoded: how far it read, how much it wrote, its symbols and the
// line ends it passed.
struct Base64Run {
    qsizetype read = 0;
    qsizetype written = 0;
    qsizetype symbols = 0;
    qsizetype newlines = 0;
};

#if CF_BASE64_BLOCKS
// Sixteen symbols at a time while they are all of the alphabet (no whitespace, no padding): each
// block's 12 bytes written at out, with 4 more bytes of room needed past them. Answers how many
// symbols were decoded, a multiple of 16. Translation and check by nibble lookups (pshufb), as in
// Muła and Lemire's "Faster Base64 Encoding and Decoding Using AVX2 Instructions".
__attribute__((target("ssse3,sse4.1"))) qsizetype DecodeBase64Blocks(const unsigned char* in, qsizetype count,
                                                                    char* out)
{
    const __m128i validLow = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                           0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i validHigh = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10);
    const __m128i shiftByHigh = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i slash = _mm_set1_epi8(0x2F); // also the mask that keeps a nibble's index
    const __m128i pairs = _mm_set1_epi32(0x01400140);
    const __m128i quads = _mm_set1_epi32(0x00011000);
    const __m128i packed = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qsizetype done = 0;
    for (; done + 16 <= count; done += 16) {
        __m128i symbols = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(symbols, 4), slash);
        const __m128i low = _mm_and_si128(symbols, slash);
        if (!_mm_testz_si128(_mm_shuffle_epi8(validLow, low), _mm_shuffle_epi8(validHigh, high)))
            break;
        const __m128i shift = _mm_shuffle_epi8(shiftByHigh, _mm_add_epi8(_mm_cmpeq_epi8(symbols, slash), high));
        symbols = _mm_add_epi8(symbols, shift);
        const __m128i words = _mm_madd_epi16(_mm_maddubs_epi16(symbols, pairs), quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(words, packed));
        out += 12;
    }
    return done;
}

// Whole groups and the whitespace between them, as a writer lays them out in lines, from in up
// to count; stops where a group is cut short or anything but a symbol or whitespace stands, for
// the caller to see to. Each group's bytes are written at out only after it is read, never past it.
__attribute__((target("ssse3,sse4.1"))) Base64Run DecodeBase64Run(const unsigned char* in, qsizetype count,
                                                                  char* out)
{
    Base64Run run;
    qsizetype at = 0;
    for (;;) {
        const qsizetype blocked = DecodeBase64Blocks(in + at, count - at, out + run.written);
        at += blocked;
        run.symbols += blocked;
        run.written += blocked / 4 * 3;
        for (; at + 4 <= count && DecodeBase64Group(in + at, out + run.written); at += 4) {
            run.written += 3;
            run.symbols += 4;
        }
        const qsizetype spaceStart = at;
        for (; at < count && kBase64.values[in[at]] == kBase64Space; ++at)
            run.newlines += in[at] == '\n' ? 1 : 0;
        if (at == spaceStart)
            break;
    }
    run.read = at;
    return run;
}

bool HasBase64Blocks()
{
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return has;
}
#else
Base64Run DecodeBase64Run(const unsigned char*, qsizetype, char*) { return {}; }
bool HasBase64Blocks() { return false; }
#endif

// Whether padding met after `count` symbols is the text's proper end: one or two '=' closing a
// whole group, with nothing but whitespace after them.
bool IsBase64End(QByteArrayView rest, qsizetype count)
{
    int pads = 0;
    for (char c : rest) {
        const unsigned char value = kBase64.values[uchar(c)];
        if (value == kBase64Pad && ++pads <= 2)
            continue;
        if (value != kBase64Space)
            return false;
    }
    return (count + pads) % 4 == 0;
}

// Base64 with whitespace anywhere, decoded in one pass straight into room made for it, so a
// large value never exists as text twice. A last group may stand unpadded; stray characters and
// misplaced padding are errors.
// The room may be the text's own bytes (out == text.data()): every byte is written only after
// the symbols it comes from were read, and never past them, so the text not yet decoded, and
// the text from a bad symbol on, stay as they were.
// Told, before decoding every few megabytes of a large value, how much of its text is decoded
// and how many line ends that part held.
using DecodeStep = std::function<void(qsizetype decoded, qsizetype newlines)>;
constexpr qsizetype kSpendStep = 4 << 20;
constexpr qsizetype kBlockRoom = 4; // past the last byte a block decodes

struct DecodedBase64 {
    bool good = false;
    qsizetype size = 0;      // bytes written at out
    qsizetype newlines = 0;  // in the text (when bad: before the bad symbol)
    qsizetype badAt = -1;    // when bad: where in the text the bad symbol stands
};

DecodedBase64 DecodeBase64(QByteArrayView text, char* const outStart, const DecodeStep& step = {})
{
    const bool blocks = HasBase64Blocks();
    char* out = outStart;
    uint32_t bits = 0;
    int held = 0;
    qsizetype count = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    DecodedBase64 result;
    qsizetype nextStep = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (step && at >= nextStep) {
            step(at, result.newlines);
            nextStep = at + kSpendStep;
        }
        // Whole groups between line breaks, the bulk of any value, go sixteen or four symbols at a
        // time; never past the step, so that what a step was told of holds.
        const qsizetype limit = step ? std::min(nextStep, text.size()) : text.size();
        if (held == 0 && blocks) {
            const Base64Run run = DecodeBase64Run(bytes + at, limit - at, out);
            at += run.read;
            count += run.symbols;
            out += run.written;
            result.newlines += run.newlines;
        }
        for (; held == 0 && at + 4 <= limit && DecodeBase64Group(bytes + at, out); at += 4) {
            out += 3;
            count += 4;
        }
        if (at >= text.size())
            break;
        const unsigned char value = kBase64.values[bytes[at]];
        if (value < 64) {
            bits = (bits << 6) | value;
            ++count;
            if (++held == 4) {
                *out++ = char(bits >> 16);
                *out++ = char(bits >> 8);
                *out++ = char(bits);
                bits = 0;
                held = 0;
            }
            continue;
        }
        if (value == kBase64Space) {
            result.newlines += text[at] == '\n' ? 1 : 0;
            continue;
        }
        if (value == kBase64Bad || !IsBase64End(text.sliced(at), count)) {
            result.badAt = at;
            return result;
        }
        result.newlines += text.sliced(at).count('\n');
        break;
    }
    // A group cut short leaves whole bytes only: two symbols give one, three give two.
    if (held >= 2)
        *out++ = char(bits >> (6 * held - 8));
    if (held == 3)
        *out++ = char(bits >> 2);
    result.good = true;
    result.size = out - outStart;
    return result;
}

// Decoded into a buffer of its own.
std::optional<QByteArray> ParseData(QByteArrayView text, const DecodeStep& step = {})
{
    QByteArray decoded(text.size() / 4 * 3 + 3 + kBlockRoom, Qt::Uninitialized);
    AdviseHugePages(decoded.data(), size_t(decoded.size()));
    const DecodedBase64 result = DecodeBase64(text, decoded.data(), step);
    if (!result.good)
        return std::nullopt;
    decoded.truncate(result.size);
    return decoded;
}

constexpr QByteArrayView kTrueElement = "<true/>";
constexpr QByteArrayView kFalseElement = "<false/>";

// One recursive-descent pass over the bytes. On the first error it records the message and the
// offset it happened at, and every caller returns at once.
class Parser {
public:
    explicit Parser(QByteArrayView bytes)
        : mText(bytes)
        , mSpend(false)
    {
    }
    // Spending the bytes, which the parser is given: the memory under decoded data is given back
    // as the decoding goes, and a data value that is most of the bytes is decoded in place and
    // keeps them; as far as what reads them beside allows.
    Parser(QByteArray& bytes, CFPropertyListReader::ReadBeside beside)
        : mText(bytes)
        , mSpend(true)
        , mOwned(&bytes)
        , mBeside(std::move(beside))
    {
    }

    CFPropertyList ParseDocument();
    QString ErrorMessage() const;

private:
    struct Tag {
        QByteArrayView name; // within the bytes: tags cost no allocation
        bool closing = false;
        bool empty = false; // <name/>
    };

    bool Fail(const QString& message);
    CFPropertyList Failed(const QString& message)
    {
        Fail(message);
        return {};
    }
    bool AtEnd() const { return mPos >= mText.size(); }
    bool LookingAt(QByteArrayView literal) const;
    bool SkipPast(const char* terminator, const char* what);
    bool SkipProlog();
    bool SkipMisc();
    bool ReadTag(Tag& tag);
    bool ReadText(QByteArrayView tagName, QByteArray& text);
    bool ReadEndTag(QByteArrayView tagName);
    qsizetype PlainContentEnd() const;
    bool ReadContent(const Tag& tag, QByteArrayView& text, QByteArray& storage);
    bool ReadEntity(QByteArray& text);
    bool ReadValue(const Tag& tag, int depth, CFPropertyList& value);
    bool ReadNextValue(int depth, CFPropertyList& value);
    qsizetype CountBooleansAhead() const;
    bool ReadArray(int depth, CFPropertyList& value);
    bool ReadDictionary(int depth, CFPropertyList& value);
    bool ReadScalar(const Tag& tag, CFPropertyList& value);
    bool ReadBoolean(const Tag& tag, bool truth, CFPropertyList& value);

    bool ReadDataInPlace(QByteArrayView text, CFPropertyList& value);
    void Spend(qsizetype upTo, qsizetype newlinesBefore);
    void Pass(qsizetype upTo, qsizetype newlinesBefore);
    qsizetype ReadBesideTo(qsizetype needed) const;
    qsizetype LineOf(qsizetype pos) const;

    QByteArrayView mText;
    bool mSpend;
    QByteArray* mOwned = nullptr; // the bytes, while no value has taken them
    CFPropertyListReader::ReadBeside mBeside;
    qsizetype mSpentTo = 0;     // the bytes before are passed; none is read again
    qsizetype mSpentLines = 0;  // the line ends among them
    qsizetype mReleasedTo = 0;  // the bytes before are given back
    qsizetype mPos = 0;
    QString mError;
    qsizetype mErrorPos = -1;
};

bool Parser::Fail(const QString& message)
{
    if (mErrorPos < 0) {
        mError = message;
        mErrorPos = std::min(mPos, mText.size());
    }
    return false;
}

QString Parser::ErrorMessage() const
{
    return QStringLiteral("line %1: %2").arg(LineOf(std::max<qsizetype>(mErrorPos, 0))).arg(mError);
}

qsizetype Parser::LineOf(qsizetype pos) const
{
    return mSpentLines + mText.sliced(mSpentTo, std::max(pos, mSpentTo) - mSpentTo).count('\n') + 1;
}

// How far the parser may run ahead of a reader beside: what it has passed stays in memory until
// the reader has passed it too.
constexpr qsizetype kLeadOverBeside = 16 << 20;

// How far the reader beside has read, once it has read the bytes before needed.
qsizetype Parser::ReadBesideTo(qsizetype needed) const
{
    return mBeside ? mBeside(std::min(needed, mText.size())) : mText.size();
}

// Passes the bytes before upTo, which held newlinesBefore line ends after mSpentTo.
void Parser::Pass(qsizetype upTo, qsizetype newlinesBefore)
{
    if (upTo <= mSpentTo)
        return;
    mSpentLines += newlinesBefore;
    mSpentTo = upTo;
}

// Passes the bytes before upTo, which held newlinesBefore line ends after mSpentTo, and gives
// back as many of the passed bytes as may be.
void Parser::Spend(qsizetype upTo, qsizetype newlinesBefore)
{
    if (!mSpend || upTo <= mSpentTo)
        return;
    Pass(upTo, newlinesBefore);
    const qsizetype release = std::min(ReadBesideTo(mSpentTo - kLeadOverBeside), mSpentTo);
    if (release <= mReleasedTo)
        return;
    ReleaseSpentMemory(mText.data() + mReleasedTo, size_t(release - mReleasedTo));
    mReleasedTo = release;
}

bool Parser::LookingAt(QByteArrayView literal) const
{
    return mText.sliced(mPos).startsWith(literal);
}

bool Parser::SkipPast(const char* terminator, const char* what)
{
    const qsizetype end = mText.indexOf(QByteArrayView(terminator), mPos);
    if (end < 0)
        return Fail(QStringLiteral("unterminated %1").arg(QLatin1StringView(what)));
    mPos = end + qsizetype(std::strlen(terminator));
    return true;
}

// Whitespace and comments between elements; any other text is an error.
bool Parser::SkipMisc()
{
    while (!AtEnd()) {
        if (IsSpace(mText[mPos])) {
            ++mPos;
            continue;
        }
        if (LookingAt("<!--")) {
            if (!SkipPast("-->", "comment"))
                return false;
            continue;
        }
        if (mText[mPos] != '<')
            return Fail(QStringLiteral("unexpected text"));
        return true;
    }
    return true;
}

// Byte-order mark, XML declaration, DOCTYPE and comments before the root element.
bool Parser::SkipProlog()
{
    if (LookingAt("\xEF\xBB\xBF"))
        mPos += 3;
    for (;;) {
        if (!SkipMisc())
            return false;
        if (LookingAt("<?")) {
            if (!SkipPast("?>", "declaration"))
                return false;
            continue;
        }
        if (!LookingAt("<!DOCTYPE"))
            return true;
        int brackets = 0;
        for (; !AtEnd(); ++mPos) {
            const char c = mText[mPos];
            brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
            if (c == '>' && brackets <= 0)
                break;
        }
        if (AtEnd())
            return Fail(QStringLiteral("unterminated DOCTYPE"));
        ++mPos;
    }
}

// A start, end or empty-element tag at mPos; attributes are skipped.
bool Parser::ReadTag(Tag& tag)
{
    if (AtEnd())
        return Fail(QStringLiteral("unexpected end of the property list"));
    if (mText[mPos] != '<')
        return Fail(QStringLiteral("unexpected text"));
    ++mPos;
    tag = Tag();
    if (!AtEnd() && mText[mPos] == '/') {
        tag.closing = true;
        ++mPos;
    }
    const qsizetype nameStart = mPos;
    while (!AtEnd() && IsNameChar(mText[mPos]))
        ++mPos;
    tag.name = mText.sliced(nameStart, mPos - nameStart);
    if (tag.name.isEmpty())
        return Fail(QStringLiteral("malformed tag"));
    char quote = 0;
    for (; !AtEnd(); ++mPos) {
        const char c = mText[mPos];
        if (quote) {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (tag.closing)
                return Fail(QStringLiteral("malformed tag </%1>").arg(QLatin1StringView(tag.name)));
            quote = c;
            continue;
        }
        if (c == '<')
            break;
        if (c != '>')
            continue;
        tag.empty = !tag.closing && mText[mPos - 1] == '/';
        ++mPos;
        return true;
    }
    return Fail(QStringLiteral("unterminated tag <%1>").arg(QLatin1StringView(tag.name)));
}

bool Parser::ReadEntity(QByteArray& text)
{
    const qsizetype end = mText.indexOf(';', mPos);
    if (end < 0 || end - mPos > 12)
        return Fail(QStringLiteral("malformed entity reference"));
    const QByteArrayView name = mText.sliced(mPos + 1, end - mPos - 1);
    mPos = end + 1;
    static const struct {
        const char* name;
        char character;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kEntities) {
        if (name == QByteArrayView(entity.name)) {
            text.append(entity.character);
            return true;
        }
    }
    if (!name.startsWith('#'))
        return Fail(QStringLiteral("unknown entity &%1;").arg(QLatin1StringView(name)));
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    uint32_t code = 0;
    const auto [stop, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.isEmpty() || status != std::errc() || stop != digits.data() + digits.size() || code == 0 ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return Fail(QStringLiteral("bad character reference &%1;").arg(QLatin1StringView(name)));
    const char32_t character = code;
    text.append(QString::fromUcs4(&character, 1).toUtf8());
    return true;
}

// The content of <tagName> up to its end tag: text, references, CDATA and comments.
bool Parser::ReadText(QByteArrayView tagName, QByteArray& text)
{
    for (;;) {
        qsizetype next = mPos;
        while (next < mText.size() && mText[next] != '<' && mText[next] != '&')
            ++next;
        text.append(mText.sliced(mPos, next - mPos));
        mPos = next;
        if (AtEnd())
            return Fail(QStringLiteral("unterminated <%1>").arg(QLatin1StringView(tagName)));
        if (mText[mPos] == '&') {
            if (!ReadEntity(text))
                return false;
            continue;
        }
        if (LookingAt("<![CDATA[")) {
            const qsizetype start = mPos + 9;
            if (!SkipPast("]]>", "CDATA section"))
                return false;
            text.append(mText.sliced(start, mPos - 3 - start));
            continue;
        }
        if (LookingAt("<!--")) {
            if (!SkipPast("-->", "comment"))
                return false;
            continue;
        }
        return ReadEndTag(tagName);
    }
}

bool Parser::ReadEndTag(QByteArrayView tagName)
{
    Tag tag;
    if (!ReadTag(tag))
        return false;
    if (!tag.closing)
        return Fail(QStringLiteral("unexpected <%1> inside <%2>")
                        .arg(QLatin1StringView(tag.name), QLatin1StringView(tagName)));
    if (tag.name != tagName)
        return Fail(QStringLiteral("</%1> does not close <%2>")
                        .arg(QLatin1StringView(tag.name), QLatin1StringView(tagName)));
    return true;
}

// Where plain content (no references, CDATA or comments) starting at mPos ends; -1 otherwise.
qsizetype Parser::PlainContentEnd() const
{
    const qsizetype end = mText.indexOf('<', mPos);
    if (end < 0 || mText.sliced(mPos, end - mPos).contains('&'))
        return -1;
    const QByteArrayView rest = mText.sliced(end);
    return rest.startsWith(QByteArrayView("<![CDATA[")) || rest.startsWith(QByteArrayView("<!--")) ? -1 : end;
}

// The element's content: a view of the bytes themselves when it is plain, which most is, so large
// values are never copied; otherwise gathered into storage.
bool Parser::ReadContent(const Tag& tag, QByteArrayView& text, QByteArray& storage)
{
    text = {};
    if (tag.empty)
        return true;
    if (const qsizetype end = PlainContentEnd(); end >= 0) {
        text = mText.sliced(mPos, end - mPos);
        mPos = end;
        return ReadEndTag(tag.name);
    }
    if (!ReadText(tag.name, storage))
        return false;
    text = storage;
    return true;
}

bool Parser::ReadBoolean(const Tag& tag, bool truth, CFPropertyList& value)
{
    QByteArrayView text;
    QByteArray storage;
    if (!ReadContent(tag, text, storage))
        return false;
    if (!Trimmed(text).isEmpty())
        return Fail(QStringLiteral("text inside <%1>").arg(QLatin1StringView(tag.name)));
    value = CFPropertyList(truth);
    return true;
}

bool Parser::ReadScalar(const Tag& tag, CFPropertyList& value)
{
    QByteArrayView text;
    QByteArray storage;
    if (!ReadContent(tag, text, storage))
        return false;
    const QLatin1StringView name(tag.name);
    if (tag.name == "string") {
        value = CFPropertyList(CFStringFromBytes(text));
        return true;
    }
    if (tag.name == "integer") {
        const std::optional<int64_t> integer = ParseInteger(text);
        if (!integer)
            return Fail(QStringLiteral("bad or overflowing integer \"%1\"").arg(CFStringFromBytes(text)));
        value = CFPropertyList(static_cast<long long>(*integer));
        return true;
    }
    if (tag.name == "real") {
        const std::optional<double> real = ParseReal(text);
        if (!real)
            return Fail(QStringLiteral("bad or overflowing real \"%1\"").arg(CFStringFromBytes(text)));
        value = CFPropertyList(*real);
        return true;
    }
    if (tag.name == "date") {
        const std::optional<double> date = ParseDate(text);
        if (!date)
            return Fail(QStringLiteral("bad date \"%1\"").arg(CFStringFromBytes(text)));
        value = CFPropertyList::FromDate(*date);
        return true;
    }
    if (tag.name == "data") {
        // A plain value's text lies in the bytes themselves: what is decoded of it can go.
        const bool inPlace = text.data() >= mText.data() && text.data() < mText.data() + mText.size();
        if (inPlace && mOwned && text.size() >= mText.size() / 2)
            return ReadDataInPlace(text, value);
        const qsizetype start = inPlace ? text.data() - mText.data() : 0;
        qsizetype counted = 0; // the value's line ends already handed to Spend
        const auto spent = [&](qsizetype decoded, qsizetype newlines) {
            if (start > mSpentTo)
                Spend(start, mText.sliced(mSpentTo, start - mSpentTo).count('\n'));
            Spend(start + decoded, newlines - counted);
            counted = newlines;
        };
        const std::optional<QByteArray> data = ParseData(text, mSpend && inPlace ? DecodeStep(spent) : DecodeStep());
        if (!data)
            return Fail(QStringLiteral("bad base64 data"));
        value = CFPropertyList(*data);
        return true;
    }
    return Fail(QStringLiteral("unknown tag <%1>").arg(name));
}

// A data value that is most of the bytes (a mailing's recipients), decoded over its own text:
// the value then keeps the bytes as its memory, and no second buffer is made, filled and read
// cold. The parser reads on in the bytes after the text; they stay until the parser is done.
// Nothing is written where the reader beside has not read yet.
bool Parser::ReadDataInPlace(QByteArrayView text, CFPropertyList& value)
{
    const qsizetype start = text.data() - mText.data();
    const qsizetype end = start + text.size();
    if (start > mSpentTo)
        Spend(start, mText.sliced(mSpentTo, start - mSpentTo).count('\n'));
    // From here the text is the value's room: never given back behind the parser.
    mReleasedTo = std::max(mReleasedTo, end);
    char* const room = mOwned->data() + start; // the bytes are this parser's alone: no copy
    Q_ASSERT(room == text.data());
    const auto step = [&](qsizetype decoded, qsizetype) {
        ReadBesideTo(start + decoded + kSpendStep + 16); // a step's writes stay before its last block's end
    };
    const DecodedBase64 decoded = DecodeBase64(text, room, step);
    if (!decoded.good) {
        // The text from the bad symbol on is as it was: its line ends are still there to count.
        Pass(end, decoded.newlines + text.sliced(decoded.badAt).count('\n'));
        return Fail(QStringLiteral("bad base64 data"));
    }
    Pass(end, decoded.newlines);
    if (decoded.size == 0) {
        value = CFPropertyList(QByteArray());
        return true;
    }
    QByteArray data = std::move(*mOwned);
    data.truncate(start + decoded.size); // the bytes stay where they are
    data.remove(0, start);               // the same: the value starts further in
    *mOwned = data; // keeps the memory the parser reads on in, and whoever reads beside
    mOwned = nullptr;
    // The text the value did not need, after the value's closing zero.
    if (text.size() > decoded.size + 1)
        ReleaseSpentMemory(room + decoded.size + 1, size_t(text.size() - decoded.size - 1));
    value = CFPropertyList(data);
    return true;
}

// The run of plain booleans (<true/> or <false/>, space between) that starts at mPos. A mailing's
// send flags are arrays of a hundred thousand of them: they are made room for at once, and read
// without the general tag reading.
qsizetype Parser::CountBooleansAhead() const
{
    qsizetype count = 0;
    for (qsizetype at = mPos;; ++count) {
        while (at < mText.size() && IsSpace(mText[at]))
            ++at;
        const QByteArrayView rest = mText.sliced(at);
        if (rest.startsWith(kTrueElement))
            at += kTrueElement.size();
        else if (rest.startsWith(kFalseElement))
            at += kFalseElement.size();
        else
            return count;
    }
}

// An array's room from which on it is made ready at once rather than a page at a time.
constexpr size_t kLargeArrayRoom = size_t(1) << 20;

bool Parser::ReadArray(int depth, CFPropertyList& value)
{
    CFPropertyList::Array array;
    if (const qsizetype booleans = CountBooleansAhead(); booleans > 0) {
        array.reserve(booleans);
        if (const size_t room = size_t(booleans) * sizeof(CFPropertyList); room >= kLargeArrayRoom)
            MakePagesReady(array.data(), room);
    }
    for (;;) {
        if (!SkipMisc())
            return false;
        if (LookingAt(kTrueElement) || LookingAt(kFalseElement)) {
            const bool truth = mText[mPos + 1] == 't';
            mPos += truth ? kTrueElement.size() : kFalseElement.size();
            array.append(CFPropertyList(truth));
            continue;
        }
        Tag tag;
        if (!ReadTag(tag))
            return false;
        if (tag.closing) {
            if (tag.name != "array")
                return Fail(QStringLiteral("</%1> does not close <array>").arg(QLatin1StringView(tag.name)));
            value = CFPropertyList(array);
            return true;
        }
        CFPropertyList member;
        if (!ReadValue(tag, depth, member))
            return false;
        array.append(std::move(member));
    }
}

bool Parser::ReadDictionary(int depth, CFPropertyList& value)
{
    CFPropertyList::Dictionary dictionary;
    for (;;) {
        if (!SkipMisc())
            return false;
        Tag tag;
        if (!ReadTag(tag))
            return false;
        if (tag.closing) {
            if (tag.name != "dict")
                return Fail(QStringLiteral("</%1> does not close <dict>").arg(QLatin1StringView(tag.name)));
            value = CFPropertyList(dictionary);
            return true;
        }
        if (tag.name != "key")
            return Fail(QStringLiteral("<%1> where a <key> belongs").arg(QLatin1StringView(tag.name)));
        QByteArrayView key;
        QByteArray storage;
        if (!ReadContent(tag, key, storage))
            return false;
        CFPropertyList member;
        if (!ReadNextValue(depth, member))
            return false;
        dictionary.insert(CFStringFromBytes(key), std::move(member)); // a later duplicate wins
    }
}

// The value whose start tag has just been read.
bool Parser::ReadValue(const Tag& tag, int depth, CFPropertyList& value)
{
    if (tag.closing)
        return Fail(QStringLiteral("missing value before </%1>").arg(QLatin1StringView(tag.name)));
    if (tag.name == "array" || tag.name == "dict") {
        if (depth >= kCFPropertyListMaxDepth)
            return Fail(QStringLiteral("containers nested deeper than %1").arg(kCFPropertyListMaxDepth));
        if (tag.empty) {
            value = tag.name == "array" ? CFPropertyList(CFPropertyList::Array())
                                        : CFPropertyList(CFPropertyList::Dictionary());
            return true;
        }
        return tag.name == "array" ? ReadArray(depth + 1, value) : ReadDictionary(depth + 1, value);
    }
    if (tag.name == "true" || tag.name == "false")
        return ReadBoolean(tag, tag.name == "true", value);
    if (tag.name == "key")
        return Fail(QStringLiteral("<key> outside a dictionary"));
    return ReadScalar(tag, value);
}

bool Parser::ReadNextValue(int depth, CFPropertyList& value)
{
    if (!SkipMisc())
        return false;
    if (AtEnd())
        return Fail(QStringLiteral("missing value"));
    Tag tag;
    return ReadTag(tag) && ReadValue(tag, depth, value);
}

CFPropertyList Parser::ParseDocument()
{
    if (mText.isEmpty())
        return Failed(QStringLiteral("empty property list"));
    if (mText.startsWith(QByteArrayView("bplist")))
        return Failed(QStringLiteral("binary property lists are not read"));
    if (!SkipProlog())
        return {};
    if (AtEnd())
        return Failed(QStringLiteral("no <plist> element"));
    Tag root;
    if (!ReadTag(root))
        return {};
    if (root.closing || root.name != "plist")
        return Failed(QStringLiteral("<%1> where <plist> belongs").arg(QLatin1StringView(root.name)));
    if (root.empty)
        return Failed(QStringLiteral("missing value in <plist>"));
    CFPropertyList value;
    if (!ReadNextValue(0, value))
        return {};
    Tag end;
    if (!SkipMisc() || !ReadTag(end))
        return {};
    if (!end.closing || end.name != "plist")
        return Failed(QStringLiteral("<%1> after the value of <plist>").arg(QLatin1StringView(end.name)));
    if (!SkipMisc())
        return {};
    if (!AtEnd())
        return Failed(QStringLiteral("content after </plist>"));
    return value;
}

} // namespace

CFPropertyList CFPropertyListReader::ReadSpending(QByteArray& ioBytes, QString* error, const ReadBeside& inBeside)
{
    ioBytes.detach(); // the bytes are changed where they stand
    Parser parser(ioBytes, inBeside);
    CFPropertyList value = parser.ParseDocument();
    if (error)
        *error = value.IsNull() ? parser.ErrorMessage() : QString();
    return value;
}

CFPropertyList CFPropertyListReader::Read(QByteArrayView bytes, QString* error)
{
    Parser parser(bytes);
    CFPropertyList value = parser.ParseDocument();
    if (error)
        *error = value.IsNull() ? parser.ErrorMessage() : QString();
    return value;
}
