#include "ImportedRecipients.h"

#include "HeapReserve.h"
#include "HugePages.h"
#include "MailboxIdentity.h"
#include "PagesReady.h"
#include "RowsKept.h"
#include "SpentMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The heap a person's texts take, about (the block of a first name, a last name and an address).
constexpr size_t kTextBytesPerPerson = 64;
// Fewer people fill fewer pages than making room would cost.
constexpr SInt32 kPeopleForHeapRoom = 4096;

char AsciiLower(char inByte) { return inByte >= 'A' && inByte <= 'Z' ? char(inByte - 'A' + 'a') : inByte; }

bool SameAddress(std::string_view inOne, std::string_view inOther)
{
    return inOne.size() == inOther.size() &&
           std::equal(inOne.begin(), inOne.end(), inOther.begin(), [](char inA, char inB) { return AsciiLower(inA) == AsciiLower(inB); });
}

// The bytes a person's mailbox is hashed and compared by (ASCII letter case aside): the address
// itself when it is plain, as nearly every address of a list is, so a long import makes no
// identity; else its identity (MailboxIdentity), made in ioScratch.
std::string_view MailboxBytes(const Person& inPerson, std::string& ioScratch)
{
    const std::string_view email = inPerson.EmailBytes();
    if (IsPlainMailboxBytes(email.data(), email.size()))
        return email;
    ioScratch = MailboxIdentity(inPerson.Email()).toStdString();
    return ioScratch;
}

bool SameMailbox(std::string_view inMailbox, const Person& inHeld)
{
    std::string scratch;
    return SameAddress(MailboxBytes(inHeld, scratch), inMailbox);
}

} // namespace

const Person* ImportedRecipients::At(SInt32 inIndex) const
{
    if (inIndex < 0 || size_t(inIndex) >= mIndex.size())
        return nullptr;
    return mIndex[size_t(inIndex)];
}

void ImportedRecipients::Append(const Person& inPerson)
{
    mList.Append(inPerson);
    TakeLast();
}

void ImportedRecipients::Append(Person&& inPerson)
{
    mList.Append(std::move(inPerson));
    TakeLast();
}

void ImportedRecipients::TakeLast()
{
    ++mGeneration;
    Person* added = mList.Last();
    mIndex.push_back(added);
    mByAddress.Add(added);
    mByRecord.Add(added);
}

void ImportedRecipients::Reserve(SInt32 inMore)
{
    if (inMore <= 0)
        return;
    const size_t capacity = mIndex.capacity();
    mIndex.reserve(mIndex.size() + size_t(inMore));
    if (mIndex.capacity() != capacity) // a long import's index: hundreds of fresh pages
        MakePagesReady(mIndex.data() + mIndex.size(), (mIndex.capacity() - mIndex.size()) * sizeof(Person*));
    CList<Person>::Pool().Reserve(inMore);
    // Each person's names and address are a small block of the heap: a long list's blocks are
    // made in room made ready at once, not page fault by page fault.
    if (inMore >= kPeopleForHeapRoom)
        ReserveHeapForMore(size_t(inMore) * kTextBytesPerPerson);
    for (HashIndex* index : {&mByAddress, &mByRecord}) {
        if (index->built)
            index->table.Reserve(index->table.Size() + size_t(inMore));
    }
}

bool ImportedRecipients::Contains(const Person& inPerson) const
{
    std::string scratch;
    const std::string_view mailbox = MailboxBytes(inPerson, scratch);
    return Hashed(mByRecord).Find(HashOfRecord(inPerson, HashOfMailbox(mailbox)), [&](const Person* inHeld) {
        return inHeld->FirstNameBytes() == inPerson.FirstNameBytes() && inHeld->LastNameBytes() == inPerson.LastNameBytes() &&
               SameMailbox(mailbox, *inHeld);
    }) != nullptr;
}

bool ImportedRecipients::ContainsAddress(const Person& inPerson) const
{
    if (inPerson.EmailBytes().empty())
        return false; // no address repeats another: each is told as missing
    std::string scratch;
    const std::string_view mailbox = MailboxBytes(inPerson, scratch);
    return Hashed(mByAddress).Find(HashOfMailbox(mailbox), [&](const Person* inHeld) { return SameMailbox(mailbox, *inHeld); }) !=
           nullptr;
}

void ImportedRecipients::RemoveAll()
{
    ++mGeneration;
    mList.RemoveAll();
    mIndex.clear();
    mByAddress.Clear();
    mByRecord.Clear();
}

void ImportedRecipients::RemoveAt(std::vector<SInt32> inIndexes)
{
    CList<Person> kept;
    ForEachRowKept(mIndex.size(), inIndexes, [&](size_t inRow) { kept.Append(*mIndex[inRow]); });
    mList = kept;
    ++mGeneration;
    Rebuild();
}

bool ImportedRecipients::SetField(SInt32 inIndex, EField inField, const QString& inText)
{
    if (inIndex < 0 || size_t(inIndex) >= mIndex.size())
        return false;
    ++mGeneration;
    Person* person = mIndex[size_t(inIndex)];
    mByAddress.Remove(person);
    mByRecord.Remove(person);
    switch (inField) {
    case EField::firstName: person->SetFirstName(inText); break;
    case EField::lastName: person->SetLastName(inText); break;
    case EField::email: person->SetEmail(inText); break;
    }
    mByAddress.Add(person);
    mByRecord.Add(person);
    return true;
}

