/*
 * Converts between Mac OS Roman bytes and Unicode through one table of the 128 upper-half
 * characters, indexed by byte minus 128. Decoding passes ASCII through and maps the rest through
 * the table; encoding searches the table for the character.
 */
#include "MacRomanText.h"

#include "ByteDecoders.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string>

namespace {

using HighHalf = HighHalfTable;

// The characters of the bytes 128-255, read from the converter once; null when it is missing.
const HighHalf* MacRomanHighHalf()
{
    // The function-local static is read on the first call only, and C++ makes that first
    // initialization thread-safe.
    static const std::optional<HighHalf> table = ReadHighHalfTable("MACINTOSH");
    return table ? &*table : nullptr;
}

} // namespace

QString DecodeMacRoman(const QByteArray& bytes)
{
    const HighHalf* high = MacRomanHighHalf();
    std::u32string characters;
    characters.reserve(size_t(bytes.size()));
    for (const char byte : bytes) {
        const auto value = uint8_t(byte);
        if (value < 128)
            characters.push_back(char32_t(value));
        else
            characters.push_back(high ? (*high)[value - 128] : char32_t(0xFFFD));
    }
    return QString::fromStdU32String(characters);
}

QString DecodeUtf8OrMacRoman(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // One invalid sequence anywhere sends the whole text to Mac OS Roman; the two are never mixed.
    return utf8.hasError() ? DecodeMacRoman(bytes) : text;
}

bool MacRomanByteFor(char32_t character, char* byte)
{
    if (character < 128) {
        *byte = char(character);
        return true;
    }
    const HighHalf* high = MacRomanHighHalf();
    // U+FFFD never encodes, even where the table holds it.
    if (!high || character == 0xFFFD)
        return false;
    const auto found = std::find(high->begin(), high->end(), character);
    if (found == high->end())
        return false;
    *byte = char(128 + (found - high->begin()));
    return true;
}
