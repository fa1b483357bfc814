// ImportedRecipients: a mailing's imported recipients in list order: the program's CList<Person>
// with an index beside it, so recipient i is found at once and a duplicate (three equal fields,
// or the same address letter case aside) by a hash of its address instead of a walk. Records are reached by 0-based position.
//
// Invariant: the index describes the list after every public call (the list is changed only
// through this class); so does the hash table once it is built, at the first question about
// duplicates (a list nobody asks, as a long import without "Eliminate Duplicates", never pays
// for it). Pointers to records stay valid until the record is
// removed. GUI thread only (the importers' cooperative threads run on it).
#pragma once

#include "CList.h"
#include "HashedPointers.h"
#include "Person.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

class ImportedRecipients {
public:
    enum class EField { firstName, lastName, email };

    ImportedRecipients() = default;
    ImportedRecipients(const ImportedRecipients&) = delete;
    ImportedRecipients& operator=(const ImportedRecipients&) = delete;

    SInt32 Count() const { return SInt32(mIndex.size()); }
    // Null outside 0..Count()-1.
    const Person* At(SInt32 inIndex) const;

    void Append(const Person& inPerson);
    void Append(Person&& inPerson);
    // Room for this many more records, so a long import grows its index once and takes its
    // records' nodes from one block.
    void Reserve(SInt32 inMore);
    // True when a record with the same three fields is in the list.
    bool Contains(const Person& inPerson) const;
    // True when a record with the same address text, letter case aside (ASCII), is in the list:
    // the duplicate that the "Eliminate Duplicates" setting leaves out. An empty address never is.
    bool ContainsAddress(const Person& inPerson) const;
    void RemoveAll();
    // Removes the records at these positions (any order, repeats and bad positions ignored).
    void RemoveAt(std::vector<SInt32> inIndexes);
    // Replaces one field of recipient i (cut to 255 bytes); false outside the list.
    bool SetField(SInt32 inIndex, EField inField, const QString& inText);

    // A number that changes with every change of the list (to tell whether it was edited).
    UInt64 Generation() const { return mGeneration; }
    // The recipients as flat records back to back (Count() x 768 bytes); empty for no recipients.
    QByteArray ToData() const;
    // inCount of those bytes from inOffset on, made without the rest (the range lies within them).
    void ReadFlatRecords(size_t inOffset, char* outBytes, size_t inCount) const;
    // Appends one record per whole 768-byte record of the data; a trailing part is ignored.
    void AppendFromData(const QByteArray& inData);
    // The same for data handed over: when no other copy shares it, it is spent on the way.
    void AppendFromData(QByteArray&& inData);

private:
    using HashTable = HashedPointers<const Person>;

    static size_t Hash(const Person& inPerson);
    // The list's last record was just appended: the index and the hash table take it.
    void TakeLast();
    void AppendRecords(const QByteArray& inData, bool inSpend);
    void Rebuild();
    // The hash table, built now when it was not yet.
    const HashTable& Hashed() const;

    CList<Person> mList;
    std::vector<Person*> mIndex;
    mutable HashTable mByHash;
    mutable bool mHashed = false;
    UInt64 mGeneration = 0;
};
