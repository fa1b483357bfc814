// Room made ready in the main thread's heap before a start-up fills it. Each page
// the heap grows into is otherwise met by a page fault of its own, and where faults are dear
// (virtual machines: 30-40 us each, against about 1.5 us a page made ready in one call) the
// first window's few hundred pages of small objects cost more than the work that fills them.
//
// The room is taken from the heap in pieces the allocator keeps in its heap, made ready in one
// call, then given back behind a small block that stays taken: the freed room cannot merge with
// the heap's top, so it is not returned to the system, and the next allocations are cut from it.
// Advice only: a kernel that cannot make pages ready in advance leaves the room as it was, and
// only the time differs. Call it on the main thread (whose heap it is), before the work it is
// for; later calls do nothing.
#pragma once

#include <cstddef>

void ReserveHeap(size_t bytes);

// The same whenever many small objects are about to be made (a long list read into memory), as
// whole huge pages where the room is long enough: a page fault a 4 KB page of them cost more
// than making them. Each call leaves its fence, a block of a few bytes, taken for good.
void ReserveHeapForMore(size_t bytes);
