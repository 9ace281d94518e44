#include "ui/ActionSequenceList.h"

#include "ui/ActionSequence.h"

CActionSequenceList::~CActionSequenceList()
{
    for (SMark* m = marks; m; m = m->outer) m->alive = false;
}

void CActionSequenceList::Update(float dt)
{
    SMark mark = { true, marks };
    marks = &mark;
    for (int i = 0; i < list.count; i++) {
        CActionSequence* s = (CActionSequence*)list.items[i];
        if (s) s->Update(dt);
        if (!mark.alive) return;   // the list was deleted by a handler
    }
    marks = mark.outer;
    if (marks) return;
    // Slots emptied by a DeleteAll during the loop.
    int kept = 0;
    for (int i = 0; i < list.count; i++)
        if (list.items[i]) list.items[kept++] = list.items[i];
    if (kept == 0)
        list.RemoveAll();
    else
        while (list.count > kept) list.RemoveAt(list.count - 1);
}

void CActionSequenceList::DeleteAll()
{
    for (int i = 0; i < list.count; i++) {
        CActionSequence* s = (CActionSequence*)list.items[i];
        if (!s) continue;
        list.items[i] = nullptr;
        if (s->updating) {
            s->doomed = 1;
            continue;
        }
        s->Clear();
        delete s;
    }
    // An Update in progress still walks the slots; it empties them.
    if (!marks) list.RemoveAll();
}
