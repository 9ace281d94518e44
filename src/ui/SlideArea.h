#ifndef TARROW_UI_SLIDEAREA_H
#define TARROW_UI_SLIDEAREA_H

#include <stdint.h>

#include "core/TarrowVector2.h"
#include "ui/Layout.h"

class IEasing;

// The scrolling layout. Its children lie on a content plane (the union of the
// view and every child's rectangle) that the user drags with the pointer; a
// quick release keeps it moving for a second (a fling eased by 1 - (1 - t)^5).
// Local coordinates are content coordinates: the displayed scroll offset, the
// committed offset plus the live drag, clamped to the content, is added when
// converting into the area. Children are drawn clipped to the view.
//
// With drag scrolling on, the area takes every press itself: it hands the press
// to the child under it, holds the capture, and at the release either taps
// that child (a release within the drag threshold that never moved) or cancels
// it and scrolls. With drag scrolling off, an area that still takes presses
// itself hands each press to the child under it and cancels that child at the
// release (a child that took the capture gets the release from the tree).
// Either way the child does not become the hover target: keys and characters
// stay with the area.
//
// Four optional arrow widgets, taken on the first Update from the templates
// "arrow_top_template", "arrow_bottom_template", "arrow_left_template" and
// "arrow_right_template", show in which directions more content lies; they are
// owned by the area and drawn, updated and hit-tested in view coordinates.
//
// Callbacks (onbeginscroll, onendscroll, and whatever the tapped child runs)
// may release and delete the area's tree.
class CSlideArea : public CLayout {
public:
    enum { ARROW_LEFT = 0, ARROW_TOP = 1, ARROW_RIGHT = 2, ARROW_BOTTOM = 3, ARROW_COUNT = 4 };
    enum {
        FLAG_SCROLL_ENABLED = 0x1,
        FLAG_SCROLLING = 0x2,
        FLAG_DRAGGED = 0x4,         // the pointer went beyond the threshold in this press
        FLAG_ARROWS_PENDING = 0x8
    };

    CSlideArea();
    ~CSlideArea() override;

    WIDGET_DECLARE_TYPE()

    // Virtual operations added after DoLayout, in slot order.
    // Committed offset += (dx, dy), clamped.
    virtual void ScrollBy(int dx, int dy);
    // seconds > 0: eases there over that time and ends with onendscroll;
    // otherwise jumps there (clamped).
    virtual void ScrollTo(int x, int y, float seconds);
    virtual int ClampScrollX(int a);
    virtual int ClampScrollY(int a);
    virtual void OnBeginScroll();
    virtual void OnEndScroll();
    virtual void UpdateArrows();

    // Overrides of the tree.
    int Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void GetLocalRect(CTarrowRect* out) override;
    void ParentToLocal(int* x, int* y) override;
    void LocalToParent(int* x, int* y) override;
    CWidget* ChildAt(int x, int y) override;
    int Update(float dt) override;
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CSlideArea(); }
    void OnChildRemoved(CWidget* child) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerMove(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    void OnPointerCancel() override;
    void CopyFrom(CWidget* source) override;
    // Content bounds: the view and every child, visible or not.
    void DoLayout() override;

    // Drag scrolling on: the area blocks child input and is opaque to hits;
    // off: its children are hit directly and the area is transparent.
    void SetScrollEnabled(int on);
    int IsScrollEnabled() const { return (areaFlags & FLAG_SCROLL_ENABLED) != 0; }
    int IsScrolling() const { return (areaFlags & FLAG_SCROLLING) != 0; }
    // Squared lengths at or below the threshold's count as no drag.
    void SetScrollThreshold(const CTarrowVector2& threshold) { dragThreshold = threshold; }
    const CTarrowVector2& GetScrollThreshold() const { return dragThreshold; }
    void SetOnBeginScroll(CActionCallback cb) { onBeginScroll = cb; }
    void SetOnEndScroll(CActionCallback cb) { onEndScroll = cb; }
    CActionCallback* GetOnBeginScroll() { return &onBeginScroll; }
    CActionCallback* GetOnEndScroll() { return &onEndScroll; }

    // Committed offset plus the rounded drag, not clamped.
    int GetScrollX() const;
    int GetScrollY() const;
    // Sets the committed offset so that the getter returns the value; no clamp.
    void SetScrollX(int x);
    void SetScrollY(int y);
    // {GetScrollX, GetScrollY, + width, + height}, not clamped.
    CTarrowRect GetVisibleRect() const;
    int GetDragOffsetX() const;
    int GetDragOffsetY() const;
    void SetDragOffsetX(int x) { drag.x = (float)x; }
    void SetDragOffsetY(int y) { drag.y = (float)y; }
    // The offset that drawing, hit tests and conversions use.
    int GetDisplayedScrollX();
    int GetDisplayedScrollY();
    const CTarrowRect* GetContentBounds() const { return &content; }
    float GetFlingTimeLeft() const { return flingTimeLeft; }
    CWidget* GetPressedChild() const { return pressedChild; }
    // side: ARROW_LEFT .. ARROW_BOTTOM; null when absent or not yet taken.
    CWidget* GetArrow(int side) const { return side >= 0 && side < ARROW_COUNT ? arrows[side] : nullptr; }
    IEasing* GetEasing() const { return easing; }

protected:
    // Commits the eased part of a running fling (all of it when it is over),
    // leaves the plane idle, then onendscroll. 0 when that deleted the area.
    int EndFling();
    // Clears the pressed child; cancels it when cancel is set. 0 when that deleted the area.
    int DropPressedChild(int cancel);
    // Hands a release to the pressed child as a click of its own. 0 when that deleted the area.
    int TapPressedChild(int button, int x, int y);
    // Hands the press to the child under (x, y) (its RoutePointerDown, the
    // point converted into it); the hover target stays as it was. 0 when that
    // deleted the area.
    int PressChildAt(int button, int x, int y);
    // drag = fling distance x Ease(progress), progress kept in [0, 1].
    void EaseFling();
    // A point in content coordinates into the coordinates of w, a descendant
    // or a part of an arrow.
    void ConvertInto(CWidget* w, int* x, int* y);
    // Releases and deletes an arrow, forgetting any press or hover into it.
    void DeleteArrow(CWidget* arrow);
    void DeleteArrows();

    CTarrowRect content;
    int scrollX;
    int scrollY;
    int pressX;
    int pressY;
    CTarrowVector2 drag;
    CTarrowVector2 flingDistance;
    CTarrowVector2 dragThreshold;
    float pressTime;
    float flingTimeLeft;
    float flingDuration;
    CActionCallback onBeginScroll;
    CActionCallback onEndScroll;
    CWidget* pressedChild;
    IEasing* easing;
    CWidget* arrows[ARROW_COUNT];
    uint8_t areaFlags;
};

#endif
