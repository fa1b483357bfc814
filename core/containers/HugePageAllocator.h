// HugePageAllocator<T>: a standard allocator whose large allocations (4 MB and more) start on a
// huge-page boundary, are a whole number of huge pages and are asked for huge pages
// (HugePages.h): a table filled at once then takes a page fault per 2 MB instead of one per
// 4 KB. Smaller allocations are plain ones. Stateless; any thread.
#pragma once

#include "HugePages.h"

#include <cstddef>
#include <new>

template <class T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t inCount)
    {
        const std::size_t bytes = inCount * sizeof(T);
        if (!IsLarge(bytes))
            return static_cast<T*>(::operator new(bytes));
        const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* memory = ::operator new(whole, std::align_val_t(kHugePage));
        AdviseHugePages(memory, whole);
        return static_cast<T*>(memory);
    }

    void deallocate(T* inMemory, std::size_t inCount) noexcept
    {
        if (IsLarge(inCount * sizeof(T)))
            ::operator delete(inMemory, std::align_val_t(kHugePage));
        else
            ::operator delete(inMemory);
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kHugePage = kHugePageSize;
    static bool IsLarge(std::size_t inBytes) { return inBytes >= 2 * kHugePage; }
};
