/*
 * Extends the zoom button's creation and click handling with a checked state; any nonzero state
 * counts as checked and flips to 0.
 */
#include "ui/ToggleButton.h"

WIDGET_DEFINE_TYPE(CToggleButton, CZoomButton, "toggle_button")

int CToggleButton::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CZoomButton::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    clickOnlyInside = 1;
    return TARROW_OK;
}

void CToggleButton::OnClick()
{
    checked = checked == 0 ? 1 : 0;
    CZoomButton::OnClick();
}
