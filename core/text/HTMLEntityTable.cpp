/*
 * Builds an entity table from a TAB-separated text and answers lookups both ways. The constructor
 * copies the text into mText and cuts it into lines by writing NULs over line ends. ReadLine cuts
 * each line into columns the same way, so every Entry points into that one buffer, and the buffer
 * lives exactly as long as the table. DecodeEntities and EncodeEntities work through
 * CharacterForEntity and EntityForCharacter. Their backward scans let a later line win over an
 * earlier line with the same key.
 */
#include "HTMLEntityTable.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Splits the next TAB-separated column off `cursor` (runs of TABs count as one); null at the end.
char* NextColumn(char*& cursor)
{
    // Leading TABs are skipped, so a run of TABs, or a TAB before the first column, never yields
    // an empty column.
    while (*cursor == '\t')
        ++cursor;
    if (*cursor == 0)
        return nullptr;
    char* column = cursor;
    while (*cursor != 0 && *cursor != '\t')
        ++cursor;
    // The NUL ends the column in place. At the buffer's end the cursor stays on the final NUL, so
    // the next call returns null.
    if (*cursor == '\t')
        *cursor++ = 0;
    return column;
}

// Bytes of the first character of a non-empty column (a byte that starts no UTF-8 sequence counts
// as one character).
size_t FirstCharacterLength(const char* column)
{
    char32_t ignored;
    return ReadCharacter(column, std::strlen(column), ignored);
}

}  // namespace

CHTMLEntityTable::CHTMLEntityTable(const char* tableText)
{
    // A null table text is read as an empty one, which gives a table with no entries.
    const size_t length = tableText != nullptr ? std::strlen(tableText) : 0;
    mText = std::make_unique<char[]>(length + 1);
    if (length > 0)
        std::memcpy(mText.get(), tableText, length);
    mText[length] = 0;

    int linesRead = 0;
    char* cursor = mText.get();
    // linesRead counts only non-empty lines, and each line adds at most one entry, so
    // mEntries[mCount++] in ReadLine never passes kCapacity.
    while (*cursor != 0 && linesRead < kCapacity) {
        while (IsLineEnd(*cursor))
            ++cursor;
        if (*cursor == 0)
            break;
        char* line = cursor;
        while (*cursor != 0 && !IsLineEnd(*cursor))
            ++cursor;
        // On a CRLF ending the CR becomes the NUL, and the LF is skipped as a gap on the next
        // pass.
        if (*cursor != 0)
            *cursor++ = 0;
        ++linesRead;
        ReadLine(line);
    }
}

void CHTMLEntityTable::ReadLine(char* line)
{
    char* cursor = line;
    char* character = NextColumn(cursor);
    char* entity = NextColumn(cursor);
    char* secondForm = NextColumn(cursor);
    // A line with fewer than three columns adds nothing; columns after the third stay in the
    // buffer unread.
    if (character == nullptr || entity == nullptr || secondForm == nullptr)
        return;
    Entry& entry = mEntries[mCount++];
    entry.character = character;
    entry.entity = entity;
    entry.secondForm = secondForm;
    // The lengths are clamped to INT16_MAX so they fit SInt16. mLongest keeps the largest entity
    // or second-form length seen.
    entry.entityLength = SInt16(std::min<size_t>(std::strlen(entity), INT16_MAX));
    entry.secondFormLength = SInt16(std::min<size_t>(std::strlen(secondForm), INT16_MAX));
    mLongest = std::max({mLongest, entry.entityLength, entry.secondFormLength});
}

const char* CHTMLEntityTable::CharacterForEntity(const char* entity) const
{
    if (entity == nullptr)
        return nullptr;
    // The entity column is tried on every entry before any second form, so an entity match on an
    // early line beats a second-form match on a later one.
    for (int i = mCount - 1; i >= 0; --i) {
        if (std::strcmp(mEntries[i].entity, entity) == 0)
            return mEntries[i].character;
    }
    for (int i = mCount - 1; i >= 0; --i) {
        if (std::strcmp(mEntries[i].secondForm, entity) == 0)
            return mEntries[i].character;
    }
    return nullptr;
}

const char* CHTMLEntityTable::EntityForCharacter(const char* character, size_t length) const
{
    if (character == nullptr || length == 0)
        return nullptr;
    for (int i = mCount - 1; i >= 0; --i) {
        const char* column = mEntries[i].character;
        // The check column[length] == 0 demands the whole column: for two bytes "é", a column
        // holding just "é" matches, but a longer column starting with "é" does not.
        if (std::strncmp(column, character, length) == 0 && column[length] == 0)
            return mEntries[i].entity;
    }
    return nullptr;
}

void CHTMLEntityTable::DecodeEntities(char* text) const
{
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    char entity[kLongestEntitySpan + 1];
    for (char* amp = std::strchr(text, '&'); amp != nullptr; amp = std::strchr(amp + 1, '&')) {
        // With no ';' after this '&', none follows any later '&' either, so decoding can stop.
        const char* semicolon = std::strchr(amp, ';');
        if (semicolon == nullptr)
            return;
        const size_t span = size_t(semicolon - amp);
        // span runs from '&' up to, not including, ';'. For "&amp;", span is 4: 5 bytes plus a NUL
        // are copied, and a buffer of 17 bytes holds any span up to 15.
        if (span >= kLongestEntitySpan)
            continue;
        std::memcpy(entity, amp, span + 1);
        entity[span + 1] = 0;
        const char* character = CharacterForEntity(entity);
        if (character == nullptr)
            continue;
        // Only the first character of the character column is written. If it is longer than the
        // entity text, the entity is left as it is, so the text never grows.
        const size_t characterLength = FirstCharacterLength(character);
        if (characterLength > span + 1)
            continue;
        std::memcpy(amp, character, characterLength);
        char* tail = amp + span + 1;
        // For example, "a&amp;b" has length 7, amp at 1, span 4 and character "&". The tail "b"
        // and its NUL (7 - 6 + 1 = 2 bytes) move to index 2, and length drops by 4 to 3, giving
        // "a&b".
        std::memmove(amp + characterLength, tail, length - size_t(tail - text) + 1);
        length -= span + 1 - characterLength;
        // amp ends on the last byte written, so the next search starts after the replacement and a
        // '&' just written is not decoded again: "&amp;lt;" becomes "&lt;", not "<".
        amp += characterLength - 1;
    }
}

char* CHTMLEntityTable::EncodeEntities(const char* text) const
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    std::string out;
    out.reserve(length + length / 8 + 1);
    size_t index = 0;
    while (index < length) {
        char32_t ignored;
        // The bytes of one whole character are looked up together, so a multi-byte character
        // matches a character column as a unit.
        const size_t width = ReadCharacter(text + index, length - index, ignored);
        const char* entity = EntityForCharacter(text + index, width);
        if (entity != nullptr)
            out.append(entity);
        else
            out.append(text + index, width);
        index += width;
    }
    // The result includes the terminating NUL. A null or empty text yields an empty string, never
    // null.
    char* result = new char[out.size() + 1];
    std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}
