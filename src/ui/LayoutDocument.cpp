/*
 * Turns a parsed layout file into widget trees for given screen sizes. Load and Parse both empty
 * the object, read the XML and index its areas in a list sorted by aspect; Build then picks one
 * through FindArea and hands its node to a widget builder. The areas point into the document's
 * tree, so they are valid only until the next Load, Parse or Unload. Init comes first, as it
 * supplies the file reader and the objects the builder needs.
 */
#include "ui/LayoutDocument.h"

#include <string.h>

#include "core/TarrowXMLDataNode.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/Widget.h"
#include "ui/WidgetInitializers.h"

void CLayoutDocument::CArea::SetSize(unsigned w, unsigned h)
{
    width = (int)w;
    height = (int)h;
    // The height must not be 0; AddArea checks this before it calls.
    aspect = (float)w / (float)h;
}

CLayoutDocument::CLayoutDocument() : application(nullptr), registry(nullptr), extraFactories(nullptr) {}

CLayoutDocument::~CLayoutDocument() { Unload(); }

int CLayoutDocument::Init(IWidgetHost* app, CActionRegistry* reg, const SWidgetFactoryTable* extra)
{
    application = app;
    const int r = document.Attach(app ? app->GetResources() : nullptr);
    registry = reg;
    extraFactories = extra;
    return r;
}

void CLayoutDocument::Unload()
{
    for (int i = 0; i < areas.count; i++) delete areas.items[i];
    areas.SetSize(0);
    document.Unload();
    path = CTarrowString();
}

int CLayoutDocument::IndexAreas()
{
    CTarrowXMLDataNode* top = document.GetRoot();
    // Results of AddArea are ignored on purpose of the loop's rule: an area with a bad or repeated
    // size is skipped, and one usable area is enough for success.
    for (CTarrowXMLDataNode* c = top ? top->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
        if (c->GetName() && strcmp(c->GetName(), "area") == 0) AddArea(c);
    return areas.count > 0 ? TARROW_OK : TARROW_ERR_FORMAT;
}

int CLayoutDocument::Load(const CTarrowString& file)
{
    Unload();
    const int r = document.Load(file);
    if (r != TARROW_OK) {
        document.Unload();
        return r;
    }
    path = file;
    return IndexAreas();
}

int CLayoutDocument::Parse(const char* text, int length)
{
    Unload();
    const int r = document.Parse(text, length);
    if (r != TARROW_OK) return r;
    return IndexAreas();
}

int CLayoutDocument::AddArea(CTarrowXMLDataNode* node)
{
    if (!node) return TARROW_ERR_ARGUMENT;
    const int w = node->GetInt("$width", 1), h = node->GetInt("$height", 1);
    if (w < 1 || h < 1) return TARROW_ERR_ARGUMENT;
    if (FindExactArea(w, h)) return TARROW_ERR_DUPLICATE_AREA;
    CArea* a = new CArea();
    a->node = node;
    // The size has to be set before Insert, because the list sorts by the aspect computed here.
    a->SetSize((unsigned)w, (unsigned)h);
    const char* name = node->GetString("$name", nullptr);
    a->name = CTarrowString(name ? name : "rootwidget");
    areas.Insert(a);
    return TARROW_OK;
}

CLayoutDocument::CArea* CLayoutDocument::FindExactArea(int width, int height)
{
    for (int i = 0; i < areas.count; i++)
        if (areas.items[i]->Matches(width, height)) return areas.items[i];
    return nullptr;
}

CLayoutDocument::CArea* CLayoutDocument::FindArea(int width, int height)
{
    if (width <= 0 || height <= 0 || areas.count == 0) return nullptr;
    if (CArea* exact = FindExactArea(width, height)) return exact;
    const float r = (float)width / (float)height;
    // Landscape sizes search from the widest area down, portrait ones from the narrowest up, and
    // both stop at square. For 854 x 480 (1.78), areas of 1.67 and 1.71 give 1.71, the closest
    // that is not wider.
    if (r > 1.0f) {
        for (int i = areas.count - 1; i >= 0 && areas.items[i]->aspect >= 1.0f; i--)
            if (areas.items[i]->aspect <= r) return areas.items[i];
    } else {
        for (int i = 0; i < areas.count && areas.items[i]->aspect <= 1.0f; i++)
            if (areas.items[i]->aspect >= r) return areas.items[i];
    }
    // Nothing suitable lies on the requested side, for instance a landscape size with only
    // portrait areas. The middle one is used, the lower of two: index 1 of four.
    return areas.items[(areas.count - 1) / 2];
}

CWidget* CLayoutDocument::Build(int width, int height)
{
    CArea* area = FindArea(width, height);
    if (!area) return nullptr;
    CWidget* root = new CWidget();
    const CTarrowRect r = { 0, 0, width, height };
    // The root takes the requested size, not the size the area was drawn for.
    root->Create(application, nullptr, &r);
    root->SetName(area->name);
    CWidgetInitializers builder;
    builder.Setup(application, registry, extraFactories, root, nullptr);
    builder.SetSourcePath(path);
    builder.Build(area->node);
    builder.Finish();
    return root;
}
