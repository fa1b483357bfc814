/*
 * Tests CMap as a height-balanced search tree whose entries also sit, in first-insertion order, on
 * a links list, with tree entries and list nodes taken from pools. A probe subclass reads the root
 * and child links to check that every node's balance equals its right height minus its left height
 * and stays within one, and that an in-order walk gives sorted keys. Further cases cover repeated
 * keys, value-initialised defaults, signed char keys, a value copy that throws, and RemoveAll.
 */
#include "CMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A map that shows its tree, so tests can check its shape and balances.
template <class K, class V>
struct MapProbe : CMap<K, V> {
    using Entry = Link<K, V>;

    const Entry* Root() const { return static_cast<const Entry*>(this->root); }
    static const Entry* Left(const Entry* e) { return static_cast<const Entry*>(e->left); }
    static const Entry* Right(const Entry* e) { return static_cast<const Entry*>(e->right); }

    // Height of the subtree; checks every balance and the key order on the way.
    int CheckedHeight(const Entry* e, std::vector<K>& inOrder) const
    {
        // Walks left subtree, node, right subtree, so inOrder comes out sorted only if the tree
        // keeps key order; height counts nodes, 0 for an empty subtree.
        if (e == nullptr)
            return 0;
        const int left = CheckedHeight(Left(e), inOrder);
        inOrder.push_back(e->key);
        const int right = CheckedHeight(Right(e), inOrder);
        EXPECT_EQ(e->balance, right - left) << "at key " << testing::PrintToString(e->key);
        EXPECT_LE(std::abs(e->balance), 1) << "at key " << testing::PrintToString(e->key);
        return 1 + std::max(left, right);
    }
};

// The links list holds pointers to the tree's entries in the order keys were first inserted,
// unlike the sorted order of the tree.
template <class K, class V>
std::vector<K> KeysInInsertionOrder(CMap<K, V>& map)
{
    std::vector<K> keys;
    map.links.Rewind();
    while (Link<K, V>** entry = map.links.Next())
        keys.push_back((*entry)->key);
    return keys;
}

// A value whose copy throws when asked to.
struct FragileValue {
    int id = 0;
    bool failsToCopy = false;

    FragileValue() = default;
    FragileValue(int i, bool fails)
        : id(i)
        , failsToCopy(fails)
    {
    }
    FragileValue(const FragileValue& other)
        : id(other.id)
        , failsToCopy(other.failsToCopy)
    {
        // Throwing from the copy lets a test check that FindOrInsert leaves no half-built entry
        // behind.
        if (failsToCopy)
            throw std::runtime_error("copy failed");
    }
};

} // namespace

TEST(CMap, ThreeKeysInAnyOrderGiveTheBalancedTreeOfTwo)
{
    // Five of the six orders; whichever is given, the tree ends with 2 at the root and both
    // children level, while the links list keeps the order as given.
    const std::vector<long> orders[] = {{1, 2, 3}, {3, 1, 2}, {3, 2, 1}, {1, 3, 2}, {2, 1, 3}};
    for (const std::vector<long>& order : orders) {
        SCOPED_TRACE(testing::PrintToString(order));
        MapProbe<long, long> map;
        for (long key : order)
            map.FindOrInsert(key, key * 10);
        const auto* root = map.Root();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->key, 2);
        ASSERT_NE(map.Left(root), nullptr);
        ASSERT_NE(map.Right(root), nullptr);
        EXPECT_EQ(map.Left(root)->key, 1);
        EXPECT_EQ(map.Right(root)->key, 3);
        EXPECT_EQ(root->balance, 0);
        EXPECT_EQ(map.Left(root)->balance, 0);
        EXPECT_EQ(map.Right(root)->balance, 0);
        EXPECT_EQ(map.Count(), 3);
        EXPECT_EQ(KeysInInsertionOrder(map), order);
    }
}

