#ifndef TARROW_NET_VORLOBSERVERSET_H
#define TARROW_NET_VORLOBSERVERSET_H

#include "core/TarrowSortedArray.h"

// Observers ordered by address; one added twice is told twice. Notify calls
// every observer of the set as it was when the call began, except those
// removed meanwhile, so an observer may add or remove observers (itself too)
// while it is told.
template <typename O>
class CVorlObserverSet {
public:
    void Add(O* observer)
    {
        if (observer) set.Insert(observer);
    }
    void Remove(O* observer) { set.Remove(observer); }
    void Clear() { set.SetSize(0); }
    int GetCount() const { return set.count; }

    template <typename F> void Notify(F&& call)
    {
        const int n = set.count;
        if (n == 0) return;
        O* local[8];
        O** snapshot = n <= 8 ? local : new (std::nothrow) O*[n];
        if (!snapshot) return;
        for (int i = 0; i < n; i++) snapshot[i] = set.items[i];
        for (int i = 0; i < n; i++) {
            if (set.Find(snapshot[i]) >= 0) call(snapshot[i]);
        }
        if (snapshot != local) delete[] snapshot;
    }

private:
    CTarrowSortedArray<O*> set;
};

#endif
