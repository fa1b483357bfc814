// RecipientTextParser: the records of a recipients text file's lines (RecipientTextReader reads
// the text and splits its lines into fields). Only lines holding "@" are recipients.
//
// The first line that begins "!!" is the header: it names the columns ("First Name", "Last
// Name", "Email Address"; any other name is kept in the record's columns), for every line of the
// file. A first line without "@" is a header too, as spreadsheets and contact exports write one,
// when its fields name an address column ("Email", "E-mail 1 - Value", "Primary Email",
// "E-Mail-Adresse", "Courriel", ...; "First Name", "Vorname", "Prénom", "Surname", ... beside
// it) or when it splits as the lines with "@" after it do. Field i of a line belongs to column i, an empty field
// leaving its column empty. A line's address is the first of its e-mail columns that holds an
// "@" (under "!!" the later first; under a spreadsheet's header in the file's order, primary
// before secondary), the other e-mail columns adding none; a column named "Address" alone (most
// often the postal address) is looked at only when none does, and under a spreadsheet header
// naming no such column every field of a line is looked at. A line without first and last name takes them from
// a "Name" column, else from the name its address is written with. Without a header a line
// holds an address, a name and an address (in either order), or first name, last name and
// addresses. Only a part that holds "@" is ever an address (another field in its place is
// dropped); an address field may hold mailboxes ("Ann Lee <ann@x.org>") and several addresses
// (MailboxText). Names are cut to 255 bytes on a character boundary; a longer address is refused.
//
// Two ways to use it: whole bytes at once, every recipient line kept (small texts); or, for a
// file of any size, a parser made for the reader's separator that is shown the header (TakeHeader,
// in a first pass) and then makes each line's record as the reader hands it over (RecordOf).
//
// Pure: no window, no preference. Any thread.
#pragma once

#include "Person.h"
#include "RecipientFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class RecipientTextParser {
public:
    // Reads the whole bytes and keeps their recipient lines.
    explicit RecipientTextParser(const QByteArray& inBytes);
    // A parser for lines of a text with this separator; it keeps no line.
    // inFirstLineHeads: the text's first line holds no "@" and a later line does
    // (RecipientTextReader::FirstLineHeadsAddresses), so it names the columns whatever its names.
    explicit RecipientTextParser(QChar inSeparator, bool inFirstLineHeads = false)
        : mSeparator(inSeparator)
        , mFirstLineHeads(inFirstLineHeads)
    {
    }

    // The kept lines that hold "@", in file order (the header excluded).
    SInt32 Count() const { return SInt32(mLines.size()); }
    bool HasHeader() const { return mHasHeader; }
    // True when the header is a line beginning "!!" (not a spreadsheet's first line).
    bool HasMarkedHeader() const { return mHasMarkedHeader; }
    // The record of kept line i; none (with the reason) as RecordOf.
    std::optional<Person> RecordAt(SInt32 inIndex, QString* outProblem = nullptr) const;

    // True when the line is the header (the first line beginning "!!", or a first line that
    // names the columns): its columns are taken. Shown every line in file order.
    bool TakeHeader(const RecipientFields& inFields);
    // Why the text's first line (shown to TakeHeader) is no recipient, naming it; for a text in
    // which no line holds "@". Empty when no line was shown.
    QString FirstLineProblem() const;
    // True for a line without "@" whose fields name an address column.
    static bool NamesColumns(const RecipientFields& inFields);
    // True for a line whose fields begin "!!", which the header line does.
    static bool BeginsHeader(const RecipientFields& inFields);
    // True for a line that holds "@": a recipient's.
    static bool IsRecipientLine(const RecipientFields& inFields);
    // The record of recipient line inNumber (1 for the first); none (with the reason, naming the
    // line) when it holds no address or its address is too long.
    std::optional<Person> RecordOf(const RecipientFields& inFields, qint64 inNumber, QString* outProblem = nullptr) const;

private:
    // The record of a line and its address uncut (a view of the line's field, or of ioStorage).
    Person RecordWithHeader(const RecipientFields& inFields, QStringView& outEmail, QString& ioStorage) const;
    static Person RecordWithoutHeader(const RecipientFields& inLine, QString& outEmail);
    static void NameFromWhole(RecipientColumns& ioColumns, const QString& inWholeName, const QString& inMailboxName);
    void FindEmailColumns();

    std::vector<RecipientFields> mLines;
    QStringList mColumns;
    std::vector<qsizetype> mEmailColumns; // where a line's address is looked for, in this order
    QChar mSeparator;
    bool mFirstLineHeads = false;
    qsizetype mFullNameColumn = -1; // a spreadsheet header's column of whole names
    bool mEveryField = false;       // no column is named for addresses: every field may hold one
    QString mFirstLine; // as it reads, cut short
    bool mHasHeader = false;
    bool mHasMarkedHeader = false;
    bool mSawLine = false;
    bool mHeaderOnFirstLine = false;
};
