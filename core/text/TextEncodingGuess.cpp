#include "TextEncodingGuess.h"

#include "ByteDecoders.h"
#include "CharacterTables.h"
#include "CharsetMatches.h"
#include "EastAsianReading.h"
#include "MacRomanText.h"
#include "NameLetters.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QList>
#include <QStringView>

#include <uchardet/uchardet.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <unordered_set>

namespace {

using EEncoding = TextEncodingGuess::EEncoding;

constexpr EEncoding kAllEncodings[] = {EEncoding::windows1252, EEncoding::macRoman,   EEncoding::iso8859_2,
                                       EEncoding::windows1250, EEncoding::iso8859_15, EEncoding::iso8859_7,
                                       EEncoding::windows1253, EEncoding::windows1254};
// The Western and Central European encodings: on a short text the detector names one of them
// for another (ISO-8859-2 for Mac OS Roman and ISO-8859-15, Windows-1252 for Polish), so the
// letter test chooses among them all, a tie going to the one the detector named.
constexpr EEncoding kLatin[] = {EEncoding::windows1252, EEncoding::macRoman,   EEncoding::iso8859_2,
                                EEncoding::windows1250, EEncoding::iso8859_15, EEncoding::windows1254};
constexpr EEncoding kGreek[] = {EEncoding::iso8859_7, EEncoding::windows1253};
// Where the detector names Greek, the Latin encodings too: Latin names beside a long note's
// curly quotes look Greek to it, and the letters then tell (a tie goes to Greek).
constexpr EEncoding kGreekOrLatin[] = {EEncoding::iso8859_7,  EEncoding::windows1253, EEncoding::windows1252,
                                       EEncoding::macRoman,   EEncoding::iso8859_2,   EEncoding::windows1250,
                                       EEncoding::iso8859_15, EEncoding::windows1254};
// Where the letter test of the program's first versions chose (DecodeTextFileBytes still reads so).
constexpr EEncoding kFirstCandidates[] = {EEncoding::windows1252, EEncoding::macRoman, EEncoding::iso8859_2,
                                          EEncoding::windows1250};

// The detector decides well on a few kilobytes of a script's text; a long sample only costs time.
constexpr qint64 kSampleBytes = 256 * 1024;
// A sample this short may hold too few characters for the detector's statistics of the scripts
// written with several bytes a character: it is given again, this many times.
constexpr qint64 kShortSample = 4096;
constexpr int kShortSampleCopies = 16;

// The encodings of several bytes a character, as the detector names them.
bool IsSeveralBytes(const char* inDetected)
{
    static constexpr const char* kSeveral[] = {"SHIFT_JIS", "EUC-JP", "GB18030", "BIG5", "EUC-TW", "UHC", "EUC-KR"};
    return std::any_of(std::begin(kSeveral), std::end(kSeveral),
                       [&](const char* inName) { return std::strcmp(inName, inDetected) == 0; });
}

// True for a Latin encoding besides the letter test's that the detector names only for its own
// languages' text (Baltic, Romanian, Nordic, Maltese): where it reads the bytes as letters as well
// as the letter test's best, it reads them. It names the DOS and Mac Central European ones and
// VISCII for German or French written on a Mac too, whose letters they also read as letters.
bool WinsTies(const char* inDetected)
{
    static constexpr const char* kOwn[] = {"ISO-8859-3", "ISO-8859-4", "ISO-8859-10", "ISO-8859-13", "WINDOWS-1257", "ISO-8859-16"};
    return std::any_of(std::begin(kOwn), std::end(kOwn), [&](const char* inName) { return std::strcmp(inName, inDetected) == 0; });
}

// The NULs whose lines are kept, to say where they stand.
constexpr size_t kNotedNuls = 5;

// The characters of the upper half in each candidate, made once.
const HighHalfTable& Table(EEncoding inEncoding)
{
    static const std::array<HighHalfTable, TextEncodingGuess::kCandidates> tables = [] {
        std::array<HighHalfTable, TextEncodingGuess::kCandidates> made{};
        const auto unknown = [] {
            HighHalfTable table{};
            table.fill(0xFFFD);
            return table;
        };
        for (unsigned code = 128; code < 256; ++code) {
            const char32_t character = CCharacterTables::Windows1252Character(code);
            made[0][code - 128] = character != 0 ? character : char32_t(0xFFFD);
        }
        QByteArray high;
        for (int code = 128; code < 256; ++code)
            high.append(char(code));
        const QString macRoman = DecodeMacRoman(high); // every Mac OS Roman character is one unit
        for (qsizetype index = 0; index < 128; ++index)
            made[1][size_t(index)] = index < macRoman.size() ? macRoman[index].unicode() : char16_t(0xFFFD);
        made[2] = ReadHighHalfTable("ISO-8859-2").value_or(unknown());
        made[3] = ReadHighHalfTable("CP1250").value_or(unknown());
        made[4] = ReadHighHalfTable("ISO-8859-15").value_or(unknown());
        made[5] = ReadHighHalfTable("ISO-8859-7").value_or(unknown());
        made[6] = ReadHighHalfTable("CP1253").value_or(unknown());
        made[7] = ReadHighHalfTable("CP1254").value_or(unknown());
        return made;
    }();
    return tables[size_t(inEncoding)];
}

char32_t CharacterOf(uchar inByte, EEncoding inEncoding)
{
    return inByte < 0x80 ? char32_t(inByte) : Table(inEncoding)[inByte - 0x80];
}

// The alphabets (LatinLanguagesOf) of each byte's character in each candidate, made once.
using ByteLanguages = std::array<std::uint32_t, 256>;
ByteLanguages LanguagesOfBytes(const std::function<char32_t(uchar)>& inCharacter)
{
    ByteLanguages languages{};
    for (unsigned byte = 0; byte < 256; ++byte)
        languages[byte] = LatinLanguagesOf(inCharacter(uchar(byte)), false);
    return languages;
}

const ByteLanguages& LanguagesOf(EEncoding inEncoding)
{
    static const std::array<ByteLanguages, TextEncodingGuess::kCandidates> tables = [] {
        std::array<ByteLanguages, TextEncodingGuess::kCandidates> made{};
        for (size_t candidate = 0; candidate < made.size(); ++candidate)
            made[candidate] = LanguagesOfBytes([&](uchar inByte) { return CharacterOf(inByte, EEncoding(candidate)); });
        return made;
    }();
    return tables[size_t(inEncoding)];
}

// What a word's letters say beside the letter test's score of its bytes one by one: where some
// candidate reads the word as letters of one language's alphabet, a reading whose letters are of
// no one language's (Icelandic "ð" read as Croatian "đ" beside Romanian "ţ", Greek letters inside
// a Latin word) weighs against itself, so much for each of the word's bytes above 127 (ScoreOf
// counts it where a candidate reads every word so). A word no candidate reads so says nothing.
constexpr qint64 kMixedAlphabets = -2;

bool IsOneAlphabet(std::string_view inWord, const ByteLanguages& inLanguages)
{
    std::uint32_t languages = ~std::uint32_t(0);
    for (const char byte : inWord) {
        const std::uint32_t of = inLanguages[uchar(byte)];
        if (of != kNoLetter)
            languages &= of;
    }
    return languages != 0;
}

qint64 HighBytesOf(std::string_view inWord)
{
    return std::count_if(inWord.begin(), inWord.end(), [](char inByte) { return uchar(inByte) >= 0x80; });
}


// What stands beside a character, as far as the shape of a word goes.
enum class EKind { upper, lower, other };

EKind KindOf(char32_t inCharacter)
{
    if (inCharacter > 0xFFFF)
        return EKind::other;
    const QChar character{char16_t(inCharacter)};
    if (!character.isLetter())
        return EKind::other;
    return character.isUpper() ? EKind::upper : character.isLower() ? EKind::lower : EKind::other;
}

// True for the Western European encodings, in which Icelandic letters are rare.
bool IsWestern(EEncoding inEncoding)
{
    return inEncoding == EEncoding::windows1252 || inEncoding == EEncoding::macRoman || inEncoding == EEncoding::iso8859_15;
}

// Letters an encoding holds that names and words of its languages seldom use: one of them is weak
// evidence that the encoding is right (Windows-1252's "š" is Mac OS Roman's "ö").
bool IsRareLetter(char32_t inCharacter, bool inWestern)
{
    // "œ" is no rare letter: French writes it in everyday words (cœur, sœur, œuvre).
    static const QString kRare = QStringLiteral(u"ªºµƒıﬁﬂŸ");
    // Icelandic letters, where Windows-1254 and ISO-8859-9 have Turkish ones.
    static const QString kRareInWestern = QStringLiteral(u"ŠšŽžÐðÞþÝý");
    const QChar character{char16_t(inCharacter)};
    return kRare.contains(character) || (inWestern && kRareInWestern.contains(character));
}

// Punctuation that texts use beside words: quotes, dashes, the ellipsis, currency and the like.
bool IsTextPunctuation(char32_t inCharacter)
{
    static const QString kPunctuation = QStringLiteral(u"‘’‚“”„«»‹›–—…•€£¥¢°§©®™±×÷·¿¡\u00A0");
    return inCharacter <= 0xFFFF && kPunctuation.contains(QChar(char16_t(inCharacter)));
}

// How much the character read for a byte above 127 looks like text where it stands.
int Score(char32_t inCharacter, EKind inBefore, EKind inAfter, bool inWestern)
{
    if (inCharacter == 0xFFFD || (inCharacter >= 0x80 && inCharacter < 0xA0))
        return -6; // no character, or a control one
    if (IsTextPunctuation(inCharacter)) {
        const bool apostrophe = inCharacter == U'’' && inBefore != EKind::other && inAfter != EKind::other;
        return apostrophe || inBefore == EKind::other || inAfter == EKind::other ? 2 : -2;
    }
    const EKind kind = KindOf(inCharacter);
    if (kind == EKind::other)
        return -3; // a symbol, an accent standing alone
    // A small letter before a capital, or a capital after a small letter or inside a word in
    // small letters, is no word's shape ("MŸller", "RenÈ").
    const bool misplaced = kind == EKind::lower ? inAfter == EKind::upper
                                                : inBefore == EKind::lower || (inBefore == EKind::upper && inAfter == EKind::lower);
    if (misplaced)
        return -2;
    return IsRareLetter(inCharacter, inWestern) ? 1 : 3;
}

// The letter test's score of the bytes above 127 of a sample of words (each ended by a line
// end), read through a table of the upper half.
qint64 ScoreOfWords(QByteArrayView inWords, const HighHalfTable& inHigh, bool inWestern)
{
    const auto character = [&](uchar inByte) { return inByte < 0x80 ? char32_t(inByte) : inHigh[inByte - 0x80]; };
    qint64 score = 0;
    for (qsizetype at = 0; at < inWords.size(); ++at) {
        const auto byte = uchar(inWords[at]);
        if (byte < 0x80)
            continue;
        const uchar before = at > 0 ? uchar(inWords[at - 1]) : uchar(' ');
        const uchar after = at + 1 < inWords.size() ? uchar(inWords[at + 1]) : uchar(' ');
        score += Score(character(byte), KindOf(character(before)), KindOf(character(after)), inWestern);
    }
    return score;
}

// True for a byte that ends a word of the sample: blanks, line ends, control characters and the
// ASCII punctuation below "@" but digits (no byte of a character of the East Asian encodings is
// one of them: their trailing bytes are "@" and above, or GB18030's digits).
bool EndsWord(uchar inByte)
{
    return inByte <= 0x20 || inByte == 0x7F || (inByte < 0x40 && !(inByte >= '0' && inByte <= '9'));
}

// A word longer than this is sampled around its first byte above 127 only.
constexpr qsizetype kLongestWord = 96;

// True when a text read in a single-byte script's encoding reads as text of that script: no word
// mixes scripts (Arabic letters with Latin ones), none begins with a mark or stacks more than
// two, no Thai vowel written before its consonant stands before anything else, and it holds no
// sign, control character, private-use character or U+FFFD. A few East Asian names read in Thai
// or Arabic are none.
bool ReadsAsScriptText(const QString& inText)
{
    QChar::Script script = QChar::Script_Common; // the script of the word's letters so far
    int marks = 0;                               // the marks after the last letter
    for (qsizetype at = 0; at < inText.size(); ++at) {
        const QChar character = inText[at];
        const bool ascii = character.unicode() < 0x80;
        const QChar::Category category = ascii && !character.isLetter() ? QChar::Separator_Space : character.category();
        switch (category) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
            if (script == QChar::Script_Common || ++marks > 2)
                return false;
            continue;
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other: {
            const QChar::Script own = character.script();
            if (script != QChar::Script_Common && own != script)
                return false;
            // A Thai vowel written before its consonant (เ แ โ ใ ไ) is followed by one; one
            // written after it (ะ า ำ, ๅ) follows a letter.
            const char16_t code = character.unicode();
            if (code >= 0x0E40 && code <= 0x0E44 && (at + 1 >= inText.size() || inText[at + 1].unicode() < 0x0E01 || inText[at + 1].unicode() > 0x0E2E))
                return false;
            if ((code >= 0x0E30 && code <= 0x0E33) || code == 0x0E45) {
                if (script == QChar::Script_Common)
                    return false;
            }
            script = own;
            marks = 0;
            continue;
        }
        case QChar::Number_DecimalDigit:
            // A script's own digit beside a letter is no name's.
            if (!ascii && (script != QChar::Script_Common || (at + 1 < inText.size() && inText[at + 1].isLetter())))
                return false;
            script = QChar::Script_Common;
            marks = 0;
            continue;
        case QChar::Separator_Space:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Other_Format:
            script = QChar::Script_Common; // a word ends
            marks = 0;
            continue;
        default:
            return false; // a sign, a control or private-use character, U+FFFD
        }
    }
    return true;
}

