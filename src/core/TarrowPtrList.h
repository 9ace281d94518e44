#ifndef TARROW_CORE_TARROWPTRLIST_H
#define TARROW_CORE_TARROWPTRLIST_H

// Unsorted list of untyped pointers, in insertion order. Grows by exactly 5
// slots at a time and never shrinks its slots except through RemoveAll.
// It never deletes what it holds: owners free their objects themselves.
// Users read count and items directly. Not copyable; TakeFrom moves one.
class CTarrowPtrList {
public:
    CTarrowPtrList() : count(0), spare(0), items(nullptr) {}
    ~CTarrowPtrList();

    CTarrowPtrList(const CTarrowPtrList&) = delete;
    CTarrowPtrList& operator=(const CTarrowPtrList&) = delete;

    // Appends; returns the new count (unchanged when out of memory).
    int Add(void* item);
    // Appends n items at once into one slot array of count + n + 5 slots (5
    // spare), so that a long run costs one copy; returns the new count
    // (unchanged when out of memory or n < 1).
    int AddAll(void* const* added, int n);
    // index == count appends; 0 .. count - 1 moves the items from index up
    // one place; other indices change nothing.
    void InsertAt(int index, void* item);
    // 0 .. count - 1: the items after it move down; the slots stay.
    void RemoveAt(int index);
    // Overwrites a slot in 0 .. count - 1.
    void SetAt(int index, void* item);
    // Replaces the slots by count + extra + 5 slots, extra + 5 of them spare
    // (AddAll asks for the run it appends; Grow() gives 5 spare).
    void Grow(int extra = 0);
    // Frees the slots; count and spare 0.
    void RemoveAll();
    // Frees this list's slots and takes over the other's items, count and
    // spare; the other is left empty (no slots). Allocates nothing, so it
    // cannot fail. Moving a list into itself changes nothing.
    void TakeFrom(CTarrowPtrList& other);

    int GetCount() const { return count; }
    void* operator[](int index) const { return items[index]; }

    int count;      // items in use
    int spare;      // free slots after the items
    void** items;   // count + spare slots; null before the first item
};

#endif
