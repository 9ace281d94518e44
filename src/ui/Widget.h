#ifndef TARROW_UI_WIDGET_H
#define TARROW_UI_WIDGET_H

#include <stdint.h>

#include "core/TarrowArray.h"
#include "core/TarrowString.h"
#include "graphics/TarrowRect.h"
#include "ui/ActionCallback.h"
#include "ui/WidgetType.h"

class ITarrowGraphicsContext;
class IWidgetHost;
class IWidgetResources;

// Type record boilerplate of a widget class: GetClassType and GetType.
#define WIDGET_DECLARE_TYPE()                    \
    static const CWidgetType* GetClassType();   \
    const CWidgetType* GetType() override;
#define WIDGET_DEFINE_TYPE(cls, base, typeName)                                      \
    const CWidgetType* cls::GetClassType()                                           \
    {                                                                                \
        static const CWidgetType record(base::GetClassType(), CTarrowString(typeName)); \
        return &record;                                                              \
    }                                                                                \
    const CWidgetType* cls::GetType() { return GetClassType(); }

// Base of every element of a screen. A widget keeps its rectangle in its parent's
// coordinates, owns its children (drawn in array order, hit-tested from the last),
// draws itself and then its children clipped to its own screen rectangle, and
// routes keys, characters and pointer events down the tree. One widget in the
// process may hold the pointer capture; events reaching any tree go to it first.
//
// Life cycle: construct (or NewInstance), Create, usually AddChild to a parent;
// it ends with Release and delete (the parent's Release or DeleteChild, or the
// owner of a root). Main thread only.
//
// A tree may be released and deleted from inside one of its own callbacks
// (a click, a value change, an end of expansion): the routing and update
// paths touch nothing of a widget once it is gone.
class CWidget {
public:
    enum {
        FLAG_VISIBLE = 0x1,
        FLAG_ENABLED = 0x2,
        FLAG_TRANSPARENT = 0x4,      // never a hit target itself; its children still are
        FLAG_BLOCK_CHILD_INPUT = 0x8 // hit tests and routing stop here
    };
    enum { MAX_CONVERT_DEPTH = 32 };

    // Marks whether a widget still exists (not released, not deleted) across a
    // call that may delete it; may also be kept in an object, in any number.
    class CGuard {
    public:
        explicit CGuard(CWidget* w);
        ~CGuard();
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;
        bool Alive() const { return widget != nullptr; }

    private:
        friend class CWidget;
        CWidget* widget;
        CGuard* next;
    };

