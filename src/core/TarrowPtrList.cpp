/*
 * Keeps pointers in one slot array, with count slots in use and spare free ones behind them.
 * Adding and inserting call Grow when room runs out, then test spare again, since Grow reports
 * failure only by leaving the list unchanged.
 */
#include "core/TarrowPtrList.h"

#include <new>
#include <string.h>

CTarrowPtrList::~CTarrowPtrList()
{
    delete[] items;
}

void CTarrowPtrList::Grow(int extra)
{
    void** grown = new (std::nothrow) void*[(size_t)count + extra + 5];
    if (!grown) return;
    if (count) memcpy(grown, items, count * sizeof(void*));
    delete[] items;
    items = grown;
    // Spare is set, not added to, because the new array is sized from count alone.
    spare = extra + 5;
}

int CTarrowPtrList::Add(void* item)
{
    if (spare == 0) Grow();
    if (spare == 0) return count;
    items[count++] = item;
    spare--;
    return count;
}

int CTarrowPtrList::AddAll(void* const* added, int n)
{
    // The upper bound keeps count + n + 5 within int. With count 3, spare 2 and n 4, Grow makes 12
    // slots and 5 stay spare after the append.
    if (!added || n < 1 || n > 0x7FFFFFFF - 5 - count) return count;
    if (n > spare) Grow(n);
    if (n > spare) return count;
    memcpy(items + count, added, (size_t)n * sizeof(void*));
    count += n;
    spare -= n;
    return count;
}

void CTarrowPtrList::InsertAt(int index, void* item)
{
    if (index < 0 || index > count) return;
    if (spare == 0) Grow();
    if (spare == 0) return;
    if (index < count) memmove(items + index + 1, items + index, (count - index) * sizeof(void*));
    items[index] = item;
    count++;
    spare--;
}

void CTarrowPtrList::RemoveAt(int index)
{
    if (index < 0 || index >= count) return;
    if (index < count - 1) memmove(items + index, items + index + 1, (count - 1 - index) * sizeof(void*));
    count--;
    spare++;
}

void CTarrowPtrList::SetAt(int index, void* item)
{
    if (index >= 0 && index < count) items[index] = item;
}

void CTarrowPtrList::RemoveAll()
{
    delete[] items;
    items = nullptr;
    count = 0;
    spare = 0;
}

void CTarrowPtrList::TakeFrom(CTarrowPtrList& other)
{
    // Without this test a self-move would free the slots and then lose them.
    if (&other == this) return;
    delete[] items;
    items = other.items;
    count = other.count;
    spare = other.spare;
    other.items = nullptr;
    other.count = 0;
    other.spare = 0;
}
