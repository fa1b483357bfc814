// Asking for huge pages under a large buffer before it is first filled. The kernel's
// transparent huge pages (in their usual "madvise" mode) then back it with 2 MB pages: one page
// fault per 2 MB instead of one per 4 KB. Where faults are dear (virtual machines), filling a
// 100 MB buffer of small pages took 0.4-0.6 s against 15-50 ms with huge pages.
//
// Only whole, aligned 2 MB spans inside the range are advised; a range under 4 MB is left as
// it is, so small buffers never grow to a huge page. Advice only: a kernel without huge pages
// ignores it and nothing changes but the time. Any thread.
#pragma once

#include <cstddef>

// The size of a huge page, the unit large buffers are aligned to and rounded up to.
constexpr size_t kHugePageSize = size_t(2) << 20;

void AdviseHugePages(void* begin, size_t length);

// The same for a large buffer about to be filled whole, whose ends are made ready too
// (PagesReady.h): the parts before its first and after its last whole huge page (up to 2 MB
// each, all of a buffer under 4 MB) would otherwise be met by a page fault per 4 KB page as they
// are filled. The huge pages are still taken as they are filled, by whoever fills them (several
// threads may share the clearing of them). Advice only, as above.
void PrepareLargeBuffer(void* begin, size_t length);