// The escape and the shifts out and in, which the ISO-2022 encodings write between characters.
constexpr uchar kEscape = 0x1B;
bool IsShift(uchar inByte)
{
    return inByte == kEscape || inByte == 0x0E || inByte == 0x0F;
}

// Control characters are in no text; those that text files do hold are not counted: tab, line
// ends, form and line feeds, the end-of-file mark of old DOS files, the group separator that
// database exports write between repeated values. NULs and shifts are counted apart.
bool IsForeign(uchar inByte)
{
    if (inByte == 0x7F)
        return true;
    if (inByte >= 0x20 || inByte == 0 || IsShift(inByte))
        return false;
    return !(inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' || inByte == '\r' || inByte == 0x1A ||
             inByte == 0x1D);
}

// Bytes that are only counted go a block at a time when the block holds no byte but printable
// ones, tabs, line ends and bytes above 127: its line ends (CR LF counted once) and its bytes
// above 127, else none for a block to be read byte by byte. Sixteen bytes at a time where the
// processor allows.
constexpr qsizetype kPlainBlock = 64;

struct PlainBlock {
    int lineEnds = 0;
    int highBytes = 0;
};

std::optional<PlainBlock> ReadPlainBlock(const uchar* inBlock, uchar inBefore)
{
#if defined(__SSE2__)
    std::uint64_t controls = 0;
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t highs = 0;
    const auto bits = [](__m128i inHits, int inPart) { return std::uint64_t(unsigned(_mm_movemask_epi8(inHits))) << (16 * inPart); };
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inBlock + 16 * part));
        const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
        const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
        const __m128i blank = _mm_or_si128(_mm_or_si128(cr, lf), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
        controls |= bits(_mm_or_si128(_mm_andnot_si128(blank, low), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))), part);
        crs |= bits(cr, part);
        lfs |= bits(lf, part);
        highs |= bits(bytes, part); // each byte's top bit
    }
    if (controls != 0)
        return std::nullopt;
    const std::uint64_t afterCr = crs << 1 | (inBefore == '\r' ? 1 : 0);
    return PlainBlock{std::popcount(crs) + std::popcount(lfs & ~afterCr), std::popcount(highs)};
