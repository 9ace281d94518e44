#ifndef TARROW_UI_WIDGETINITIALIZERS_H
#define TARROW_UI_WIDGETINITIALIZERS_H

#include "core/TarrowHashString.h"
#include "core/TarrowMap.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowXMLDocument.h"
#include "ui/ActionCallback.h"
#include "ui/IWidgetInitializer.h"
#include "ui/Widget.h"

class CActionRegistry;
class CActionSequence;
class CTarrowSurface;
class CTarrowXMLDataNode;
class CWidget;
class CWidgetInitializers;
class CPageButton;
class CZoomButton;
class CSlideArea;
class IWidgetHost;
class IWidgetResources;

// Creates the widget of one "element" node (not added anywhere); null skips it.
typedef CWidget* (*TWidgetFactory)(CWidgetInitializers* builder, CTarrowXMLDataNode* node, CWidget* parent);

struct SWidgetFactoryEntry {
    CTarrowHashString type;
    TWidgetFactory factory;
};
// Element types a caller adds to the built-in ones (it cannot replace them).
struct SWidgetFactoryTable {
    const SWidgetFactoryEntry* entries;
    int count;
};

// Turns the XML of a screen into a widget tree: one widget per "element"
// (made by the factory of its $type, placed by fractions of the reference
// size, its events bound to actions of the registry), "import" elements that
// add further files or blocks under conditions about the device, and the
// "actions" of each node, read before its elements. Links that need the whole
// tree are deferred and made at the end. Lives on the caller's stack for one
// build: Setup, Build, Finish. Main thread only.
//
// Imports with a $path that lead back to a file still being read are skipped,
// as are imports nested deeper than kMaxImportDepth files.
class CWidgetInitializers {
public:
    enum { kMaxImportDepth = 16 };

    // A page button's link to its page view, made once the tree is complete.
    class CPageButtonInitializer;

    CWidgetInitializers();
    ~CWidgetInitializers();
    CWidgetInitializers(const CWidgetInitializers&) = delete;
    CWidgetInitializers& operator=(const CWidgetInitializers&) = delete;

    // Without a root a temporary one of the graphics size is made (deleted by
    // Finish). Top-level elements go under parent, or the root.
    int Setup(IWidgetHost* application, CActionRegistry* registry, const SWidgetFactoryTable* extra, CWidget* root,
              CWidget* parent);
    // The file the built node comes from: an import of it is a cycle.
    void SetSourcePath(const CTarrowString& path);

    void Build(CTarrowXMLDataNode* node) { BuildNode(node, nullptr); }
    // Actions, then elements and imports; deferred links go to outer when
    // given, else run against the root now.
    void BuildNode(CTarrowXMLDataNode* node, CTarrowPtrList* outer);
    void BuildNodeContent(CTarrowXMLDataNode* node);
    void BuildChildren(CTarrowXMLDataNode* node, CWidget* parent, CWidget* reference);
    CWidget* BuildElement(CTarrowXMLDataNode* node, CWidget* parent, CWidget* reference);
    void BuildImport(CTarrowXMLDataNode* node, CWidget* parent);
    void BindEvents(CTarrowXMLDataNode* events, CWidget* widget);
    // 0 when nodeName is not eventName, else 1 (bound when the action and the
    // widget's kind allow).
    static int BindEvent(const CTarrowString& eventName, const CTarrowString& nodeName,
                         const CTarrowString& actionName, CActionRegistry* registry, CWidget* widget);
    // Copies cb into the widget's callback of the event when the widget is of
    // the event's kind; 1 when it was bound.
    static int SetEvent(const char* eventName, CWidget* widget, const CActionCallback& cb);
    // The events of layout kinds (scrolling, list items).
    static int SetLayoutEvent(const char* eventName, CWidget* widget, const CActionCallback& cb);
    int LoadAndBuild(const CTarrowString& path, CTarrowPtrList* outer);
    void Finish();

    // Sequences of an "actions" node (nothing without a registry).
    void ReadActions(CTarrowXMLDataNode* actions);
    void ReadActionSteps(CTarrowXMLDataNode* action, CActionSequence* sequence);
    void ReadTrigger(CTarrowXMLDataNode* step, CActionSequence* sequence);
    void ReadSound(CTarrowXMLDataNode* step, CActionSequence* sequence);
    void ReadVibrate(CTarrowXMLDataNode* step, CActionSequence* sequence);

