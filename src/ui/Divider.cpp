/*
 * Hands each child one of two rectangles, chosen by the parity of its index, so children at
 * positions 0, 2 and 4 get the same area. The setters and CopyFrom only store values and set
 * needsLayout. DoLayout computes both rectangles from the widget's current size and keeps no
 * result.
 */
#include "ui/Divider.h"

#include "ui/LayoutMath.h"

WIDGET_DEFINE_TYPE(CDivider, CLayout, "divider")

CDivider::CDivider() : aspect(1.0f), maxItemWidth(INT32_MAX), maxItemHeight(INT32_MAX), orientation(ORIENT_LEFT) {}

int CDivider::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    aspect = 1.0f;
    maxItemWidth = INT32_MAX;
    maxItemHeight = INT32_MAX;
    orientation = ORIENT_LEFT;
    return TARROW_OK;
}

void CDivider::CopyFrom(CWidget* source)
{
    CLayout::CopyFrom(source);
    // The base copy has already run for whatever was passed. The cast below needs a divider, so
    // null, this widget itself and other kinds stop here.
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    const CDivider* other = (const CDivider*)source;
    aspect = other->aspect;
    maxItemWidth = other->maxItemWidth;
    maxItemHeight = other->maxItemHeight;
    orientation = other->orientation;
    needsLayout = 1;
}

void CDivider::SetAspect(float a)
{
    aspect = a;
    needsLayout = 1;
}

void CDivider::SetMaxItemWidth(int w)
{
    maxItemWidth = w;
    needsLayout = 1;
}

void CDivider::SetMaxItemHeight(int h)
{
    maxItemHeight = h;
    needsLayout = 1;
}

void CDivider::SetOrientation(int o)
{
    orientation = o;
    needsLayout = 1;
}

void CDivider::DoLayout()
{
    // Written as a negated comparison so that a NaN aspect is refused too. It also keeps the
    // division by aspect in the top and bottom case away from zero.
    if (children.GetCount() == 0 || !(aspect > 0.0f)) return;
    const int w = GetWidth(), h = GetHeight();
    CTarrowRect even, odd;
    if (orientation == ORIENT_LEFT || orientation == ORIENT_RIGHT) {
        const int itemHeight = h < maxItemHeight ? h : maxItemHeight;
        // A 300 x 100 area with aspect 1.5 gives 150. On the left, even children get x 0 to 150
        // and odd ones 150 to 300. With aspect 1 on the right, split is 200 and odd children get
        // the last 100.
        int first = LayoutMath::RoundHalfAway(aspect * (float)h);
        if (first > maxItemWidth) first = maxItemWidth;
        const int split = orientation == ORIENT_LEFT ? first : LayoutMath::Saturate((int64_t)w - first);
        even = { 0, 0, split, itemHeight };
        odd = { split, 0, w, itemHeight };
    } else if (orientation == ORIENT_TOP || orientation == ORIENT_BOTTOM) {
        const int itemWidth = w < maxItemWidth ? w : maxItemWidth;
        // Here the width is the known side, so it is divided: 300 wide at aspect 1.5 gives a part
        // 200 high.
        int first = LayoutMath::RoundHalfAway((float)w / aspect);
        if (first > maxItemHeight) first = maxItemHeight;
        const int split = orientation == ORIENT_TOP ? first : LayoutMath::Saturate((int64_t)h - first);
        even = { 0, 0, itemWidth, split };
        odd = { 0, split, itemWidth, h };
    } else {
        return;
    }
    CGuard guard(this);
    for (int i = 0; i < children.GetCount() && guard.Alive(); i++)
        if (children[i]) children[i]->SetRect(i % 2 == 0 ? even : odd);
}
