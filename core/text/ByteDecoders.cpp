/*
 * Classifies and decodes byte strings whose encoding is unknown. IsAscii answers the common case
 * fast, and IsValidUtf8 builds on it. DecodeTextFileBytes first looks for a UTF-16 or UTF-8
 * byte-order mark, then tries UTF-8, then falls back to the likeliest single-byte reading from
 * TextEncodingGuess. ReadByteTable runs each byte alone through an iconv converter to build a
 * 256-entry table, and ReadHighHalfTable keeps the upper half of that table. None of the functions
 * keep state between calls.
 */
#include "ByteDecoders.h"

#include "CharacterTables.h"
#include "TextEncodingGuess.h"

#include <QList>
#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

QString DecodeWindows1252(const QByteArray& inBytes)
{
    QString text;
    text.reserve(inBytes.size());
    for (const char byte : inBytes) {
        const auto code = unsigned(static_cast<unsigned char>(byte));
        if (code < 0x80) {
            text.append(QChar(char16_t(code)));
            continue;
        }
        // A zero from the table marks a byte with no character. fromUcs4 would turn a character
        // above 16 bits into a surrogate pair.
        const char32_t character = CCharacterTables::Windows1252Character(code);
        text.append(character != 0 ? QString::fromUcs4(&character, 1) : QString(QChar(0xFFFD)));
    }
    return text;
}

bool IsAscii(QByteArrayView inBytes)
{
    // Eight bytes at a time: a megabyte of a list is read through in a blink.
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const char* at = inBytes.data();
    const char* const end = at + inBytes.size();
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        // memcpy reads the eight bytes without needing an aligned load. The mask keeps the top bit
        // of each byte, so any byte of 0x80 or more makes the word nonzero. A 13-byte input is one
        // word test plus five single-byte tests at the end.
        std::memcpy(&word, at, sizeof word);
        if (word & kHighs)
            return false;
    }
    return std::all_of(at, end, [](char inByte) { return uchar(inByte) < 0x80; });
}

bool IsValidUtf8(QByteArrayView inBytes)
{
    // ASCII is UTF-8 as it stands: most names and addresses need no decoding to tell.
    if (IsAscii(inBytes))
        return true;
    // Stateless, so each call judges the whole view on its own, with no partial sequence carried
    // over from an earlier call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(inBytes); // the decoder works only when its result is taken
    return !utf8.hasError();
}

bool IsUnreadableCharacter(char32_t inCharacter)
{
    return inCharacter == 0xFFFD || (inCharacter >= 0xE000 && inCharacter <= 0xF8FF) || inCharacter >= 0xF0000;
}

bool HoldsUnreadableCharacter(std::string_view inUtf8)
{
    // Every such character is written from a lead byte of 0xEE on: most names hold none.
    for (size_t at = 0; at < inUtf8.size(); ++at) {
        if (uchar(inUtf8[at]) < 0xEE)
            continue;
        // Up to four bytes cover the longest UTF-8 sequence, and fewer are taken near the end.
        // Only the first decoded character is tested.
        const QString character = QString::fromUtf8(inUtf8.data() + at, qsizetype(std::min<size_t>(4, inUtf8.size() - at)));
        if (!character.isEmpty() && IsUnreadableCharacter(character.toUcs4().front()))
            return true;
    }
    return false;
}

QString DecodeTextFileBytes(const QByteArray& inBytes)
{
    if (inBytes.startsWith("\xFF\xFE") || inBytes.startsWith("\xFE\xFF")) {
        // FF FE selects little-endian and FE FF big-endian. mid(2) drops the mark before decoding.
        QStringDecoder utf16(inBytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(inBytes.mid(2));
    }
    const QByteArray bytes = inBytes.startsWith("\xEF\xBB\xBF") ? inBytes.mid(3) : inBytes;
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // The bytes are not UTF-8, so the guesser scores them and the whole file is decoded in the
    // single likeliest encoding.
    TextEncodingGuess guess;
    guess.AddBesideUtf8(bytes);
    return TextEncodingGuess::Decode(bytes, guess.Likeliest());
}

std::optional<HighHalfTable> ReadHighHalfTable(const char* inConverterName)
{
    const std::optional<std::array<char32_t, 256>> table = ReadByteTable(inConverterName);
    if (!table)
        return std::nullopt;
    HighHalfTable high{};
    // Entries 128-255 move to 0-127, so high[0] is the character of byte 128.
    std::copy(table->begin() + 128, table->end(), high.begin());
    return high;
}

std::optional<std::array<char32_t, 256>> ReadByteTable(const char* inConverterName)
{
    iconv_t converter = iconv_open("UTF-32LE", inConverterName);
    if (converter == iconv_t(-1))
        return std::nullopt;
    std::array<char32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        char in = char(byte);
        unsigned char out[4] = {};
        char* inPointer = &in;
        char* outPointer = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr); // a failed byte leaves no state behind
        // Success needs iconv to consume the byte and fill all four output bytes, which is exactly
        // one UTF-32 character. The little-endian bytes are assembled by hand: output 41 00 00 00
        // gives 0x41.
        const bool ok = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != size_t(-1) && outLeft == 0;
        table[size_t(byte)] = ok ? char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : 0xFFFD;
    }
    iconv_close(converter);
    return table;
}
