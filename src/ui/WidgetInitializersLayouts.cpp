// Readers and events of the layout element types, and the page buttons' links.
#include "ui/WidgetInitializers.h"

#include <math.h>
#include <string.h>

#include "core/TarrowVector2.h"
#include "core/TarrowXMLDataNode.h"
#include "ui/Alignment.h"
#include "ui/AspectLayout.h"
#include "ui/Divider.h"
#include "ui/GridLayout.h"
#include "ui/InfiniteList.h"
#include "ui/PageButton.h"
#include "ui/PageView.h"
#include "ui/RatioDivider.h"
#include "ui/SlideArea.h"

namespace {

// Creates the layout widgets and fills them from the attributes and child nodes of their XML
// element. GetLayoutFactory picks a creating function by type name; that function gets its widget
// from Made, then applies settings through shared readers that turn fractions of the reference
// size into pixels. A page button cannot look up its target while the tree is still being built,
// so its link is queued as a deferred initializer that searches by name later. SetLayoutEvent
// attaches scrolling and list callbacks after checking the widget's kind.
const char* Text(CTarrowXMLDataNode* node, const char* path) { return node ? node->GetString(path, nullptr) : nullptr; }

// A null text matches nothing, so a missing attribute falls through a chain of these tests to its
// last value.
bool Is(const char* text, const char* want) { return text && strcmp(text, want) == 0; }

// The widget starts with the parent's local rectangle, or an empty one without a parent. It is not
// attached to the parent here.
template <class T> T* Made(CWidgetInitializers* b, CWidget* parent)
{
    CTarrowRect r = { 0, 0, 0, 0 };
    if (parent) parent->GetLocalRect(&r);
    T* w = new T();
    w->Create(b->GetApplication(), b->GetResources(), &r);
    return w;
}

// Spacing, and the borders only when the child is there.
void ReadGrid(CWidgetInitializers* b, CTarrowXMLDataNode* node, CGridLayout* g)
{
    // Without the child the grid keeps its own spacing, but a child lacking an attribute sets that
    // spacing to 0. Fractions are truncated: 0.0156 of a width of 1000 is 15.6 and gives 15.
    if (CTarrowXMLDataNode* s = node->FindChild("item-spacing")) {
        g->SetSpacingX(b->TruncX(s->GetFloat("$horizontal", 0.0f)));
        g->SetSpacingY(b->TruncY(s->GetFloat("$vertical", 0.0f)));
    }
}
void ReadGridBorders(CWidgetInitializers* b, CTarrowXMLDataNode* node, CGridLayout* g)
{
    CTarrowXMLDataNode* child = node->FindChild("border-size");
    if (!child) return;
    int borders[4];
    b->ReadBorders(child, borders);
    // The index given to SetBorder is the slot in the array: 0 left, 1 top, 2 right, 3 bottom.
    g->SetBorder(0, borders[0]);
    g->SetBorder(2, borders[2]);
    g->SetBorder(1, borders[1]);
    g->SetBorder(3, borders[3]);
}

CWidget* MakeSlideArea(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CSlideArea* w = Made<CSlideArea>(b, parent);
    b->ReadScroll(node, w);
    return w;
}

CWidget* MakeGrid(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CGridLayout* w = Made<CGridLayout>(b, parent);
    w->SetColumns(node->GetInt("$num_columns", 0));
    w->SetRows(node->GetInt("$num_rows", 0));
    ReadGrid(b, node, w);
    b->ReadScroll(node, w);
    ReadGridBorders(b, node, w);
    // Without the attribute the grid's own mode stays; an unknown text selects 0.
    if (const char* mode = Text(node, "$layout_mode"))
        w->SetMode(Is(mode, "list") ? 1 : Is(mode, "uniform_list") ? 2 : 0);
    return w;
}

CWidget* MakeInfiniteList(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CInfiniteList* w = Made<CInfiniteList>(b, parent);
    ReadGrid(b, node, w);
    ReadGridBorders(b, node, w);
    b->ReadScroll(node, w);
    // Each of these settings is touched only when its child node exists; the number here applies
    // to a child that has no $value.
    if (CTarrowXMLDataNode* c = node->FindChild("page-size")) w->SetPageSize(c->GetInt("$value", 10));
    if (CTarrowXMLDataNode* c = node->FindChild("min-item-index")) w->SetMinIndex(c->GetInt("$value", -2147483647));
    if (CTarrowXMLDataNode* c = node->FindChild("max-item-index")) w->SetMaxIndex(c->GetInt("$value", 2147483647));
    if (CTarrowXMLDataNode* c = node->FindChild("item-index")) w->SetFirstIndex(c->GetInt("$value", 0));
    return w;
}

CWidget* MakePageView(CWidgetInitializers* b, CTarrowXMLDataNode*, CWidget* parent)
{
    CPageView* w = Made<CPageView>(b, parent);
    w->SetTransparent(1);
    return w;
}

CWidget* MakePageButton(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CPageButton* w = Made<CPageButton>(b, parent);
    b->ReadZoomButton(node, w);
    if (CTarrowXMLDataNode* target = node->FindChild("target")) {
        const char* view = Text(target, "$name");
        const char* page = Text(target, "$page");
        CTarrowRect r = { 0, 0, 0, 0 };
        if (parent) parent->GetLocalRect(&r);
        CWidgetInitializers::CPageButtonInitializer* link = new CWidgetInitializers::CPageButtonInitializer();
        link->Setup(b->GetApplication(), r, w, view ? CTarrowString(view) : CTarrowString(),
                    page ? CTarrowString(page) : CTarrowString());
        // The page view may come later in the XML than this button, so the names are only stored
        // now and resolved once the tree is complete.
        b->AddDeferred(link);
    }
    return w;
}

CWidget* MakeAlignment(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CAlignment* w = Made<CAlignment>(b, parent);
    CTarrowString name;
    name.Format(L"alignment(%d)", w->GetAlignment());
    w->SetName(name);
    w->SetTransparent(1);
    const char* v = Text(node, "$vertical");
    const char* h = Text(node, "$horizontal");
    // Vertical takes 0 to 3 and horizontal a multiple of 4, so the sum keeps both apart: "bottom"
    // with "right" is 3 + 12 = 15. Missing or unknown texts count as 0.
    const int vertical = Is(v, "center") ? 1 : Is(v, "scaled") ? 2 : Is(v, "bottom") ? 3 : 0;
    const int horizontal = Is(h, "center") ? 4 : Is(h, "scaled") ? 8 : Is(h, "right") ? 12 : 0;
    w->SetAlignment(vertical + horizontal);
    int borders[4];
    // Unlike the grids, this sets all four borders whether or not the child exists.
    b->ReadBorders(node->FindChild("border-size"), borders);
    w->SetBorder(0, borders[0]);
    w->SetBorder(2, borders[2]);
    w->SetBorder(1, borders[1]);
    w->SetBorder(3, borders[3]);
    return w;
}

CWidget* MakeAspect(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CAspectLayout* w = Made<CAspectLayout>(b, parent);
    w->SetTransparent(1);
    const float aspect = node->GetFloat("$aspect", 1.0f);
    const float positioning = node->GetFloat("$positioning", 0.0f);
    w->SetAspect(aspect);
    w->SetPositioning(positioning);
    CTarrowString name;
    // The name shows the values just applied, with six decimals: the defaults give
    // "aspect(1.000000,0.000000)".
    name.Format(L"aspect(%f,%f)", aspect, positioning);
    w->SetName(name);
    return w;
}

CWidget* MakeDivider(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CDivider* w = Made<CDivider>(b, parent);
    if (const char* o = Text(node, "$orientation")) {
        // "vertical" and "top" share the value 1, and any text not listed gives 0. Without the
        // attribute the divider keeps its own orientation.
        const int value = Is(o, "vertical") || Is(o, "top") ? 1 : Is(o, "right") ? 2 : Is(o, "bottom") ? 3 : 0;
        w->SetOrientation(value);
    }
    w->SetAspect(node->GetFloat("$aspect", 1.0f));
    const float maxW = node->GetFloat("$max_item_width", 0.0f);
    // Zero stands for no limit given, so the setter is skipped and the widget's own value stays. A
    // fraction of 0.25 with a reference width of 1080 gives 270 pixels.
    if (maxW != 0.0f) w->SetMaxItemWidth(b->RoundX(maxW));
    const float maxH = node->GetFloat("$max_item_height", 0.0f);
    if (maxH != 0.0f) w->SetMaxItemHeight(b->RoundY(maxH));
    w->SetTransparent(1);
    return w;
}

CWidget* MakeRatio(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CRatioDivider* w = Made<CRatioDivider>(b, parent);
    w->SetTransparent(1);
    if (const char* o = Text(node, "$orientation")) w->SetOrientation(Is(o, "vertical") ? 1 : 0);
    w->SetRatio(node->GetFloat("$ratio", 1.0f));
    // The minimum is taken as it stands in the XML and is not scaled by the reference size, unlike
    // the maximum below.
    w->SetMinFirstSize(CWidgetInitializers::RoundInt32(node->GetFloat("$min_first_item_size", 0.0f)));
    // The largest first size is a fraction of the reference height whatever
    // the orientation; the default fraction comes to about the int32 limit
    // (and to 0 with a reference height of 0).
    const int refH = b->GetReferenceHeight();
    // The zero test avoids an integer division by zero. With a height of 1080 the fraction is
    // 1988410, and multiplying it by 1080 again gives about 2147482752, just inside the range.
    const float unlimited = refH != 0 ? (float)(2147483647 / refH) : 2147483648.0f;
    w->SetMaxFirstSize(
        CWidgetInitializers::RoundInt32((float)refH * node->GetFloat("$max_first_item_size", unlimited)));
    return w;
}

}

