// ImportedRecipients: a mailing's imported recipients in list order: the program's CList<Person>
// with an index beside it, so recipient i is found at once and a duplicate by a hash instead of
// a walk: an address of the same mailbox (MailboxIdentity: letter case and the forms of its
// domain aside) by a hash of the mailbox; the same person (equal names, the same mailbox) by a
// hash of all three, so many rows of one address with other names never make one long chain to
// walk. Records are reached by 0-based position.
//
// Invariant: the index describes the list after every public call (the list is changed only
// through this class); so does each hash table once it is built, at the first question it
// answers (a list nobody asks, as a long import without "Eliminate Duplicates", never pays for
// it). Pointers to records stay valid until the record is removed. GUI thread only (the
// importers' cooperative threads run on it).
#pragma once

#include "CList.h"
#include "HashedPointers.h"
#include "Person.h"

#include <QByteArray>

#include <cstddef>
#include <string_view>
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
    // True when a record with the same names (byte for byte) and an address of the same mailbox
    // is in the list: the person is listed already.
    bool Contains(const Person& inPerson) const;
    // True when a record with an address of the same mailbox (MailboxIdentity) is in the list:
    // the duplicate that the "Eliminate Duplicates" setting leaves out. An empty address never is.
    bool ContainsAddress(const Person& inPerson) const;
    void RemoveAll();
    // Removes the records at these positions (any order, repeats and bad positions ignored).
    void RemoveAt(std::vector<SInt32> inIndexes);
    // Replaces one field of recipient i (cut to 255 bytes); false outside the list.
    bool SetField(SInt32 inIndex, EField inField, const QString& inText);

    // A number that changes with every change of the list (to tell whether it was edited).
    UInt64 Generation() const { return mGeneration; }
    // The list as it stands is what an import gave before it was stopped: a part of its file's.
    // Any change of the list ends it.
    void MarkStoppedShort() { mStoppedShortAt = mGeneration; }
    bool IsStoppedShort() const { return mStoppedShortAt == mGeneration; }
    // The recipients as flat records back to back (Count() x 768 bytes); empty for no recipients.
    QByteArray ToData() const;
    // inCount of those bytes from inOffset on, made without the rest (the range lies within them).
    void ReadFlatRecords(size_t inOffset, char* outBytes, size_t inCount) const;
    // Appends one record per whole 768-byte record of the data; a trailing part is ignored.
    void AppendFromData(const QByteArray& inData);
    // The same for data handed over: when no other copy shares it, it is spent on the way.
    void AppendFromData(QByteArray&& inData);

private:
    // The records by one hash of theirs, built at the first question.
    struct HashIndex {
        using Function = size_t (*)(const Person&);
        explicit HashIndex(Function inHash) : hash(inHash) {}
        void Add(const Person* inPerson) { if (built) table.Add(hash(*inPerson), inPerson); }
        void Remove(const Person* inPerson) { if (built) table.Remove(hash(*inPerson), inPerson); }
        void Clear();
        Function hash;
        HashedPointers<const Person> table;
        bool built = false;
    };

    static size_t Hash(const Person& inPerson);
    // The hash of a mailbox's bytes (MailboxBytes), letter case aside (ASCII).
    static size_t HashOfMailbox(std::string_view inMailbox);
    static size_t HashOfRecord(const Person& inPerson);
    static size_t HashOfRecord(const Person& inPerson, size_t inMailboxHash);
    // The list's last record was just appended: the index and the hash tables take it.
    void TakeLast();
    void AppendRecords(const QByteArray& inData, bool inSpend);
    void Rebuild();
    // The hash table, built now when it was not yet.
    const HashedPointers<const Person>& Hashed(HashIndex& ioIndex) const;

    CList<Person> mList;
    std::vector<Person*> mIndex;
    mutable HashIndex mByAddress{&Hash};
    mutable HashIndex mByRecord{&HashOfRecord};
    UInt64 mGeneration = 0;
    UInt64 mStoppedShortAt = ~UInt64(0); // the generation a stopped import left; none
};