#else
    PlainBlock block;
    uchar previous = inBefore;
    for (qsizetype at = 0; at < kPlainBlock; ++at) {
        const uchar byte = inBlock[at];
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F)
            return std::nullopt;
        block.lineEnds += byte == '\r' || (byte == '\n' && previous != '\r') ? 1 : 0;
        block.highBytes += byte >= 0x80 ? 1 : 0;
        previous = byte;
    }
    return block;
#endif
}

// The encodings of escapes, written in 7-bit bytes, as the detector names them; ICU's converters
// read them under the same names.
constexpr const char* kEscapedEncodings[] = {"ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312"};

// Where the first escape of an encoding of escapes stands in inBytes (an ESC, or HZ-GB-2312's
// "~{", of which inBefore may be the "~"); -1 when none does.
qsizetype FirstEscape(QByteArrayView inBytes, char inBefore)
{
    if (inBefore == '~' && inBytes.startsWith('{'))
        return 0;
    const qsizetype escape = inBytes.indexOf(char(kEscape));
    const QByteArrayView before = inBytes.first(escape < 0 ? inBytes.size() : escape);
    // "~{" is sought by its tilde, which few texts hold: a megabyte is passed over at memchr's pace.
    for (qsizetype tilde = before.indexOf('~'); tilde >= 0 && tilde + 1 < before.size(); tilde = before.indexOf('~', tilde + 1)) {
        if (before[tilde + 1] == '{')
            return tilde;
    }
    return escape;
}

// How the detector's answer is read.
enum class EFamily {
    converter, // the converter named reads it
    latin,     // the letter test among the Western and Central European encodings (kLatin)
    greek,     // the letter test between ISO-8859-7 and Windows-1253
    latinNamed, // a Latin encoding besides kLatin: read in it when the letter test finds it as good
};

struct DetectedName {
    const char* detected; // as the detector names it
    EFamily family;
    // The single-byte candidate it names (ties of the letter test go to it); for a converter,
    // the converter's fields below.
    const char* converter; // ICU's name of the converter that reads it (a superset where one is written)
    const char* name;      // as users know it
};

