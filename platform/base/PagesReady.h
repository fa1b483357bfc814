// Making the pages under a fresh buffer ready in one call, before it is filled. Each page met
// for the first time is otherwise a page fault of its own, and where faults are dear (virtual
// machines: 30-40 us each, against about 1.5 us a page made ready at once) a megabyte of them
// costs more than the work that fills it.
//
// Only whole pages inside the range; their content is kept. Advice only: a kernel that cannot
// make pages ready in advance leaves them as they were, and only the time differs. Any thread.
#pragma once

#include <cstddef>

void MakePagesReady(void* begin, size_t length);
