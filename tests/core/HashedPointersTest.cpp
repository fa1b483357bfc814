#include "HashedPointers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

// Adds and removals in a random order, checked after each against a std::unordered_multimap. The
// hashes are few and some differ only in their top bits, so entries share homes, runs meet and
// wrap past the table's end, and removals must close gaps inside runs (a pointer lost or found
// under the wrong hash shows at once).
TEST(HashedPointers, FindsWhatARealMultimapHoldsThroughAddsAndRemovals)
{
    std::vector<int> items(400);
    const std::vector<std::uint64_t> hashes = {0, 1, 2, 3, 1ull << 63, (1ull << 63) + 1, 0xFFFFFFFFFFFFFFFFull, 42};
    for (const bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved first" : "grown as it goes");
        HashedPointers<int> table;
        if (reserved)
            table.Reserve(items.size());
        std::unordered_multimap<std::uint64_t, int*> reference;
        std::mt19937 random(7);
        for (int step = 0; step < 3000; ++step) {
            const std::uint64_t hash = hashes[random() % hashes.size()];
            int* item = &items[random() % items.size()];
            if (random() % 20 < 11) {
                table.Add(hash, item);
                reference.emplace(hash, item);
            } else {
                const auto [first, last] = reference.equal_range(hash);
                const auto held = std::find_if(first, last, [item](const auto& inEntry) { return inEntry.second == item; });
                ASSERT_EQ(table.Remove(hash, item), held != last);
                if (held != last)
                    reference.erase(held);
            }
            ASSERT_EQ(table.Size(), reference.size());
            for (const std::uint64_t asked : {hash, hashes[random() % hashes.size()]}) {
                const auto [first, last] = reference.equal_range(asked);
                for (auto entry = first; entry != last; ++entry) {
                    int* const wanted = entry->second;
                    ASSERT_EQ(table.Find(asked, [wanted](int* inFound) { return inFound == wanted; }), wanted);
                }
                if (first == last)
                    ASSERT_EQ(table.Find(asked, [](int*) { return true; }), nullptr);
            }
        }
    }
    HashedPointers<int> empty;
    EXPECT_EQ(empty.Find(0, [](int*) { return true; }), nullptr);
    EXPECT_FALSE(empty.Remove(0, &items[0]));
}
