/*
 * Turns an XML layout into a widget tree with its actions and event bindings. Setup has to come
 * first: it fixes the root, the parent that receives the widgets, the reference size and the
 * factories. LoadAndBuild then loads a file, and BuildNode reads its actions, builds elements
 * recursively and runs the deferred initializers once the tree stands. An import is built by a
 * nested object that shares the application and registry and hands its initializers outward, so
 * they run at the end of the outermost build. Finish drops the temporary root and whatever is left
 * over.
 */
#include "ui/WidgetInitializers.h"

#include <math.h>
#include <string.h>

#include "app/TarrowApplication.h"
#include "core/TarrowXMLDataNode.h"
#include "TarrowSound/ITarrowSoundSource.h"
#include "graphics/TarrowGraphicsExt.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequence.h"
#include "ui/Button.h"
#include "ui/Expandable.h"
#include "ui/IWidgetDevice.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

namespace {

// Text of an attribute or child value; null when absent.
const char* Text(CTarrowXMLDataNode* node, const char* path) { return node ? node->GetString(path, nullptr) : nullptr; }

bool Is(const char* name, const char* want) { return name && strcmp(name, want) == 0; }

CTarrowString Str(const char* text) { return text ? CTarrowString(text) : CTarrowString(); }

}

CWidgetInitializers::CWidgetInitializers()
    : application(nullptr), registry(nullptr), referenceWidth(0), referenceHeight(0), temporaryRoot(nullptr),
      root(nullptr), parent(nullptr), extraFactories(nullptr), source{ CTarrowString(), nullptr },
      openChain(nullptr)
{
}

CWidgetInitializers::~CWidgetInitializers()
{
    // Initializers still waiting are released and deleted without being run.
    RunDeferred(&deferred, 0);
    document.Clear();
}

IWidgetResources* CWidgetInitializers::GetResources() const
{
    return application ? application->GetResources() : nullptr;
}

// Pixel conversions

int CWidgetInitializers::RoundPixels(float v)
{
    if (!(v == v)) return 0;
    // Clamped before lroundf, whose result is unspecified for values that do not fit. Halves go
    // away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v >= (float)kMaxPixels) return kMaxPixels;
    if (v <= -(float)kMaxPixels) return -kMaxPixels;
    return (int)lroundf(v);
}

int CWidgetInitializers::TruncPixels(float v)
{
    if (!(v == v)) return 0;
    if (v >= (float)kMaxPixels) return kMaxPixels;
    if (v <= -(float)kMaxPixels) return -kMaxPixels;
    return (int)v;
}

int CWidgetInitializers::RoundInt32(float v)
{
    if (!(v == v)) return 0;
    // As a float this constant is 2147483648, one more than an int holds. The next float below it
    // is 2147483520, so what passes the test fits.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return (int)-2147483647 - 1;
    return (int)lroundf(v);
}

// Setup

const char* const CWidgetInitializers::kBuiltInTypes[] = {
    "button",         "toggle_button", "image",         "text",          "page_layout",   "page_button",
    "slidearea",      "grid_layout",   "divider_layout", "ratio_layout", "aspect_layout", "anchor_layout",
    "expand_layout",  "frame",         "infinite_list", "web_button",    "slider",        "progressbar",
};

int CWidgetInitializers::GetBuiltInTypeCount() { return (int)(sizeof(kBuiltInTypes) / sizeof(kBuiltInTypes[0])); }

void CWidgetInitializers::RegisterFactories(const SWidgetFactoryTable* extra)
{
    factories.RemoveAll();
    for (int i = 0; i < GetBuiltInTypeCount(); i++) {
        // The index ties name to factory, so GetBuiltInFactory has to follow the order of
        // kBuiltInTypes.
        TWidgetFactory f = GetBuiltInFactory(i);
        if (f) factories.AddUnique(CTarrowHashString(CTarrowString(kBuiltInTypes[i])), f);
    }
    for (int i = 0; extra && i < extra->count; i++)
        if (extra->entries[i].factory) factories.AddUnique(extra->entries[i].type, extra->entries[i].factory);
}

TWidgetFactory CWidgetInitializers::FindFactory(const CTarrowString& type) const
{
    const TWidgetFactory* f = factories.FindValue(CTarrowHashString(type));
    return f ? *f : nullptr;
}

