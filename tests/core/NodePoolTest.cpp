#include "CList.h"
#include "NodePool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Element types of their own, so each test starts with a pool nothing else has touched.
struct BlockProbe {
    int id;
    bool operator==(const BlockProbe&) const = default;
};
struct ReuseProbe {
    long id;
    bool operator==(const ReuseProbe&) const = default;
};
struct alignas(64) WideProbe {
    char bytes[64];
};
struct PageProbe {
    char bytes[4096];
};
struct ReserveProbe {
    long id;
};

} // namespace

TEST(NodePool, The257thNodeTakesASecondBlockAndFreedNodesComeBackFirst)
{
    NodePool& pool = CList<BlockProbe>::Pool();
    EXPECT_EQ(pool.BlockCount(), 0);

    CList<BlockProbe> list;
    for (int i = 0; i < 256; ++i)
        list.Append({i});
    EXPECT_EQ(pool.BlockCount(), 1);
    EXPECT_EQ(pool.SpareCount(), 0);
    list.Append({256});
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.SpareCount(), 255);

    list.RemoveAll();
    EXPECT_EQ(pool.SpareCount(), 512);
    for (int i = 0; i < 512; ++i)
        list.Append({i});
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.SpareCount(), 0);
}

// Each block past the second holds as many nodes as the pool already has, up to 8 MB of them:
// 256, 256, 512, 1024, then as many as fit in 8 MB (a node of 4 KB and its link: 2044), again
// and again. A block of 4 MB or more is whole huge pages, filled: the 1024 nodes' 4.2 MB make a
// block of 6 MB, 1533 nodes.
TEST(NodePool, BlocksGrowWithThePoolUpTo8MB)
{
    NodePool& pool = CList<PageProbe>::Pool();
    std::set<void*> nodes;
    for (int i = 0; i < 5000; ++i) {
        auto* node = static_cast<char*>(pool.Take());
        node[0] = node[sizeof(elem<PageProbe>) - 1] = char(i); // the whole node is there to write
        EXPECT_TRUE(nodes.insert(node).second);
    }
    const int largest = int(NodePool::kLargestBlockBytes / sizeof(elem<PageProbe>));
    EXPECT_EQ(largest, 2044);
    EXPECT_EQ(pool.BlockCount(), 6);
    EXPECT_EQ(pool.Capacity(), 256 + 256 + 512 + int((6 << 20) / sizeof(elem<PageProbe>)) + 2 * largest);
    EXPECT_EQ(pool.SpareCount(), pool.Capacity() - 5000);
    for (void* node : nodes)
        pool.Give(node);
    EXPECT_EQ(pool.SpareCount(), pool.Capacity());
}

TEST(NodePool, AGivenBackNodeIsTheNextOneTaken)
{
    CList<ReuseProbe> list;
    for (long i = 0; i < 10; ++i)
        list.Append({i});
    list.Rewind();
    const ReuseProbe* fifth = nullptr;
    for (int i = 0; i < 5; ++i)
        fifth = list.Next();
    ASSERT_TRUE(list.Remove({4}));
    list.Append({99});

    const ReuseProbe* last = nullptr;
    list.Rewind();
    while (const ReuseProbe* value = list.Next())
        last = value;
    EXPECT_EQ(last, fifth);
    EXPECT_EQ(last->id, 99);
    EXPECT_EQ(CList<ReuseProbe>::Pool().BlockCount(), 1);
}

TEST(NodePool, HandsOutDistinctAlignedNodesAndTakesBackLastGivenFirst)
{
    NodePool& pool = CList<WideProbe>::Pool();
    std::set<void*> nodes;
    for (int i = 0; i < 300; ++i) {
        void* node = pool.Take();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(elem<WideProbe>), 0u);
        EXPECT_TRUE(nodes.insert(node).second);
    }
    EXPECT_EQ(pool.BlockCount(), 2);
    void* a = *nodes.begin();
    void* b = *nodes.rbegin();
    pool.Give(a);
    pool.Give(b);
    EXPECT_EQ(pool.Take(), b);
    EXPECT_EQ(pool.Take(), a);
}

// Room asked for ahead comes in one block for what the spares lack; the newest block's untouched
// nodes count towards it and are still handed out.
TEST(NodePool, ReserveMakesOneBlockForWhatTheSparesLack)
{
    NodePool& pool = CList<ReserveProbe>::Pool();
    std::set<void*> taken;
    for (int i = 0; i < 100; ++i)
        taken.insert(pool.Take());
    pool.Reserve(156);
    EXPECT_EQ(pool.BlockCount(), 1);

    pool.Reserve(5000);
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.SpareCount(), 5000);
    EXPECT_EQ(pool.Capacity(), 5100);
    for (int i = 0; i < 5000; ++i)
        EXPECT_TRUE(taken.insert(pool.Take()).second);
    EXPECT_EQ(pool.BlockCount(), 2);
    for (void* node : taken)
        pool.Give(node);
}
