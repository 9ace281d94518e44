#include "core/TarrowPtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void* P(uintptr_t v) { return (void*)v; }

}  // namespace

TEST(TarrowPtrList, GrowsByFiveSlots)
{
    CTarrowPtrList list;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.spare, 0);
    EXPECT_EQ(list.items, nullptr);

    std::vector<int> capacities;
    void** slots = nullptr;
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(list.Add(P(i + 1)), i + 1);
        if (list.items != slots) {
            slots = list.items;
            capacities.push_back(list.count + list.spare);
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{ 5, 10, 15 }));
    EXPECT_EQ(list.spare, 3);

    list.RemoveAt(0);
    EXPECT_EQ(list.count, 11);
    EXPECT_EQ(list.spare, 4);
    EXPECT_EQ(list.items, slots);
    for (int i = 0; i < 11; i++) EXPECT_EQ(list.items[i], P(i + 2));

    list.RemoveAll();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.spare, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(TarrowPtrList, IndicesOutsideTheListChangeNothing)
{
    CTarrowPtrList list;
    list.InsertAt(0, P(7));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0], P(7));
    list.Add(P(8));

    list.InsertAt(5, P(9));
    list.InsertAt(-1, P(9));
    list.RemoveAt(2);
    list.RemoveAt(-1);
    list.SetAt(2, P(9));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0], P(7));
    EXPECT_EQ(list.items[1], P(8));

    list.InsertAt(2, P(10));   // at count: appends
    list.InsertAt(1, P(11));   // moves the rest up
    list.SetAt(0, P(12));
    const std::vector<void*> expected = { P(12), P(11), P(8), P(10) };
    ASSERT_EQ(list.count, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(list[i], expected[i]);

    list.RemoveAt(3);   // the last item
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.items[2], P(8));
}

TEST(TarrowPtrList, InsertIntoFullListAndGrow)
{
    CTarrowPtrList list;
    for (int i = 0; i < 5; i++) list.Add(P(i));
    ASSERT_EQ(list.spare, 0);
    list.InsertAt(0, P(99));
    EXPECT_EQ(list.count, 6);
    EXPECT_EQ(list.spare, 4);
    EXPECT_EQ(list.items[0], P(99));
    EXPECT_EQ(list.items[5], P(4));

    list.Grow();
    EXPECT_EQ(list.count, 6);
    EXPECT_EQ(list.spare, 5);
    EXPECT_EQ(list.items[5], P(4));
}

// A run of items is appended with one slot array that leaves 5 spare; when the
// spare slots hold the run, the array stays. Adding after it grows by five again.
TEST(TarrowPtrList, AddAllAppendsARunWithOneArray)
{
    CTarrowPtrList list;
    std::vector<void*> run;
    for (int i = 0; i < 1000; i++) run.push_back(P(i + 1));
    EXPECT_EQ(list.AddAll(nullptr, 3), 0);
    EXPECT_EQ(list.AddAll(run.data(), 0), 0);
    EXPECT_EQ(list.items, nullptr);
    list.Add(P(7));
    EXPECT_EQ(list.AddAll(run.data(), 1000), 1001);
    EXPECT_EQ(list.spare, 5);
    EXPECT_EQ(list.items[0], P(7));
    for (int i = 0; i < 1000; i++) EXPECT_EQ(list.items[i + 1], P(i + 1));
    void** slots = list.items;
    EXPECT_EQ(list.AddAll(run.data(), 4), 1005);
    EXPECT_EQ(list.items, slots);
    EXPECT_EQ(list.spare, 1);
    list.Add(P(8));
    list.Add(P(9));
    EXPECT_EQ(list.count + list.spare, 1011);
    EXPECT_EQ(list.items[1006], P(9));
}

// A move hands the slot array over as it is: the target's own slots are freed,
// the source is left empty and usable, and a move into itself keeps the items.
TEST(TarrowPtrList, TakeFromMovesTheSlotArray)
{
    CTarrowPtrList from, to;
    for (int i = 0; i < 7; i++) from.Add(P(i + 1));
    to.Add(P(99));
    void** slots = from.items;
    to.TakeFrom(from);
    EXPECT_EQ(to.items, slots);
    EXPECT_EQ(to.count, 7);
    EXPECT_EQ(to.spare, 3);
    for (int i = 0; i < 7; i++) EXPECT_EQ(to.items[i], P(i + 1));
    EXPECT_EQ(from.items, nullptr);
    EXPECT_EQ(from.count, 0);
    EXPECT_EQ(from.spare, 0);
    EXPECT_EQ(from.Add(P(5)), 1);
    to.TakeFrom(to);
    EXPECT_EQ(to.items, slots);
    EXPECT_EQ(to.count, 7);
    // an empty source empties the target
    CTarrowPtrList none;
    from.TakeFrom(none);
    EXPECT_EQ(from.items, nullptr);
    EXPECT_EQ(from.count, 0);
}