constexpr DetectedName kDetected[] = {
    {"ISO-8859-1", EFamily::latin, nullptr, "Windows-1252"},
    {"WINDOWS-1252", EFamily::latin, nullptr, "Windows-1252"},
    {"ISO-8859-15", EFamily::latin, nullptr, "ISO-8859-15"},
    {"ISO-8859-2", EFamily::latin, nullptr, "ISO-8859-2"},
    {"WINDOWS-1250", EFamily::latin, nullptr, "Windows-1250"},
    {"ISO-8859-7", EFamily::greek, nullptr, "ISO-8859-7"},
    {"WINDOWS-1253", EFamily::greek, nullptr, "Windows-1253"},
    {"SHIFT_JIS", EFamily::converter, "windows-31j", "Shift_JIS"},
    {"EUC-JP", EFamily::converter, "EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", EFamily::converter, "ISO-2022-JP", "ISO-2022-JP"},
    {"GB18030", EFamily::converter, "GB18030", "GB18030"},
    {"HZ-GB-2312", EFamily::converter, "HZ-GB-2312", "HZ-GB-2312"},
    {"BIG5", EFamily::converter, "Big5", "Big5"},
    {"EUC-TW", EFamily::converter, "EUC-TW", "EUC-TW"},
    {"UHC", EFamily::converter, "windows-949", "EUC-KR"},
    {"EUC-KR", EFamily::converter, "windows-949", "EUC-KR"},
    {"ISO-2022-KR", EFamily::converter, "ISO-2022-KR", "ISO-2022-KR"},
    {"ISO-2022-CN", EFamily::converter, "ISO-2022-CN", "ISO-2022-CN"},
    {"WINDOWS-1251", EFamily::converter, "windows-1251", "Windows-1251"},
    {"KOI8-R", EFamily::converter, "KOI8-R", "KOI8-R"},
    {"KOI8-U", EFamily::converter, "KOI8-U", "KOI8-U"},
    {"IBM866", EFamily::converter, "IBM866", "CP866"},
    {"IBM855", EFamily::converter, "IBM855", "CP855"},
    {"ISO-8859-5", EFamily::converter, "ISO-8859-5", "ISO-8859-5"},
    {"MAC-CYRILLIC", EFamily::converter, "x-mac-cyrillic", "Mac OS Cyrillic"},
    {"ISO-8859-9", EFamily::converter, "windows-1254", "Windows-1254"},
    {"WINDOWS-1254", EFamily::converter, "windows-1254", "Windows-1254"},
    {"ISO-8859-8", EFamily::converter, "windows-1255", "Windows-1255"},
    {"WINDOWS-1255", EFamily::converter, "windows-1255", "Windows-1255"},
    {"ISO-8859-6", EFamily::converter, "ISO-8859-6", "ISO-8859-6"},
    {"WINDOWS-1256", EFamily::converter, "windows-1256", "Windows-1256"},
    {"TIS-620", EFamily::converter, "windows-874", "TIS-620"},
    {"ISO-8859-11", EFamily::converter, "windows-874", "TIS-620"},
    {"WINDOWS-1258", EFamily::converter, "windows-1258", "Windows-1258"},
    {"VISCII", EFamily::latinNamed, "VISCII", "VISCII"},
    {"ISO-8859-3", EFamily::latinNamed, "ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", EFamily::latinNamed, "ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-10", EFamily::latinNamed, "ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", EFamily::latinNamed, "ISO-8859-13", "ISO-8859-13"},
    {"WINDOWS-1257", EFamily::latinNamed, "windows-1257", "Windows-1257"},
    {"ISO-8859-16", EFamily::latinNamed, "ISO-8859-16", "ISO-8859-16"},
    {"IBM852", EFamily::latinNamed, "IBM852", "CP852"},
    {"MAC-CENTRALEUROPE", EFamily::latinNamed, "x-mac-centraleurroman", "Mac OS Central European"},
};

} // namespace

void TextEncodingGuess::DetectorDelete::operator()(uchardet* inDetector) const
{
    uchardet_delete(inDetector);
}

TextEncodingGuess::TextEncodingGuess() = default;
TextEncodingGuess::~TextEncodingGuess() = default;
TextEncodingGuess::TextEncodingGuess(TextEncodingGuess&&) noexcept = default;
TextEncodingGuess& TextEncodingGuess::operator=(TextEncodingGuess&&) noexcept = default;

void TextEncodingGuess::Add(QByteArrayView inBytes, bool inWeigh)
{
    mEscaped.reset(); // found again over the bytes to come
    const auto* bytes = reinterpret_cast<const uchar*>(inBytes.data());
    const qsizetype size = inBytes.size();
    // The words of bytes above 127, each once, wherever they stand in the file, until they make
    // a sample big enough to decide.
    if (inWeigh && mWords.size() < kSampleBytes)
        SampleWords(inBytes);
    for (qsizetype at = 0; at < size; ++at) {
        // Nearly every block of a text holds nothing to note but its line ends.
        if (at + kPlainBlock <= size && mNulRun == 0) {
            if (const std::optional<PlainBlock> block = ReadPlainBlock(bytes + at, at > 0 ? bytes[at - 1] : uchar(mLast))) {
                mLine += block->lineEnds;
                mHighBytes += block->highBytes;
                at += kPlainBlock - 1;
                continue;
            }
        }
        const uchar byte = bytes[at];
        if (byte < 0x20) {
            const uchar previous = at > 0 ? bytes[at - 1] : uchar(mLast);
            mLine += byte == '\r' || (byte == '\n' && previous != '\r') ? 1 : 0;
            if (byte == 0) {
                ((mBytes + at) % 2 == 0 ? mNulsEven : mNulsOdd) += 1;
                mPairedNuls += mNulRun > 0 ? 1 : 0;
                ++mNulRun;
                if (mFirstNuls.size() < kNotedNuls)
                    mFirstNuls.emplace_back(mBytes + at, mLine);
                continue;
            }
        }
        mNulRun = 0;
        if (byte < 0x80) {
            mForeign += IsForeign(byte) ? 1 : 0;
            mShifts += IsShift(byte) ? 1 : 0;
            continue;
        }
        ++mHighBytes;
    }
    SampleEscapes(inBytes);
    if (size > 0)
        mLast = char(bytes[size - 1]);
    mBytes += size;
}