QByteArray ImportedRecipients::ToData() const
{
    QByteArray data;
    if (mIndex.empty())
        return data;
    data = QByteArray(qsizetype(mIndex.size() * Person::kFlatRecordSize), Qt::Uninitialized);
    AdviseHugePages(data.data(), size_t(data.size()));
    ReadFlatRecords(0, data.data(), size_t(data.size()));
    return data;
}

void ImportedRecipients::ReadFlatRecords(size_t inOffset, char* outBytes, size_t inCount) const
{
    constexpr size_t kRecordSize = Person::kFlatRecordSize;
    Q_ASSERT(inOffset + inCount <= mIndex.size() * kRecordSize);
    size_t index = inOffset / kRecordSize;
    size_t skip = inOffset % kRecordSize;
    while (inCount > 0) {
        const size_t take = std::min(kRecordSize - skip, inCount);
        if (take == kRecordSize) {
            mIndex[index]->ToFlatRecord(outBytes);
        } else { // a record cut by the range's start or end
            char record[kRecordSize];
            mIndex[index]->ToFlatRecord(record);
            std::memcpy(outBytes, record + skip, take);
        }
        outBytes += take;
        inCount -= take;
        ++index;
        skip = 0;
    }
}

void ImportedRecipients::AppendFromData(const QByteArray& inData)
{
    AppendRecords(inData, false);
}

void ImportedRecipients::AppendFromData(QByteArray&& inData)
{
    const QByteArray data = std::move(inData);
    AppendRecords(data, data.isDetached());
}

// A document's records can run to a hundred megabytes: when nobody else holds them, the memory
// of those already made into people is given back as the list grows.
void ImportedRecipients::AppendRecords(const QByteArray& inData, bool inSpend)
{
    constexpr size_t kSpendStep = (4 << 20) / Person::kFlatRecordSize;
    constexpr size_t kPrefetchAhead = 32;
    const size_t count = size_t(inData.size()) / Person::kFlatRecordSize;
    Reserve(SInt32(count));
    size_t spent = 0;
    for (size_t record = 0; record < count; ++record) {
        if (inSpend && record - spent >= kSpendStep) {
            ReleaseSpentMemory(inData.constData() + spent * Person::kFlatRecordSize,
                               (record - spent) * Person::kFlatRecordSize);
            spent = record;
        }
        // The records were decoded long before: each field's start is asked for a few records
        // ahead, so that reading it does not wait on memory (half of opening a large mailing, with
        // eight records ahead).
        if (record + kPrefetchAhead < count) {
            const char* ahead = inData.constData() + (record + kPrefetchAhead) * Person::kFlatRecordSize;
            for (size_t field = 0; field < Person::kFlatRecordSize; field += Person::kFieldSize)
                __builtin_prefetch(ahead + field);
        }
        Append(Person::FromFlatRecord(inData.constData() + record * Person::kFlatRecordSize));
    }
}

// By the mailbox alone, letter case aside: equal records and addresses of one mailbox meet in one
// bucket. Eight bytes at a time, their capitals made small together: with "Eliminate Duplicates"
// on, an import hashes every address it reads.
size_t ImportedRecipients::Hash(const Person& inPerson)
{
    std::string scratch;
    return HashOfMailbox(MailboxBytes(inPerson, scratch));
}

size_t ImportedRecipients::HashOfMailbox(std::string_view inMailbox)
{
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::string_view email = inMailbox;
    const size_t length = email.size();
    std::uint64_t value = length;
    for (size_t at = 0; at < length; at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0; // the bytes past the address's end count as zeros
        std::memcpy(&word, email.data() + at, std::min(sizeof word, length - at));
        // A high bit for each ASCII byte from 'A' to 'Z' (the sums stay inside their bytes).
        const std::uint64_t low7 = word & ~kHighs;
        const std::uint64_t capitals = (low7 + (0x80 - 'A') * kOnes) & ~(low7 + (0x80 - 'Z' - 1) * kOnes) & ~word & kHighs;
        value = (value ^ (word | capitals >> 2)) * 0x9E3779B97F4A7C15ull;
        value ^= value >> 32;
    }
    return size_t(value);
}

void ImportedRecipients::Rebuild()
{
    mIndex.clear();
    mByAddress.Clear();
    mByRecord.Clear();
    mIndex.reserve(size_t(mList.Count()));
    mList.Rewind();
    while (Person* person = mList.Next())
        mIndex.push_back(person);
}

// The three fields: the names as they are, the address by its mailbox's hash (records of equal
// names and one mailbox have equal hashes).
size_t ImportedRecipients::HashOfRecord(const Person& inPerson)
{
    return HashOfRecord(inPerson, Hash(inPerson));
}

size_t ImportedRecipients::HashOfRecord(const Person& inPerson, size_t inMailboxHash)
{
    size_t value = inMailboxHash;
    for (const std::string_view name : {inPerson.FirstNameBytes(), inPerson.LastNameBytes()})
        value = (value ^ std::hash<std::string_view>()(name)) * 0x9E3779B97F4A7C15ull;
    return value;
}

void ImportedRecipients::HashIndex::Clear()
{
    table.Clear();
    built = false;
}

const HashedPointers<const Person>& ImportedRecipients::Hashed(HashIndex& ioIndex) const
{
    if (!ioIndex.built) {
        // Sized for the records an import reserved room for, not only those already there.
        ioIndex.table.Reserve(mIndex.capacity());
        for (const Person* person : mIndex)
            ioIndex.table.Add(ioIndex.hash(*person), person);
        ioIndex.built = true;
    }
    return ioIndex.table;
}
