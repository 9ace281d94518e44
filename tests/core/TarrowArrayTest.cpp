/*
 * Checks a growing array, a map that keeps its entries in key order and a sorted array, along with
 * the search that finds positions in sorted data. The tests read items, count and capacity
 * directly, so they pin down when storage is reallocated, kept or released as well as which
 * elements come back. Each test builds its own containers and then runs one sequence of calls,
 * where later expectations depend on the state left by earlier steps. Insert positions among equal
 * keys and the return codes are part of the checked behaviour.
 */
#include "core/TarrowArray.h"
#include "core/TarrowHashString.h"
#include "core/TarrowMap.h"
#include "core/TarrowSortedArray.h"
#include "core/TarrowString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The string needs real construction, while value and owner have no initializers: plain default
// construction would leave those two indeterminate. That makes the record a probe for whether new
// slots are fully value-initialized.
struct SNamed {
    CTarrowString name;
    int value;
    void* owner;
};

// No member needs a constructor, so all-zero slots are valid objects and the type can be used with
// TARROW_SLOTS_ZEROED.
struct SPlain {
    int a;
    int b;
};

}  // namespace

TEST(TarrowArray, AutomaticGrowthSequence)
{
    CTarrowArray<int> array;
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.capacity, 0);

    // Holds one entry per distinct capacity, recorded after the insert that caused the change.
    // Inserting at index count appends, and storing count as the value lets the final loop check
    // that no growth lost or moved an element.
    std::vector<int> capacities;
    while (array.count < 114) {
        ASSERT_EQ(array.InsertAt(array.count, array.count), TARROW_OK);
        if (capacities.empty() || capacities.back() != array.capacity) capacities.push_back(array.capacity);
    }
    // The first allocation is exactly 1 slot, then the step is count / 8 but at least 4. At count
    // 37 the quotient 4 gives 41, at 41 the quotient 5 gives 46, and at 102 the quotient 12 gives
    // 114.
    const std::vector<int> expected = { 1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41,
                                        46, 51, 57, 64, 72, 81, 91, 102, 114 };
    EXPECT_EQ(capacities, expected);

    // Every growth adds count / 8 slots, capped at 1024 from 8192 elements on.
    int grownPast8192 = 0;
    // Starts with count equal to capacity at 114, so the first Add grows at once. Running until
    // three growths have happened at 8192 elements or more shows that the step stays at 1024
    // instead of following count / 8 further.
    while (grownPast8192 < 3) {
        int before = array.capacity;
        int countBefore = array.count;
        ASSERT_EQ(array.Add(countBefore), TARROW_OK);
        if (array.capacity != before) {
            int q = countBefore / 8;
            int step = q < 4 ? 4 : (q < 1024 ? q : 1024);
            ASSERT_EQ(array.capacity, before + step) << "at count " << countBefore;
            if (countBefore >= 8192) {
                EXPECT_EQ(array.capacity - before, 1024);
                grownPast8192++;
            }
        }
    }
    for (int i = 0; i < array.count; i++) ASSERT_EQ(array[i], i);
}

TEST(TarrowArray, SetStepAndRequestsLargerThanStep)
{
    CTarrowArray<int> array;
    // On an empty array the request is allocated exactly, giving 2 slots and not 10; the second
    // argument is stored as the step for later growth. The next request, 3, no longer fits and
    // gives 2 + 10 = 12.
    ASSERT_EQ(array.SetSize(2, 10), TARROW_OK);
    EXPECT_EQ(array.capacity, 2);
    EXPECT_EQ(array.growBy, 10);
    array.SetSize(3);
    EXPECT_EQ(array.capacity, 12);
    // Capacity plus step would be 12 + 10 = 22, which cannot hold 40 elements.
    array.SetSize(40);   // the request beats capacity + step
    EXPECT_EQ(array.capacity, 40);
    EXPECT_EQ(array.SetSize(-1), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(array.count, 40);
    // Size zero releases the storage, unlike shrinking to a smaller nonzero size, yet the
    // configured step survives it.
    array.SetSize(0);
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.growBy, 10);
}

