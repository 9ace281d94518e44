#ifndef TARROW_UI_ACTIONSEQUENCELIST_H
#define TARROW_UI_ACTIONSEQUENCELIST_H

#include "core/TarrowPtrList.h"

class CActionSequence;

// The sequences of a screen's layouts, in creation order, ticked every frame
// and deleted by DeleteAll. A step's handler may call DeleteAll (and delete
// the list) from inside Update: the sequences still updating are deleted
// when their update returns, and the loop stops touching the list.
class CActionSequenceList {
public:
    CActionSequenceList() : marks(nullptr) {}
    // Frees the list's storage only; owners call DeleteAll first.
    ~CActionSequenceList();
    CActionSequenceList(const CActionSequenceList&) = delete;
    CActionSequenceList& operator=(const CActionSequenceList&) = delete;

    int Init() { return 1; }
    void Add(CActionSequence* sequence) { list.Add(sequence); }
    void Update(float dt);
    // Clears and deletes every sequence, then empties the list.
    void DeleteAll();

    int GetCount() const { return list.count; }
    CActionSequence* Get(int index) const { return (CActionSequence*)list[index]; }

private:
    // One per Update in progress, innermost first.
    struct SMark {
        bool alive;
        SMark* outer;
    };
    CTarrowPtrList list;
    SMark* marks;
};

#endif
