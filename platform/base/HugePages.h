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

void AdviseHugePages(void* begin, size_t length);
