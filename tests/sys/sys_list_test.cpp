/*
 * Checks a list of key and data pairs that carries its own cursor. Moving and finding set that one
 * cursor, so walking the list to collect its keys moves it too, and a test that cares about the
 * cursor reads it before the walk. Changes and moves answer 1 for success and 0 for failure.
 * Lookups give 0 when nothing is found, so a stored 0 looks the same as a missing entry.
 */
#include "sys/sys_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<SYS_LIST_VALUE> Keys(SYS_LIST& list)
{
    std::vector<SYS_LIST_VALUE> keys;
    // The cursor ends on the last node, since a Next that fails does not move it.
    for (uint32_t more = list.First(); more; more = list.Next()) keys.push_back(list.CurrentKey());
    return keys;
}

std::vector<SYS_LIST_VALUE> KeysBackwards(SYS_LIST& list)
{
    std::vector<SYS_LIST_VALUE> keys;
    for (uint32_t more = list.Last(); more; more = list.Prev()) keys.push_back(list.CurrentKey());
    return keys;
}

// Keys 1..n with data 10 x key.
void Fill(SYS_LIST& list, int n)
{
    // Data of 10 times the key lets a test remove by data and know which key goes.
    for (int k = 1; k <= n; ++k) ASSERT_EQ(list.Append(k, 10 * k), 1u);
}

TEST(SysList, EmptyListHasNoCursor)
{
    SYS_LIST list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.First(), 0u);
    EXPECT_EQ(list.Last(), 0u);
    EXPECT_EQ(list.Next(), 0u);
    EXPECT_EQ(list.Prev(), 0u);
    EXPECT_EQ(list.CurrentData(), 0u);
    EXPECT_EQ(list.CurrentKey(), 0u);
    EXPECT_EQ(list.SetCurrentData(5), 0u);
    EXPECT_EQ(list.RemoveCurrent(), 0u);
    EXPECT_EQ(list.RemoveKey(1), 0u);
    EXPECT_EQ(list.DataOf(1), 0u);
}

TEST(SysList, IteratesBothWaysAndStopsAtTheEnds)
{
    SYS_LIST list;
    Fill(list, 4);
    EXPECT_EQ(Keys(list), (std::vector<SYS_LIST_VALUE>{1, 2, 3, 4}));
    EXPECT_EQ(list.CurrentKey(), 4u);  // Next at the end left the cursor on the last node
    EXPECT_EQ(list.Next(), 0u);
    EXPECT_EQ(list.CurrentData(), 40u);
    EXPECT_EQ(KeysBackwards(list), (std::vector<SYS_LIST_VALUE>{4, 3, 2, 1}));
    EXPECT_EQ(list.Prev(), 0u);
    EXPECT_EQ(list.CurrentKey(), 1u);
}

