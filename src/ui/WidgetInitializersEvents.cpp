// The events a layout can bind, and the widget kind each needs.
#include "ui/WidgetInitializers.h"

#include <string.h>

#include "ui/Button.h"
#include "ui/Expandable.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

// Binds one callback to one event of a widget by looking the event name up in a table that pairs
// it with the widget kind it needs and a function that stores the callback. A name the table lacks
// goes on to SetLayoutEvent, whose result is returned as it is. The result is 1 only when a setter
// was called.
int CWidgetInitializers::SetEvent(const char* event, CWidget* w, const CActionCallback& cb)
{
    if (!event || !w || !cb.fn) return 0;
    struct SEvent {
        const char* name;
        const CWidgetType* (*kind)();
        void (*set)(CWidget*, const CActionCallback&);
    };
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // static and constant.
    static const SEvent table[] = {
        { "onclick", &CButton::GetClassType,
          [](CWidget* x, const CActionCallback& c) { static_cast<CButton*>(x)->SetOnClick(c); } },
        { "onvaluechanged", &CSlider::GetClassType,
          [](CWidget* x, const CActionCallback& c) { static_cast<CSlider*>(x)->SetOnValueChanged(c); } },
        { "onbeginexpand", &CExpandable::GetClassType,
          [](CWidget* x, const CActionCallback& c) { static_cast<CExpandable*>(x)->SetOnBeginExpand(c); } },
        { "onendexpand", &CExpandable::GetClassType,
          [](CWidget* x, const CActionCallback& c) { static_cast<CExpandable*>(x)->SetOnEndExpand(c); } },
        { "onchanged", &CTextWidget::GetClassType,
          [](CWidget* x, const CActionCallback& c) { static_cast<CTextWidget*>(x)->SetOnChanged(c); } },
        { "onshow", &CWidget::GetClassType, [](CWidget* x, const CActionCallback& c) { x->SetOnShow(c); } },
        { "onhide", &CWidget::GetClassType, [](CWidget* x, const CActionCallback& c) { x->SetOnHide(c); } },
        { "onclone", &CWidget::GetClassType, [](CWidget* x, const CActionCallback& c) { x->SetOnClone(c); } },
        { "oncloned", &CWidget::GetClassType, [](CWidget* x, const CActionCallback& c) { x->SetOnCloned(c); } },
        { "onstartup", &CWidget::GetClassType, [](CWidget* x, const CActionCallback& c) { x->SetOnStartup(c); } },
        { "onshutdown", &CWidget::GetClassType,
          [](CWidget* x, const CActionCallback& c) { x->SetOnShutdown(c); } },
    };
    for (const SEvent& e : table) {
        if (strcmp(e.name, event) != 0) continue;
        // This test has to come before the setter, whose static_cast checks nothing. A known name
        // on the wrong kind ends here with 0 and is not tried as a layout event.
        if (!w->IsKindOf(e.kind())) return 0;
        e.set(w, cb);
        return 1;
    }
    // SetLayoutEvent uses the widget without a null test and relies on the one made above.
    return SetLayoutEvent(event, w, cb);
}
