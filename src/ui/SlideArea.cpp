/*
 * Shows a window onto content that can be larger than the view, moved by dragging, flinging or
 * ScrollTo. The committed offset is in scrollX and scrollY; a drag or fling in progress stays
 * apart in drag until ScrollBy folds it in. Pointer moves fill drag directly, while Update
 * advances a fling through EaseFling and EndFling. Drawing, hit tests and coordinate conversion
 * use the clamped sum of both. A press is forwarded to the widget under it and later completed as
 * a tap or cancelled. Callbacks can delete the area, which the CGuard checks detect and the
 * helpers report by returning 0.
 */
#include "ui/SlideArea.h"

#include "graphics/TarrowGraphicsContext.h"
#include "ui/LayoutMath.h"
#include "ui/SinEasing.h"

WIDGET_DEFINE_TYPE(CSlideArea, CLayout, "slide_area")

namespace {

// All four edges count as inside, so a rectangle from 0 to 10 also contains 10.
bool Inside(const CTarrowRect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool SameRect(const CTarrowRect& a, const CTarrowRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Touching edges count as overlap.
bool Overlaps(const CTarrowRect& r, const CTarrowRect& view)
{
    return r.right >= view.left && r.left <= view.right && r.bottom >= view.top && r.top <= view.bottom;
}

// Works in 64 bits so that differences of extreme coordinates do not overflow. With content from 0
// to 500 and a view of 200 the range is 300: 350 becomes 300 and -20 becomes 0. Content no larger
// than the view has range 0 and cannot scroll.
int Clamp(int64_t a, int64_t start, int64_t contentSize, int64_t viewSize)
{
    const int64_t v = a - start;
    const int64_t range = contentSize - viewSize > 0 ? contentSize - viewSize : 0;
    return (int)(v < 0 ? 0 : v > range ? range : v);
}

}

CSlideArea::CSlideArea()
    : content{ 0, 0, 0, 0 }, scrollX(0), scrollY(0), pressX(0), pressY(0), drag(0.0f, 0.0f),
      flingDistance(0.0f, 0.0f), dragThreshold(0.0f, 0.0f), pressTime(0.0f), flingTimeLeft(0.0f),
      flingDuration(1.0f), pressedChild(nullptr), easing(nullptr), arrows{ nullptr, nullptr, nullptr, nullptr },
      areaFlags(0)
{
}

// Arrows are owned by the area and are not in children, so they are released and deleted here.
// Pointers into the arrow's subtree are cleared first, or later input would reach a deleted
// widget.
void CSlideArea::DeleteArrow(CWidget* arrow)
{
    if (!arrow) return;
    // The tree's routing may have made the arrow (or a widget in it) the
    // hover target of an area that does not take presses itself.
    if (hoverChild && hoverChild->IsInSubtreeOf(arrow)) hoverChild = nullptr;
    if (pressedChild && pressedChild->IsInSubtreeOf(arrow)) pressedChild = nullptr;
    arrow->Release();
    delete arrow;
}

void CSlideArea::DeleteArrows()
{
    for (CWidget*& a : arrows) {
        CWidget* w = a;
        // The slot is emptied before the arrow goes, so code run by its release finds no pointer
        // to it here.
        a = nullptr;
        DeleteArrow(w);
    }
}

CSlideArea::~CSlideArea()
{
    DeleteArrows();
    delete easing;
}

int CSlideArea::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    // Replaces all flags at once: scrolling starts disabled, and the first UpdateArrows looks for
    // the arrow templates.
    areaFlags = FLAG_ARROWS_PENDING;
    pressTime = 0.0f;
    dragThreshold.Set(0.0f, 0.0f);
    flingDistance.Set(0.0f, 0.0f);
    drag.Set(0.0f, 0.0f);
    flingTimeLeft = 0.0f;
    flingDuration = 1.0f;
    content = { 0, 0, 0, 0 };
    scrollX = scrollY = 0;
    // A new area takes every press itself and forwards it, scrolling or not.
    SetBlockChildInput(1);
    pressedChild = nullptr;
    // A repeated Create would otherwise leak the previous curve.
    delete easing;
    easing = new CSinEasing();
    DeleteArrows();
    return TARROW_OK;
}

void CSlideArea::Release()
{
    DeleteArrows();
    delete easing;
    easing = nullptr;
    pressedChild = nullptr;
    CLayout::Release();
}

// Takes over position, settings, curve and arrows, but no motion: the copy starts at rest even if
// the source is being dragged or flung.
void CSlideArea::CopyFrom(CWidget* source)
{
    CLayout::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    CSlideArea* other = (CSlideArea*)source;
    delete easing;
    // The curve is cloned because each area deletes its own.
    easing = other->easing ? other->easing->Clone() : new CSinEasing();
    scrollX = other->scrollX;
    scrollY = other->scrollY;
    flingDistance = other->flingDistance;
    dragThreshold = other->dragThreshold;
    content = other->content;
    SetScrollEnabled(other->IsScrollEnabled());
    pressTime = 0.0f;
    drag.Set(0.0f, 0.0f);
    flingTimeLeft = 0.0f;
    flingDuration = 1.0f;
    for (int i = 0; i < ARROW_COUNT; i++) {
        CWidget* old = arrows[i];
        arrows[i] = other->arrows[i] ? other->arrows[i]->Clone() : nullptr;
        DeleteArrow(old);
    }
    // Copies just the pending bit. If the source has not taken its templates yet, the copy looks
    // for its own on its next update.
    areaFlags = (uint8_t)((areaFlags & ~FLAG_ARROWS_PENDING) | (other->areaFlags & FLAG_ARROWS_PENDING));
}

void CSlideArea::SetScrollEnabled(int on)
{
    // Only the lowest bit of the argument counts, so 2 turns scrolling off.
    areaFlags = (uint8_t)(on & 1 ? areaFlags | FLAG_SCROLL_ENABLED : areaFlags & ~FLAG_SCROLL_ENABLED);
    SetBlockChildInput(on & 1);
    SetTransparent(on & 1 ? 0 : 1);
}

// Offsets

int CSlideArea::ClampScrollX(int a) { return Clamp(a, content.left, (int64_t)content.right - content.left, GetWidth()); }

int CSlideArea::ClampScrollY(int a) { return Clamp(a, content.top, (int64_t)content.bottom - content.top, GetHeight()); }

void CSlideArea::ScrollBy(int dx, int dy)
{
    scrollX = ClampScrollX(LayoutMath::Add(scrollX, dx));
    scrollY = ClampScrollY(LayoutMath::Add(scrollY, dy));
}

void CSlideArea::ScrollTo(int x, int y, float seconds)
{
    // A zero, negative or NaN duration jumps at once. The offset still goes through ScrollBy, so
    // the target is clamped.
    if (!(seconds > 0.0f)) {
        ScrollBy(LayoutMath::Saturate((int64_t)x - scrollX), LayoutMath::Saturate((int64_t)y - scrollY));
        return;
    }
    // A running fling is committed where it is shown, so the new one starts
    // from there and ends exactly at the target.
    if (flingTimeLeft > 0.0f && GetCapture() != this) {
        // EaseFling brings drag up to date before it is folded in. With scrollX 100 and a drag of
        // 40, the offset becomes 140 and a target of 300 then needs a distance of 160, not 200.
        // While the area holds the capture, drag belongs to the pointer and is left alone.
        EaseFling();
        ScrollBy(LayoutMath::RoundHalfUp(drag.x), LayoutMath::RoundHalfUp(drag.y));
        drag.Set(0.0f, 0.0f);
        flingDistance.Set(0.0f, 0.0f);
        flingTimeLeft = 0.0f;
    }
    flingDistance.x += (float)((int64_t)x - scrollX);
    flingDistance.y += (float)((int64_t)y - scrollY);
    flingDuration = seconds;
    flingTimeLeft += seconds;
}

// The drag is included but nothing is clamped, so during a drag past an edge this can differ from
// the displayed offset.
int CSlideArea::GetScrollX() const { return LayoutMath::Add(scrollX, LayoutMath::RoundHalfUp(drag.x)); }
int CSlideArea::GetScrollY() const { return LayoutMath::Add(scrollY, LayoutMath::RoundHalfUp(drag.y)); }
// The drag is subtracted so that the getter returns x right away: with a drag of 12, setting 100
// stores 88.
void CSlideArea::SetScrollX(int x) { scrollX = LayoutMath::Saturate((int64_t)x - LayoutMath::RoundHalfUp(drag.x)); }
void CSlideArea::SetScrollY(int y) { scrollY = LayoutMath::Saturate((int64_t)y - LayoutMath::RoundHalfUp(drag.y)); }
int CSlideArea::GetDragOffsetX() const { return LayoutMath::RoundHalfUp(drag.x); }
int CSlideArea::GetDragOffsetY() const { return LayoutMath::RoundHalfUp(drag.y); }

CTarrowRect CSlideArea::GetVisibleRect() const
{
    const int x = GetScrollX(), y = GetScrollY();
    return { x, y, LayoutMath::Add(x, GetWidth()), LayoutMath::Add(y, GetHeight()) };
}

// The drag is clamped only for display and stays whole in drag, so a pointer that went past the
// edge must come back the same way before the content moves. The sum is made in double to keep
// large offsets exact.
int CSlideArea::GetDisplayedScrollX() { return ClampScrollX(LayoutMath::RoundHalfUp((double)scrollX + drag.x)); }
int CSlideArea::GetDisplayedScrollY() { return ClampScrollY(LayoutMath::RoundHalfUp((double)scrollY + drag.y)); }

// Sets drag to the part of the fling already covered. With 0.5 of 1 second left, the standard
// curve gives 0.96875, so a distance of 200 shows as 193.75. Needs easing, which Create and
// CopyFrom supply.
void CSlideArea::EaseFling()
{
    float t = flingDuration > 0.0f ? 1.0f - flingTimeLeft / flingDuration : 1.0f;
    // Past the end (or before the start) the curve leaves [0, 1] and overshoots.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    drag.x = flingDistance.x * easing->Ease(t);
    drag.y = flingDistance.y * easing->Ease(t);
}

// Folds the shown fling into the offset and reports the end of the scroll. Without a fling the
// distance is zero, so this only clamps the offset again. Returns 0 when the callback deleted the
// area.
int CSlideArea::EndFling()
{
    EaseFling();
    ScrollBy(LayoutMath::RoundHalfUp(drag.x), LayoutMath::RoundHalfUp(drag.y));
    flingDuration = 1.0f;
    flingDistance.Set(0.0f, 0.0f);
    drag.Set(0.0f, 0.0f);
    flingTimeLeft = 0.0f;
    // The fling state is reset before the callback runs, so a ScrollTo started from it is not
    // wiped here.
    CGuard guard(this);
    OnEndScroll();
    return guard.Alive();
}

void CSlideArea::OnBeginScroll()
{
    areaFlags |= FLAG_SCROLLING;
    onBeginScroll.Call(this);
}

void CSlideArea::OnEndScroll()
{
    areaFlags &= ~FLAG_SCROLLING;
    onEndScroll.Call(this);
}

// Geometry

void CSlideArea::GetLocalRect(CTarrowRect* out) { *out = content; }

void CSlideArea::ParentToLocal(int* x, int* y)
{
    // The offset is added after the base conversion; LocalToParent undoes the two steps in reverse
    // order.
    CLayout::ParentToLocal(x, y);
    *x += GetDisplayedScrollX();
    *y += GetDisplayedScrollY();
}

void CSlideArea::LocalToParent(int* x, int* y)
{
    *x -= GetDisplayedScrollX();
    *y -= GetDisplayedScrollY();
    CLayout::LocalToParent(x, y);
}

void CSlideArea::DoLayout()
{
    // Children are not moved, only measured, hidden ones included. Starting from the view's own
    // rectangle keeps the content at least as large as the view: a view 200 wide with a child from
    // 150 to 500 gives 0 to 500.
    CTarrowRect c = { 0, 0, GetWidth(), GetHeight() };
    for (int i = 0; i < children.GetCount(); i++) {
        const CWidget* w = children[i];
        if (!w) continue;
        const CTarrowRect* r = w->GetRect();
        if (r->left < c.left) c.left = r->left;
        if (r->top < c.top) c.top = r->top;
        if (r->right > c.right) c.right = r->right;
        if (r->bottom > c.bottom) c.bottom = r->bottom;
    }
    content = c;
}

void CSlideArea::OnChildRemoved(CWidget* child)
{
    // The press may have gone to a widget deep inside the removed child.
    if (pressedChild && pressedChild->IsInSubtreeOf(child)) pressedChild = nullptr;
    CLayout::OnChildRemoved(child);
}

// Hits and pointer

CWidget* CSlideArea::ChildAt(int x, int y)
{
    // Arrows are tested before the children because Draw puts them on top.
    static const int order[ARROW_COUNT] = { ARROW_LEFT, ARROW_TOP, ARROW_RIGHT, ARROW_BOTTOM };
    int vx = 0, vy = 0, converted = 0;
    for (int side : order) {
        CWidget* a = arrows[side];
        if (!a || !a->IsEnabled() || !a->IsVisible()) continue;
        if (!converted) {
            // The point arrives with the scroll offset included, while arrows stay fixed in the
            // view. At offset 50, a point at 60 is compared with the arrows as 10.
            vx = x - GetDisplayedScrollX();
            vy = y - GetDisplayedScrollY();
            converted = 1;
        }
        if (!Inside(*a->GetRect(), vx, vy)) continue;
        int ax = vx, ay = vy;
        a->ParentToLocal(&ax, &ay);
        CWidget* hit = a->ChildAt(ax, ay);
        return hit ? hit : a;
    }
    return CLayout::ChildAt(x, y);
}

// Converts a point of the area into the coordinates of w, which may lie deep inside a child or an
// arrow.
void CSlideArea::ConvertInto(CWidget* w, int* x, int* y)
{
    for (CWidget* a : arrows) {
        if (a && w->IsInSubtreeOf(a)) {
            // Arrows are not children: their parent coordinates are the view's.
            *x -= GetDisplayedScrollX();
            *y -= GetDisplayedScrollY();
            w->ConvertFrom(nullptr, x, y);
            return;
        }
    }
    w->ConvertFrom(this, x, y);
}

int CSlideArea::PressChildAt(int button, int x, int y)
{
    CWidget* w = ChildAt(x, y);
    // Stored before the press is routed, so that OnChildRemoved or DeleteArrow can clear it if the
    // press handler removes the widget.
    pressedChild = w;
    if (!w) return 1;
    CGuard guard(this);
    // The child gets the press alone: it does not become the hover target,
    // so keys and characters stay with the area.
    int cx = x, cy = y;
    ConvertInto(w, &cx, &cy);
    w->RoutePointerDown(button, cx, cy);
    return guard.Alive();
}

int CSlideArea::DropPressedChild(int cancel)
{
    CWidget* w = pressedChild;
    // Cleared before the cancel is routed, so a handler that comes back into the area finds no
    // press left to end.
    pressedChild = nullptr;
    if (!w || !cancel) return 1;
    CGuard guard(this);
    w->RouteCancel();
    return guard.Alive();
}

int CSlideArea::TapPressedChild(int button, int x, int y)
{
    CWidget* w = pressedChild;
    pressedChild = nullptr;
    if (!w) return 1;
    int cx = x, cy = y;
    ConvertInto(w, &cx, &cy);
    CGuard guard(this);
    // A widget may ignore a release unless it holds the capture, as OnPointerUp here does with
    // scrolling enabled, so the child holds it for the length of the call.
    SetCapture(w);
    w->RoutePointerUp(button, cx, cy);
    SetCapture(nullptr);
    return guard.Alive();
}

void CSlideArea::OnPointerDown(int button, int x, int y)
{
    CGuard guard(this);
    if (areaFlags & FLAG_SCROLL_ENABLED) {
        // A press stops a running fling where it is shown (and re-clamps an idle plane).
        if (!EndFling()) return;
        // The press is kept in parent coordinates because local ones shift as the content scrolls
        // under the pointer.
        int px = x, py = y;
        LocalToParent(&px, &py);
        pressX = px;
        pressY = py;
        pressTime = 0.0f;
        areaFlags &= ~FLAG_DRAGGED;
        drag.Set(0.0f, 0.0f);
        OnBeginScroll();
        if (!guard.Alive()) return;
        if (!PressChildAt(button, x, y)) return;
        // Taken after the child's press, so it replaces a capture the child took for itself and
        // the following moves drive the drag.
        SetCapture(this);
    } else if (!PressChildAt(button, x, y)) {
        return;
    }
    CLayout::OnPointerDown(button, x, y);
}

void CSlideArea::OnPointerMove(int button, int x, int y)
{
    if (areaFlags & FLAG_SCROLL_ENABLED) {
        if (GetCapture() != this) return;
        int px = x, py = y;
        LocalToParent(&px, &py);
        // Press minus current position: moving the pointer 30 to the left raises the offset by 30.
        // LocalToParent has removed the drag already shown, so it is not counted twice.
        drag.Set((float)((int64_t)pressX - px), (float)((int64_t)pressY - py));
        // Squared lengths avoid a root. A threshold of (3, 4) gives 25, so a move of 5 does not
        // start a drag but 6 does. Once FLAG_DRAGGED is set, coming back within the threshold
        // keeps following the pointer.
        if (drag.LengthSquared() <= dragThreshold.LengthSquared() && !(areaFlags & FLAG_DRAGGED))
            drag.Set(0.0f, 0.0f);
        else if (drag.x != 0.0f || drag.y != 0.0f)
            areaFlags |= FLAG_DRAGGED;
    }
    CLayout::OnPointerMove(button, x, y);
}

void CSlideArea::OnPointerUp(int button, int x, int y)
{
    CGuard guard(this);
    if (!(areaFlags & FLAG_SCROLL_ENABLED)) {
        // Without scrolling the pressed child is cancelled; a child that took
        // the capture on its press gets the release straight from the tree.
        if (!DropPressedChild(1)) return;
        CLayout::OnPointerUp(button, x, y);
        return;
    }
    // Without the capture there is no drag of this area to finish.
    if (GetCapture() != this) return;
    SetCapture(nullptr);
    int px = x, py = y;
    LocalToParent(&px, &py);
    const CTarrowVector2 d((float)((int64_t)pressX - px), (float)((int64_t)pressY - py));
    const int dx = LayoutMath::RoundHalfUp(d.x), dy = LayoutMath::RoundHalfUp(d.y);
    // Measured from press to release, so a drag that went out and came back also lands here;
    // FLAG_DRAGGED tells it from a tap.
    if (d.LengthSquared() <= dragThreshold.LengthSquared()) {
        if (!pressedChild) {
            ScrollBy(dx, dy);
        } else if (!(areaFlags & FLAG_DRAGGED)) {
            // A tap: the child sees a normal click, with the point it was pressed in.
            if (!TapPressedChild(button, x, y)) return;
        } else {
            if (!DropPressedChild(1)) return;
            ScrollBy(dx, dy);
        }
        drag.Set(0.0f, 0.0f);
    } else {
        // Cancelled and not released, so that a drag does not end as a click on the child.
        if (!DropPressedChild(1)) return;
        ScrollBy(dx, dy);
        // The distance is now part of the offset; leaving it in drag as well would show it twice.
        drag.Set(0.0f, 0.0f);
        // A release in the frame of its press has no speed to fling with.
        const float speedX = pressTime > 0.0f ? d.x / pressTime : 0.0f;
        const float speedY = pressTime > 0.0f ? d.y / pressTime : 0.0f;
        const CTarrowVector2 speed(speedX, speedY);
        // A fling needs more than 10 units per second and a press of at most one second. Moving
        // 100 in 0.5 seconds gives a speed of 200 and a fling of 40 over one second. Its end is
        // reported later, by EndFling from Update.
        if (pressTime > 0.0f && speed.LengthSquared() > 100.0f && pressTime <= 1.0f) {
            flingTimeLeft = 1.0f;
            flingDuration = 1.0f;
            flingDistance.Set(speed.x * 0.2f, speed.y * 0.2f);
        } else {
            flingDistance.Set(0.0f, 0.0f);
            flingTimeLeft = 0.0f;
            flingDuration = 1.0f;
            OnEndScroll();
            if (!guard.Alive()) return;
        }
    }
    CLayout::OnPointerUp(button, x, y);
}

void CSlideArea::OnPointerCancel()
{
    if (GetCapture() != this) {
        CLayout::OnPointerCancel();
        return;
    }
    CGuard guard(this);
    // Given up before any callback runs, so handlers see the area as no longer dragging.
    SetCapture(nullptr);
    if (!DropPressedChild(1)) return;
    // The plane stays where the interrupted drag shows it.
    ScrollBy(LayoutMath::RoundHalfUp(drag.x), LayoutMath::RoundHalfUp(drag.y));
    drag.Set(0.0f, 0.0f);
    OnEndScroll();
    if (!guard.Alive()) return;
    CLayout::OnPointerCancel();
}

// Frames

void CSlideArea::UpdateArrows()
{
    if (areaFlags & FLAG_ARROWS_PENDING) {
        static const struct {
            int side;
            const char* name;
        } templates[] = { { ARROW_TOP, "arrow_top_template" },
                          { ARROW_BOTTOM, "arrow_bottom_template" },
                          { ARROW_LEFT, "arrow_left_template" },
                          { ARROW_RIGHT, "arrow_right_template" } };
        // Cleared before the search, so templates are looked for once and a missing one is not
        // searched again every frame.
        areaFlags &= ~FLAG_ARROWS_PENDING;
        for (const auto& t : templates) {
            CWidget* taken = TakeTemplate(CTarrowString(t.name));
            if (!taken) continue;
            // The new arrow is in its slot before the old one is deleted, so the slot does not
            // point to a deleted widget.
            CWidget* old = arrows[t.side];
            arrows[t.side] = taken;
            DeleteArrow(old);
        }
    }
    if (!arrows[0] && !arrows[1] && !arrows[2] && !arrows[3]) return;
    const int64_t sx = GetDisplayedScrollX(), sy = GetDisplayedScrollY();
    // An arrow shows while content continues past its edge. With content from 0 to 500 and a view
    // of 200, offset 0 shows just the right arrow of the horizontal pair and offset 300 just the
    // left.
    const int show[ARROW_COUNT] = { content.left < sx, content.top < sy, sx + GetWidth() < content.right,
                                    sy + GetHeight() < content.bottom };
    CGuard guard(this);
    for (int i = 0; i < ARROW_COUNT && guard.Alive(); i++)
        if (arrows[i]) arrows[i]->SetVisible(show[i]);
}

int CSlideArea::Update(float dt)
{
    CGuard guard(this);
    // Holding the area stops the fling clock and measures the press instead, which OnPointerUp
    // needs for the speed.
    if (GetCapture() == this) {
        pressTime += dt;
    } else if (flingTimeLeft > 0.0f) {
        flingTimeLeft -= dt;
        if (flingTimeLeft <= 0.0f) {
            if (!EndFling()) return TARROW_OK;
        } else {
            EaseFling();
        }
    }
    // Comes after the fling step, so the arrows match the offset this frame will draw.
    UpdateArrows();
    if (!guard.Alive()) return TARROW_OK;
    // The base update does not reach the arrows, since they are not children.
    static const int order[ARROW_COUNT] = { ARROW_LEFT, ARROW_TOP, ARROW_RIGHT, ARROW_BOTTOM };
    for (int side : order) {
        CWidget* a = arrows[side];
        if (!a || !a->IsVisible()) continue;
        const int r = a->Update(dt);
        if (!guard.Alive()) return TARROW_OK;
        if (r != TARROW_OK) {
            WriteError(r);
            return r;
        }
    }
    const int r = CLayout::Update(dt);
    if (!guard.Alive()) return TARROW_OK;
    if (r != TARROW_OK) {
        WriteError(r);
        return r;
    }
    return TARROW_OK;
}

int CSlideArea::Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    if (!IsVisible()) return TARROW_OK;
    int result = OnDraw(gc, screen);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    const CTarrowRect saved = gc->clip;
    // Intersecting with the clip already in force keeps children inside both this area and
    // whatever encloses it.
    const CTarrowRect clip = saved.Intersect(*screen);
    const int sx = GetDisplayedScrollX(), sy = GetDisplayedScrollY();
    const int count = children.GetCount();
    for (int i = 0; i < count && result == TARROW_OK; i++) {
        CWidget* c = children[i];
        if (!c || !c->IsVisible()) continue;
        const CTarrowRect* r = c->GetRect();
        // Children move against the offset: with the area at 20 and an offset of 100, a child at
        // 150 is drawn at 70.
        const CTarrowRect cs = { screen->left + r->left - sx, screen->top + r->top - sy, screen->left + r->right - sx,
                                 screen->top + r->bottom - sy };
        if (!Overlaps(cs, *screen)) continue;
        // A child may have left another clip set, so it is compared before each draw and set only
        // when it differs.
        if (!SameRect(gc->clip, clip)) gc->SetClip(&clip);
        result = c->Draw(gc, &cs);
    }
    static const int order[ARROW_COUNT] = { ARROW_LEFT, ARROW_TOP, ARROW_RIGHT, ARROW_BOTTOM };
    for (int i = 0; i < ARROW_COUNT && result == TARROW_OK; i++) {
        CWidget* a = arrows[order[i]];
        if (!a) continue;
        const CTarrowRect* r = a->GetRect();
        // No offset is applied, so arrows keep their place while the content moves beneath them.
        const CTarrowRect as = { screen->left + r->left, screen->top + r->top, screen->left + r->right,
                                 screen->top + r->bottom };
        if (!Overlaps(as, *screen)) continue;
        if (!SameRect(gc->clip, clip)) gc->SetClip(&clip);
        result = a->Draw(gc, &as);
    }
    // Also after a failing child: the clip set for it must not outlive it.
    if (!SameRect(gc->clip, saved)) gc->SetClip(&saved);
    if (result != TARROW_OK) WriteError(result);
    return result;
}
