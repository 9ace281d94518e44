/*
 * Fits one rectangle of the wanted aspect into the layout's own size and gives that same rectangle
 * to the children, which therefore lie on top of one another.
 */
#include "ui/AspectLayout.h"

WIDGET_DEFINE_TYPE(CAspectLayout, CLayout, "aspect_layout")

CAspectLayout::CAspectLayout() : aspect(1.0f), positioning(0.5f), fitted{ 0, 0, 0, 0 } {}

int CAspectLayout::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    aspect = 1.0f;
    positioning = 0.5f;
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    fitted = r ? *r : CTarrowRect{ 0, 0, 0, 0 };
    return TARROW_OK;
}

void CAspectLayout::CopyFrom(CWidget* source)
{
    CLayout::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    const CAspectLayout* other = (const CAspectLayout*)source;
    aspect = other->aspect;
    positioning = other->positioning;
    // The fitted rectangle is not copied; the next successful pass sets it from this layout's own
    // size.
    needsLayout = 1;
}

void CAspectLayout::SetAspect(float a)
{
    aspect = a;
    needsLayout = 1;
}

void CAspectLayout::SetPositioning(float p)
{
    positioning = p;
    needsLayout = 1;
}

void CAspectLayout::DoLayout()
{
    CTarrowRect r = { 0, 0, GetWidth(), GetHeight() };
    // A failed fit returns before the children or the last fitted rectangle change. In 200 by 100,
    // aspect 1 centred gives 50..150 across.
    if (!r.FitAspect(aspect, positioning)) return;
    fitted = r;
    CGuard guard(this);
    for (int i = 0; i < children.GetCount() && guard.Alive(); i++)
        if (children[i]) children[i]->SetRect(fitted);
}
