/*
 * Advises huge pages only over the whole aligned 2 MB spans inside a range, and for a buffer about
 * to be filled also makes its small-page ends ready through MakePagesReady.
 */
#include "HugePages.h"

#include "PagesReady.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kHugePage = kHugePageSize;

void MakeRangeReady(uintptr_t start, uintptr_t end)
{
    if (end > start)
        MakePagesReady(reinterpret_cast<void*>(start), size_t(end - start));
}

} // namespace

void AdviseHugePages(void* begin, size_t length)
{
    if (length < 2 * kHugePage)
        return;
    const uintptr_t start = (uintptr_t(begin) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (uintptr_t(begin) + length) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void PrepareLargeBuffer(void* begin, size_t length)
{
    const uintptr_t low = uintptr_t(begin);
    const uintptr_t high = low + length;
    if (length < 2 * kHugePage) {
        MakeRangeReady(low, high);
        return;
    }
    AdviseHugePages(begin, length);
    // For begin 0x100000 and 6 MB: huge pages advised over 0x200000 to 0x600000, and the 1 MB on
    // each side made ready.
    MakeRangeReady(low, (low + kHugePage - 1) & ~(kHugePage - 1));
    MakeRangeReady(high & ~(kHugePage - 1), high);
}