// Keeps the lines from the first escape on while every byte seen is 7-bit, up to a sample's
// bytes, ending with a whole line where one ends in them.
void TextEncodingGuess::SampleEscapes(QByteArrayView inBytes)
{
    if (mHighBytes > 0) {
        mEscapedSample.clear();
        mEscapedSampleFull = true;
        return;
    }
    if (mEscapedSampleFull)
        return;
    if (mEscapedSample.isEmpty()) {
        const qsizetype escape = FirstEscape(inBytes, mLast);
        if (escape < 0)
            return;
        const QByteArrayView before = inBytes.first(escape);
        if (escape == 0 && inBytes.startsWith('{') && mLast == '~')
            mEscapedSample.append('~'); // the "~" that ended the bytes before
        inBytes = inBytes.sliced(std::max(before.lastIndexOf('\n'), before.lastIndexOf('\r')) + 1);
    }
    const qsizetype room = kSampleBytes - mEscapedSample.size();
    if (inBytes.size() < room) {
        mEscapedSample.append(inBytes);
        return;
    }
    const QByteArrayView taken = inBytes.first(room);
    const qsizetype lineEnd = std::max(taken.lastIndexOf('\n'), taken.lastIndexOf('\r'));
    mEscapedSample.append(lineEnd >= 0 ? taken.first(lineEnd + 1) : taken);
    mEscapedSampleFull = true;
}

void TextEncodingGuess::AddBesideUtf8(QByteArrayView inBytes)
{
    if (IsValidUtf8(inBytes)) {
        Add(inBytes, false);
        return;
    }
    qsizetype start = 0;
    while (start < inBytes.size()) {
        qsizetype end = start;
        while (end < inBytes.size() && inBytes[end] != '\n' && inBytes[end] != '\r')
            ++end;
        end = std::min(end + 1, inBytes.size()); // the line end goes with its line
        const QByteArrayView line = inBytes.sliced(start, end - start);
        const bool utf8 = IsValidUtf8(line);
        mOtherLines += utf8 ? 0 : 1;
        mUtf8Lines += utf8 && !IsAscii(line) ? 1 : 0;
        Add(line, !utf8);
        start = end;
    }
}

// Takes each word holding a byte above 127 that was not taken before into the sample, and weighs
// its bytes above 127 by the letter test. A word is what stands between blanks, line ends and
// the ASCII punctuation that no character of several bytes holds (EndsWord): a name, a note's
// word. Taken once, a word written on every line (a note's curly quotes) weighs no more than a
// name written once, far into the file.
void TextEncodingGuess::SampleWords(QByteArrayView inBytes)
{
    const auto* bytes = reinterpret_cast<const uchar*>(inBytes.data());
    const qsizetype size = inBytes.size();
    qsizetype at = 0;
    while (at < size && mWords.size() < kSampleBytes) {
        const auto* high = std::find_if(bytes + at, bytes + size, [](uchar inByte) { return inByte >= 0x80; });
        if (high == bytes + size)
            return;
        qsizetype start = high - bytes;
        qsizetype end = start + 1;
        while (start > at && !EndsWord(bytes[start - 1]) && (high - bytes) - start < kLongestWord / 4)
            --start;
        while (end < size && !EndsWord(bytes[end]) && end - start < kLongestWord)
            ++end;
        at = end;
        const std::string_view word(reinterpret_cast<const char*>(bytes + start), size_t(end - start));
        if (!mSeenWords.emplace(word).second)
            continue;
        mWords.append(word.data(), qsizetype(word.size())).append('\n');
        for (size_t index = 0; index < word.size(); ++index) {
            const auto byte = uchar(word[index]);
            if (byte < 0x80)
                continue;
            ++mWeighed;
            mC1Bytes += byte < 0xA0 ? 1 : 0;
            const uchar before = index > 0 ? uchar(word[index - 1]) : uchar(' ');
            const uchar after = index + 1 < word.size() ? uchar(word[index + 1]) : uchar(' ');
            for (const EEncoding candidate : kAllEncodings) {
                mScores[size_t(candidate)] += Score(CharacterOf(byte, candidate), KindOf(CharacterOf(before, candidate)),
                                                    KindOf(CharacterOf(after, candidate)), IsWestern(candidate));
            }
        }
        std::array<bool, kCandidates> oneAlphabet{};
        for (const EEncoding candidate : kAllEncodings)
            oneAlphabet[size_t(candidate)] = IsOneAlphabet(word, LanguagesOf(candidate));
        if (std::find(oneAlphabet.begin(), oneAlphabet.end(), true) != oneAlphabet.end()) {
            for (const EEncoding candidate : kAllEncodings) {
                if (!oneAlphabet[size_t(candidate)]) {
                    mMixed[size_t(candidate)] += kMixedAlphabets * HighBytesOf(word);
                    ++mMixedWords[size_t(candidate)];
                }
            }
        }
    }
}

TextEncodingGuess::EEncoding TextEncodingGuess::Likeliest() const
{
    return LikeliestOf(kFirstCandidates);
}

// The letter test's score of a candidate among inCandidates: its letters' and, where one of them
// reads every word weighed as letters of one language's alphabet (names of one language, not a
// list mixing many), its words' alphabets.
qint64 TextEncodingGuess::ScoreOf(EEncoding inCandidate, std::span<const EEncoding> inCandidates) const
{
    const bool oneLanguage = std::any_of(inCandidates.begin(), inCandidates.end(),
                                         [&](EEncoding inOne) { return mMixedWords[size_t(inOne)] == 0; });
    return mScores[size_t(inCandidate)] + (oneLanguage ? mMixed[size_t(inCandidate)] : 0);
}

TextEncodingGuess::EEncoding TextEncodingGuess::LikeliestOf(std::span<const EEncoding> inCandidates,
                                                            std::optional<EEncoding> inNamed) const
{
    // A tie goes to the earlier candidate (the first of equals is kept), or to the one named
    // where the two read the text differently: a Czech "ř" that Windows-1252 reads "ø", a Polish
    // "ą" that ISO-8859-2 reads "š" (a long sample, no longer kept, is told apart only between
    // close relatives). An "é" that reads alike in Windows-1252 and -1250 is no sign of Czech.
    const auto region = [](EEncoding inEncoding) {
        switch (inEncoding) {
        case EEncoding::iso8859_2:
        case EEncoding::windows1250: return 1;
        case EEncoding::iso8859_7:
        case EEncoding::windows1253: return 2;
        default: return 0;
        }
    };
    const auto readsOtherwise = [&](EEncoding inOne, EEncoding inOther) {
        if (!IsShortSample())
            return region(inOne) == region(inOther);
        return Decode(mWords, inOne) != Decode(mWords, inOther);
    };
    EEncoding best = inCandidates.front();
    for (const EEncoding candidate : inCandidates) {
        const qint64 score = ScoreOf(candidate, inCandidates);
        const qint64 bestScore = ScoreOf(best, inCandidates);
        if (score > bestScore || (score == bestScore && candidate == inNamed && readsOtherwise(candidate, best)))
            best = candidate;
    }
    return best;
}

