// RecipientFields: the fields of one line of a recipients text file, packed: one block holds how
// many there are, where each ends and their UTF-16 text back to back. A line costs one
// allocation however many fields it has (an import keeps every recipient's line), and a copy
// shares the block (Qt's implicit sharing underneath).
//
// Fields are read as views into the block: a view stays valid while this value (or a copy
// sharing its block) lives. Plain value; any thread, one at a time.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <span>

class RecipientFields {
public:
    RecipientFields() = default; // no fields
    RecipientFields(const QStringList& inFields);
    RecipientFields(std::initializer_list<QString> inFields) : RecipientFields(QStringList(inFields)) {}
    // The fields of inText that end at each of inEnds (ascending, the last at most inText's size).
    RecipientFields(QStringView inText, std::span<const qsizetype> inEnds);

    qsizetype Count() const { return mBlock.isEmpty() ? 0 : Read(0); }
    // Field i; empty past the last field.
    QStringView At(qsizetype inIndex) const;
    // Every field's text, as one view (no separators between them).
    QStringView Text() const;
    // True when some field holds the character.
    bool Contains(QChar inChar) const { return Text().contains(inChar); }
    QStringList ToList() const;
    // The fields with the separator between them, as the line might have read unquoted.
    QString Joined(QChar inSeparator) const;
    // The same fields with field i's text replaced; i == Count() adds a field.
    RecipientFields Replaced(qsizetype inIndex, QStringView inText) const;

private:
    // [count][end of field 0]...[end of field count-1] as qsizetype, then the UTF-16 text.
    qsizetype Read(qsizetype inSlot) const;
    const char16_t* Characters() const;
    qsizetype StartOf(qsizetype inIndex) const { return inIndex == 0 ? 0 : Read(inIndex); }

    QByteArray mBlock;
};