    CWidget();
    virtual ~CWidget();
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    // Virtual operations, in slot order.
    virtual int Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen);
    virtual int IsVisible() { return (flags & FLAG_VISIBLE) != 0; }
    virtual void SetVisible(int visible);
    virtual void GetLocalRect(CTarrowRect* out);
    virtual void ParentToLocal(int* x, int* y);
    virtual void LocalToParent(int* x, int* y);
    // Converts a point from other's local coordinates (null: screen) into this widget's.
    virtual void ConvertFrom(CWidget* other, int* x, int* y);
    virtual const CWidgetType* GetType();
    virtual int IsKindOf(const CWidgetType* type);
    // Deepest hit below this widget at a local point, or null.
    virtual CWidget* ChildAt(int x, int y);
    virtual void PropagateRectChange(CWidget* changed, const CTarrowRect* rect);
    virtual void AddChild(CWidget* child);
    virtual void InsertChildFirst(CWidget* child);
    virtual int RemoveChild(CWidget* child);
    virtual int DeleteChild(CWidget* child);
    // depth -1: whole subtree; 0: direct children only.
    virtual CWidget* FindChild(const CTarrowString& name, int depth);
    virtual int RemoveChildByName(const CTarrowString& name);
    virtual void RouteKeyDown(int keysym);
    virtual void RouteChar(int character);
    virtual void RoutePointerDown(int button, int x, int y);
    virtual void RoutePointerMove(int button, int x, int y);
    virtual void RoutePointerUp(int button, int x, int y);
    virtual void RouteCancel();
    // Edges included.
    virtual int HitTest(int x, int y);
    virtual int Update(float dt);
    virtual int DrawRoot(ITarrowGraphicsContext* gc);
    virtual int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect);
    virtual void Release();
    virtual CWidget* NewInstance();
    // Deep copy (children in order), owned by the caller.
    virtual CWidget* Clone();
    virtual void OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect);
    virtual void OnDescendantRectChanged(CWidget* changed, const CTarrowRect* rect);
    virtual void OnChildAdded(CWidget* child);
    virtual void OnChildRemoved(CWidget* child);
    virtual int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen);
    virtual void OnKeyDown(int keysym);
    virtual void OnChar(int character);
    virtual void OnPointerDown(int button, int x, int y);
    virtual void OnPointerMove(int button, int x, int y);
    virtual void OnPointerUp(int button, int x, int y);
    virtual void OnPointerCancel();
    virtual int OnUpdate(float dt);
    virtual void OnVisibilityChanged(int visible);
    virtual void CopyFrom(CWidget* source);
    virtual void OnPointerEnter(CWidget* previousHover);
    virtual void OnPointerLeave(CWidget* newHover);

    static const CWidgetType* GetClassType();

    // Geometry
    const CTarrowRect* GetRect() const { return &rect; }
    void SetRect(const CTarrowRect& r);
    // Keeps the size; tells only this widget, not its parent.
    void MoveTo(int x, int y);
    int GetWidth() const { return rect.right - rect.left; }
    int GetHeight() const { return rect.bottom - rect.top; }
    void ConvertTo(CWidget* target, int* x, int* y) { target->ConvertFrom(this, x, y); }

    // Flags
    int IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
    void SetEnabled(int on) { SetFlag(FLAG_ENABLED, on); }
    int IsTransparent() const { return (flags & FLAG_TRANSPARENT) != 0; }
    void SetTransparent(int on) { SetFlag(FLAG_TRANSPARENT, on); }
    int IsBlockingChildInput() const { return (flags & FLAG_BLOCK_CHILD_INPUT) != 0; }
    void SetBlockChildInput(int on) { SetFlag(FLAG_BLOCK_CHILD_INPUT, on); }

    // Tree
    CWidget* GetParent() const { return parent; }
    void SetParent(CWidget* p);
    CTarrowArray<CWidget*>* GetChildren() { return &children; }
    CWidget* GetHoverChild() const { return hoverChild; }
    CWidget* GetRoot();
    CWidget* FindAncestorOfType(const CWidgetType* type);
    int IsInSubtreeOf(const CWidget* ancestor) const;
    // The named widget, detached and owned by the caller; a wrapper with
    // children is deleted and its first child handed out instead.
    CWidget* TakeTemplate(const CTarrowString& name);

    // Identity
    const CTarrowString& GetName() const { return name; }
    void SetName(const CTarrowString& n) { name = n; }
    void* GetUserData() const { return userData; }
    void SetUserData(void* data) { userData = data; }
    IWidgetHost* GetApplication() const { return application; }
    IWidgetResources* GetResourceManager() const { return resources; }

    // Events
    void SetOnShow(CActionCallback cb) { onShow = cb; }
    void SetOnHide(CActionCallback cb) { onHide = cb; }
    void SetOnClone(CActionCallback cb) { onClone = cb; }
    void SetOnCloned(CActionCallback cb) { onCloned = cb; }
    void SetOnStartup(CActionCallback cb) { onStartup = cb; }
    void SetOnShutdown(CActionCallback cb) { onShutdown = cb; }
    CActionCallback* GetOnShow() { return &onShow; }
    CActionCallback* GetOnHide() { return &onHide; }
    CActionCallback* GetOnClone() { return &onClone; }
    CActionCallback* GetOnCloned() { return &onCloned; }
    CActionCallback* GetOnStartup() { return &onStartup; }
    CActionCallback* GetOnShutdown() { return &onShutdown; }

    // Copies this tree's properties from a tree of the same shape and types;
    // 0 at the first mismatch (what was copied before it stays).
    int CopyTreeFrom(CWidget* source);

    static CWidget* GetCapture() { return capture; }
    static void SetCapture(CWidget* w) { capture = w; }
    static CWidget* GetReservedWidget() { return reserved; }
    static void SetReservedWidget(CWidget* w) { reserved = w; }

    // "ERROR: <code>" and a line end on the standard error stream.
    static void WriteError(int code);

protected:
    void SetFlag(int bit, int on) { flags = (uint8_t)(on & 1 ? flags | bit : flags & ~bit); }
    // The capture widget when an event at this widget goes to it instead.
    CWidget* DivertedCapture();
    // Clip = current clip intersected with r; the previous clip goes to *saved.
    // Returns 1 when the clip was changed (and must be restored).
    static int PushClip(ITarrowGraphicsContext* gc, const CTarrowRect& r, CTarrowRect* saved);
    static void PopClip(ITarrowGraphicsContext* gc, const CTarrowRect& saved, int pushed);

    CTarrowRect rect;
    CTarrowArray<CWidget*> children;
    IWidgetHost* application;
    IWidgetResources* resources;
    CWidget* parent;
    CWidget* hoverChild;
    CTarrowString name;
    void* userData;
    CActionCallback onShow;
    CActionCallback onHide;
    CActionCallback onClone;
    CActionCallback onCloned;
    CActionCallback onStartup;
    CActionCallback onShutdown;
    uint8_t flags;

private:
    void Attach(CWidget* child, int index);
    void Detach(int index);
    // Marks the guards of this widget as gone.
    void ForgetGuards();

    static CWidget* capture;
    static CWidget* reserved;
    static CGuard* guards;
};

#endif
