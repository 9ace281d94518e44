/*
 * Stores callbacks under exact names and hands out copies, so a callback already looked up is not
 * affected when its entry is replaced or the table goes away.
 */
#include "ui/ActionRegistry.h"

#include "ui/ActionSequence.h"
#include "ui/ActionSequenceList.h"

const char* const CActionRegistry::kAppPrefix = "app:";

void CActionRegistry::Put(const CTarrowString& name, const CActionCallback& callback)
{
    const CTarrowHashString key(name);
    if (CActionCallback* slot = entries.FindValue(key))
        *slot = callback;
    else
        entries.Insert(key, callback);
}

int CActionRegistry::Register(const CTarrowString& name, const CActionCallback& callback, int fromCode)
{
    const CTarrowString prefix(kAppPrefix);
    // A match at position 0 is refused: a layout may use "my app:x" but not "app:x".
    if (!fromCode && name.Find(prefix) == 0) return TARROW_ERR_ARGUMENT;
    Put(name, callback);
    if (fromCode) {
        // A handler "play" from code is stored as "play" and "app:play"; a layout's own "play"
        // then replaces the first and leaves the second.
        CTarrowString prefixed(prefix);
        prefixed.Append(name);
        Put(prefixed, callback);
    }
    return TARROW_OK;
}

CActionCallback CActionRegistry::Lookup(const CTarrowString& name) const
{
    const CActionCallback* found = entries.FindValue(CTarrowHashString(name));
    return found ? *found : CActionCallback();
}

CActionSequence* CActionRegistry::CreateSequence(const CTarrowString& name)
{
    if (!sequences) return nullptr;
    CActionSequence* s = new CActionSequence();
    s->Init(name);
    Register(name, CActionCallback(&CActionSequence::OnTrigger, s), 0);
    sequences->Add(s);
    return s;
}
