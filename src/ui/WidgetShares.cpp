/*
 * Fills and empties the surface and font slots of widgets and settles who frees the object. Take
 * and Let ask the resource manager first; without one, or when it answers 0, they fall back on
 * share counts in a single map keyed by address, used for both kinds. Setting a slot takes the new
 * object before letting the old one go, and freeing only lets go.
 */
#include "ui/WidgetShares.h"

#include <map>

#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetResources.h"

namespace {

// Built on first call, so it is ready whenever the first widget needs it.
std::map<const void*, int>& Shares()
{
    static std::map<const void*, int> shares;
    return shares;
}

// The manager's side of one kind of object.
struct SurfaceKind {
    static int AddRef(IWidgetResources* r, CTarrowSurface* s) { return r->AddRefSurface(s); }
    static int Give(IWidgetResources* r, CTarrowSurface* s) { return r->ReleaseSurface(s); }
    static void Destroy(CTarrowSurface* s)
    {
        s->Release();
        delete s;
    }
};

struct FontKind {
    static int AddRef(IWidgetResources* r, CTarrowBitmapFont* f) { return r->AddRefFont(f); }
    static int Give(IWidgetResources* r, CTarrowBitmapFont* f) { return r->ReleaseFont(f); }
    static void Destroy(CTarrowBitmapFont* f)
    {
        f->Release();
        delete f;
    }
};

}

// Destroys the object only if the manager does not account for it and no other share remains.
template <class Kind, class T> static void Let(IWidgetResources* resources, T* held, int (*drop)(const void*))
{
    if (!held) return;
    if (resources && Kind::Give(resources, held) != 0) return;
    if (drop(held)) Kind::Destroy(held);
}

template <class Kind, class T> static void Take(IWidgetResources* resources, T* s, void (*add)(const void*))
{
    if (!s) return;
    if (resources && Kind::AddRef(resources, s) != 0) return;
    add(s);
}

// A new entry starts at 0, so the first share makes it 1.
void CWidgetShares::Add(const void* object) { Shares()[object]++; }

int CWidgetShares::Drop(const void* object)
{
    std::map<const void*, int>& shares = Shares();
    auto it = shares.find(object);
    // An object no widget shared yet belongs to the one that held it.
    if (it == shares.end()) return 1;
    // With two holders the first drop leaves 1 and returns 0; the second erases the entry, so a
    // later object at the same address starts afresh.
    if (--it->second > 0) return 0;
    shares.erase(it);
    return 1;
}

int CWidgetShares::Count(const void* object)
{
    std::map<const void*, int>& shares = Shares();
    auto it = shares.find(object);
    return it == shares.end() ? 0 : it->second;
}

void CWidgetShares::SetSurface(IWidgetResources* resources, CTarrowSurface** slot, CTarrowSurface* s)
{
    if (*slot == s) return;
    CTarrowSurface* old = *slot;
    // Take first: s may be the last holder's own object.
    Take<SurfaceKind>(resources, s, &CWidgetShares::Add);
    *slot = s;
    Let<SurfaceKind>(resources, old, &CWidgetShares::Drop);
}

void CWidgetShares::SetFont(IWidgetResources* resources, CTarrowBitmapFont** slot, CTarrowBitmapFont* f)
{
    if (*slot == f) return;
    CTarrowBitmapFont* old = *slot;
    Take<FontKind>(resources, f, &CWidgetShares::Add);
    *slot = f;
    Let<FontKind>(resources, old, &CWidgetShares::Drop);
}

void CWidgetShares::FreeSurface(IWidgetResources* resources, CTarrowSurface** slot)
{
    // The slot is cleared before the object may be destroyed, so it never points at a deleted one.
    CTarrowSurface* old = *slot;
    *slot = nullptr;
    Let<SurfaceKind>(resources, old, &CWidgetShares::Drop);
}

void CWidgetShares::FreeFont(IWidgetResources* resources, CTarrowBitmapFont** slot)
{
    CTarrowBitmapFont* old = *slot;
    *slot = nullptr;
    Let<FontKind>(resources, old, &CWidgetShares::Drop);
}
