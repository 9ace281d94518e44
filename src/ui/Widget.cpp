/*
 * Runs a tree of widgets, passing drawing, updates and input down it. Create gives a widget its
 * starting state, Attach and Detach do the work behind the calls that add and remove children, and
 * Release takes the subtree apart before the delete. A press, move or release goes to the capture
 * widget if one diverts it, else to the deepest hit from ChildAt; a press also records that hit in
 * hoverChild, which later keys and characters follow. All trees share the capture, the reserved
 * widget and the guard list, which tells a running loop that its widget is gone.
 */
#include "ui/Widget.h"

#include <stdio.h>

#include "graphics/TarrowGraphicsContext.h"

// Not owned. Release, the destructor, Attach, Detach and SetParent clear it when it names the
// widget they handle, so that events are not routed to a dead one.
CWidget* CWidget::capture = nullptr;
CWidget* CWidget::reserved = nullptr;
CWidget::CGuard* CWidget::guards = nullptr;

namespace {

bool SameRect(const CTarrowRect& a, const CTarrowRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Edges included.
bool Inside(const CTarrowRect& r, int x, int y)
{
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}

// Guards

CWidget::CGuard::CGuard(CWidget* w) : widget(w), next(CWidget::guards) { CWidget::guards = this; }

CWidget::CGuard::~CGuard()
{
    // Usually the head (guards on the stack); a guard kept in an object may go in any order.
    for (CGuard** g = &CWidget::guards; *g; g = &(*g)->next)
        if (*g == this) {
            *g = next;
            return;
        }
}

void CWidget::ForgetGuards()
{
    for (CGuard* g = guards; g; g = g->next)
        if (g->widget == this) g->widget = nullptr;
}

// Construction

CWidget::CWidget()
    : rect{ 0, 0, 0, 0 }, application(nullptr), resources(nullptr), parent(nullptr), hoverChild(nullptr),
      userData(nullptr), flags(0)
{
}

// Deletes no children: Release does that and has to run first. The guards are marked again here
// for a widget deleted without Release.
CWidget::~CWidget()
{
    ForgetGuards();
    if (capture == this) capture = nullptr;
    if (reserved == this) reserved = nullptr;
}

void CWidget::WriteError(int code) { fprintf(stderr, "ERROR: %u\n", (unsigned)code); }

const CWidgetType* CWidget::GetClassType()
{
    // Built on the first call, so a derived class can pass this record as its base whatever the
    // order in which files initialize their statics.
    static const CWidgetType record(nullptr, CTarrowString("widget"));
    return &record;
}

const CWidgetType* CWidget::GetType() { return GetClassType(); }

int CWidget::IsKindOf(const CWidgetType* type) { return GetType()->IsKindOf(type); }

CWidget* CWidget::NewInstance() { return new CWidget(); }

// Resets flags, name and user data, so whatever sets those has to come after Create. The children
// and the parent link stay as they are.
int CWidget::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    application = app;
    resources = res;
    hoverChild = nullptr;
    const CTarrowRect old = rect;
    rect = r ? *r : CTarrowRect{ 0, 0, 0, 0 };
    OnRectChanged(&old, &rect);
    if (parent) parent->PropagateRectChange(this, &rect);
    flags = FLAG_VISIBLE | FLAG_ENABLED;
    name = CTarrowString();
    userData = nullptr;
    onStartup.Call(this);
    return TARROW_OK;
}

// Does not free the widget itself; the owner deletes it afterwards. onShutdown runs first, while
// the children and the application can still be reached.
void CWidget::Release()
{
    onShutdown.Call(this);
    if (capture == this) capture = nullptr;
    for (int i = 0; i < children.GetCount(); i++) {
        CWidget* c = children[i];
        if (!c) continue;
        // The slot is emptied before the child goes, so a callback run by the child's release
        // finds null here rather than a half-released widget.
        children[i] = nullptr;
        c->Release();
        delete c;
    }
    children.SetSize(0);
    hoverChild = nullptr;
    application = nullptr;
    ForgetGuards();
}

// Geometry

void CWidget::GetLocalRect(CTarrowRect* out) { *out = { 0, 0, GetWidth(), GetHeight() }; }

void CWidget::ParentToLocal(int* x, int* y)
{
    *x -= rect.left;
    *y -= rect.top;
}

void CWidget::LocalToParent(int* x, int* y)
{
    *x += rect.left;
    *y += rect.top;
}

// Goes up from other to the screen, then down to this widget. With other at left 10 and this one
// at left 50, both under a root at 0, x 5 becomes 15 and then -35. A null other skips the first
// half.
void CWidget::ConvertFrom(CWidget* other, int* x, int* y)
{
    for (CWidget* w = other; w; w = w->parent) w->LocalToParent(x, y);
    // The way down has to start at the root, because ParentToLocal is virtual and an override may
    // do more than shift. The links lead upward, so the path is collected first and walked
    // backwards.
    CWidget* chain[MAX_CONVERT_DEPTH];
    int n = 0;
    for (CWidget* w = this; w && n < MAX_CONVERT_DEPTH; w = w->parent) chain[n++] = w;
    while (n > 0) chain[--n]->ParentToLocal(x, y);
}

void CWidget::SetRect(const CTarrowRect& r)
{
    const CTarrowRect old = rect;
    rect = r;
    OnRectChanged(&old, &rect);
    if (parent) parent->PropagateRectChange(this, &rect);
}

void CWidget::MoveTo(int x, int y)
{
    const CTarrowRect old = rect;
    rect = { x, y, x + old.right - old.left, y + old.bottom - old.top };
    OnRectChanged(&old, &rect);
}

void CWidget::PropagateRectChange(CWidget* changed, const CTarrowRect* r)
{
    OnDescendantRectChanged(changed, r);
    if (parent) parent->PropagateRectChange(changed, r);
}

int CWidget::HitTest(int x, int y)
{
    CTarrowRect local;
    GetLocalRect(&local);
    return Inside(local, x, y) ? 1 : 0;
}

// Visibility

void CWidget::SetVisible(int visible)
{
    // SetFlag looks at the lowest bit only, so a true value such as 2 has to become 1 first.
    const int v = visible ? 1 : 0;
    if (v == IsVisible()) return;
    SetFlag(FLAG_VISIBLE, v);
    OnVisibilityChanged(v);
}

void CWidget::OnVisibilityChanged(int visible)
{
    // The handler, or one in a child, may delete this widget, so the loop asks the guard before it
    // reads children again.
    CGuard guard(this);
    (visible ? onShow : onHide).Call(this);
    for (int i = 0; guard.Alive() && i < children.GetCount(); i++) {
        CWidget* c = children[i];
        if (c && c->IsVisible()) c->OnVisibilityChanged(visible);
    }
}

// Tree

void CWidget::Attach(CWidget* child, int index)
{
    if (!child || child == this) return;
    // Taken out of its old place first, so that it sits in one child array at a time. The count
    // below is read after that: adding A again to A, B, C gives B, C, A.
    if (child->parent) child->parent->RemoveChild(child);
    children.InsertAt(index < 0 ? children.GetCount() : index, child);
    if (capture == child) capture = nullptr;
    child->parent = this;
    OnChildAdded(child);
}

void CWidget::AddChild(CWidget* child) { Attach(child, -1); }

void CWidget::InsertChildFirst(CWidget* child) { Attach(child, 0); }

// Takes the widget at index out without releasing it; it then belongs to the caller. The slot must
// hold a widget.
void CWidget::Detach(int index)
{
    CWidget* child = children[index];
    for (int i = index + 1; i < children.count; i++) children.items[i - 1] = children.items[i];
    children.count--;
    if (capture == child) capture = nullptr;
    // No hover path may lead into the removed subtree.
    for (CWidget* a = this; a; a = a->parent)
        if (a->hoverChild && a->hoverChild->IsInSubtreeOf(child)) a->hoverChild = nullptr;
    child->parent = nullptr;
    OnChildRemoved(child);
}

int CWidget::RemoveChild(CWidget* child)
{
    for (int i = 0; i < children.GetCount(); i++) {
        if (children[i] == child) {
            Detach(i);
            return 1;
        }
    }
    return 0;
}

int CWidget::DeleteChild(CWidget* child)
{
    const int r = RemoveChild(child);
    if (r == 1) {
        child->Release();
        delete child;
    }
    return r;
}

// Tests the direct children before going deeper, then searches one child's subtree after the
// other, so a deep match below the first child wins over a shallow one below the second.
CWidget* CWidget::FindChild(const CTarrowString& n, int depth)
{
    const int count = children.GetCount();
    for (int i = 0; i < count; i++)
        if (children[i] && children[i]->name == n) return children[i];
    if (depth == 0) return nullptr;
    for (int i = 0; i < count; i++) {
        // Counting down from -1 moves away from 0, which is why -1 searches the whole subtree.
        CWidget* found = children[i] ? children[i]->FindChild(n, depth - 1) : nullptr;
        if (found) return found;
    }
    return nullptr;
}

int CWidget::RemoveChildByName(const CTarrowString& n)
{
    for (int i = 0; i < children.GetCount(); i++) {
        if (children[i] && children[i]->name == n) {
            Detach(i);
            return 1;
        }
    }
    for (int i = 0; i < children.GetCount(); i++)
        if (children[i] && children[i]->RemoveChildByName(n)) return 1;
    return 0;
}

// Changes the upward link alone; no child array is touched, so attaching a widget goes through
// AddChild or InsertChildFirst.
void CWidget::SetParent(CWidget* p)
{
    parent = p;
    if (capture == this) capture = nullptr;
}

CWidget* CWidget::GetRoot()
{
    CWidget* w = this;
    while (w->parent) w = w->parent;
    return w;
}

CWidget* CWidget::FindAncestorOfType(const CWidgetType* type)
{
    for (CWidget* a = parent; a; a = a->parent)
        if (a->IsKindOf(type)) return a;
    return nullptr;
}

int CWidget::IsInSubtreeOf(const CWidget* ancestor) const
{
    for (const CWidget* w = this; w; w = w->parent)
        if (w == ancestor) return 1;
    return 0;
}

// Matches the wrappers that CWidgetInitializers puts around templates. Wrapper and template share
// a name, and the search meets the wrapper first because it is the outer one.
CWidget* CWidget::TakeTemplate(const CTarrowString& n)
{
    CWidget* t = FindChild(n, -1);
    if (!t) return nullptr;
    if (t->parent) t->parent->RemoveChild(t);
    if (t->children.GetCount() == 0) return t;
    CWidget* c = t->children[0];
    // The child has to leave before the Release below, which deletes whatever is still attached.
    t->RemoveChild(c);
    t->Release();
    delete t;
    return c;
}

// Hit search and routing

CWidget* CWidget::ChildAt(int x, int y)
{
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return nullptr;
    for (int i = children.GetCount() - 1; i >= 0; i--) {
        CWidget* c = children[i];
        if (!c || !c->IsVisible() || !Inside(c->rect, x, y)) continue;
        int cx = x, cy = y;
        c->ParentToLocal(&cx, &cy);
        if (!c->HitTest(cx, cy)) continue;
        if (!c->IsBlockingChildInput()) {
            CWidget* deeper = c->ChildAt(cx, cy);
            if (deeper) return deeper;
        }
        if (c->IsTransparent()) continue;
        // A disabled child is returned too: it covers what lies beneath it, and its own routing
        // then drops the event.
        return c;
    }
    return nullptr;
}

// Null also when this widget is the capture or lies below it. That ends the diversion: once the
// capture widget routes the event itself, it gets null here and goes on to its own children.
CWidget* CWidget::DivertedCapture()
{
    CWidget* c = capture;
    if (!c) return nullptr;
    for (CWidget* w = this; w; w = w->parent)
        if (w == c) return nullptr;
    return c;
}

// Every route ends with the call that passes the event on: a handler may
// delete the tree, and nothing here touches a widget after that call.

void CWidget::RouteKeyDown(int keysym)
{
    // Keys follow hoverChild, the hit of the last press, until a widget has none. A hidden or
    // disabled widget on the way swallows the key.
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return;
    if (CWidget* c = DivertedCapture()) return c->RouteKeyDown(keysym);
    if (hoverChild) return hoverChild->RouteKeyDown(keysym);
    OnKeyDown(keysym);
}

void CWidget::RouteChar(int character)
{
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return;
    if (CWidget* c = DivertedCapture()) return c->RouteChar(character);
    if (hoverChild) return hoverChild->RouteChar(character);
    OnChar(character);
}

void CWidget::RoutePointerDown(int button, int x, int y)
{
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return;
    if (CWidget* c = DivertedCapture()) {
        c->ConvertFrom(this, &x, &y);
        return c->RoutePointerDown(button, x, y);
    }
    CWidget* w = IsBlockingChildInput() ? nullptr : ChildAt(x, y);
    if (w) {
        CWidget* h = hoverChild;
        // Pressing the same child again also gives it a leave and an enter, both with itself as
        // the argument.
        if (h) h->OnPointerLeave(w);
        w->OnPointerEnter(h);
        hoverChild = w;
        w->ConvertFrom(this, &x, &y);
        return w->RoutePointerDown(button, x, y);
    }
    // No child was hit, so the old one is told with null, and later keys stop at this widget.
    if (hoverChild) {
        CWidget* h = hoverChild;
        hoverChild = nullptr;
        h->OnPointerLeave(nullptr);
    }
    OnPointerDown(button, x, y);
}

void CWidget::RoutePointerMove(int button, int x, int y)
{
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return;
    if (CWidget* c = DivertedCapture()) {
        c->ConvertFrom(this, &x, &y);
        return c->RoutePointerMove(button, x, y);
    }
    if (CWidget* w = IsBlockingChildInput() ? nullptr : ChildAt(x, y)) {
        w->ConvertFrom(this, &x, &y);
        return w->RoutePointerMove(button, x, y);
    }
    OnPointerMove(button, x, y);
}

void CWidget::RoutePointerUp(int button, int x, int y)
{
    if ((flags & (FLAG_VISIBLE | FLAG_ENABLED)) != (FLAG_VISIBLE | FLAG_ENABLED)) return;
    if (CWidget* c = DivertedCapture()) {
        c->ConvertFrom(this, &x, &y);
        return c->RoutePointerUp(button, x, y);
    }
    if (CWidget* w = IsBlockingChildInput() ? nullptr : ChildAt(x, y)) {
        w->ConvertFrom(this, &x, &y);
        return w->RoutePointerUp(button, x, y);
    }
    OnPointerUp(button, x, y);
}

void CWidget::RouteCancel()
{
    if (CWidget* c = DivertedCapture()) return c->RouteCancel();
    CGuard guard(this);
    OnPointerCancel();
    for (int i = 0; guard.Alive() && i < children.GetCount(); i++)
        if (children[i]) children[i]->RouteCancel();
}

// Update and drawing

int CWidget::Update(float dt)
{
    if (!IsVisible()) return TARROW_OK;
    CGuard guard(this);
    const int r = OnUpdate(dt);
    if (!guard.Alive()) return TARROW_OK;
    if (r != TARROW_OK) {
        WriteError(r);
        return r;
    }
    for (int i = 0; i < children.GetCount(); i++) {
        CWidget* c = children[i];
        if (!c) continue;
        const int cr = c->Update(dt);
        // Asked before the result is looked at: with this widget gone, the loop must not touch
        // children again.
        if (!guard.Alive()) return TARROW_OK;
        if (cr != TARROW_OK) {
            // Each level writes the code on its way up, so a failure in a grandchild of the root
            // gives three lines.
            WriteError(cr);
            return cr;
        }
    }
    return TARROW_OK;
}

// With a clip of 0 to 100 and r of 50 to 150 across, the new clip is 50 to 100. The result has to
// reach PopClip together with *saved.
int CWidget::PushClip(ITarrowGraphicsContext* gc, const CTarrowRect& r, CTarrowRect* saved)
{
    *saved = gc->clip;
    const CTarrowRect c = saved->Intersect(r);
    // An unchanged clip needs no new scissor.
    if (SameRect(c, *saved)) return 0;
    gc->SetClip(&c);
    return 1;
}

void CWidget::PopClip(ITarrowGraphicsContext* gc, const CTarrowRect& saved, int pushed)
{
    if (pushed) gc->SetClip(&saved);
}

int CWidget::Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    if (!IsVisible()) return TARROW_OK;
    const int r = OnDraw(gc, screen);
    if (r != TARROW_OK) {
        WriteError(r);
        return r;
    }
    const int count = children.GetCount();
    for (int i = 0; i < count; i++) {
        CWidget* c = children[i];
        if (!c || !c->IsVisible()) continue;
        const CTarrowRect cs = { screen->left + c->rect.left, screen->top + c->rect.top,
                                 screen->left + c->rect.right, screen->top + c->rect.bottom };
        // Touching the edge is enough to be drawn: if this widget ends at 200, a child starting at
        // 200 passes and one starting at 201 is skipped.
        if (cs.right < screen->left || cs.left > screen->right || cs.bottom < screen->top || cs.top > screen->bottom)
            continue;
        CTarrowRect saved;
        const int pushed = PushClip(gc, *screen, &saved);
        const int cr = c->Draw(gc, &cs);
        // Also after a failure: the clip set for the child must not outlive it.
        PopClip(gc, saved, pushed);
        if (cr != TARROW_OK) {
            WriteError(cr);
            return cr;
        }
    }
    return r;
}

