// HashedPointers: pointers found by a hash of what they point to, several allowed under one hash
// (a multimap from a 64-bit hash to pointers). One flat table, open addressing with linear
// probing: finding or adding an entry reads one or two neighbouring slots instead of a bucket and
// a node of its own, and nothing is allocated per entry. Made to find duplicates among a hundred
// thousand records as they are added.
//
// The table grows (and is rebuilt) when half full; Reserve sizes it once for what is to come.
// Entries are (hash, pointer) pairs: the same pair added twice is there twice. Null pointers are
// not kept. Pointers found stay valid as long as their owner keeps them; the table never reads
// through them except in the caller's test. Plain value; one thread at a time.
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

    // Room for this many entries in all before the table grows again.
    void Reserve(size_t inEntries)
    {
        if (inEntries * 2 > mSlots.size())
            Rebuild(std::bit_ceil(inEntries * 2));
    }

    void Add(std::uint64_t inHash, T* inPointer)
    {
        if (!inPointer)
            return;
        if ((mSize + 1) * 2 > mSlots.size())
            Rebuild(std::max<size_t>(kFewestSlots, mSlots.size() * 2));
        Place({inHash, inPointer});
        ++mSize;
    }

    // A pointer added under the hash for which inTest answers true; null when none does.
    template <class Test>
    T* Find(std::uint64_t inHash, Test&& inTest) const
    {
        if (mSize == 0)
            return nullptr;
        for (size_t at = Home(inHash); mSlots[at].pointer; at = Next(at)) {
            if (mSlots[at].hash == inHash && inTest(mSlots[at].pointer))
                return mSlots[at].pointer;
        }
        return nullptr;
    }

    // Removes one entry of this hash and pointer; false when there is none.
    bool Remove(std::uint64_t inHash, const T* inPointer)
    {
        if (mSize == 0 || !inPointer)
            return false;
        size_t at = Home(inHash);
        for (; mSlots[at].pointer; at = Next(at)) {
            if (mSlots[at].hash == inHash && mSlots[at].pointer == inPointer)
                break;
        }
        if (!mSlots[at].pointer)
            return false;
        CloseGap(at);
        --mSize;
        return true;
    }

    void Clear()
    {
        mSlots.clear();
        mSize = 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        T* pointer = nullptr; // null: the slot is free
    };
    static constexpr size_t kFewestSlots = 16;

    // Where a hash's entries begin: its bits mixed (Fibonacci hashing), so hashes that differ only
    // in a few bits still land far apart. The table's size is a power of two.
    size_t Home(std::uint64_t inHash) const
    {
        return size_t((inHash * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(mSlots.size())));
    }
    size_t Next(size_t inAt) const { return (inAt + 1) & (mSlots.size() - 1); }

    void Place(Slot inSlot)
    {
        size_t at = Home(inSlot.hash);
        while (mSlots[at].pointer)
            at = Next(at);
        mSlots[at] = inSlot;
    }

    void Rebuild(size_t inSlots)
    {
        SlotTable old(inSlots);
        old.swap(mSlots);
        for (const Slot& slot : old) {
            if (slot.pointer)
                Place(slot);
        }
    }

    // The slot at inGap was emptied: entries after it that would no longer be found from their
    // home (the run of occupied slots now broken) move back into the gap, so every run stays whole.
    void CloseGap(size_t inGap)
    {
        size_t gap = inGap;
        for (size_t at = Next(gap); mSlots[at].pointer; at = Next(at)) {
            const size_t home = Home(mSlots[at].hash);
            // True when home lies cyclically in (gap, at]: the entry is still reachable where it is.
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

    SlotTable mSlots; // empty, or a power of two of them
    size_t mSize = 0;
};