// The names are compared exactly, including case. Null means the type is not a layout type, which
// is also the answer for a null type.
TWidgetFactory CWidgetInitializers::GetLayoutFactory(const char* type)
{
    if (Is(type, "slidearea")) return &MakeSlideArea;
    if (Is(type, "grid_layout")) return &MakeGrid;
    if (Is(type, "infinite_list")) return &MakeInfiniteList;
    if (Is(type, "page_layout")) return &MakePageView;
    if (Is(type, "page_button")) return &MakePageButton;
    if (Is(type, "anchor_layout")) return &MakeAlignment;
    if (Is(type, "aspect_layout")) return &MakeAspect;
    if (Is(type, "divider_layout")) return &MakeDivider;
    if (Is(type, "ratio_layout")) return &MakeRatio;
    return nullptr;
}

void CWidgetInitializers::ReadScroll(CTarrowXMLDataNode* element, CSlideArea* area)
{
    CTarrowXMLDataNode* scroll = element ? element->FindChild("scroll") : nullptr;
    // Without a "scroll" child the area keeps its scroll settings.
    if (!scroll || !area) return;
    // A "scroll" child without $enabled switches scrolling off.
    area->SetScrollEnabled(scroll->GetInt("$enabled", 0));
    // A positive threshold is at least 10 pixels, so that the jitter of a
    // finger never starts a drag; zero stays zero.
    float x = fabsf((float)referenceWidth * scroll->GetFloat("$threshold_x", 0.0f));
    float y = fabsf((float)referenceHeight * scroll->GetFloat("$threshold_y", 0.0f));
    // Only NaN differs from itself. It would pass both range tests below unchanged, so a NaN on
    // either axis clears both thresholds.
    if (!(x == x) || !(y == y)) x = y = 0.0f;
    // With a reference width of 1080, a fraction of 0.005 gives 5.4 and is raised to 10, while
    // 0.02 gives 21.6 and stays. The sign was dropped above, so -0.02 also gives 21.6.
    if (x > 0.0f && x < 10.0f) x = 10.0f;
    if (y > 0.0f && y < 10.0f) y = 10.0f;
    area->SetScrollThreshold(CTarrowVector2(x, y));
}