TextReading TextEncodingGuess::Conclude()
{
    return JudgedOnWords(ReadingOfSample());
}

// A short sample's reading whose words read as no words (NameLetters: "εΧΗΕΞΙΚ", KOI8-R's
// Cyrillic that the detector took for Greek on a few names) gives way to the single-byte reading
// of the scripts the detector confuses on a few words (Latin, Greek, Cyrillic), or the East Asian
// reading of a short sample, that reads every one of them as words, the East Asian and the letter
// test's first (a text of names mixing many languages' letters,
// which none reads so, keeps the detector's).
TextReading TextEncodingGuess::JudgedOnWords(TextReading inReading)
{
    if (!IsShortSample() || inReading.IsSeveralBytes())
        return inReading;
    if (WordsNotRead(inReading.Decode(mWords)) == 0)
        return inReading;
    std::vector<TextReading> others;
    // A few East Asian names the letter test took for letters: the East Asian reading first.
    if (std::optional<TextReading> eastAsian = SeveralBytesReading())
        others.push_back(*eastAsian);
    for (const EEncoding candidate : kAllEncodings)
        others.push_back(TextReading::OfSingleByte(candidate, Name(candidate)));
    static constexpr std::pair<const char*, const char*> kCyrillic[] = {
        {"windows-1251", "Windows-1251"}, {"KOI8-R", "KOI8-R"}, {"KOI8-U", "KOI8-U"},
        {"IBM866", "CP866"}, {"ISO-8859-5", "ISO-8859-5"}, {"x-mac-cyrillic", "Mac OS Cyrillic"}};
    for (const auto& [converter, name] : kCyrillic) {
        if (std::optional<TextReading> reading = TextReading::OfConverter(converter, QString::fromLatin1(name), false))
            others.push_back(*reading);
    }
    for (const TextReading& other : others) {
        if (WordsNotRead(other.Decode(mWords)) == 0)
            return other;
    }
    return inReading;
}

TextReading TextEncodingGuess::ReadingOfSample()
{
    if (std::optional<TextReading> escaped = EscapedReading())
        return *escaped;
    const QByteArray detected = Detected(mWords, 1);
    const auto known = std::find_if(std::begin(kDetected), std::end(kDetected), [&](const DetectedName& inName) {
        return detected == inName.detected;
    });
    if (std::optional<TextReading> headed = HeaderWordsReading())
        return *headed;
    const EFamily family = known != std::end(kDetected) ? known->family : EFamily::latin;
    if (family == EFamily::converter) {
        if (std::optional<TextReading> reading = ConverterReading(known->detected, true))
            return RelativeReading(known->detected, *reading);
    }
    std::optional<EEncoding> named;
    for (const EEncoding candidate : kAllEncodings) {
        if (known != std::end(kDetected) && Name(candidate) == QLatin1String(known->name))
            named = candidate;
    }
    const std::span<const EEncoding> candidates = family == EFamily::greek ? std::span<const EEncoding>(kGreekOrLatin)
                                                                           : std::span<const EEncoding>(kLatin);
    // A short text whose bytes are letters in none of the candidates may be one of several bytes
    // a character that the detector had too little of to know.
    if (!LooksLikeLetters(candidates)) {
        if (std::optional<TextReading> reading = SeveralBytesReading())
            return *reading;
    }
    const EEncoding chosen = LikeliestOf(candidates, named);
    // A Latin encoding the letter test has no table of (Baltic, Romanian, DOS and Mac Central
    // European) reads the text when the detector names it and it makes the bytes letters as well
    // as the best of the others, or better (on a short text the detector names one of them for
    // French or German written on a Mac, and the letters then tell).
    if (family == EFamily::latinNamed) {
        std::optional<TextReading> reading = ConverterReading(known->detected, false);
        const qint64 score = reading ? ScoreOfWords(mWords, HighHalfOf(*reading), false) : 0;
        const qint64 chosenScore = mScores[size_t(chosen)];
        if (reading && (score > chosenScore || (score == chosenScore && WinsTies(known->detected))))
            return *reading;
    }
    return TextReading::OfSingleByte(chosen, Name(chosen));
}

// The converter the detector's answer names, or its superset: Big5 is read as Big5-HKSCS (Hong
// Kong's characters, which plain Big5 leaves to private use, as browsers read it); ISO-8859-13
// as Windows-1257 where bytes 128-159 stand (quotes and dashes there, control characters in
// ISO-8859-13). For a short sample of a single-byte script that does not read as that script's
// text (words of mixed scripts, signs, a mark alone), or that the detector itself names an East
// Asian encoding for once given enough of it, the East Asian encoding that reads every character
// as a common one of its standard reads it: a few East Asian names look to the detector like Thai
// or Arabic letters; Thai names read as Thai, and so named, are kept Thai.
std::optional<TextReading> TextEncodingGuess::ConverterReading(const char* inDetected, bool inScriptOfItsOwn) const
{
    const DetectedName& known = *std::find_if(std::begin(kDetected), std::end(kDetected), [&](const DetectedName& inKnown) {
        return std::strcmp(inKnown.detected, inDetected) == 0;
    });
    const bool severalBytes = IsSeveralBytes(known.detected);
    QByteArray converter = known.converter;
    QString name = QString::fromLatin1(known.name);
    if (converter == "Big5") {
        converter = "Big5-HKSCS";
        name = QStringLiteral("Big5-HKSCS");
    } else if (converter == "ISO-8859-13" && mC1Bytes > 0) {
        converter = "windows-1257";
        name = QStringLiteral("Windows-1257");
    }
    std::optional<TextReading> reading = TextReading::OfConverter(converter, name, severalBytes);
    if (!inScriptOfItsOwn || severalBytes || !IsShortSample())
        return reading;
    // The detector's own answer over the sample given again and again (enough characters for
    // its statistics of the East Asian scripts) may be the hand-made check's script.
    if (reading && ReadsAsScriptText(reading->Decode(mWords)) && !IsSeveralBytes(Detected(mWords, kShortSampleCopies).constData()))
        return reading;
    if (std::optional<TextReading> eastAsian = EastAsianReading(mWords, 1.0))
        return eastAsian;
    return reading;
}

