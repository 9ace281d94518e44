/*
 * Walks up the parent chain; a null type matches nothing.
 */
#include "ui/WidgetType.h"

int CWidgetType::IsKindOf(const CWidgetType* other) const
{
    for (const CWidgetType* t = this; t; t = t->parent)
        if (t->Equals(other)) return 1;
    return 0;
}
