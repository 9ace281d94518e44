#ifndef TARROW_CORE_TARROWSORTEDARRAY_H
#define TARROW_CORE_TARROWSORTEDARRAY_H

#include "core/TarrowArray.h"

// Order of keys in the sorted containers: Compare (a, b) returns < 0, 0 or
// > 0. Types with a Compare member (CTarrowString, CTarrowHashString) use it;
// pointers order by address (as uintptr_t); other types by operator <, so
// int32 and int64 keys are signed and uint32 keys unsigned. Pass an order of
// your own to a container for anything else.
template <typename T, typename = void>
struct CTarrowOrder {
    static int Compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

template <typename T>
struct CTarrowOrder<T*, void> {
    static int Compare(T* a, T* b)
    {
        uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

template <typename T>
struct CTarrowOrder<T, std::void_t<decltype(std::declval<const T&>().Compare(std::declval<const T&>()))>> {
    static int Compare(const T& a, const T& b) { return a.Compare(b); }
};

// Binary search over n keys reached through keyAt (i). Returns the index of
// an equal key (found true), or the index of the first greater key.
template <typename Order, typename K, typename KeyAt>
inline int TE_SortedSearch(const K& key, int n, KeyAt keyAt, bool* found)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (int)(((unsigned)lo + (unsigned)hi) >> 1);
        int c = Order::Compare(key, keyAt(mid));
        if (c == 0) {
            *found = true;
            return mid;
        }
        // Written for conditional moves: the direction is unpredictable.
        hi = c < 0 ? mid - 1 : hi;
        lo = c > 0 ? mid + 1 : lo;
    }
    *found = false;
    return lo;
}

// Ordered set on CTarrowArray, ascending by Order. Equal elements are kept:
// a new one goes before the equal element that the search meets.
template <typename T, typename Order = CTarrowOrder<T>, TarrowSlots S = TARROW_SLOTS_DEFAULT>
class CTarrowSortedArray : public CTarrowArray<T, S> {
    typedef CTarrowArray<T, S> Base;

public:
    // Returns the index where the element was stored, or -1 when out of memory.
    int Insert(const T& element)
    {
        int at = Search(element);
        return Base::InsertAt(at, element) == TARROW_OK ? at : -1;
    }
    // Index of an equal element, or -1.
    int Find(const T& element) const
    {
        bool found;
        int at = TE_SortedSearch<Order>(element, this->count, KeyAt{ this->items }, &found);
        return found ? at : -1;
    }
    // Removes an equal element; the storage stays. Returns 1 when one was removed.
    int Remove(const T& element)
    {
        int at = Find(element);
        if (at < 0) return 0;
        Base::RemoveIndex(at);
        return 1;
    }

private:
    struct KeyAt {
        const T* items;
        const T& operator()(int i) const { return items[i]; }
    };
    int Search(const T& element) const
    {
        bool found;
        return TE_SortedSearch<Order>(element, this->count, KeyAt{ this->items }, &found);
    }
};

#endif