TEST(SysList, RemovalMovesTheCursorOffTheNode)
{
    enum Remove { ByKey, ByData, ByPair, Current };
    // When its own node is removed, the cursor moves to the following one, or to the preceding one
    // at the end: with 1, 2, 3, removing 2 leads to 3 and removing 3 leads to 2. Removing another
    // node leaves it where it is.
    const struct {
        const char* name;
        SYS_LIST_VALUE cursor_key;  // where the cursor stands before
        SYS_LIST_VALUE removed_key;
        Remove how;
        SYS_LIST_VALUE cursor_after;  // 0: no cursor
        std::vector<SYS_LIST_VALUE> left;
    } cases[] = {
        {"middle under cursor goes to next", 2, 2, Current, 3, {1, 3}},
        {"last under cursor goes back", 3, 3, ByKey, 2, {1, 2}},
        {"first under cursor goes to next", 1, 1, ByData, 2, {2, 3}},
        {"other node leaves cursor", 3, 1, ByPair, 3, {2, 3}},
        {"other node before cursor", 1, 2, ByKey, 1, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SYS_LIST list;
        Fill(list, 3);
        ASSERT_EQ(list.Find(c.cursor_key), 1u);
        uint32_t removed = 0;
        switch (c.how) {
        case ByKey: removed = list.RemoveKey(c.removed_key); break;
        case ByData: removed = list.RemoveData(10 * c.removed_key); break;
        case ByPair: removed = list.RemovePair(c.removed_key, 10 * c.removed_key); break;
        case Current: removed = list.RemoveCurrent(); break;
        }
        EXPECT_EQ(removed, 1u);
        // Read before Keys, which would move the cursor. The backward walk then checks that the
        // links in both directions were mended.
        EXPECT_EQ(list.CurrentKey(), c.cursor_after);
        EXPECT_EQ(Keys(list), c.left);
        EXPECT_EQ(KeysBackwards(list), std::vector<SYS_LIST_VALUE>(c.left.rbegin(), c.left.rend()));
    }
}

TEST(SysList, RemovingTheOnlyNodeClearsTheCursor)
{
    SYS_LIST list;
    Fill(list, 1);
    ASSERT_EQ(list.First(), 1u);
    EXPECT_EQ(list.RemoveCurrent(), 1u);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.CurrentKey(), 0u);
    EXPECT_EQ(list.Next(), 0u);
    // An append after the list ran empty has to set up both ends again.
    EXPECT_EQ(list.Append(7, 70), 1u);
    EXPECT_EQ(Keys(list), (std::vector<SYS_LIST_VALUE>{7}));
}

TEST(SysList, RemovalTakesTheFirstMatchOnly)
{
    SYS_LIST list;
    ASSERT_EQ(list.Append(5, 1), 1u);
    ASSERT_EQ(list.Append(6, 1), 1u);
    ASSERT_EQ(list.Append(5, 2), 1u);
    // Data 1 stands under keys 5 and 6. The first pair, (5, 1), goes, so DataOf(5) finds the later
    // one with 2. RemovePair(5, 1) then fails because key and data must match in the same node.
    EXPECT_EQ(list.RemoveData(1), 1u);
    EXPECT_EQ(list.DataOf(5), 2u);
    EXPECT_EQ(list.RemovePair(5, 1), 0u);
    EXPECT_EQ(list.RemovePair(6, 1), 1u);
    EXPECT_EQ(Keys(list), (std::vector<SYS_LIST_VALUE>{5}));
}

TEST(SysList, AppendingDuringIterationKeepsTheCursor)
{
    SYS_LIST list;
    Fill(list, 2);
    ASSERT_EQ(list.First(), 1u);
    ASSERT_EQ(list.Append(3, 30), 1u);
    EXPECT_EQ(list.CurrentKey(), 1u);
    EXPECT_EQ(list.Next(), 1u);
    EXPECT_EQ(list.Next(), 1u);
    EXPECT_EQ(list.CurrentKey(), 3u);  // the new tail is reached
}

TEST(SysList, FindAndDataUnderTheCursor)
{
    SYS_LIST list;
    Fill(list, 3);
    EXPECT_EQ(list.Find(9), 0u);
    ASSERT_EQ(list.Find(2), 1u);
    EXPECT_EQ(list.SetCurrentData(99), 1u);
    EXPECT_EQ(list.DataOf(2), 99u);
    EXPECT_EQ(list.DataOf(9), 0u);
    EXPECT_EQ(list.Find(9), 0u);
    EXPECT_EQ(list.CurrentKey(), 2u);  // a failed find leaves the cursor
    int object = 0;
    // The pointer has to survive the round trip, so the value type must stay as wide as a pointer.
    ASSERT_EQ(list.Append(4, reinterpret_cast<SYS_LIST_VALUE>(&object)), 1u);
    EXPECT_EQ(reinterpret_cast<int*>(list.DataOf(4)), &object);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.CurrentKey(), 0u);
}

}  // namespace
