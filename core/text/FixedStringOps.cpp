/*
 * Implements the shared rules of the fixed-capacity strings on a raw buffer. Writes go through
 * CopyCut with the room that is left, numbers are formatted through IntToTextBuffer, and
 * comparisons use memcmp or CompareNoCaseN over the shorter text's length.
 */
#include "FixedStringOps.h"

#include "DescriptorIO.h"
#include "FileErrors.h"
#include "TextHelpers.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace FixedStringOps {

void Assign(char* text, size_t limit, const char* source)
{
    // Assigning a buffer to itself would copy over its own bytes, so it is left as it is.
    if (source == text)
        return;
    CopyCut(text, source, source ? std::strlen(source) : 0, limit);
}

void AssignRange(char* text, size_t limit, const char* first, const char* last)
{
    // A null or reversed range gives the empty text.
    if (first == nullptr || last < first) {
        text[0] = 0;
        return;
    }
    // last is inclusive, so first and last on "abc" give 3 bytes; an earlier NUL cuts the count at
    // that byte.
    size_t count = size_t(last - first) + 1;
    const char* nul = static_cast<const char*>(std::memchr(first, 0, count));
    if (nul != nullptr)
        count = size_t(nul - first);
    CopyCut(text, first, count, limit);
}

void Append(char* text, size_t limit, const char* source)
{
    if (source == nullptr)
        return;
    size_t length = std::strlen(text);
    // The source goes after the existing text, with only limit - length bytes of room.
    CopyCut(text + length, source, std::strlen(source), limit - length);
}

void AppendChar(char* text, size_t limit, char c)
{
    size_t length = std::strlen(text);
    // With limit 10, a text of length 8 takes the character and a text of length 9 does not.
    if (limit - length < 2)
        return;
    text[length] = c;
    text[length + 1] = 0;
}

void SetNumber(char* text, size_t limit, long value)
{
    char digits[31];
    // The value is narrowed to SInt32 before formatting.
    IntToTextBuffer(digits, sizeof digits, SInt32(value));
    Assign(text, limit, digits);
}

void AppendNumber(char* text, size_t limit, long value)
{
    char digits[31];
    IntToTextBuffer(digits, sizeof digits, SInt32(value));
    Append(text, limit, digits);
}

void MakeLower(char* text)
{
    for (char* p = text; *p != 0; ++p)
        *p = LowerAscii(*p);
}

void ReplaceChar(char* text, char from, char to)
{
    for (char* p = text; *p != 0; ++p) {
        if (*p == from)
            *p = to;
    }
}

bool StartsWith(const char* text, const char* prefix, bool noCase)
{
    if (prefix == nullptr)
        return true;
    size_t count = std::strlen(prefix);
    // A prefix longer than the text cannot match, and returning here keeps the compare inside the
    // text.
    if (count > std::strlen(text))
        return false;
    return noCase ? CompareNoCaseN(text, prefix, count) == 0 : std::memcmp(text, prefix, count) == 0;
}

bool EndsWith(const char* text, const char* suffix, bool noCase)
{
    if (suffix == nullptr)
        return true;
    size_t count = std::strlen(suffix);
    size_t length = std::strlen(text);
    if (count > length)
        return false;
    // The tail is the last count bytes, so "name.TXT" with ".txt" and noCase matches.
    const char* tail = text + length - count;
    return noCase ? CompareNoCaseN(tail, suffix, count) == 0 : std::memcmp(tail, suffix, count) == 0;
}

size_t CopyLine(const char* line, char* buffer)
{
    // Appends to the text already in buffer, then adds '\n'. The buffer must hold a terminated
    // text and have room for the line plus two bytes. The length returned is counted before the
    // newline.
    std::strcat(buffer, line ? line : "");
    size_t length = std::strlen(buffer);
    buffer[length] = '\n';
    buffer[length + 1] = 0;
    return length;
}

OSErr WriteLine(const char* line, SInt16 refNum)
{
    std::string bytes(line ? line : "");
    bytes += '\n';
    // The line and its newline go out in one WriteFully call, and an errno failure is mapped to an
    // OSErr.
    return OSErrFromErrno(WriteFully(refNum, bytes.data(), bytes.size()));
}

}  // namespace FixedStringOps