int CWidgetInitializers::Setup(IWidgetHost* app, CActionRegistry* reg, const SWidgetFactoryTable* extra,
                               CWidget* givenRoot, CWidget* givenParent)
{
    extraFactories = extra;
    root = givenRoot;
    temporaryRoot = nullptr;
    application = app;
    const int r = document.Attach(app ? app->GetResources() : nullptr);
    // Leaves before the registry and parent are set, so a build on a fresh object that failed here
    // adds no widgets.
    if (r != TARROW_OK) return r;
    registry = reg;
    // Without a given root the widgets go below a temporary one as large as the screen. With no
    // graphics its size is 0 by 0, and so are the elements measured against it.
    if (!root) {
        int w = 0, h = 0;
        ITarrowApplication* engine = app ? app->GetEngineApplication() : nullptr;
        ITarrowGraphicsExt* gx = engine ? engine->graphicsExt : nullptr;
        if (gx) {
            w = gx->GetWidth();
            h = gx->GetHeight();
        }
        const CTarrowRect full = { 0, 0, w, h };
        temporaryRoot = new CWidget();
        temporaryRoot->Create(app, nullptr, &full);
        temporaryRoot->SetName(CTarrowString("rootwidget"));
        temporaryRoot->SetTransparent(1);
        root = temporaryRoot;
    }
    parent = givenParent ? givenParent : root;
    // Measured on the root even when another parent receives the widgets.
    referenceWidth = root->GetWidth();
    referenceHeight = root->GetHeight();
    RegisterFactories(extra);
    return r;
}

void CWidgetInitializers::SetSourcePath(const CTarrowString& path) { source.path = path; }

int CWidgetInitializers::IsOpen(const CTarrowString& path) const
{
    if (!source.path.IsEmpty() && source.path == path) return 1;
    // The chain leads through the importing objects outward. If A imports B and B imports A, the
    // second A is found here and not loaded.
    for (const SOpenFile* f = openChain; f; f = f->outer)
        if (!f->path.IsEmpty() && f->path == path) return 1;
    return 0;
}

int CWidgetInitializers::OpenDepth() const
{
    int n = source.path.IsEmpty() ? 0 : 1;
    for (const SOpenFile* f = openChain; f; f = f->outer)
        if (!f->path.IsEmpty()) n++;
    return n;
}

// Building

void CWidgetInitializers::RunDeferred(CTarrowPtrList* list, int run)
{
    // An initializer may not add to the list it runs from; take them out first.
    const int n = list->count;
    IWidgetInitializer** items = n ? new IWidgetInitializer*[n] : nullptr;
    for (int i = 0; i < n; i++) items[i] = (IWidgetInitializer*)list->items[i];
    list->RemoveAll();
    // Runs in the order of adding. With run 0 the items are just dropped; either way the list's
    // ownership ends here.
    for (int i = 0; i < n; i++) {
        if (run) items[i]->Initialize(root);
        items[i]->Release();
        delete items[i];
    }
    delete[] items;
}

void CWidgetInitializers::BuildNode(CTarrowXMLDataNode* node, CTarrowPtrList* outer)
{
    RunDeferred(&deferred, 0);
    if (node) BuildNodeContent(node);
    // A nested build passes its initializers on unrun, and the list is emptied so they are not
    // freed twice. The outermost build has no outer list and runs them all with its own root.
    if (outer) {
        for (int i = 0; i < deferred.count; i++) outer->Add(deferred.items[i]);
        deferred.RemoveAll();
    } else {
        RunDeferred(&deferred, 1);
    }
}

void CWidgetInitializers::BuildNodeContent(CTarrowXMLDataNode* node)
{
    if (!node) return;
    // Actions come first, because BindEvents looks them up by name while the elements are built
    // and skips names it does not find.
    ReadActions(node->FindChild("actions"));
    BuildChildren(node, parent, root);
}

void CWidgetInitializers::BuildChildren(CTarrowXMLDataNode* node, CWidget* into, CWidget* reference)
{
    for (CTarrowXMLDataNode* c = node ? node->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        if (Is(c->GetName(), "element"))
            BuildElement(c, into, reference);
        else if (Is(c->GetName(), "import"))
            BuildImport(c, into);
    }
}

int CWidgetInitializers::IsTemplateName(const CTarrowString& name)
{
    // The search starts ten characters before the end and the suffix has nine, so one more
    // character may follow: "row_template" and "row_template2" count, "row_template22" does not.
    const int start = name.GetLength() < 10 ? 0 : name.GetLength() - 10;
    return name.Find(CTarrowString("_template"), start) >= 0 ? 1 : 0;
}