// The characters a single-byte reading gives the bytes 128-255.
HighHalfTable TextEncodingGuess::HighHalfOf(const TextReading& inReading)
{
    QByteArray high;
    for (int code = 128; code < 256; ++code)
        high.append(char(code));
    const QList<uint> characters = inReading.Decode(high).toUcs4();
    HighHalfTable table{};
    table.fill(0xFFFD);
    for (qsizetype index = 0; index < characters.size() && index < 128; ++index)
        table[size_t(index)] = char32_t(characters[index]);
    return table;
}

// Among the detector's answer and its close relatives that it confuses with it, the one that
// reads the most words of the sample as words (NameLetters): KOI8-U's letters that KOI8-R writes
// as box-drawing pieces (ґ і ї є), Windows-1251 and Mac OS Cyrillic, Icelandic and Turkish. A tie
// keeps the answer, so a text both read alike keeps its name.
TextReading TextEncodingGuess::RelativeReading(const char* inDetected, TextReading inReading) const
{
    struct Relative {
        const char* detected;
        const char* converter;
        const char* name;
    };
    static constexpr Relative kRelatives[] = {
        {"KOI8-R", "KOI8-U", "KOI8-U"},
        {"KOI8-U", "KOI8-R", "KOI8-R"},
        {"WINDOWS-1251", "x-mac-cyrillic", "Mac OS Cyrillic"},
        {"MAC-CYRILLIC", "windows-1251", "Windows-1251"},
        {"ISO-8859-9", nullptr, "Windows-1252"},
        {"WINDOWS-1254", nullptr, "Windows-1252"},
    };
    int leastNotRead = -1;
    TextReading chosen = inReading;
    for (const Relative& relative : kRelatives) {
        if (std::strcmp(relative.detected, inDetected) != 0)
            continue;
        std::optional<TextReading> other = relative.converter
                                               ? TextReading::OfConverter(relative.converter, QString::fromLatin1(relative.name), false)
                                               : std::optional<TextReading>(TextReading::OfSingleByte(EEncoding::windows1252, Name(EEncoding::windows1252)));
        if (!other)
            continue;
        if (leastNotRead < 0)
            leastNotRead = WordsNotRead(inReading.Decode(mWords));
        const int notRead = WordsNotRead(other->Decode(mWords));
        if (notRead < leastNotRead) {
            leastNotRead = notRead;
            chosen = *other;
        }
    }
    return chosen;
}

// A short text whose first words are header words East Asian exports write (姓名, 電郵, メール,
// 이메일, ...) in one of their encodings: that encoding, where the detector has too few
// characters to go by. None otherwise.
std::optional<TextReading> TextEncodingGuess::HeaderWordsReading() const
{
    if (!IsShortSample())
        return std::nullopt;
    struct Encoded {
        TextReading reading;
        std::unordered_set<std::string> words;
    };
    static const std::vector<Encoded> kEncoded = [] {
        static constexpr const char16_t* kWords[] = {
            u"姓名", u"名字", u"電郵", u"电邮", u"郵箱", u"邮箱", u"郵件", u"邮件", u"電子郵件", u"电子邮件", u"電子郵箱",
            u"电子邮箱", u"電子信箱", u"电子信箱", u"郵件地址", u"邮件地址", u"氏名", u"名前", u"苗字", u"メール",
            u"メールアドレス", u"電子メール", u"이름", u"성명", u"이메일", u"전자우편", u"메일"};
        static constexpr std::pair<const char*, const char*> kEncodings[] = {
            {"Big5-HKSCS", "Big5-HKSCS"}, {"GB18030", "GB18030"}, {"windows-31j", "Shift_JIS"}, {"EUC-JP", "EUC-JP"}, {"windows-949", "EUC-KR"}};
        std::vector<Encoded> made;
        for (const auto& [converter, name] : kEncodings) {
            std::optional<TextReading> reading = TextReading::OfConverter(converter, QString::fromLatin1(name), true);
            QStringEncoder encoder(converter);
            if (!reading || !encoder.isValid())
                continue;
            Encoded encoded{*reading, {}};
            for (const char16_t* word : kWords) {
                const QByteArray bytes = encoder(QString::fromUtf16(word));
                if (!encoder.hasError())
                    encoded.words.insert(bytes.toStdString());
            }
            made.push_back(std::move(encoded));
        }
        return made;
    }();
    constexpr int kFirstWords = 12;
    const Encoded* best = nullptr;
    int bestFound = 0;
    for (const Encoded& encoded : kEncoded) {
        int found = 0;
        qsizetype start = 0;
        for (int word = 0; word < kFirstWords && start < mWords.size(); ++word) {
            qsizetype end = mWords.indexOf('\n', start);
            end = end < 0 ? mWords.size() : end;
            found += encoded.words.contains(std::string(mWords.constData() + start, size_t(end - start))) ? 1 : 0;
            start = end + 1;
        }
        if (found > bestFound) {
            bestFound = found;
            best = &encoded;
        }
    }
    return best ? std::optional<TextReading>(best->reading) : std::nullopt;
}