// The widget must not be null. The result is 0 both for an unknown event name and for a known one
// on a widget of the wrong kind.
int CWidgetInitializers::SetLayoutEvent(const char* event, CWidget* w, const CActionCallback& cb)
{
    if (Is(event, "onloaditem") || Is(event, "onforgetitem")) {
        if (!w->IsKindOf(CInfiniteList::GetClassType())) return 0;
        CInfiniteList* list = static_cast<CInfiniteList*>(w);
        if (Is(event, "onloaditem"))
            list->SetOnLoadItem(cb);
        else
            list->SetOnForgetItem(cb);
        return 1;
    }
    if (Is(event, "onbeginscroll") || Is(event, "onendscroll")) {
        if (!w->IsKindOf(CSlideArea::GetClassType())) return 0;
        CSlideArea* area = static_cast<CSlideArea*>(w);
        if (Is(event, "onbeginscroll"))
            area->SetOnBeginScroll(cb);
        else
            area->SetOnEndScroll(cb);
        return 1;
    }
    return 0;
}

// Page buttons

CWidgetInitializers::CPageButtonInitializer::~CPageButtonInitializer() { delete buttonGuard; }

void CWidgetInitializers::CPageButtonInitializer::Setup(IWidgetHost* app, const CTarrowRect& r, CPageButton* b,
                                                        const CTarrowString& view, const CTarrowString& page)
{
    SetContext(app, r);
    button = b;
    // The old guard goes first, so a repeated call does not leak it; on the first call it is null
    // and the delete does nothing.
    delete buttonGuard;
    buttonGuard = b ? new CWidget::CGuard(b) : nullptr;
    viewName = view;
    pageName = page;
}

int CWidgetInitializers::CPageButtonInitializer::Initialize(CWidget* root)
{
    // The guard tells whether the button was deleted between Setup and this call, so it is asked
    // before the button pointer is used.
    if (!button || !root || (buttonGuard && !buttonGuard->Alive())) return 0;
    CWidget* view = root->FindChild(viewName, -1);
    if (!view || !view->IsKindOf(CPageView::GetClassType())) return 0;
    // The page is searched inside the view rather than from the root, so a widget of the same name
    // elsewhere is not picked.
    CWidget* page = view->FindChild(pageName, -1);
    if (!page) return 0;
    const int index = static_cast<CPageView*>(view)->IndexOfPage(page);
    // A widget found by name inside the view need not be one of its pages; -1 rejects it.
    if (index == -1) return 0;
    // The button is changed only after every lookup succeeded, so a failed link leaves it as it
    // was.
    button->SetPageView(static_cast<CPageView*>(view));
    button->SetPageIndex(index);
    return 1;
}
