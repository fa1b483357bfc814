#include "HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* begin, size_t length)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (length < 2 * kHugePage)
        return;
    const uintptr_t start = (uintptr_t(begin) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (uintptr_t(begin) + length) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