int CWidget::DrawRoot(ITarrowGraphicsContext* gc) { return Draw(gc, &rect); }

// Copies

CWidget* CWidget::Clone()
{
    onClone.Call(this);
    CWidget* copy = NewInstance();
    if (!copy) return nullptr;
    // Create goes first, because it would wipe the name and flags that CopyFrom sets. The source's
    // onStartup arrives with CopyFrom, too late for this Create to run it.
    copy->Create(application, resources, &rect);
    copy->CopyFrom(this);
    for (int i = 0; i < children.GetCount(); i++) {
        CWidget* c = children[i] ? children[i]->Clone() : nullptr;
        if (c) copy->AddChild(c);
    }
    copy->onCloned.Call(copy);
    return copy;
}

void CWidget::CopyFrom(CWidget* source)
{
    if (!source || source == this) return;
    SetRect(source->rect);
    // Comes before the handlers are copied, so a change of visibility runs this widget's earlier
    // onShow or onHide.
    SetVisible(source->IsVisible());
    SetEnabled(source->IsEnabled());
    SetTransparent(source->IsTransparent());
    SetBlockChildInput(source->IsBlockingChildInput());
    name = source->name;
    onShow = source->onShow;
    onHide = source->onHide;
    onClone = source->onClone;
    onCloned = source->onCloned;
    onStartup = source->onStartup;
    onShutdown = source->onShutdown;
    userData = source->userData;
}

