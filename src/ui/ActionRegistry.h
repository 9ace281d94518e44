#ifndef TARROW_UI_ACTIONREGISTRY_H
#define TARROW_UI_ACTIONREGISTRY_H

#include "core/TarrowHashString.h"
#include "core/TarrowMap.h"
#include "ui/ActionCallback.h"

class CActionSequence;
class CActionSequenceList;

// The named actions of one layout build. The screen registers its handlers
// from code (each also under "app:" + name), the layout file adds its
// sequences, and the builder copies callbacks out of it into widgets and
// call steps; the registry is deleted after the build. Names are exact.
class CActionRegistry {
public:
    CActionRegistry() : sequences(nullptr) {}
    // Frees the table; the list and the sequences are untouched.
    ~CActionRegistry() {}
    CActionRegistry(const CActionRegistry&) = delete;
    CActionRegistry& operator=(const CActionRegistry&) = delete;

    // The list that receives the sequences of layout files (not owned).
    int SetSequenceList(CActionSequenceList* list)
    {
        sequences = list;
        return 1;
    }
    CActionSequenceList* GetSequenceList() const { return sequences; }

    // Insert or replace; fromCode also under "app:" + name. A name from a
    // layout (fromCode 0) that begins with "app:" is refused with 2.
    int Register(const CTarrowString& name, const CActionCallback& callback, int fromCode);
    // {null, null} for an unknown name.
    CActionCallback Lookup(const CTarrowString& name) const;
    // A new sequence registered under the name (refused for "app:" names,
    // but still listed) and appended to the list. Null without a list:
    // nothing would tick or delete it.
    CActionSequence* CreateSequence(const CTarrowString& name);
    void Clear() { entries.RemoveAll(); }
    int GetCount() const { return entries.count; }

    static const char* const kAppPrefix;

private:
    void Put(const CTarrowString& name, const CActionCallback& callback);

    CTarrowMap<CTarrowHashString, CActionCallback> entries;
    CActionSequenceList* sequences;
};

#endif