TEST(TarrowArray, ShrinkKeepsStorageAndOldElements)
{
    CTarrowArray<SNamed> array;
    for (int i = 0; i < 10; i++) {
        SNamed n;
        n.name.FormatInt(i);
        n.value = i * 10;
        n.owner = nullptr;
        array.Add(n);
    }
    SNamed* storage = array.items;
    int capacity = array.capacity;
    // Shrinking lowers count but leaves the elements beyond it alive in their slots. Growing back
    // to 5 within the capacity therefore uncovers the old elements 3 and 4, not fresh ones; code
    // that reuses slots this way must overwrite them itself.
    array.SetSize(3);
    EXPECT_EQ(array.count, 3);
    EXPECT_EQ(array.capacity, capacity);
    EXPECT_EQ(array.items, storage);
    array.SetSize(5);
    EXPECT_EQ(array.items, storage);
    EXPECT_TRUE(array[3].name == CTarrowString("3"));
    EXPECT_TRUE(array[4].name == CTarrowString("4"));
    EXPECT_EQ(array[4].value, 40);
}

TEST(TarrowArray, NewSlotsOfRecordsWithStringsAreConstructed)
{
    CTarrowArray<SNamed> array;
    array.SetSize(3);
    // Capacity 3 plus the minimum step 4 is 7, still short of 9, so the array reallocates to fit.
    // The loop then covers both the copied slots 0 to 2 and the new slots 3 to 8.
    array.SetSize(9);   // grows: fresh storage, elements copied over
    for (int i = 0; i < 9; i++) {
        EXPECT_TRUE(array[i].name.IsEmpty());
        EXPECT_EQ(array[i].value, 0);
        EXPECT_EQ(array[i].owner, nullptr);
    }
    array[0].name = CTarrowString("kept");
    array.SetSize(40);
    EXPECT_TRUE(array[0].name == CTarrowString("kept"));

    CTarrowArray<SPlain, TARROW_SLOTS_ZEROED> zeroed;
    zeroed.SetSize(4);
    zeroed[0] = SPlain{ 7, 8 };
    // Moves from 4 slots to 30, so element 0 must be carried over while the slots after it read as
    // zero, whether they were copied or are new.
    zeroed.SetSize(30);
    EXPECT_EQ(zeroed[0].a, 7);
    for (int i = 1; i < 30; i++) {
        EXPECT_EQ(zeroed[i].a, 0);
        EXPECT_EQ(zeroed[i].b, 0);
    }
}

TEST(TarrowArray, InsertAt)
{
    CTarrowArray<int> array;
    // A negative index is refused before anything is allocated, so the array stays untouched.
    EXPECT_EQ(array.InsertAt(-1, 5), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.items, nullptr);

    array.Add(10);
    array.Add(20);
    // Inserting past the end extends the array to index + 1 elements: with count 2 and index 7 the
    // count becomes 8. Slots 2 to 6 form a gap whose contents are not checked here.
    array.InsertAt(7, 70);
    EXPECT_EQ(array.count, 8);
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[1], 20);
    EXPECT_EQ(array[7], 70);

    // An insert inside the array moves the tail up by one, so 70 goes from index 7 to 8.
    array.InsertAt(1, 15);
    EXPECT_EQ(array.count, 9);
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[1], 15);
    EXPECT_EQ(array[2], 20);
    EXPECT_EQ(array[8], 70);
}

TEST(TarrowArray, InsertOfOwnElementSurvivesGrowth)
{
    CTarrowArray<SNamed> array;
    SNamed n{ CTarrowString("first"), 1, nullptr };
    array.Add(n);
    n.name = CTarrowString("second");
    array.Add(n);
    // Two adds took the capacity from 1 to 5, leaving 3 free slots. This guards the setup: the
    // loop below must end with a full array, or the next insert would not reallocate.
    ASSERT_EQ(array.count, array.capacity - 3);
    while (array.count < array.capacity) array.Add(n);
    // Full: the insert reallocates while reading the element from the old storage.
    array.InsertAt(0, array[array.count - 1]);
    EXPECT_TRUE(array[0].name == CTarrowString("second"));
    EXPECT_TRUE(array[1].name == CTarrowString("first"));
    // Room left: the shift moves the very slot the element is read from.
    ASSERT_LT(array.count, array.capacity);
    // Slot 1 holds "first" before the call, but after the shift it holds "second", the former
    // element 0. Reading the source only after the shift would insert the wrong text.
    array.InsertAt(0, array[1]);
    EXPECT_TRUE(array[0].name == CTarrowString("first"));
    EXPECT_TRUE(array[1].name == CTarrowString("second"));
    EXPECT_TRUE(array[2].name == CTarrowString("first"));
}

