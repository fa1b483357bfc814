// RowsKept: what is left of a list of rows once some are removed by index, for lists kept side
// by side (the recipients and their send ticks) that must lose the same rows. Header only.
#pragma once

#include "MacTypes.h"

#include <cstddef>
#include <vector>

// Calls inKeep(row) for each row of 0 ..< inCount that inRemoved does not name, in order;
// indexes out of range are ignored.
template <class Keep>
void ForEachRowKept(size_t inCount, const std::vector<SInt32>& inRemoved, Keep&& inKeep)
{
    std::vector<bool> removed(inCount, false);
    for (SInt32 index : inRemoved) {
        if (index >= 0 && size_t(index) < inCount)
            removed[size_t(index)] = true;
    }
    for (size_t row = 0; row < inCount; ++row) {
        if (!removed[row])
            inKeep(row);
    }
}
