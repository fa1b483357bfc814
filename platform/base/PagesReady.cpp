/*
 * Asks the kernel to fault in the whole pages of a range for writing in one call; without
 * MADV_POPULATE_WRITE it does nothing.
 */
#include "PagesReady.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void MakePagesReady(void* begin, size_t length)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (uintptr_t(begin) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(begin) + length) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)length;
#endif
}
