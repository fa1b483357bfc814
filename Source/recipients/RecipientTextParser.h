// RecipientTextParser: the people of a recipients text file's lines (RecipientTextReader reads
// the text, chooses its separator and splits its lines into fields). One survey decides the
// file's header and counts its lines holding "@"; one walk then gives each line's people, or
// why it gives nobody. The import and the check before `brevanto --import` both use them, so
// what the check accepts is what the import gives.
//
// The header: the first line beginning "!!" names the columns for every line of the file ("First
// Name", "Last Name", "Email Address" exactly; any other name is kept in the record's columns).
// Without one, a spreadsheet's or contact export's header row is the line that names an e-mail
// column ("Email", "E-mail 1 - Value", "E-Mail-Adresse", "Première adresse électronique",
// "メールアドレス", ...) above the first line with an address, else the line just above that
// line when it has a column for each of its fields; lines of notes above it are no people.
// Column names are known in the forms and languages exports write ("First Name [Required]",
// "Vorname", "姓", "ΕΠΩΝΥΜΟ", "Soyadı", "שם פרטי", "الاسم الاول", "ชื่อ", ...), a name column by
// its whole name (a company's "Όνομα εταιρείας" is none); field i of a line belongs to column i.
//
// A field gives addresses only when it stands in an e-mail column or is wholly addresses or
// mailboxes (MailboxText): a note or a title holding "@" never does, and an address the send
// would refuse is never listed (the line is told). The e-mail column is judged as a column: by
// its header's name, else as the column whose fields are addresses the send takes on most of
// the first thousand lines holding "@". Under a header a line is one person: the first e-mail
// column holding "@" gives the person's addresses (a cell of several gives them all), else a
// postal "Address" column; a field of another column never gives, replaces or spoils them (a
// member's handle "Ann@Home"), and a line whose e-mail field holds no address is told. Without
// a header, a field beside that column that looks like an address no send takes is a note. Without a header, a line that is only addresses or mailboxes (a list copied from a
// message's To field) gives one person per address, each with the name written with it; a line
// with a name gives that person every address on it. An address is never part of a name: a
// whole name ("Name" column, a field without a header, a mailbox's) "Last, First" is split at
// its comma, else at its last blank. Names are cut to 255 bytes on a character boundary; a
// longer address list is refused.
//
// Reading costs the size of the text, whatever its shape (a cell of megabytes, a line of a
// hundred thousand fields). An LDIF export ("dn:" records) is known, to be refused as such.
//
// Two ways to use it: whole bytes at once, every line's outcome kept (small texts); or, for a
// file of any size, Survey then Walk over a reader.
//
// Pure: no window, no preference. Any thread.
#pragma once

#include "Person.h"
#include "RecipientFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class RecipientTextReader;

class RecipientTextParser {
public:
    // What one line gave.
    struct LineOutcome {
        qint64 line = 0;            // the file's line (1 for the first)
        std::vector<Person> people; // in the order written
        // Why it gave nobody, or which of its addresses were left out; empty when it gave
        // everyone it holds.
        QString problem;
        bool counted = false; // it holds "@": one of the lines counted by the survey
    };
    // Shown each line's outcome in file order; false ends the walk.
    using OutcomeHandler = std::function<bool(LineOutcome& ioOutcome)>;

    RecipientTextParser() = default;
    // Reads the whole bytes and keeps every line's outcome.
    explicit RecipientTextParser(const QByteArray& inBytes);

    // Reads the text once to choose its encoding and separator, its header, and the count of its
    // lines holding "@"; false when the device fails.
    bool Survey(RecipientTextReader& ioReader);
    qint64 AddressLineCount() const { return mAddressLines; }
    QChar Separator() const { return mSeparator; }
    bool HasHeader() const { return mHasHeader; }
    // True when the header is a line beginning "!!".
    bool HasMarkedHeader() const { return mHasMarkedHeader; }
    // Why the text gives nobody, naming its first line (or its header); for a survey that
    // counted no line holding "@". Empty for an empty text.
    QString FirstLineProblem() const;
    // True when the file is an address book's LDIF export ("dn:" records), which is no list of
    // lines and columns.
    bool IsLdif() const { return mLdif; }
    // True when some line holds more than blanks and separators.
    bool HasTextLine() const { return mFirstTextLine > 0 || mHasMarkedHeader; }
    // The name no column of the header gives: "a name" when neither the first nor the last name
    // (nor a whole name) is read from a column, "a first name" or "a last name" when only the
    // other is; empty when both are, or there is no header row.
    QString MissingName() const;
    // The header's columns read as nothing (neither addresses nor names) when a name is missing
    // (MissingName); empty otherwise.
    QStringList UnreadNameColumns() const;

    // After a survey: each line that gives people or is to be told (a line without "@" and not
    // under a header, the header, an empty line are not); false when the device fails.
    bool Walk(RecipientTextReader& ioReader, const OutcomeHandler& inOutcome) const;
    // The people of one line, or why it gives none.
    LineOutcome OutcomeOf(const RecipientFields& inFields, qint64 inLine) const;

    // The whole bytes' outcomes.
    const std::vector<LineOutcome>& Outcomes() const { return mOutcomes; }
    std::vector<Person> People() const;
    SInt32 Count() const { return SInt32(mOutcomes.size()); }
    // The first person of outcome i; none (with the reason) when it gave nobody.
    std::optional<Person> RecordAt(SInt32 inIndex, QString* outProblem = nullptr) const;

    // True for a line whose fields begin "!!", which the header line does.
    static bool BeginsHeader(const RecipientFields& inFields);
    // True for a line that holds "@".
    static bool IsRecipientLine(const RecipientFields& inFields);

private:
    void TakeMarkedHeader(const RecipientFields& inFields);
    bool FindHeaderRow(RecipientTextReader& ioReader);
    void TakeHeaderRow(const RecipientFields& inFields);
    void FindEmailColumns();
    bool IsEmailColumn(qsizetype inIndex) const;
    void PeopleWithHeader(const RecipientFields& inFields, LineOutcome& ioOutcome) const;
    void PeopleWithoutHeader(const RecipientFields& inFields, LineOutcome& ioOutcome) const;
    bool ListLine(const RecipientFields& inFields, LineOutcome& ioOutcome) const;
    static bool Fits(const QString& inEmail, LineOutcome& ioOutcome);

    QChar mSeparator = QLatin1Char(',');
    QStringList mColumns;
    std::vector<qsizetype> mEmailColumns;  // where a line's address is looked for, in this order
    std::vector<qsizetype> mPostalColumns; // looked at when no e-mail column holds "@"
    std::vector<bool> mAddressColumn;      // by column: one of the two above
    qsizetype mFullNameColumn = -1;        // a spreadsheet header's column of whole names
    bool mEveryField = false;              // no column is named for addresses: every field may hold them
    bool mHasHeader = false;
    bool mHasMarkedHeader = false;
    qint64 mHeaderLine = 0; // a header row's line
    QString mFirstLine;     // as it reads, cut short
    QString mHeaderText;    // a header row as it reads, cut short
    qint64 mAddressLines = 0;
    qint64 mFirstTextLine = 0;   // the first line holding more than blanks; 0 for none
    QString mFirstText;          // that line as it reads, cut short
    qsizetype mJudgedColumn = -1; // the column holding addresses on most lines; -1 for none
    bool mLdif = false;
    std::vector<LineOutcome> mOutcomes;
};
