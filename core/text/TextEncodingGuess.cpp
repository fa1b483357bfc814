#include "TextEncodingGuess.h"

#include "ByteDecoders.h"
#include "CharacterTables.h"
#include "MacRomanText.h"

#include <QStringView>

#include <algorithm>

namespace {

using EEncoding = TextEncodingGuess::EEncoding;

constexpr EEncoding kAllEncodings[] = {EEncoding::windows1252, EEncoding::macRoman, EEncoding::iso8859_2,
                                     EEncoding::windows1250};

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
        return made;
    }();
    return tables[size_t(inEncoding)];
}

char32_t CharacterOf(uchar inByte, EEncoding inEncoding)
{
    return inByte < 0x80 ? char32_t(inByte) : Table(inEncoding)[inByte - 0x80];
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

// Letters an encoding holds that names and words of its languages seldom use: one of them is weak
// evidence that the encoding is right (Windows-1252's "š" is Mac OS Roman's "ö").
bool IsRareLetter(char32_t inCharacter, EEncoding inEncoding)
{
    static const QString kRare = QStringLiteral(u"ªºµƒıﬁﬂŒœŸ");
    static const QString kRareInWestern = QStringLiteral(u"ŠšŽž");
    const bool western = inEncoding == EEncoding::windows1252 || inEncoding == EEncoding::macRoman;
    const QChar character{char16_t(inCharacter)};
    return kRare.contains(character) || (western && kRareInWestern.contains(character));
}

// Punctuation that texts use beside words: quotes, dashes, the ellipsis, currency and the like.
bool IsTextPunctuation(char32_t inCharacter)
{
    static const QString kPunctuation = QStringLiteral(u"‘’‚“”„«»‹›–—…•€£¥¢°§©®™±×÷·¿¡\u00A0");
    return inCharacter <= 0xFFFF && kPunctuation.contains(QChar(char16_t(inCharacter)));
}

// How much the character read for a byte above 127 looks like text where it stands.
int Score(char32_t inCharacter, EKind inBefore, EKind inAfter, EEncoding inEncoding)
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
    return IsRareLetter(inCharacter, inEncoding) ? 1 : 3;
}

// Control characters are in no text; those that text files do hold are not counted: tab, line
// ends, form and line feeds, the end-of-file mark of old DOS files, the group separator that
// database exports write between repeated values.
bool IsForeign(uchar inByte)
{
    if (inByte == 0x7F)
        return true;
    if (inByte >= 0x20)
        return false;
    return !(inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' || inByte == '\r' || inByte == 0x1A ||
             inByte == 0x1D);
}

} // namespace

void TextEncodingGuess::Add(QByteArrayView inBytes, bool inWeigh)
{
    const auto* bytes = reinterpret_cast<const uchar*>(inBytes.data());
    const qsizetype size = inBytes.size();
    for (qsizetype at = 0; at < size; ++at) {
        const uchar byte = bytes[at];
        if (byte == 0) {
            ((mBytes + at) % 2 == 0 ? mNulsEven : mNulsOdd) += 1;
            ++mNulRun;
        } else {
            mNulRun = 0;
        }
        mForeign += IsForeign(byte) ? 1 : 0;
        if (byte < 0x80 || !inWeigh)
            continue;
        const uchar before = at > 0 ? bytes[at - 1] : uchar(mLast);
        const uchar after = at + 1 < size ? bytes[at + 1] : uchar(' ');
        for (const EEncoding candidate : kAllEncodings) {
            mScores[size_t(candidate)] += Score(CharacterOf(byte, candidate), KindOf(CharacterOf(before, candidate)),
                                                KindOf(CharacterOf(after, candidate)), candidate);
        }
    }
    if (size > 0)
        mLast = char(bytes[size - 1]);
    mBytes += size;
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
        Add(line, !IsValidUtf8(line));
        start = end;
    }
}

TextEncodingGuess::EEncoding TextEncodingGuess::Likeliest() const
{
    // max_element keeps the first of equals: the earlier candidate wins a tie.
    return EEncoding(std::max_element(mScores.begin(), mScores.end()) - mScores.begin());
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
    // NULs that only pad the file's end are no sign of another kind of file.
    const qint64 foreign = mForeign - mNulRun;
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
    }
    return {};
}