    // Shared element readers. ReadImage: the surface of the named child's
    // $path with one reference for the caller, cut into $frames_x x $frames_y
    // tiles; *frameTime (when asked) = $animation_duration / tile count.
    CTarrowSurface* ReadImage(CTarrowXMLDataNode* element, const char* childName, float* frameTime);
    void ReadZoomButton(CTarrowXMLDataNode* element, CZoomButton* button);
    void ReadScroll(CTarrowXMLDataNode* element, CSlideArea* area);
    // The four borders (left, top, right, bottom) of a "border-size" child.
    void ReadBorders(CTarrowXMLDataNode* child, int out[4]);
    // Gives the reader's reference back after the widget took its own.
    void DropImage(CTarrowSurface* surface);

    // Fractions of the reference size as pixels, kept within +-kMaxPixels
    // (NaN gives 0): rounded half away from zero, or truncated.
    int RoundX(float f) const { return RoundPixels((float)referenceWidth * f); }
    int RoundY(float f) const { return RoundPixels((float)referenceHeight * f); }
    int TruncX(float f) const { return TruncPixels((float)referenceWidth * f); }
    int TruncY(float f) const { return TruncPixels((float)referenceHeight * f); }
    static int RoundPixels(float v);
    static int TruncPixels(float v);
    // Rounded half away from zero within the 32-bit range.
    static int RoundInt32(float v);
    enum { kMaxPixels = 1 << 28 };

    // What factories use.
    IWidgetHost* GetApplication() const { return application; }
    IWidgetResources* GetResources() const;
    CActionRegistry* GetRegistry() const { return registry; }
    CTarrowXMLDocument* GetDocument() { return &document; }
    int GetReferenceWidth() const { return referenceWidth; }
    int GetReferenceHeight() const { return referenceHeight; }
    void SetReferenceSize(int w, int h)
    {
        referenceWidth = w;
        referenceHeight = h;
    }
    CWidget* GetRoot() const { return root; }
    CWidget* GetParent() const { return parent; }
    void AddDeferred(IWidgetInitializer* initializer) { deferred.Add(initializer); }
    int GetDeferredCount() const { return deferred.count; }
    TWidgetFactory FindFactory(const CTarrowString& type) const;

    // The built-in element types, in registration order.
    static const char* const kBuiltInTypes[];
    static int GetBuiltInTypeCount();
    // The factory of built-in type number index (null while that widget
    // class is not part of the toolkit).
    static TWidgetFactory GetBuiltInFactory(int index);
    static TWidgetFactory GetLayoutFactory(const char* type);
    // A $color text as 0xAARRGGBB: hexadecimal over 0x00FFFFFF, opaque when
    // it has at most six characters.
    static uint32_t ParseColor(const char* text);
    // 1 when the name marks a template: "_template" at or after length - 10.
    static int IsTemplateName(const CTarrowString& name);
    // 1 when text contains part anywhere (an empty part is always found);
    // ignoreCase compares both lower-cased.
    static int ContainsText(const CTarrowString& text, const CTarrowString& part, int ignoreCase);
    // The import conditions ($device_os, $platform_id, $renderer) of a node.
    int ImportConditionsHold(CTarrowXMLDataNode* node);

private:
    // Files being read by this builder and the builders around it.
    struct SOpenFile {
        CTarrowString path;
        const SOpenFile* outer;
    };
    void RegisterFactories(const SWidgetFactoryTable* extra);
    void RunDeferred(CTarrowPtrList* list, int run);
    int IsOpen(const CTarrowString& path) const;
    int OpenDepth() const;

    CTarrowXMLDocument document;
    IWidgetHost* application;
    CTarrowMap<CTarrowHashString, TWidgetFactory> factories;
    CActionRegistry* registry;
    int referenceWidth;
    int referenceHeight;
    CWidget* temporaryRoot;
    CWidget* root;
    CWidget* parent;
    CTarrowPtrList deferred;
    const SWidgetFactoryTable* extraFactories;
    SOpenFile source;   // this builder's own file (empty path: none)
    const SOpenFile* openChain;
};

// Binds a page button to the page of a view found by names once the tree is
// complete. Nothing when the button went, the view or page is missing, or the
// view is not a page view.
class CWidgetInitializers::CPageButtonInitializer : public IWidgetInitializer {
public:
    CPageButtonInitializer() : button(nullptr), buttonGuard(nullptr) {}
    int Initialize(CWidget* root) override;
    ~CPageButtonInitializer() override;
    virtual void Setup(IWidgetHost* application, const CTarrowRect& rect, CPageButton* button,
                       const CTarrowString& viewName, const CTarrowString& pageName);

    const CTarrowString& GetViewName() const { return viewName; }
    const CTarrowString& GetPageName() const { return pageName; }

private:
    CPageButton* button;
    CWidget::CGuard* buttonGuard;
    CTarrowString viewName;
    CTarrowString pageName;
};

#endif
