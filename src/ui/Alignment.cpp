/*
 * Places children by one flag word and four borders; changing either marks the layout for another
 * pass. DoLayout works out each axis on its own and hands the child its rectangle through SetRect.
 * No child's place depends on another's, so children overlap rather than stack.
 */
#include "ui/Alignment.h"

#include "ui/LayoutMath.h"

WIDGET_DEFINE_TYPE(CAlignment, CLayout, "alignment")

CAlignment::CAlignment() : alignment(0), borders{ 0, 0, 0, 0 } {}

int CAlignment::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    alignment = 0;
    for (int& b : borders) b = 0;
    SetTransparent(1);
    return TARROW_OK;
}

void CAlignment::CopyFrom(CWidget* source)
{
    CLayout::CopyFrom(source);
    // The cast below needs a source of this class; any other kind gets no further than the base
    // copy.
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    const CAlignment* other = (const CAlignment*)source;
    alignment = other->alignment;
    for (int i = 0; i < 4; i++) borders[i] = other->borders[i];
    needsLayout = 1;
}

void CAlignment::SetAlignment(int flags)
{
    // Bottom right is 3 + 12 = 15; DoLayout masks out each half, so higher bits have no effect.
    alignment = flags;
    needsLayout = 1;
}

void CAlignment::SetBorder(int side, int value)
{
    if (side < 0 || side >= 4) return;
    borders[side] = value;
    needsLayout = 1;
}

void CAlignment::DoLayout()
{
    // 64-bit, so that adding and subtracting sizes and borders cannot overflow before the result
    // is saturated.
    const int64_t w = GetWidth(), h = GetHeight();
    CGuard guard(this);
    for (int i = 0; i < children.GetCount() && guard.Alive(); i++) {
        CWidget* c = children[i];
        if (!c) continue;
        const int64_t cw = c->GetWidth(), ch = c->GetHeight();
        int64_t left, right, top, bottom;
        // Width 100, child 30, borders 10: centred gives 35..65, scaled 10..90, right 60..90, left
        // 10..40.
        switch (alignment & ALIGN_HORIZONTAL) {
        case ALIGN_CENTER_X: left = (w - cw) / 2; right = left + cw; break;
        case ALIGN_SCALED_X: left = borders[BORDER_LEFT]; right = w - borders[BORDER_RIGHT]; break;
        case ALIGN_RIGHT: right = w - borders[BORDER_RIGHT]; left = right - cw; break;
        default: left = borders[BORDER_LEFT]; right = left + cw; break;
        }
        switch (alignment & ALIGN_VERTICAL) {
        case ALIGN_CENTER_Y: top = (h - ch) / 2; bottom = top + ch; break;
        case ALIGN_SCALED_Y: top = borders[BORDER_TOP]; bottom = h - borders[BORDER_BOTTOM]; break;
        case ALIGN_BOTTOM: bottom = h - borders[BORDER_BOTTOM]; top = bottom - ch; break;
        default: top = borders[BORDER_TOP]; bottom = top + ch; break;
        }
        c->SetRect({ LayoutMath::Saturate(left), LayoutMath::Saturate(top), LayoutMath::Saturate(right),
                     LayoutMath::Saturate(bottom) });
    }
}
