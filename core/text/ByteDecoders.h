// Checks and decoders for text bytes of unknown origin: whether they are UTF-8, and the
// Windows-1252 reading of files written on Windows (Mac OS Roman lives in MacRomanText.h).
// Pure functions over bytes; any thread; nothing throws except allocation.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// Every byte as its Windows-1252 character; the five codes that stand for none become U+FFFD.
QString DecodeWindows1252(const QByteArray& inBytes);
// True when every byte is below 128.
bool IsAscii(QByteArrayView inBytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(QByteArrayView inBytes);
// True for a character that stands where a decoder could read none: U+FFFD, or a private-use
// character (what a converter gives for a code its table leaves to private use, such as plain
// Big5's reading of Hong Kong characters). A name holding one is not as its file wrote it.
bool IsUnreadableCharacter(char32_t inCharacter);
// True when UTF-8 bytes hold such a character.
bool HoldsUnreadableCharacter(std::string_view inUtf8);
// A text file as users bring it: UTF-16 by its byte-order mark, else UTF-8 (a byte-order mark
// dropped), else the whole file in the single-byte encoding that makes its bytes letters
// (TextEncodingGuess: Windows-1252, Mac OS Roman, ...).
QString DecodeTextFileBytes(const QByteArray& inBytes);

// The characters of the bytes 128-255 in a single-byte encoding, read from the C library's
// converter of that name ("MACINTOSH", "ISO-8859-2"); a byte the encoding leaves undefined reads
// as U+FFFD. None when the converter is missing.
using HighHalfTable = std::array<char32_t, 128>;
std::optional<HighHalfTable> ReadHighHalfTable(const char* inConverterName);
// The same for every byte (0-255): a few encodings write letters below 128 too.
std::optional<std::array<char32_t, 256>> ReadByteTable(const char* inConverterName);
