/*
 * Returns to the system the whole memory pages that lie inside a byte range.
 */
#include "SpentMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void ReleaseSpentMemory(const void* begin, size_t length)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, begin 5000 and length 10000 give start 8192 and end 12288.
    const uintptr_t start = (uintptr_t(begin) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(begin) + length) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}
