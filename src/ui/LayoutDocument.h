#ifndef TARROW_UI_LAYOUTDOCUMENT_H
#define TARROW_UI_LAYOUTDOCUMENT_H

#include "core/TarrowSortedArray.h"
#include "core/TarrowString.h"
#include "core/TarrowXMLDocument.h"

class CActionRegistry;
class CTarrowXMLDataNode;
class CWidget;
class IWidgetHost;
struct SWidgetFactoryTable;

// A layout file: one or more variants of a screen ("area" elements of the
// top-level element, each drawn for a screen size), kept sorted by aspect.
// Build picks the variant that suits a screen size and builds its root
// widget. Use: Init, Load, Build (any number of times), Unload, delete.
class CLayoutDocument {
public:
    // One size variant.
    class CArea {
    public:
        CArea() : node(nullptr), width(1), height(1), aspect(1.0f) {}
        void SetSize(unsigned w, unsigned h);
        float GetAspect() const { return aspect; }
        int Matches(int w, int h) const { return w == width && h == height ? 1 : 0; }

        CTarrowXMLDataNode* node;   // in the document's tree, not owned
        int width;
        int height;
        float aspect;
        CTarrowString name;
    };

    CLayoutDocument();
    // Frees the list's storage; run Unload first.
    ~CLayoutDocument();
    CLayoutDocument(const CLayoutDocument&) = delete;
    CLayoutDocument& operator=(const CLayoutDocument&) = delete;

    int Init(IWidgetHost* application, CActionRegistry* registry, const SWidgetFactoryTable* extra);
    // Reads the file through the resource manager, replacing anything loaded.
    // 1 when at least one area was added; the load's own failure (8: no such
    // file), or 4 when the file holds no usable area.
    int Load(const CTarrowString& path);
    // As Load, from text in memory.
    int Parse(const char* text, int length);
    // 1; 13 when an area of that size exists; 2 for a width or height below 1.
    int AddArea(CTarrowXMLDataNode* node);
    // The root widget of the variant for the size, owned by the caller; null
    // for a size below 1 x 1 or without areas.
    CWidget* Build(int width, int height);
    CArea* FindArea(int width, int height);
    CArea* FindExactArea(int width, int height);
    void Unload();

    int GetAreaCount() const { return areas.count; }
    CArea* GetArea(int index) const { return areas.items[index]; }
    CTarrowXMLDocument* GetDocument() { return &document; }
    const CTarrowString& GetPath() const { return path; }

private:
    struct SAspectOrder {
        static int Compare(const CArea* a, const CArea* b)
        {
            return a->aspect < b->aspect ? -1 : (b->aspect < a->aspect ? 1 : 0);
        }
    };
    int IndexAreas();

    CTarrowXMLDocument document;
    IWidgetHost* application;
    CActionRegistry* registry;
    CTarrowSortedArray<CArea*, SAspectOrder> areas;
    const SWidgetFactoryTable* extraFactories;
    CTarrowString path;
};

#endif