TEST(CMap, StaysBalancedOrderedAndListedAfterTenThousandRandomInserts)
{
    // A fixed seed makes the run repeatable; keys below 20000 repeat, and each value is set only
    // when its key first appears, so a later FindOrInsert must return that same entry.
    std::mt19937 random(1103);
    MapProbe<unsigned long, unsigned long> map;
    std::set<unsigned long> present;
    std::vector<unsigned long> firstInsertions;
    for (int i = 0; i < 10000; ++i) {
        const unsigned long key = random() % 20000;
        auto* entry = map.FindOrInsert(key, map.defaultValue);
        if (present.insert(key).second) {
            firstInsertions.push_back(key);
            entry->value = key + 1;
        }
    }
    std::vector<unsigned long> inOrder;
    const int height = map.CheckedHeight(map.Root(), inOrder);
    EXPECT_EQ(inOrder, std::vector<unsigned long>(present.begin(), present.end()));
    EXPECT_EQ(map.Count(), SInt32(present.size()));
    EXPECT_EQ(KeysInInsertionOrder(map), firstInsertions);
    // An AVL tree of n keys is at most about 1.44 times log2(n + 2) high.
    EXPECT_LE(height, 1.45 * std::log2(double(present.size()) + 2));
    for (unsigned long key : present) {
        const auto* found = map.Find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->value, key + 1);
    }
}

TEST(CMap, FindOrInsertOfPresentKeyKeepsTheFirstEntry)
{
    CMap<std::string, int> map;
    auto* first = map.FindOrInsert("key", 1);
    auto* again = map.FindOrInsert("key", 2);
    // The second call returns the existing entry and ignores its value 2.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->value, 1);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.links.Count(), 1);
    EXPECT_EQ(map.Find("key"), first);
    EXPECT_EQ(map.Find("absent"), nullptr);
}

TEST(CMap, DefaultValueIsValueInitialised)
{
    CMap<long, std::string> text;
    EXPECT_EQ(text.FindOrInsert(5, text.defaultValue)->value, "");
    CMap<long, int*> pointers;
    EXPECT_EQ(pointers.FindOrInsert(5, pointers.defaultValue)->value, nullptr);
    CMap<long, double> numbers;
    EXPECT_EQ(numbers.FindOrInsert(5, numbers.defaultValue)->value, 0.0);
}

TEST(CMap, CharKeysOrderSigned)
{
    // The expected order assumes signed char: \x80 is -128 and \xff is -1, so both sort before 1
    // and 127.
    MapProbe<char, long> map;
    for (char key : {'\x01', '\xff', '\x7f', '\x80'})
        map.FindOrInsert(key, 0);
    std::vector<char> inOrder;
    map.CheckedHeight(map.Root(), inOrder);
    EXPECT_EQ(inOrder, (std::vector<char>{'\x80', '\xff', '\x01', '\x7f'}));
}

TEST(CMap, FailedValueCopyLeavesMapAndPoolsUnchanged)
{
    CMap<long, FragileValue> map;
    map.FindOrInsert(1, FragileValue(1, false));
    const int spareLinks = map.Pool().SpareCount();
    const int spareListNodes = map.links.Pool().SpareCount();
    // When the value copy throws, the count, the links list and the spare counts of both pools are
    // as before.
    EXPECT_THROW(map.FindOrInsert(2, FragileValue(2, true)), std::runtime_error);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.links.Count(), 1);
    EXPECT_EQ(map.Find(2), nullptr);
    EXPECT_EQ(map.Pool().SpareCount(), spareLinks);
    EXPECT_EQ(map.links.Pool().SpareCount(), spareListNodes);
}

TEST(CMap, RemoveAllGivesEveryNodeBackAndTheMapStaysUsable)
{
    MapProbe<long, std::string> map;
    for (long key = 0; key < 300; ++key)
        map.FindOrInsert(key, "value");
    map.RemoveAll();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Root(), nullptr);
    EXPECT_EQ(map.links.Count(), 0);
    EXPECT_EQ(map.Find(5), nullptr);
    // Spare equals capacity only if every node of both pools came back.
    EXPECT_EQ(map.Pool().SpareCount(), map.Pool().Capacity());
    EXPECT_EQ(map.links.Pool().SpareCount(), map.links.Pool().Capacity());

    map.FindOrInsert(7, "again");
    EXPECT_EQ(map.Find(7)->value, "again");
    EXPECT_EQ(KeysInInsertionOrder(map), std::vector<long>{7});
}