CWidget* CWidgetInitializers::BuildElement(CTarrowXMLDataNode* node, CWidget* into, CWidget* reference)
{
    if (!node || !into) return nullptr;
    const char* name = Text(node, "$name");
    const CTarrowString type = Str(Text(node, "$type"));
    CTarrowXMLDataNode* position = node->FindChild("position");
    CTarrowXMLDataNode* size = node->FindChild("size");
    CTarrowXMLDataNode* align = node->FindChild("align");
    const float x = position ? position->GetFloat("$x", 0.0f) : 0.0f;
    const float y = position ? position->GetFloat("$y", 0.0f) : 0.0f;
    const float w = size ? size->GetFloat("$w", 0.0f) : 0.0f;
    const float h = size ? size->GetFloat("$h", 0.0f) : 0.0f;
    // $v holds the horizontal alignment, $h the vertical one.
    const char* alignX = Text(align, "$v");
    const char* alignY = Text(align, "$h");

    CWidget* widget = nullptr;
    if (TWidgetFactory f = FindFactory(type)) {
        widget = f(this, node, into);
    } else {
        // A type without a factory gives a plain, transparent widget, so an element can serve as a
        // mere group.
        CTarrowRect local;
        (reference ? reference : into)->GetLocalRect(&local);
        widget = new CWidget();
        widget->Create(application, GetResources(), &local);
        widget->SetTransparent(1);
    }
    // A factory that gives null drops the element together with its children.
    if (!widget) return nullptr;
    // A name written empty is present: it replaces the factory's name.
    if (node->FindChild("$name")) widget->SetName(Str(name));
    widget->SetVisible(node->GetInt("$display", widget->IsVisible()));

    const int W = referenceWidth, H = referenceHeight;
    // Sizes are fractions of the reference size at whatever depth, not of the parent. They are
    // rounded, while offsets are truncated: with W 1000, a w of 0.2506 gives 251 pixels and an x
    // of 0.2506 gives 250.
    const int width = RoundPixels((float)W * w), height = RoundPixels((float)H * h);
    CTarrowRect r = { 0, 0, width, height };
    bool alignedX = true, alignedY = true;
    // With W 1000 and a width of 251, "center" gives 374 and "right" gives 749.
    if (Is(alignX, "left"))
        r.left = 0;
    else if (Is(alignX, "center"))
        r.left = (W - width) / 2;
    else if (Is(alignX, "right"))
        r.left = W - width;
    else
        alignedX = false;
    r.right = r.left + width;
    if (Is(alignY, "top"))
        r.top = 0;
    else if (Is(alignY, "middle"))
        r.top = (H - height) / 2;
    else if (Is(alignY, "bottom"))
        r.top = H - height;
    else
        alignedY = false;
    r.bottom = r.top + height;
    // The position counts on an axis without a known alignment; an aligned axis ignores it.
    if (!alignedX) {
        const int dx = TruncPixels((float)W * x);
        r.left += dx;
        r.right += dx;
    }
    if (!alignedY) {
        const int dy = TruncPixels((float)H * y);
        r.top += dy;
        r.bottom += dy;
    }
    // Places are worked out inside reference, so its origin is added when the widget goes
    // elsewhere: an offset of 100 in a reference at left 40 becomes 140. Nested elements have
    // their parent as reference and need no shift.
    if (reference && reference != into) {
        const CTarrowRect* p = reference->GetRect();
        r.left += p->left;
        r.right += p->left;
        r.top += p->top;
        r.bottom += p->top;
    }
    widget->SetRect(r);

    if (CTarrowXMLDataNode* flags = node->FindChild("flags")) {
        widget->SetEnabled(flags->GetInt("$enabled", widget->IsEnabled()));
        widget->SetTransparent(flags->GetInt("$transparent", widget->IsTransparent()));
        // Read after $display, so $visible wins when both are written.
        widget->SetVisible(flags->GetInt("$visible", widget->IsVisible()));
    }

    if (IsTemplateName(widget->GetName())) {
        // The wrapper spans the parent at its origin, so the template keeps its
        // place in the parent's coordinates while wrapped and once taken out;
        // it takes no hits itself.
        const CTarrowRect span = { 0, 0, into->GetWidth(), into->GetHeight() };
        CWidget* wrapper = new CWidget();
        wrapper->Create(application, GetResources(), &span);
        wrapper->SetName(widget->GetName());
        wrapper->SetTransparent(1);
        wrapper->AddChild(widget);
        into->AddChild(wrapper);
    } else {
        into->AddChild(widget);
    }
    // Bound after visibility and rectangle are set, so those first changes do not set off the
    // actions bound here.
    BindEvents(node->FindChild("events"), widget);
    BuildChildren(node, widget, widget);
    return widget;
}

// Events