TEST(TarrowMap, EqualKeysSideBySideAndUniqueAdds)
{
    CTarrowMap<int, int> map;
    map.Insert(5, 50);
    map.Insert(1, 10);
    map.Insert(3, 30);
    ASSERT_EQ(map.count, 3);
    // Insert returns the index used. A key equal to a stored one takes that entry's place and
    // pushes it right, so the newer value comes first.
    EXPECT_EQ(map.Insert(3, 31), 1);
    ASSERT_EQ(map.count, 4);
    EXPECT_EQ(map.items[1].value, 31);   // before the old one
    EXPECT_EQ(map.items[2].value, 30);
    EXPECT_EQ(map.Find(3), 1);

    // AddUnique returns 0 for a key already present and leaves the stored value as it was; 1 means
    // an entry was added.
    EXPECT_EQ(map.AddUnique(3, 99), 0);
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(map.AddUnique(4, 40), 1);
    EXPECT_EQ(map.items[3].key, 4);
    EXPECT_EQ(map.Find(2), -1);
    ASSERT_NE(map.FindValue(5), nullptr);
    EXPECT_EQ(*map.FindValue(5), 50);
    EXPECT_EQ(map.FindValue(6), nullptr);

    const int keys[] = { 1, 3, 3, 4, 5 };
    for (int i = 0; i < 5; i++) EXPECT_EQ(map[i].key, keys[i]);
}

TEST(TarrowMap, InsertIntoEmptyAndPositionsOfNewKeys)
{
    // Each row: keys already stored (ascending), key inserted, expected index.
    struct Case {
        std::vector<int> stored;
        int key;
        int index;
    };
    // With an equal key present, the new entry goes where the search meets a match, which need not
    // be the first one: among three 5s that is the middle, index 1, where a plain lower bound
    // would give 0.
    const Case cases[] = {
        { {}, 7, 0 },
        { { 2 }, 1, 0 },
        { { 2 }, 3, 1 },
        { { 1, 3, 5, 7 }, 0, 0 },
        { { 1, 3, 5, 7 }, 4, 2 },
        { { 1, 3, 5, 7 }, 8, 4 },
        { { 1, 3, 5, 7, 9 }, 5, 2 },   // the equal key met first by the search
        { { 5, 5, 5 }, 5, 1 },
    };
    for (const Case& c : cases) {
        CTarrowMap<int, int> map;
        for (int k : c.stored) map.Insert(k, 0);
        EXPECT_EQ(map.Insert(c.key, 1), c.index);
        EXPECT_EQ(map.items[c.index].value, 1);
        for (int i = 1; i < map.count; i++) EXPECT_LE(map.items[i - 1].key, map.items[i].key);
    }
}

TEST(TarrowMap, KeyOrders)
{
    // The values number the keys in ascending order. Comparing just the low 32 bits would make
    // 0x100000000 equal to 0 and 0xFFFFFFFF equal to -1.
    CTarrowMap<int64_t, int> wide;
    wide.Insert(0x100000000LL, 3);
    wide.Insert(0xFFFFFFFFLL, 2);
    wide.Insert(0, 1);
    wide.Insert(-1, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(wide.items[i].value, i);

    // Unsigned order is required: read as signed, 0x80000000 and 0xFFFFFFFF would be negative and
    // sort before 1.
    CTarrowSortedArray<uint32_t> ids;
    ids.Insert(0x80000000u);
    ids.Insert(1);
    ids.Insert(0xFFFFFFFFu);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 0x80000000u);
    EXPECT_EQ(ids[2], 0xFFFFFFFFu);

    // Addresses that agree in their low 32 bits, and one with the top bit set.
    void* const low = (void*)(uintptr_t)0x10;
    void* const high = (void*)((uintptr_t)1 << 40 | 0x10);
    void* const top = (void*)((uintptr_t)1 << (sizeof(void*) * 8 - 1));
    CTarrowSortedArray<void*> observers;
    observers.Insert(top);
    observers.Insert(high);
    observers.Insert(low);
    EXPECT_EQ(observers[0], low);
    EXPECT_EQ(observers[1], high);
    EXPECT_EQ(observers[2], top);
    EXPECT_EQ(observers.Find(high), 1);
    EXPECT_EQ(observers.Find((void*)(uintptr_t)0x20), -1);

    // Text is ordered by content with a prefix before the longer text: "", "alpha", "b", "beta".
    // Ordering by length first would put "b" ahead of "alpha".
    CTarrowMap<CTarrowString, int> names;
    names.Insert(CTarrowString("beta"), 1);
    names.Insert(CTarrowString("alpha"), 0);
    names.Insert(CTarrowString(""), -1);
    names.Insert(CTarrowString("b"), 2);
    EXPECT_EQ(names[0].value, -1);
    EXPECT_EQ(names[1].value, 0);
    EXPECT_EQ(names[2].value, 2);
    EXPECT_EQ(names[3].value, 1);
    EXPECT_EQ(names.Find(CTarrowString("alpha")), 1);
}

