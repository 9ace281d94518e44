// Readers and events of the layout element types.
#include "ui/WidgetInitializers.h"

TWidgetFactory CWidgetInitializers::GetLayoutFactory(const char*) { return nullptr; }

int CWidgetInitializers::SetLayoutEvent(const char*, CWidget*, const CActionCallback&) { return 0; }