int CWidgetInitializers::BindEvent(const CTarrowString& eventName, const CTarrowString& nodeName,
                                   const CTarrowString& actionName, CActionRegistry* reg, CWidget* widget)
{
    // The result tells whether the names match, not whether something was bound: an unknown action
    // still gives 1.
    if (eventName != nodeName) return 0;
    if (!reg || !widget) return 1;
    const CActionCallback cb = reg->Lookup(actionName);
    if (!cb.fn) return 1;
    char event[64];
    const int n = eventName.GetLength() < 63 ? eventName.GetLength() : 63;
    for (int i = 0; i < n; i++) event[i] = (char)eventName[i];
    event[n] = 0;
    SetEvent(event, widget, cb);
    return 1;
}

void CWidgetInitializers::BindEvents(CTarrowXMLDataNode* events, CWidget* widget)
{
    if (!events || !registry || !widget) return;
    for (CTarrowXMLDataNode* e = events->GetFirstChild(); e; e = e->GetNextSibling()) {
        if (e->IsValue()) continue;
        const char* action = Text(e, "$action");
        if (!action) continue;
        const CActionCallback cb = registry->Lookup(CTarrowString(action));
        if (cb.fn) SetEvent(e->GetName(), widget, cb);
    }
}

// Imports

int CWidgetInitializers::ContainsText(const CTarrowString& text, const CTarrowString& part, int ignoreCase)
{
    // An empty part is held by any text, so an empty OS name from the device meets any $device_os
    // condition.
    if (part.GetLength() == 0) return 1;
    if (!ignoreCase) return text.Find(part) >= 0;
    CTarrowString have(text);
    CTarrowString want(part);
    have.MakeLower();
    want.MakeLower();
    return have.Find(want) >= 0;
}

// The conditions that are written must all hold; one that is absent does not restrict the import.
int CWidgetInitializers::ImportConditionsHold(CTarrowXMLDataNode* node)
{
    if (!node) return 1;
    // A condition written with an empty value is present and holds no text.
    if (CTarrowXMLDataNode* os = node->FindChild("$device_os")) {
        CTarrowString model, maker, imei, osName, osVersion, extra;
        IWidgetDevice* device = application ? application->GetDevice() : nullptr;
        if (!device) return 0;
        device->GetDeviceInfo(model, maker, imei, osName, osVersion, extra);
        // The attribute is the text searched and the device's name the part, so "ios,android"
        // accepts a device that reports "Android".
        if (!ContainsText(Str(os->GetValue()), osName, 1)) return 0;
    }
    if (CTarrowXMLDataNode* platform = node->FindChild("$platform_id")) {
        // A plain substring test: "1,3" passes, and so does "13".
        if (!platform->GetValue() || !strstr(platform->GetValue(), "3")) return 0;
    }
    if (CTarrowXMLDataNode* renderer = node->FindChild("$renderer")) {
        if (!renderer->GetValue() || !strstr(renderer->GetValue(), "gles2")) return 0;
    }
    return 1;
}

void CWidgetInitializers::BuildImport(CTarrowXMLDataNode* node, CWidget* into)
{
    if (!node || !into || !ImportConditionsHold(node)) return;
    CWidgetInitializers nested;
    CWidget* target = nullptr;
    if (const char* useParent = Text(node, "$use_parent")) {
        const CTarrowString wanted(useParent);
        CWidget* top = into->GetRoot();
        // Looks at the top of the tree, then below this object's root. If nothing has the name,
        // target stays null and Setup falls back to into, whose size is the reference in both
        // cases.
        target = top->GetName() == wanted ? top : (root ? root->FindChild(wanted, -1) : nullptr);
    }
    nested.Setup(application, registry, extraFactories, into, target);
    nested.openChain = &source;
    source.outer = openChain;
    if (node->GetInt("$use_root_coordinates", 0) != 0 && root)
        nested.SetReferenceSize(root->GetWidth(), root->GetHeight());
    const float aspect = node->GetFloat("$aspect", 0.0f);
    if (aspect != 0.0f) {
        // Comes after the choice of root coordinates, so the aspect is fitted to whichever
        // reference size was picked. Just the fitted size is kept, not a shift of the rectangle.
        CTarrowRect r = { 0, 0, nested.referenceWidth, nested.referenceHeight };
        if (r.FitAspect(aspect, 0.0f) && (r.right - r.left != nested.referenceWidth ||
                                          r.bottom - r.top != nested.referenceHeight))
            nested.SetReferenceSize(r.right - r.left, r.bottom - r.top);
    }
    if (const char* path = Text(node, "$path")) {
        const CTarrowString file(path);
        // A file that is already open or nested too deeply is skipped, which ends import cycles.
        // The elements written inside the import node are still built below.
        if (!file.IsEmpty() && !IsOpen(file) && OpenDepth() < kMaxImportDepth) {
            nested.SetSourcePath(file);
            if (nested.document.Load(file) == TARROW_OK) {
                CTarrowXMLDataNode* top = nested.document.GetRoot();
                nested.BuildNode(top, &deferred);
            }
            // The file's initializers are in the outer list by now and run after this unload.
            nested.document.Unload();
            // The file no longer counts as open, so an import inside this node may load it again.
            nested.SetSourcePath(CTarrowString());
        }
    }
    // Added after the file's elements in the same parent, so these are drawn above them.
    nested.BuildNode(node, &deferred);
    nested.Finish();
}