int CWidget::CopyTreeFrom(CWidget* source)
{
    if (!source || !GetType()->Equals(source->GetType())) return 0;
    CopyFrom(source);
    const int n = children.GetCount();
    if (n != source->children.GetCount()) return 0;
    for (int i = 0; i < n; i++) {
        CWidget* a = children[i];
        CWidget* b = source->children[i];
        if (!a || !b || !a->CopyTreeFrom(b)) return 0;
    }
    return 1;
}

// Hooks

void CWidget::OnRectChanged(const CTarrowRect*, const CTarrowRect*) {}
void CWidget::OnDescendantRectChanged(CWidget*, const CTarrowRect*) {}
void CWidget::OnChildAdded(CWidget*) {}
void CWidget::OnChildRemoved(CWidget*) {}
int CWidget::OnDraw(ITarrowGraphicsContext*, const CTarrowRect*) { return TARROW_OK; }
void CWidget::OnKeyDown(int) {}
void CWidget::OnChar(int) {}
void CWidget::OnPointerDown(int, int, int) {}
void CWidget::OnPointerMove(int, int, int) {}
void CWidget::OnPointerUp(int, int, int) {}
void CWidget::OnPointerCancel() {}
int CWidget::OnUpdate(float) { return TARROW_OK; }
void CWidget::OnPointerEnter(CWidget*) {}
void CWidget::OnPointerLeave(CWidget*) {}
