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
    static bool Less(const T& a, const T& b) { return a < b; }
};

template <typename T>
struct CTarrowOrder<T*, void> {
    static int Compare(T* a, T* b)
    {
        uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    static bool Less(T* a, T* b) { return (uintptr_t)a < (uintptr_t)b; }
};

template <typename T>
struct CTarrowOrder<T, std::void_t<decltype(std::declval<const T&>().Compare(std::declval<const T&>()))>> {
    static int Compare(const T& a, const T& b) { return a.Compare(b); }
    // Types that say how Compare begins (CTarrowHashString: by hash).
    template <typename U = T>
    static auto Prefix(const U& a) -> decltype(a.OrderPrefix())
    {
        return a.OrderPrefix();
    }
};

// Less (a, b) of an order: its own Less when it has one, else Compare < 0.
template <typename Order, typename T, typename = void>
struct CTarrowOrderLess {
    static bool Less(const T& a, const T& b) { return Order::Compare(a, b) < 0; }
};

template <typename Order, typename T>
struct CTarrowOrderLess<Order, T, std::void_t<decltype(Order::Less(std::declval<const T&>(), std::declval<const T&>()))>> {
    static bool Less(const T& a, const T& b) { return Order::Less(a, b); }
};

// Whether an order has Prefix (a): an unsigned number that orders two keys as
// Compare does wherever their prefixes differ.
template <typename Order, typename T, typename = void>
struct CTarrowOrderHasPrefix {
    enum { VALUE = 0 };
};

template <typename Order, typename T>
struct CTarrowOrderHasPrefix<Order, T, std::void_t<decltype(Order::Prefix(std::declval<const T&>()))>> {
    enum { VALUE = 1 };
};

// The classic binary search over n keys reached through keyAt (i): it ends
// at the first equal key it meets (found true), else at the first greater key.
template <typename Order, typename K, typename KeyAt>
inline int TE_SortedSearchClassic(const K& key, int n, KeyAt keyAt, bool* found)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (int)(((unsigned)lo + (unsigned)hi) >> 1);
        int c = Order::Compare(key, keyAt(mid));
        if (c == 0) {
            *found = true;
            return mid;
        }
        hi = c < 0 ? mid - 1 : hi;
        lo = c > 0 ? mid + 1 : lo;
    }
    *found = false;
    return lo;
}

// Binary search over n keys reached through keyAt (i), with the results of
// the classic search: the index of an equal key (found true), or the index of
// the first greater key. It runs as a lower-bound search that halves the
// range without a data-dependent branch, so its steps depend on n alone; an
// order with a prefix halves by prefixes and then steps through the few keys
// of the sought prefix. Only a key stored more than once takes the classic
// search, for the classic index among the equal keys.
template <typename Order, typename K, typename KeyAt>
inline int TE_SortedSearch(const K& key, int n, KeyAt keyAt, bool* found)
{
    typedef CTarrowOrderLess<Order, K> L;
    *found = false;
    if (n <= 0) return 0;
    int base = 0;
    for (int len = n; len > 1;) {
        const int half = len >> 1;
        if (len > 256) {
            // Both keys that the next step may probe, ahead of the compare that picks one.
            const int next = (len - half) >> 1;
            __builtin_prefetch(&keyAt(base + next));
            __builtin_prefetch(&keyAt(base + half + next));
        }
        if constexpr (CTarrowOrderHasPrefix<Order, K>::VALUE) {
            base = Order::Prefix(keyAt(base + half)) < Order::Prefix(key) ? base + half : base;
        } else {
            base = L::Less(keyAt(base + half), key) ? base + half : base;
        }
        len -= half;
    }
    if constexpr (CTarrowOrderHasPrefix<Order, K>::VALUE) {
        base += Order::Prefix(keyAt(base)) < Order::Prefix(key) ? 1 : 0;
        for (; base < n && Order::Prefix(keyAt(base)) == Order::Prefix(key); base++) {
            const int c = Order::Compare(keyAt(base), key);
            if (c >= 0) {
                *found = c == 0;
                break;
            }
        }
        if (*found && base + 1 < n && Order::Compare(key, keyAt(base + 1)) == 0) {
            return TE_SortedSearchClassic<Order>(key, n, keyAt, found);
        }
    } else {
        base += L::Less(keyAt(base), key) ? 1 : 0;
        *found = base < n && !L::Less(key, keyAt(base));
        if (*found && base + 1 < n && !L::Less(key, keyAt(base + 1))) {
            return TE_SortedSearchClassic<Order>(key, n, keyAt, found);
        }
    }
    return base;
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