int CWidgetInitializers::LoadAndBuild(const CTarrowString& path, CTarrowPtrList* outer)
{
    const int r = document.Load(path);
    if (r != TARROW_OK) return r;
    const CTarrowString before = source.path;
    source.path = path;
    // Without an outer list the initializers run inside this call, while the document is still
    // loaded.
    BuildNode(document.GetRoot(), outer);
    source.path = before;
    document.Unload();
    return r;
}

void CWidgetInitializers::Finish()
{
    // Widgets still below the temporary root are deleted with it, so those to be kept have to be
    // detached before Finish.
    if (temporaryRoot) {
        if (root == temporaryRoot) root = nullptr;
        temporaryRoot->Release();
        delete temporaryRoot;
        temporaryRoot = nullptr;
    }
    RunDeferred(&deferred, 0);
    document.Unload();
}

// Actions

void CWidgetInitializers::ReadActions(CTarrowXMLDataNode* actions)
{
    if (!actions || !registry) return;
    for (CTarrowXMLDataNode* a = actions->GetFirstChild(); a; a = a->GetNextSibling()) {
        if (!Is(a->GetName(), "action")) continue;
        const char* name = Text(a, "$name");
        if (!name) continue;
        CActionSequence* s = registry->CreateSequence(CTarrowString(name));
        if (!s) continue;
        s->SetApplication(application);
        ReadActionSteps(a, s);
    }
}

void CWidgetInitializers::ReadActionSteps(CTarrowXMLDataNode* action, CActionSequence* sequence)
{
    if (!registry || !action || !sequence) return;
    // Three passes add triggers first, then sounds, then vibrations, whatever their order in the
    // file; within one kind the file's order stays.
    for (CTarrowXMLDataNode* c = action->GetFirstChild(); c; c = c->GetNextSibling())
        if (Is(c->GetName(), "trigger")) ReadTrigger(c, sequence);
    for (CTarrowXMLDataNode* c = action->GetFirstChild(); c; c = c->GetNextSibling())
        if (Is(c->GetName(), "sound")) ReadSound(c, sequence);
    for (CTarrowXMLDataNode* c = action->GetFirstChild(); c; c = c->GetNextSibling())
        if (Is(c->GetName(), "vibrate")) ReadVibrate(c, sequence);
}

void CWidgetInitializers::ReadTrigger(CTarrowXMLDataNode* step, CActionSequence* sequence)
{
    if (!registry || !step || !sequence) return;
    CTarrowString name = Str(Text(step, "$action"));
    // A step with the name of its own sequence would look up that same name and could start itself
    // again. The prefix makes it ask for a different name: "open" inside "open" becomes kAppPrefix
    // followed by "open".
    if (name == sequence->GetName()) {
        CTarrowString prefixed(CActionRegistry::kAppPrefix);
        prefixed.Append(name);
        name = prefixed;
    }
    const CActionCallback cb = registry->Lookup(name);
    if (cb.fn) sequence->AddCall(step->GetFloat("$time", 0.0f), cb);
}

void CWidgetInitializers::ReadSound(CTarrowXMLDataNode* step, CActionSequence* sequence)
{
    if (!registry || !step || !sequence) return;
    IWidgetResources* res = GetResources();
    const char* path = Text(step, "$path");
    // Without resources or with an empty path the step is left out and the rest of the action
    // still gets built.
    if (!res || !path || !*path) return;
    ITarrowSoundSource* sound = res->GetSound(CTarrowString(path));
    if (!sound) return;
    if (sequence->AddSound(step->GetFloat("$time", 0.0f), sound) != TARROW_OK) {
        // Refused (a negative time): the reference goes back.
        if (res->ReleaseSound(sound) == 0) delete sound;
    }
}

void CWidgetInitializers::ReadVibrate(CTarrowXMLDataNode* step, CActionSequence* sequence)
{
    if (!registry || !step || !sequence) return;
    // $time is the one attribute read here, 0 when absent; the second argument is fixed.
    sequence->AddVibrate(step->GetFloat("$time", 0.0f), 0);
}
