/*
 * Places two children side by side or one above the other from a ratio and two limits. The setters
 * and CopyFrom only store values and raise needsLayout; DoLayout does the arithmetic when the
 * layout is next run.
 */
#include "ui/RatioDivider.h"

#include "ui/LayoutMath.h"

WIDGET_DEFINE_TYPE(CRatioDivider, CLayout, "ratio_divider_layout")

CRatioDivider::CRatioDivider() : ratio(1.0f), minFirstSize(0), maxFirstSize(INT32_MAX), orientation(ORIENT_HORIZONTAL)
{
}

int CRatioDivider::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    ratio = 1.0f;
    minFirstSize = 0;
    maxFirstSize = INT32_MAX;
    orientation = ORIENT_HORIZONTAL;
    return TARROW_OK;
}

void CRatioDivider::CopyFrom(CWidget* source)
{
    CLayout::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    const CRatioDivider* other = (const CRatioDivider*)source;
    ratio = other->ratio;
    minFirstSize = other->minFirstSize;
    maxFirstSize = other->maxFirstSize;
    orientation = other->orientation;
    needsLayout = 1;
}

void CRatioDivider::SetRatio(float r)
{
    ratio = r;
    needsLayout = 1;
}

void CRatioDivider::SetMinFirstSize(int s)
{
    minFirstSize = s;
    needsLayout = 1;
}

void CRatioDivider::SetMaxFirstSize(int s)
{
    maxFirstSize = s;
    needsLayout = 1;
}

void CRatioDivider::SetOrientation(int o)
{
    orientation = o;
    needsLayout = 1;
}

void CRatioDivider::DoLayout()
{
    // Written as a negated comparison so that a NaN ratio also leaves the children where they are.
    if (children.GetCount() == 0 || !(ratio > 0.0f)) return;
    if (orientation != ORIENT_HORIZONTAL && orientation != ORIENT_VERTICAL) return;
    const int w = GetWidth(), h = GetHeight();
    int first = LayoutMath::RoundHalfAway(ratio * (float)(orientation == ORIENT_HORIZONTAL ? w : h));
    // The order decides which limit wins: width 300 at ratio 0.5 gives 150, a minimum of 200
    // raises it to 200, and a maximum of 180 then lowers it to 180.
    if (first < minFirstSize) first = minFirstSize;
    if (!(first < maxFirstSize)) first = maxFirstSize;
    const CTarrowRect a = orientation == ORIENT_HORIZONTAL ? CTarrowRect{ 0, 0, first, h } : CTarrowRect{ 0, 0, w, first };
    const CTarrowRect b = orientation == ORIENT_HORIZONTAL ? CTarrowRect{ first, 0, w, h } : CTarrowRect{ 0, first, w, h };
    // Resizing the first child can delete this layout, so children is read again only while the
    // guard is alive.
    CGuard guard(this);
    if (children[0]) children[0]->SetRect(a);
    if (guard.Alive() && children.GetCount() > 1 && children[1]) children[1]->SetRect(b);
}
