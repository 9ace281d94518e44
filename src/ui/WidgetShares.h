#ifndef TARROW_UI_WIDGETSHARES_H
#define TARROW_UI_WIDGETSHARES_H

class IWidgetResources;
class CTarrowSurface;
class CTarrowBitmapFont;

// How widgets hold surfaces and fonts. One the resource manager knows is held
// with one reference through it. One it does not know (or any, without a
// manager) belongs to the widgets that hold it: each holder has one share,
// and the last to let go releases and deletes it, so a widget copied from
// another never frees what the other still shows. Main thread only.
class CWidgetShares {
public:
    // *slot = s: the old object is given back or its share dropped; s is
    // referenced or shared. Nothing when s is already in the slot.
    static void SetSurface(IWidgetResources* resources, CTarrowSurface** slot, CTarrowSurface* s);
    static void SetFont(IWidgetResources* resources, CTarrowBitmapFont** slot, CTarrowBitmapFont* f);
    // Lets go of what the slot holds; the slot becomes null.
    static void FreeSurface(IWidgetResources* resources, CTarrowSurface** slot);
    static void FreeFont(IWidgetResources* resources, CTarrowBitmapFont** slot);

    // Shares held on an unmanaged object (0 when none).
    static int Count(const void* object);

private:
    static void Add(const void* object);
    // 1 when the last share went.
    static int Drop(const void* object);
};

#endif