TEST(TarrowMap, HashStringKeysWithEqualHashes)
{
    // Two texts whose hashes collide.
    CTarrowHashString a(CTarrowString("ehszq"));
    CTarrowHashString b(CTarrowString("pdcaa"));
    ASSERT_EQ(a.hash, b.hash);

    CTarrowMap<CTarrowHashString, void*> map;
    // Both adds must succeed although the hashes are equal, so the key order has to fall back on
    // the text. The third add uses a separate object with the same text as b and is refused, which
    // keeps &b as the value.
    EXPECT_EQ(map.AddUnique(a, &a), 1);
    EXPECT_EQ(map.AddUnique(b, &b), 1);
    EXPECT_EQ(map.AddUnique(CTarrowHashString(CTarrowString("pdcaa")), nullptr), 0);
    EXPECT_EQ(map.count, 2);
    ASSERT_GE(map.Find(a), 0);
    ASSERT_GE(map.Find(b), 0);
    EXPECT_EQ(*map.FindValue(a), &a);
    EXPECT_EQ(*map.FindValue(b), &b);
    EXPECT_EQ(map.Find(CTarrowHashString(CTarrowString("other"))), -1);

    // New slots hold empty keys with the empty text's hash and null values.
    CTarrowMap<CTarrowHashString, void*> fresh;
    fresh.SetSize(3);
    EXPECT_EQ(fresh[2].key.hash, 0x811C1CD9u);
    EXPECT_TRUE(fresh[2].key.string.IsEmpty());
    EXPECT_EQ(fresh[2].value, nullptr);
}

// The lower-bound search gives the classic search's index and result for
// every key, present or not, stored once or several times, at every size
// (sizes above 256 take the prefetching path), and for hash keys whose hashes
// collide.
TEST(TarrowMap, SearchGivesTheClassicResults)
{
    struct KeyAt {
        const std::vector<int>* keys;
        const int& operator()(int i) const { return (*keys)[i]; }
    };
    for (int n : { 0, 1, 2, 3, 5, 8, 13, 64, 100, 257, 600 }) {
        for (int repeat : { 1, 2, 5 }) {
            std::vector<int> keys;
            // Stored keys are even, each repeated up to repeat times, so odd probes fall in gaps.
            // For n 5 and repeat 2 the keys are 0, 0, 2, 2, 4 and the probes run from -1 to 5,
            // covering both ends.
            for (int i = 0; i < n; i++) keys.push_back(2 * (i / repeat));
            for (int probe = -1; probe <= (n ? keys.back() + 1 : 0); probe++) {
                bool found = false, classicFound = false;
                const int at = TE_SortedSearch<CTarrowOrder<int>>(probe, n, KeyAt{ &keys }, &found);
                const int classic = TE_SortedSearchClassic<CTarrowOrder<int>>(probe, n, KeyAt{ &keys }, &classicFound);
                ASSERT_EQ(at, classic) << "n " << n << " repeat " << repeat << " probe " << probe;
                ASSERT_EQ(found, classicFound) << "n " << n << " repeat " << repeat << " probe " << probe;
            }
        }
    }

    std::vector<CTarrowHashString> names;
    for (const char* text : { "ehszq", "pdcaa", "alpha", "beta", "gamma", "delta", "", "z" }) {
        names.push_back(CTarrowHashString(CTarrowString(text)));
    }
    // Grows the set from empty to all the names. The names are distinct, so name i must be found
    // exactly when i < stored, and the others exercise misses, including a miss on a key whose
    // colliding partner is stored.
    for (size_t stored = 0; stored <= names.size(); stored++) {
        CTarrowSortedArray<CTarrowHashString> set;
        for (size_t i = 0; i < stored; i++) set.Insert(names[i]);
        for (size_t i = 0; i < names.size(); i++) {
            struct HashAt {
                const CTarrowHashString* items;
                const CTarrowHashString& operator()(int k) const { return items[k]; }
            };
            bool found = false, classicFound = false;
            const int at = TE_SortedSearch<CTarrowOrder<CTarrowHashString>>(names[i], set.count, HashAt{ set.items }, &found);
            const int classic = TE_SortedSearchClassic<CTarrowOrder<CTarrowHashString>>(names[i], set.count,
                                                                                        HashAt{ set.items }, &classicFound);
            EXPECT_EQ(at, classic) << stored << " stored, key " << i;
            EXPECT_EQ(found, i < stored) << stored << " stored, key " << i;
            EXPECT_EQ(classicFound, i < stored) << stored << " stored, key " << i;
        }
    }
}

