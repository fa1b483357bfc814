// Person: one imported recipient of a mailing: first name, last name and e-mail address (each
// at most 255 bytes of UTF-8, cut on a character boundary) and, for a line read under a header
// row, every column of that line by its name. A mailing keeps its imported recipients in an
// ImportedRecipients list; the document stores them as flat records of 768 bytes. In memory the
// three texts stand back to back in one string, as long as they are: a list of a hundred thousand
// people holds their names, not 768 bytes each (which the system had to clear page by page as
// the list grew: a third of a long import's time).
//
// Two records are equal when their three fields are equal byte for byte (letter case counts);
// the columns play no part. Plain value; any thread, one at a time.
#pragma once

#include "CString256.h"
#include "RecipientColumns.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Person {
public:
    using Columns = RecipientColumns;

    static constexpr size_t kFieldSize = 256;
    static constexpr size_t kFlatRecordSize = 3 * kFieldSize;

    Person() = default;
    // Each text cut to 255 bytes; null counts as empty.
    Person(const char* inFirstName, const char* inLastName, const char* inEmail);
    // "First Name", "Last Name" and "Email Address" (exact names) give the three fields; every
    // column is kept.
    explicit Person(Columns inColumns);
    // Reads one flat record (768 bytes): each field up to its NUL, at most 255 bytes; a field
    // that is not UTF-8 is read as Mac OS Roman (records written on a Mac).
    static Person FromFlatRecord(const char* inRecord);
    // Writes the three fields at offsets 0, 256 and 512, each followed by NULs.
    void ToFlatRecord(char* outRecord) const;

    bool operator==(const Person& inOther) const;

    // The first and the last name, with one blank between them only when both are there.
    QString CopyFullName() const;

    QString FirstName() const { return FromUtf8(FirstNameBytes()); }
    QString LastName() const { return FromUtf8(LastNameBytes()); }
    QString Email() const { return FromUtf8(EmailBytes()); }
    // The UTF-8 of each field, without a NUL after it.
    std::string_view FirstNameBytes() const { return std::string_view(mTexts).substr(0, mFirstLength); }
    std::string_view LastNameBytes() const { return std::string_view(mTexts).substr(mFirstLength, mLastLength); }
    std::string_view EmailBytes() const { return std::string_view(mTexts).substr(size_t(mFirstLength) + mLastLength); }
    void SetFirstName(const QString& inText);
    void SetLastName(const QString& inText);
    void SetEmail(const QString& inText);

    // True when a name given to a constructor was longer than its field and was cut (the import
    // tells it). Plays no part in equality.
    bool NameWasCut() const { return mNameCut; }
    // Of a name cut: which ("first name", "last name"; the longer when both were) and the
    // characters kept.
    QString CutName() const;
    qsizetype CutNameLength() const;

    // The line's columns, or none for records not read under a header row.
    const std::optional<Columns>& ColumnValues() const { return mColumns; }

private:
    static QString FromUtf8(std::string_view inBytes) { return QString::fromUtf8(inBytes.data(), qsizetype(inBytes.size())); }
    // The three fields from these texts (each already at most 255 bytes), which may be views of
    // this person's own: the new texts are made whole before they replace the old.
    void SetFields(std::string_view inFirst, std::string_view inLast, std::string_view inEmail);

    std::string mTexts; // first name, last name, e-mail address, back to back
    std::uint8_t mFirstLength = 0;
    std::uint8_t mLastLength = 0;
    bool mNameCut = false;
    std::optional<Columns> mColumns;
};

// True when the preference "Eliminate Duplicates" holds exactly "true".
bool GetEliminateDuplicates();