// The detector's answer over the sample given inCopies times ("" when it has none).
QByteArray TextEncodingGuess::Detected(QByteArrayView inSample, int inCopies)
{
    if (inSample.isEmpty())
        return {};
    const std::unique_ptr<uchardet, DetectorDelete> detector(uchardet_new());
    for (int copy = 0; copy < inCopies; ++copy)
        uchardet_handle_data(detector.get(), inSample.data(), size_t(inSample.size()));
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

// True when the best of the candidates reads the bytes weighed mostly as letters and punctuation.
bool TextEncodingGuess::LooksLikeLetters(std::span<const EEncoding> inCandidates) const
{
    const qint64 best = mScores[size_t(LikeliestOf(inCandidates))]; // the letters alone
    return best >= 2 * mWeighed; // most of them letters where letters stand
}

// The encoding of several bytes a character that the detector finds in a short sample given
// again and again (its statistics want more characters than a few names hold); none when it
// names none of them.
std::optional<TextReading> TextEncodingGuess::SeveralBytesReading()
{
    if (!IsShortSample())
        return std::nullopt;
    // Most of the characters common ones of an East Asian standard: that encoding. Else the
    // detector over the sample given again and again.
    if (std::optional<TextReading> reading = EastAsianReading(mWords, 0.5))
        return *reading;
    const QByteArray detected = Detected(mWords, kShortSampleCopies);
    for (const DetectedName& name : kDetected) {
        if (detected == name.detected && name.family == EFamily::converter && IsSeveralBytes(name.detected))
            return ConverterReading(name.detected, false);
    }
    return std::nullopt;
}

bool TextEncodingGuess::IsEscapedEncoding() const
{
    return EscapedReading().has_value();
}

// The encoding of escapes the 7-bit bytes are written in; none when they are plain ASCII (or
// hold a byte above 127).
std::optional<TextReading> TextEncodingGuess::EscapedReading() const
{
    if (mEscaped)
        return *mEscaped;
    mEscaped.emplace();
    if (mHighBytes > 0 || mEscapedSample.isEmpty())
        return std::nullopt;
    const std::unique_ptr<uchardet, DetectorDelete> detector(uchardet_new());
    uchardet_handle_data(detector.get(), mEscapedSample.constData(), size_t(mEscapedSample.size()));
    uchardet_data_end(detector.get());
    QByteArray detected = uchardet_get_charset(detector.get());
    // uchardet does not name ISO-2022-CN: ICU's detector does.
    if (detected == "ASCII") {
        const std::vector<QByteArray> matches = CharsetMatches(mEscapedSample);
        detected = matches.empty() ? QByteArray() : matches.front();
    }
    const auto named = std::find_if(std::begin(kEscapedEncodings), std::end(kEscapedEncodings),
                                    [&](const char* inName) { return detected == inName; });
    if (named == std::end(kEscapedEncodings))
        return std::nullopt;
    QStringDecoder converter(*named);
    const QString text = converter.decode(mEscapedSample);
    if (!converter.isValid() || converter.hasError())
        return std::nullopt;
    // A plain text's "~{" followed by letters reads as rare ideographs.
    if (std::strcmp(*named, "HZ-GB-2312") == 0 && CommonShareOf(text, "GB18030").value_or(0) < 0.5)
        return std::nullopt;
    *mEscaped = TextReading::OfConverter(*named, QString::fromLatin1(*named), true);
    return *mEscaped;
}

bool TextEncodingGuess::IsEscapedEncodingName(const QString& inName)
{
    return std::any_of(std::begin(kEscapedEncodings), std::end(kEscapedEncodings),
                       [&](const char* inEscaped) { return inName == QLatin1String(inEscaped); });
}

qint64 TextEncodingGuess::ControlCharacters() const
{
    return mForeign + (mShifts > 0 && !IsEscapedEncoding() ? mShifts : 0);
}

// True when the words weighed are few: too few for the detector's statistics of the scripts of
// several bytes a character.
bool TextEncodingGuess::IsShortSample() const
{
    return !mWords.isEmpty() && mWords.size() <= kShortSample;
}

std::vector<qint64> TextEncodingGuess::FirstNulLines() const
{
    // Those that only pad the end are no part of the text.
    const qint64 textEnd = mBytes - mNulRun;
    std::vector<qint64> lines;
    for (const auto& [offset, line] : mFirstNuls) {
        if (offset < textEnd && (lines.empty() || lines.back() != line))
            lines.push_back(line);
    }
    return lines;
}

std::optional<bool> TextEncodingGuess::Utf16LittleEndian() const
{
    const qint64 nuls = mNulsEven + mNulsOdd;
    // Latin text in UTF-16 is half NULs, all on one side of its characters' bytes; a list of
    // names in other scripts still has its addresses' and separators'.
    if (mBytes < 2 || nuls * 7 < mBytes)
        return std::nullopt;
    if (mNulsOdd * 10 >= nuls * 9)
        return true;
    if (mNulsEven * 10 >= nuls * 9)
        return false;
    return std::nullopt;
}

bool TextEncodingGuess::IsText() const
{
    if (Utf16LittleEndian())
        return true;
    // NULs that only pad the file's end are no sign of another kind of file; NULs standing alone
    // among text, not too many of them, are a slip of the program that wrote it (a picture or
    // an archive holds runs of them, and other control characters besides).
    const qint64 nuls = Nuls();
    const qint64 pairedInRun = std::max<qint64>(0, mNulRun - 1);
    const bool strayNuls = mPairedNuls - pairedInRun == 0 && nuls * 8 <= mBytes;
    const qint64 foreign = ControlCharacters() + (strayNuls ? 0 : nuls);
    constexpr qint64 kFewest = 4;  // a stray control character or two is a slip, not a kind of file
    constexpr qint64 kShare = 50; // more than one byte in fifty
    return foreign < kFewest || foreign * kShare <= mBytes;
}

QString TextEncodingGuess::Decode(QByteArrayView inBytes, EEncoding inEncoding)
{
    QString text;
    text.reserve(inBytes.size());
    for (qsizetype at = 0; at < inBytes.size(); ++at) {
        const char32_t character = CharacterOf(uchar(inBytes[at]), inEncoding);
        if (character <= 0xFFFF)
            text.append(QChar(char16_t(character)));
        else
            text.append(QString::fromUcs4(&character, 1));
    }
    return text;
}

QString TextEncodingGuess::Name(EEncoding inEncoding)
{
    switch (inEncoding) {
    case EEncoding::windows1252: return QStringLiteral("Windows-1252");
    case EEncoding::macRoman: return QStringLiteral("Mac OS Roman");
    case EEncoding::iso8859_2: return QStringLiteral("ISO-8859-2");
    case EEncoding::windows1250: return QStringLiteral("Windows-1250");
    case EEncoding::iso8859_15: return QStringLiteral("ISO-8859-15");
    case EEncoding::iso8859_7: return QStringLiteral("ISO-8859-7");
    case EEncoding::windows1253: return QStringLiteral("Windows-1253");
    case EEncoding::windows1254: return QStringLiteral("Windows-1254");
    }
    return {};
}
