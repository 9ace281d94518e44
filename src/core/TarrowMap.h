#ifndef TARROW_CORE_TARROWMAP_H
#define TARROW_CORE_TARROWMAP_H

#include "core/TarrowSortedArray.h"

// One entry of a CTarrowMap.
template <typename K, typename V>
struct STarrowMapEntry {
    K key;
    V value;
};

// Sorted table of {key, value} entries: a CTarrowArray of entries kept
// ascending by key and searched by binary search. Users read count and
// items[i].key / items[i].value directly. Equal keys are allowed: Insert puts
// a new entry before the equal entry that the search meets; AddUnique
// refuses them.
template <typename K, typename V, TarrowSlots S = TARROW_SLOTS_DEFAULT, typename Order = CTarrowOrder<K>>
class CTarrowMap : public CTarrowArray<STarrowMapEntry<K, V>, S> {
    typedef CTarrowArray<STarrowMapEntry<K, V>, S> Base;

public:
    typedef STarrowMapEntry<K, V> SEntry;

    // Returns the index where the entry was stored, or -1 when out of memory.
    int Insert(const K& key, const V& value)
    {
        SEntry e{ key, value };
        return Insert(e);
    }
    int Insert(const SEntry& entry)
    {
        bool found;
        int at = TE_SortedSearch<Order>(entry.key, this->count, KeyAt{ this->items }, &found);
        return Base::InsertAt(at, entry) == TARROW_OK ? at : -1;
    }
    // 0 when an equal key exists (nothing changes), else Insert and 1
    // (-1 when out of memory).
    int AddUnique(const K& key, const V& value)
    {
        if (Find(key) >= 0) return 0;
        return Insert(key, value) >= 0 ? 1 : -1;
    }
    // Index of an entry with an equal key, or -1.
    int Find(const K& key) const
    {
        bool found;
        int at = TE_SortedSearch<Order>(key, this->count, KeyAt{ this->items }, &found);
        return found ? at : -1;
    }
    // Value of an entry with an equal key, or null.
    V* FindValue(const K& key)
    {
        int at = Find(key);
        return at >= 0 ? &this->items[at].value : nullptr;
    }
    const V* FindValue(const K& key) const
    {
        int at = Find(key);
        return at >= 0 ? &this->items[at].value : nullptr;
    }
    // Removes an entry with an equal key; the storage stays. Returns 1 when
    // one was removed.
    int Remove(const K& key)
    {
        int at = Find(key);
        if (at < 0) return 0;
        Base::RemoveIndex(at);
        return 1;
    }
    // Removes the entry at an index in 0 .. count - 1, keeping the order of
    // the rest and the storage; other indices change nothing.
    void RemoveAt(int index)
    {
        if (index >= 0 && index < this->count) Base::RemoveIndex(index);
    }
    // Empties the table and frees its storage.
    void RemoveAll() { Base::SetSize(0); }

private:
    struct KeyAt {
        const SEntry* items;
        const K& operator()(int i) const { return items[i].key; }
    };
};

#endif
