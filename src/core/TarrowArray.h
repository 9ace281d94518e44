#ifndef TARROW_CORE_TARROWARRAY_H
#define TARROW_CORE_TARROWARRAY_H

#include "core/TarrowTypes.h"

#include <new>
#include <stdint.h>
#include <type_traits>
#include <utility>

// How the slots of fresh storage start out.
//   TARROW_SLOTS_DEFAULT  plain types (scalars, pointers, plain records) are
//                         left unset; types with constructors (records that
//                         hold strings) are constructed, their other members 0.
//   TARROW_SLOTS_ZEROED   every slot starts as zero (value-initialised).
enum TarrowSlots {
    TARROW_SLOTS_DEFAULT = 0,
    TARROW_SLOTS_ZEROED = 1
};

// Growable array of values with an explicit grow step.
//
// Users read count and items directly; elements 0 .. count - 1 are in use.
// Storage grows to the larger of the request and capacity + step; the step is
// growBy, or when 0: 4 while count / 8 < 4, else min(count / 8, 1024).
// Shrinking keeps the storage and the elements beyond the new count.
// Elements move between storages by assignment. Not copyable.
template <typename T, TarrowSlots S = TARROW_SLOTS_DEFAULT>
class CTarrowArray {
public:
    CTarrowArray() : items(nullptr), count(0), capacity(0), growBy(0) {}
    ~CTarrowArray() { SetSize(0); }

    CTarrowArray(const CTarrowArray&) = delete;
    CTarrowArray& operator=(const CTarrowArray&) = delete;

    // Sets the number of elements. growBy -1 keeps the stored step, any
    // other value replaces it first. 0 frees the storage. Returns
    // TARROW_ERR_ARGUMENT for a negative count and TARROW_ERR_MEMORY when
    // storage cannot be had; the array is then unchanged.
    TarrowResult SetSize(int newCount, int newGrowBy = -1);

    // index < 0: nothing. index < count: the elements from index move up one
    // place and element is stored at index. index >= count: the array grows
    // to index + 1 and element is stored at index; slots in between keep what
    // the storage held.
    TarrowResult InsertAt(int index, const T& element);
    // Appends at count.
    TarrowResult Add(const T& element) { return InsertAt(count, element); }

    int GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }
    T& operator[](int index) { return items[index]; }
    const T& operator[](int index) const { return items[index]; }

    T* items;       // storage, null when nothing is allocated
    int count;      // elements in use
    int capacity;   // slots in the storage
    int growBy;     // grow step; 0 = automatic

protected:
    static T* NewStorage(int n);
    bool Owns(const T* p) const {
        return items && (uintptr_t)p >= (uintptr_t)items &&
               (uintptr_t)p < (uintptr_t)(items + capacity);
    }
    // Removes the element at index: the tail moves down one place.
    void RemoveIndex(int index);

private:
    TarrowResult Place(int index, const T& element);
};

template <typename T, TarrowSlots S>
T* CTarrowArray<T, S>::NewStorage(int n)
{
    if (S == TARROW_SLOTS_ZEROED || !std::is_trivially_default_constructible<T>::value)
        return new (std::nothrow) T[n]();
    return new (std::nothrow) T[n];
}

template <typename T, TarrowSlots S>
TarrowResult CTarrowArray<T, S>::SetSize(int newCount, int newGrowBy)
{
    if (newCount < 0) return TARROW_ERR_ARGUMENT;
    if (newGrowBy != -1) growBy = newGrowBy;

    if (newCount == 0) {
        delete[] items;
        items = nullptr;
        count = 0;
        capacity = 0;
        return TARROW_OK;
    }
    if (!items) {
        T* fresh = NewStorage(newCount);
        if (!fresh) return TARROW_ERR_MEMORY;
        items = fresh;
        count = capacity = newCount;
        return TARROW_OK;
    }
    if (newCount > capacity) {
        int step = growBy;
        if (step == 0) {
            int q = count / 8;
            step = q < 4 ? 4 : (q < 1024 ? q : 1024);
        }
        int grown = capacity + step;
        int newCapacity = newCount > grown ? newCount : grown;
        T* fresh = NewStorage(newCapacity);
        if (!fresh) return TARROW_ERR_MEMORY;
        for (int i = 0; i < count; i++) fresh[i] = std::move(items[i]);
        delete[] items;
        items = fresh;
        capacity = newCapacity;
    }
    count = newCount;
    return TARROW_OK;
}

template <typename T, TarrowSlots S>
TarrowResult CTarrowArray<T, S>::InsertAt(int index, const T& element)
{
    if (index < 0) return TARROW_ERR_ARGUMENT;
    if (std::is_trivially_copyable<T>::value || Owns(&element)) {
        // The element may live in this array (in its storage, or be one of
        // its fields), which the insert changes: work on a copy.
        T copy(element);
        return Place(index, copy);
    }
    return Place(index, element);
}

template <typename T, TarrowSlots S>
TarrowResult CTarrowArray<T, S>::Place(int index, const T& element)
{
    if (index < count) {
        int oldCount = count;
        TarrowResult r = SetSize(count + 1);
        if (r != TARROW_OK) return r;
        for (int i = oldCount; i > index; i--) items[i] = std::move(items[i - 1]);
        items[index] = element;
        return TARROW_OK;
    }
    TarrowResult r = SetSize(index + 1);
    if (r != TARROW_OK) return r;
    items[index] = element;
    return TARROW_OK;
}

template <typename T, TarrowSlots S>
void CTarrowArray<T, S>::RemoveIndex(int index)
{
    for (int i = index + 1; i < count; i++) items[i - 1] = std::move(items[i]);
    count--;
}

#endif
