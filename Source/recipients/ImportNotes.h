// ImportNotes: what an import of a recipients text file has to tell the user when it ends, beside
// the people it gave: the file's lines that gave no recipient (each one's reason is in the log),
// the encoding the file was read in where it had to be guessed (the whole file's: not UTF-8, read
// as Shift_JIS, say; or, in a UTF-8 file, that of the lines that were not UTF-8) with the first
// names read in it, so that a user sees at once whether they are right (those whose words read as
// no words first, each one, and counted), the NUL bytes left out
// of the text and where they stood, the lines
// whose people were listed without an address that cannot be sent to, people listed without
// a name (or without a first or last name) because no column of the file was read as one, the
// people whose names hold a character the encoding could not read (a private-use character or
// U+FFFD, written out as its code so that it shows), names cut to fit a record, lines without a
// header that gave one person several addresses, the repeats Eliminate Duplicates left out, and
// that the import was stopped before the file's end. Line numbers are the file's own (1 for
// the first), as an editor shows them.
//
// Plain value; any thread, one at a time.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class ImportNotes {
public:
    // Lines are added in file order; a number given twice is kept once.
    void AddLineWithoutRecipient(qint64 inLine);
    // The encoding guessed (empty when none was) and, in a UTF-8 file, the lines read in it.
    void SetEncoding(QString inGuessed, std::vector<qint64> inLines)
    {
        mGuessedEncoding = std::move(inGuessed);
        mSingleByteLines = std::move(inLines);
    }

    // "The file was not UTF-8 and was read as Shift_JIS"; for an encoding of 7-bit escapes, which
    // UTF-8 reads too, "The file was read as ISO-2022-JP".
    static QString FileReadAs(const QString& inEncoding);

    // A person's name as read in the encoding guessed, in file order (the first few are kept):
    // only names with a character beyond ASCII, which the encoding decided, are worth showing.
    void AddNameAsRead(const QString& inName);
    // True once every name the note can show has been given: the rest need not be made.
    bool HasEveryNameAsRead() const { return mMoreNames; }
    // A name read in the encoding guessed whose words read as no words (NameLetters): shown
    // before the others, every one up to a score of them, and counted.
    void AddDoubtfulName(const QString& inName);
    // inCount NUL bytes were left out of the text; inLines: the lines the first stood on.
    void SetNuls(qint64 inCount, std::vector<qint64> inLines)
    {
        mNuls = inCount;
        mNulLines = std::move(inLines);
    }

    const std::vector<qint64>& LinesWithoutRecipient() const { return mLinesWithoutRecipient; }
    const std::vector<qint64>& SingleByteLines() const { return mSingleByteLines; }
    bool IsEmpty() const
    {
        return mLinesWithoutRecipient.empty() && mGuessedEncoding.isEmpty() && mLinesWithAddressLeftOut.empty() &&
               mPeopleWithoutName == 0 && mNuls == 0 && mUnreadable.count == 0 && mCut.count == 0 &&
               mDuplicatesLeftOut == 0 && !mStopped;
    }

    // "3 lines gave no recipient: lines 4, 9, 12 — see the log"; empty when every line gave one.
    QString LinesWithoutRecipientText() const;
    // "The file was not UTF-8 and was read as Shift_JIS: 山田 太郎, 鈴木 一郎, …", or "Lines 5, 7
    // were not UTF-8 and were read as Windows-1252: Zoë Ng."; empty when no encoding was guessed.
    QString EncodingText() const;
    // "The file held 4 NUL bytes (on lines 2, 3): they were left out."; empty when it held none.
    QString NulsText() const;
    // Lines are added in file order; a number given twice is kept once.
    void AddLineWithAddressLeftOut(qint64 inLine);
    // inCount people were listed without a name; inColumns: the file's columns, none read as a name.
    // inWhich: "a name", or "a first name" or "a last name" where only that column is unknown.
    void SetPeopleWithoutName(qint64 inCount, const QStringList& inColumns, const QString& inWhich = QStringLiteral("a name"));
    // The person of line inLine, named inName as listed, holds a character no encoding reads.
    void AddUnreadableName(qint64 inLine, const QString& inName);
    // The name of line inLine's person was cut to fit a record: inName as listed, inWhich
    // ("first name", "last name") cut after inKept characters.
    void AddCutName(qint64 inLine, const QString& inName, const QString& inWhich, qsizetype inKept);
    // Eliminate Duplicates left out inCount people whose address was listed already.
    void SetDuplicatesLeftOut(qint64 inCount) { mDuplicatesLeftOut = inCount; }
    // The import was stopped after inDone of the inTotal lines with an address.
    void SetStopped(qint64 inDone, qint64 inTotal)
    {
        mStopped = true;
        mDone = inDone;
        mTotal = inTotal;
    }
    bool IsStopped() const { return mStopped; }

    // "2 names hold characters the encoding could not read: 張[U+E1D0]芝 (line 2), …"; empty when none.
    QString UnreadableNamesText() const;
    // "1 name was longer than the 255 bytes a recipient's name holds, and cut: 外外…: its first name
    // cut after 85 characters (line 2)."
    QString CutNamesText() const;
    // "Eliminate Duplicates left out 20000 people whose address was listed already."
    QString DuplicatesText() const;
    // "The import was stopped: 122787 of 1000000 lines were read; the list holds their people only."
    QString StoppedText() const;
    // The name with each character no encoding reads (private use, U+FFFD) written as its code.
    static QString ShownName(const QString& inName);
    const std::vector<qint64>& LinesWithAddressLeftOut() const { return mLinesWithAddressLeftOut; }
    // "Line 4 held an address that cannot be sent to: it was left out — see the log"; empty when none.
    QString AddressesLeftOutText() const;
    // "12 people were listed without a name: no column of the file (姓, 名) was read as one."
    QString PeopleWithoutNameText() const;

    // Every sentence, each on its own line.
    QString Text() const;

private:
    std::vector<qint64> mLinesWithoutRecipient;
    QString mGuessedEncoding;
    std::vector<qint64> mSingleByteLines;
    QStringList mNamesAsRead;
    bool mMoreNames = false;
    QStringList mDoubtfulNames;
    qint64 mDoubtfulCount = 0;
    qint64 mNuls = 0;
    std::vector<qint64> mNulLines;
    std::vector<qint64> mLinesWithAddressLeftOut;
    qint64 mPeopleWithoutName = 0;
    QStringList mUnreadColumns;
    QString mWithoutWhich = QStringLiteral("a name");
    // People named in a sentence: the first few by line and name, and how many in all.
    struct NamedPeople {
        qint64 count = 0;
        QStringList shown;
        void Add(qint64 inLine, const QString& inName);
        QString List() const;
    };
    NamedPeople mUnreadable;
    NamedPeople mCut;
    qint64 mDuplicatesLeftOut = 0;
    bool mStopped = false;
    qint64 mDone = 0;
    qint64 mTotal = 0;
};
