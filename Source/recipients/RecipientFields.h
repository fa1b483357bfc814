// RecipientFields: the fields of one line of a recipients text file, packed: one block holds how
// many there are, where each ends and their UTF-16 text back to back. An import keeps every
// recipient's line, so the blocks are not allocated one by one: they are cut from chunks of up
// to 4 MB that the lines share (RecipientFields.cpp), exactly as long as the line, and a copy
// shares its block. A chunk is freed when the last line cut from it is gone, so the memory
// follows the lines kept (save up to 64 MB of 4 MB chunks, kept for the next lines: fresh memory
// is dear); a line dropped right after it was made (a line that is no recipient's) gives its room
// back to the chunk.
//
// Fields are read as views into the block: a view stays valid while this value (or a copy
// sharing its block) lives. Plain value; any thread, one at a time (the counts of a block's and
// a chunk's users are atomic, so copies may live on other threads).
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

class RecipientFields {
public:
    RecipientFields() = default; // no fields
    RecipientFields(const QStringList& inFields);
    RecipientFields(std::initializer_list<QString> inFields) : RecipientFields(QStringList(inFields)) {}
    // The fields of inText that end at each of inEnds (ascending, the last at most inText's size).
    RecipientFields(QStringView inText, std::span<const qsizetype> inEnds);
    RecipientFields(const RecipientFields& inOther);
    RecipientFields(RecipientFields&& inOther) noexcept;
    RecipientFields& operator=(const RecipientFields& inOther);
    RecipientFields& operator=(RecipientFields&& inOther) noexcept;
    ~RecipientFields() { Drop(); }

    qsizetype Count() const { return mBlock ? Read(kCountSlot) : 0; }
    // Field i; empty past the last field. Inline: a line's fields are asked for a dozen times.
    QStringView At(qsizetype inIndex) const
    {
        if (inIndex < 0 || inIndex >= Count())
            return {};
        const qsizetype start = StartOf(inIndex);
        return QStringView(Characters() + start, EndOf(inIndex) - start);
    }
    // Every field's text, as one view (no separators between them).
    QStringView Text() const;
    // True when some field holds the character.
    bool Contains(QChar inChar) const { return Text().contains(inChar); }
    QStringList ToList() const;
    // The fields with the separator between them, as the line might have read unquoted.
    QString Joined(QChar inSeparator) const;
    // The same fields with field i's text replaced; i == Count() adds a field.
    RecipientFields Replaced(qsizetype inIndex, QStringView inText) const;

    // About this many characters of lines are to be made on this thread (a file is read): the
    // blocks are cut from large chunks from the start, so a long list takes huge pages at once
    // instead of growing through small ones (a page fault per 4 KB).
    static void Expect(qint64 inCharacters);

private:
    class Chunk;
    struct Cutter;

    // The block: [users][count][end of field 0]...[end of field count-1] as 32-bit numbers, then
    // the UTF-16 text.
    static constexpr qsizetype kCountSlot = 1;
    static constexpr qsizetype kFirstEndSlot = 2;

    qsizetype Read(qsizetype inSlot) const
    {
        std::uint32_t slot;
        std::memcpy(&slot, mBlock + inSlot * qsizetype(sizeof(slot)), sizeof(slot));
        return qsizetype(slot);
    }
    const char16_t* Characters() const
    {
        return reinterpret_cast<const char16_t*>(mBlock + (kFirstEndSlot + Count()) * qsizetype(sizeof(std::uint32_t)));
    }
    qsizetype StartOf(qsizetype inIndex) const { return inIndex == 0 ? 0 : Read(kFirstEndSlot + inIndex - 1); }
    qsizetype EndOf(qsizetype inIndex) const { return Read(kFirstEndSlot + inIndex); }
    size_t BlockBytes() const;
    void Share() const;
    // This value stops using its block; the last user of a block gives it back to its chunk.
    void Drop() noexcept;

    // Where this thread cuts its blocks.
    static thread_local Cutter sCutter;

    Chunk* mChunk = nullptr;
    char* mBlock = nullptr; // null for no fields
};