TEST(TarrowMap, RemoveKeepsStorage)
{
    CTarrowMap<int, int> map;
    EXPECT_EQ(map.Remove(1), 0);
    map.Insert(4, 40);
    EXPECT_EQ(map.Remove(5), 0);
    EXPECT_EQ(map.count, 1);
    auto* storage = map.items;
    // Removing the last entry keeps the allocation, so capacity stays 1; RemoveAll at the end of
    // the test is what releases it.
    EXPECT_EQ(map.Remove(4), 1);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.items, storage);
    EXPECT_EQ(map.capacity, 1);

    for (int k = 0; k < 6; k++) map.Insert(k, k * 10);
    EXPECT_EQ(map.Remove(2), 1);
    const int keys[] = { 0, 1, 3, 4, 5 };
    ASSERT_EQ(map.count, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(map[i].key, keys[i]);

    // By index: the rest keep their order; indices outside change nothing.
    map.RemoveAt(5);
    map.RemoveAt(-1);
    EXPECT_EQ(map.count, 5);
    map.RemoveAt(0);
    map.RemoveAt(3);
    const int left[] = { 1, 3, 4 };
    ASSERT_EQ(map.count, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(map[i].key, left[i]);
    EXPECT_EQ(map.Find(4), 2);
    map.RemoveAll();
    EXPECT_EQ(map.items, nullptr);
}

namespace {

struct SArea {
    float aspect;
};

// Orders pointers by the aspect they point to, not by address, so distinct areas with the same
// aspect count as equal. Using < in both directions means a NaN aspect would also compare as equal
// to anything.
struct SByAspect {
    static int Compare(const SArea* a, const SArea* b)
    {
        return a->aspect < b->aspect ? -1 : (b->aspect < a->aspect ? 1 : 0);
    }
};

}  // namespace

TEST(TarrowSortedArray, CustomOrderAndEqualElements)
{
    // The array stores pointers to these locals, so they must outlive it; being declared first,
    // they are destroyed after it.
    SArea wide{ 1.77f }, square{ 1.0f }, alsoWide{ 1.77f }, tall{ 0.5f };
    CTarrowSortedArray<SArea*, SByAspect> areas;
    areas.Insert(&wide);
    areas.Insert(&square);
    areas.Insert(&tall);
    EXPECT_EQ(areas.Insert(&alsoWide), 2);   // before the equal area
    ASSERT_EQ(areas.count, 4);
    EXPECT_EQ(areas[0], &tall);
    EXPECT_EQ(areas[1], &square);
    EXPECT_EQ(areas[2], &alsoWide);
    EXPECT_EQ(areas[3], &wide);
    EXPECT_EQ(areas.Remove(&square), 1);
    EXPECT_EQ(areas.count, 3);
    EXPECT_EQ(areas[1], &alsoWide);
}
