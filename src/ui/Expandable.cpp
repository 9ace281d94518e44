/*
 * Animates a button between listed sizes. SetState records the starting size and the distance to
 * the target, and OnUpdate turns the time left into a new rectangle until it lands exactly on the
 * target. The fields remaining and finishPending tell whether a change is running, and both are
 * clear when idle. Changes of the rectangle or of the set of children end in LayoutChildren, which
 * refits the children.
 */
#include "ui/Expandable.h"

#include "graphics/TarrowGraphicsContext.h"

WIDGET_DEFINE_TYPE(CExpandable, CButton, "expandable")

CExpandable::CExpandable()
    : state(0), startWidth(0), startHeight(0), remaining(0.0f), widthDelta(0.0f), heightDelta(0.0f),
      transitionTime(0.25f), finishPending(0)
{
}

void CExpandable::CopyList(CTarrowArray<int>& to, const CTarrowArray<int>* from)
{
    // The target is emptied before the source is read, so the two must be different arrays;
    // CopyFrom checks for that.
    to.SetSize(0);
    if (!from) return;
    for (int i = 0; i < from->GetCount(); i++) to.Add((*from)[i]);
}

int CExpandable::CreateWithLists(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r,
                                 const CTarrowArray<int>* w, const CTarrowArray<int>* h)
{
    const int result = CButton::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    CopyList(widths, w);
    CopyList(heights, h);
    // State 0 is recorded without resizing, so the widget keeps the rectangle it was given.
    // SetState(0) straight after this does nothing, as the state is already 0.
    state = 0;
    transitionTime = 0.25f;
    remaining = 0.0f;
    finishPending = 0;
    return TARROW_OK;
}

void CExpandable::Release()
{
    widths.SetSize(0);
    heights.SetSize(0);
    CButton::Release();
}

int CExpandable::GetStateCount() const
{
    // The longer list sets the count and the shorter one repeats. With widths 100, 200, 300 and
    // heights 40, 80 there are three states, and state 2 is 300 x 40.
    return widths.GetCount() > heights.GetCount() ? widths.GetCount() : heights.GetCount();
}

int CExpandable::TargetWidth() const
{
    const int n = widths.GetCount();
    return n ? widths[state % n] : GetWidth();
}

int CExpandable::TargetHeight() const
{
    const int n = heights.GetCount();
    return n ? heights[state % n] : GetHeight();
}

int CExpandable::GetStateHeight() const { return TargetHeight(); }

void CExpandable::SetState(int index)
{
    const int n = GetStateCount();
    if (n == 0) return;
    int s = index % n;
    // The remainder keeps the sign of the index in C++, so it is shifted into range: with three
    // states, -1 becomes 2, and 7 becomes 1.
    if (s < 0) s += n;
    if (s == state) return;
    state = s;
    // Starting from the present size lets a change made in mid-transition continue without a jump.
    startWidth = GetWidth();
    startHeight = GetHeight();
    widthDelta = widths.GetCount() ? (float)(TargetWidth() - startWidth) : 0.0f;
    heightDelta = heights.GetCount() ? (float)(TargetHeight() - startHeight) : 0.0f;
    if (transitionTime > 0.0f) {
        remaining = transitionTime;
        finishPending = 0;
    } else {
        remaining = 0.0f;
        finishPending = 1;
    }
    // Called last, so a handler already sees the new state and timing. A change that interrupts
    // another calls this again, while the end callback runs only for the one that completes.
    onBeginExpand.Call(this);
}

int CExpandable::OnUpdate(float dt)
{
    const int result = CButton::OnUpdate(dt);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    if (remaining <= 0.0f && !finishPending) return TARROW_OK;
    remaining -= dt;
    const int left = rect.left, top = rect.top;
    // The transition time is tested again because it can be set to 0 while a change is running,
    // and it is the divisor below.
    if (remaining <= 0.0f || finishPending || transitionTime <= 0.0f) {
        // Cleared before the callback, so a handler that calls SetState starts a new change that
        // is not wiped here.
        remaining = 0.0f;
        finishPending = 0;
        SetRect({ left, top, left + TargetWidth(), top + TargetHeight() });
        onEndExpand.Call(this);
        return TARROW_OK;
    }
    // Halfway through, p is 0.5 and its square 0.25, so a width going from 100 to 200 is at 125.
    const float p = 1.0f - remaining / transitionTime;
    const int w = (int)((float)startWidth + p * p * widthDelta);
    const int h = (int)((float)startHeight + p * p * heightDelta);
    SetRect({ left, top, left + w, top + h });
    return TARROW_OK;
}

void CExpandable::LayoutChildren()
{
    CTarrowRect local;
    GetLocalRect(&local);
    for (int i = 0; i < children.GetCount(); i++)
        if (children[i]) children[i]->SetRect(local);
}

void CExpandable::OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect)
{
    CButton::OnRectChanged(oldRect, newRect);
    LayoutChildren();
}

void CExpandable::OnChildAdded(CWidget* child)
{
    CButton::OnChildAdded(child);
    LayoutChildren();
}

void CExpandable::OnChildRemoved(CWidget* child)
{
    CButton::OnChildRemoved(child);
    LayoutChildren();
}

int CExpandable::Draw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    CTarrowRect saved;
    const int pushed = PushClip(gc, *screen, &saved);
    CButton::Draw(gc, screen);
    PopClip(gc, saved, pushed);
    return TARROW_OK;
}

void CExpandable::CopyFrom(CWidget* source)
{
    CButton::CopyFrom(source);
    if (!source || !source->IsKindOf(GetClassType())) return;
    CExpandable* other = (CExpandable*)source;
    if (other != this) {
        CopyList(widths, &other->widths);
        CopyList(heights, &other->heights);
    }
    onBeginExpand = other->onBeginExpand;
    onEndExpand = other->onEndExpand;
    state = other->state;
    transitionTime = other->transitionTime;
    // The copy is idle in the copied state. The start size and deltas need no copying, since they
    // are read only during a transition.
    remaining = 0.0f;
    finishPending = 0;
}
