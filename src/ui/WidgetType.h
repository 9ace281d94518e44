#ifndef TARROW_UI_WIDGETTYPE_H
#define TARROW_UI_WIDGETTYPE_H

#include "core/TarrowHashString.h"

// Run-time type record of a widget class: its name and its base class's record.
// One static record per class, made on first use by the class's GetClassType.
// Two records denote the same type when parent pointers, hashes and names match.
class CWidgetType {
public:
    CWidgetType(const CWidgetType* parent, const CTarrowString& name) : parent(parent), name(name) {}
    CWidgetType(const CWidgetType& other) : parent(other.parent), name(other.name) {}

    const CWidgetType* GetParent() const { return parent; }
    const CTarrowHashString* GetName() const { return &name; }

    bool Equals(const CWidgetType* other) const
    {
        return other == this || (other && other->parent == parent && other->name == name);
    }
    // 1 when this record is `other` or descends from it.
    int IsKindOf(const CWidgetType* other) const;

private:
    const CWidgetType* parent;
    CTarrowHashString name;
};

#endif
