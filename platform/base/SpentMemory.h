// Giving back the memory under bytes already used up, while the rest of their buffer is still
// at work: a large file whose text is turned into values a piece at a time need not stand whole
// beside the values made from it.
//
// Only whole pages inside the range go (its ends are rounded inwards); the bytes there read as
// zeros afterwards, so a caller releases only what it owns and will not read again. Any thread.
#pragma once

#include <cstddef>

void ReleaseSpentMemory(const void* begin, size_t length);
