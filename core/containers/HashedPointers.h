// HashedPointers: pointers found by a hash of what they point to, several allowed under one hash
// (a multimap from a 64-bit hash to pointers). One flat table of the distinct hashes, open
// addressing with linear probing, each slot heading the chain of its hash's entries in a second
// flat array: finding a hash reads one or two neighbouring slots, and nothing is allocated per
// entry. Made to find duplicates among a hundred thousand records as they are added; the same
// record repeated (a list whose rows share one address) makes one chain, so adding it once more
// costs the same however often it is there already.
//
// The slots grow (and are rebuilt) when half hold a hash; Reserve sizes both arrays once for what
// is to come. Entries are (hash, pointer) pairs: the same pair added twice is there twice. Null
// pointers are not kept. Pointers found stay valid as long as their owner keeps them; the table
// never reads through them except in the caller's test. Plain value; one thread at a time.
#pragma once

#include "HugePageAllocator.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class T>
class HashedPointers {
public:
    size_t Size() const { return mSize; }

    // Room for this many entries in all before either array grows again.
    void Reserve(size_t inEntries)
    {
        if (inEntries * 2 > mSlots.size())
            Rebuild(std::bit_ceil(inEntries * 2));
        mEntries.reserve(inEntries);
    }

    void Add(std::uint64_t inHash, T* inPointer)
    {
        if (!inPointer)
            return;
        if ((mHashes + 1) * 2 > mSlots.size())
            Rebuild(std::max<size_t>(kFewestSlots, mSlots.size() * 2));
        size_t at = Home(inHash);
        for (; mSlots[at].head != kNone && mSlots[at].hash != inHash; at = Next(at)) {
        }
        if (mSlots[at].head == kNone) {
            mSlots[at].hash = inHash;
            ++mHashes;
        }
        mSlots[at].head = NewEntry(inPointer, mSlots[at].head);
        ++mSize;
    }

    // A pointer added under the hash for which inTest answers true; null when none does.
    template <class Test>
    T* Find(std::uint64_t inHash, Test&& inTest) const
    {
        const size_t at = SlotOf(inHash);
        if (at == kNoSlot)
            return nullptr;
        for (std::uint32_t entry = mSlots[at].head; entry != kNone; entry = mEntries[entry].next) {
            if (inTest(mEntries[entry].pointer))
                return mEntries[entry].pointer;
        }
        return nullptr;
    }

    // Removes one entry of this hash and pointer; false when there is none.
    bool Remove(std::uint64_t inHash, const T* inPointer)
    {
        const size_t at = SlotOf(inHash);
        if (at == kNoSlot || !inPointer)
            return false;
        std::uint32_t* link = &mSlots[at].head;
        for (; *link != kNone && mEntries[*link].pointer != inPointer; link = &mEntries[*link].next) {
        }
        if (*link == kNone)
            return false;
        const std::uint32_t removed = *link;
        *link = mEntries[removed].next;
        mEntries[removed] = {nullptr, mFreeEntry};
        mFreeEntry = removed;
        --mSize;
        if (mSlots[at].head == kNone) {
            CloseGap(at);
            --mHashes;
        }
        return true;
    }

    void Clear()
    {
        mSlots.clear();
        mEntries.clear();
        mFreeEntry = kNone;
        mSize = 0;
        mHashes = 0;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr size_t kNoSlot = SIZE_MAX;

    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t head = kNone; // kNone: the slot is free
    };
    struct Entry {
        T* pointer;
        std::uint32_t next; // the next entry of the same hash, or of the free list
    };
    static constexpr size_t kFewestSlots = 16;

    // Where a hash's slot is looked for first: its bits mixed (Fibonacci hashing), so hashes
    // that differ only in a few bits still land far apart. The table's size is a power of two.
    size_t Home(std::uint64_t inHash) const
    {
        return size_t((inHash * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(mSlots.size())));
    }
    size_t Next(size_t inAt) const { return (inAt + 1) & (mSlots.size() - 1); }

    size_t SlotOf(std::uint64_t inHash) const
    {
        if (mHashes == 0)
            return kNoSlot;
        for (size_t at = Home(inHash); mSlots[at].head != kNone; at = Next(at)) {
            if (mSlots[at].hash == inHash)
                return at;
        }
        return kNoSlot;
    }

    std::uint32_t NewEntry(T* inPointer, std::uint32_t inNext)
    {
        if (mFreeEntry == kNone) {
            mEntries.push_back({inPointer, inNext});
            return std::uint32_t(mEntries.size() - 1);
        }
        const std::uint32_t entry = mFreeEntry;
        mFreeEntry = mEntries[entry].next;
        mEntries[entry] = {inPointer, inNext};
        return entry;
    }

    void Rebuild(size_t inSlots)
    {
        SlotTable old(inSlots);
        old.swap(mSlots);
        for (const Slot& slot : old) {
            if (slot.head == kNone)
                continue;
            size_t at = Home(slot.hash);
            while (mSlots[at].head != kNone)
                at = Next(at);
            mSlots[at] = slot;
        }
    }

    // The slot at inGap was emptied: slots after it that would no longer be found from their
    // home (the run of occupied slots now broken) move back into the gap, so every run stays whole.
    void CloseGap(size_t inGap)
    {
        size_t gap = inGap;
        for (size_t at = Next(gap); mSlots[at].head != kNone; at = Next(at)) {
            const size_t home = Home(mSlots[at].hash);
            // True when home lies cyclically in (gap, at]: the slot is still reachable where it is.
            const bool stays = gap < at ? (home > gap && home <= at) : (home > gap || home <= at);
            if (stays)
                continue;
            mSlots[gap] = mSlots[at];
            gap = at;
        }
        mSlots[gap] = Slot();
    }

    // A large table is made at once and probed all over: huge pages spare it a page fault per 4 KB.
    using SlotTable = std::vector<Slot, HugePageAllocator<Slot>>;
    using EntryTable = std::vector<Entry, HugePageAllocator<Entry>>;

    SlotTable mSlots;     // empty, or a power of two of them
    EntryTable mEntries;  // the chains' entries, and the free ones
    std::uint32_t mFreeEntry = kNone;
    size_t mSize = 0;     // entries
    size_t mHashes = 0;   // slots in use
};
