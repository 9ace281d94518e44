// The element readers: one factory per built-in element type, and the
// readers that several of them share.
#include "ui/WidgetInitializers.h"

#include <math.h>
#include <string.h>

#include "core/TarrowArray.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowPixelFormat.h"
#include "graphics/TarrowSurface.h"
#include "ui/Expandable.h"
#include "ui/FrameWidget.h"
#include "ui/IWidgetHost.h"
#include "ui/IWidgetResources.h"
#include "ui/ImageWidget.h"
#include "ui/ProgressBar.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"
#include "ui/WebButton.h"
#include "ui/ZoomButton.h"

namespace {

// A missing child node reads like a missing attribute, null either way, so callers can pass
// FindChild results without testing them.
const char* Text(CTarrowXMLDataNode* node, const char* path) { return node ? node->GetString(path, nullptr) : nullptr; }

// Null text equals nothing, so an absent attribute falls through to the caller's default branch.
bool Is(const char* text, const char* want) { return text && strcmp(text, want) == 0; }

// The parent's local rectangle: what every factory creates its widget with.
CTarrowRect LocalOf(CWidget* parent)
{
    // Stays empty when there is no parent.
    CTarrowRect r = { 0, 0, 0, 0 };
    if (parent) parent->GetLocalRect(&r);
    return r;
}

// For widgets whose Create takes only a rectangle; text and expandable widgets need more arguments
// and are built by hand. The result is not attached to the parent here.
template <class T> T* Made(CWidgetInitializers* b, CWidget* parent)
{
    T* w = new T();
    const CTarrowRect r = LocalOf(parent);
    w->Create(b->GetApplication(), b->GetResources(), &r);
    return w;
}

// An image child handed to a setter, then the reader's reference given back.
template <class T, class Setter>
void SetImage(CWidgetInitializers* b, CTarrowXMLDataNode* node, const char* child, T* widget, Setter set)
{
    // Null covers a missing child, a missing path and a failed load alike; the setter is then not
    // called and the widget keeps what it had.
    CTarrowSurface* s = b->ReadImage(node, child, nullptr);
    if (!s) return;
    (widget->*set)(s);
    // Must come after the setter: until the widget has its own hold, this reference is what keeps
    // the surface.
    b->DropImage(s);
}

CWidget* MakeButton(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CZoomButton* w = Made<CZoomButton>(b, parent);
    b->ReadZoomButton(node, w);
    return w;
}

CWidget* MakeToggleButton(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    // Nothing toggle-specific is read from the element; the common button reader does it all.
    CToggleButton* w = Made<CToggleButton>(b, parent);
    b->ReadZoomButton(node, w);
    return w;
}

CWidget* MakeWebButton(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CWebButton* w = Made<CWebButton>(b, parent);
    b->ReadZoomButton(node, w);
    // Without a target child the URL is not touched; a target lacking $url sets an empty one.
    if (CTarrowXMLDataNode* target = node->FindChild("target")) {
        const char* url = Text(target, "$url");
        w->SetURL(url ? CTarrowString(url) : CTarrowString());
    }
    return w;
}

CWidget* MakeImage(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CImageWidget* w = Made<CImageWidget>(b, parent);
    w->SetTransparent(1);
    // ReadImage writes this only on success, so an image that fails to load gives a frame time of
    // 0.
    float frameTime = 0.0f;
    if (CTarrowSurface* s = b->ReadImage(node, "image", &frameTime)) {
        w->SetSurface(s);
        b->DropImage(s);
    }
    w->SetFrameTime(frameTime);
    // Bits are only added to the flags the widget already has. A value of 0 in the element leaves
    // a bit as it was and does not clear it.
    int flags = w->GetFlags();
    if (node->GetInt("skip_clipped_draw/$value", 0)) flags |= CImageWidget::FLAG_ONSCREEN_ONLY;
    if (node->GetInt("skip_animation/$value", 0)) flags |= CImageWidget::FLAG_NO_ANIMATION;
    if (node->GetInt("skip_clipping/$value", 0)) flags |= CImageWidget::FLAG_NO_CLIP;
    // The child is looked up first because frame 0 is a valid choice: a present child without a
    // value selects frame 0, an absent one selects nothing.
    if (node->FindChild("animation_frame"))
        w->SetAnimationFrame((unsigned)node->GetInt("animation_frame/$value", 0));
    if (node->GetInt("$keep_aspect", 0)) flags |= CImageWidget::FLAG_KEEP_ASPECT;
    w->SetFlags(flags);
    return w;
}

// Maps the align attribute to draw flags. "middle" centres vertically only, the same as
// "left-middle", while "center" centres horizontally only. Null or an unlisted word such as "left"
// gives 0.
int TextFlags(const char* align)
{
    if (Is(align, "left-middle")) return TARROW_BLIT_CENTER_Y;
    if (Is(align, "right-middle")) return TARROW_TEXT_RIGHT | TARROW_BLIT_CENTER_Y;
    if (Is(align, "right")) return TARROW_TEXT_RIGHT;
    if (Is(align, "middle")) return TARROW_BLIT_CENTER_Y;
    if (Is(align, "center")) return TARROW_BLIT_CENTER_X;
    if (Is(align, "center-middle")) return TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y;
    return 0;
}

CWidget* MakeText(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CTextWidget* w = new CTextWidget();
    const CTarrowRect r = LocalOf(parent);
    // Created without a font; the text child below supplies one if it exists.
    w->CreateWithFont(b->GetApplication(), b->GetResources(), &r, nullptr);
    // Read-only unless $type says "input" or "password" further down.
    w->SetEditable(0);
    if (CTarrowXMLDataNode* t = node->FindChild("text")) {
        if (const char* value = Text(t, "$value")) w->SetDisplayText(CTarrowString(value));
        if (IWidgetResources* res = b->GetResources()) {
            CTarrowBitmapFont* font = nullptr;
            if (const char* name = Text(t, "$font")) {
                // The attribute holds the bare name: "title" asks the manager for "title.fnt".
                CTarrowString file(name);
                file.Append(CTarrowString(".fnt"));
                font = res->GetFont(file);
            }
            // Reached both when no font is named and when the named one is not found. This name is
            // passed without the ".fnt" suffix.
            if (!font) font = res->GetFont(CTarrowString("default"));
            if (font) {
                w->SetFont(font);   // the widget takes its own reference
                res->ReleaseFont(font);
            }
        }
        if (const char* colour = Text(t, "$color")) w->SetColor(CWidgetInitializers::ParseColor(colour));
        const char* kind = Text(t, "$type");
        if (Is(kind, "input")) {
            w->SetEditable(1);
        } else if (Is(kind, "password")) {
            w->SetEditable(1);
            w->SetPassword(1);
        }
        // Built from zero and not from the widget's present flags, so the element alone decides
        // alignment and wrapping.
        int flags = TextFlags(Text(t, "$align"));
        if (t->GetInt("$multiline", 0)) flags |= TARROW_TEXT_WRAP;
        w->SetDrawFlags(flags);
    }
    if (CTarrowXMLDataNode* input = node->FindChild("input")) {
        const char* title = Text(input, "$title");
        w->SetTitle(title ? CTarrowString(title) : CTarrowString());
    }
    return w;
}

CWidget* MakeFrame(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CFrameWidget* w = Made<CFrameWidget>(b, parent);
    w->SetTransparent(1);
    // The three images are independent and each may be absent.
    SetImage(b, node, "background_image", w, &CFrameWidget::SetSurface);
    SetImage(b, node, "mask_image", w, &CFrameWidget::SetMask);
    SetImage(b, node, "border_image", w, &CFrameWidget::SetBorder);
    return w;
}

CWidget* MakeProgressBar(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CProgressBar* w = Made<CProgressBar>(b, parent);
    w->SetTransparent(1);
    SetImage(b, node, "background", w, &CProgressBar::SetSurface);
    SetImage(b, node, "progress", w, &CProgressBar::SetProgressSurface);
    SetImage(b, node, "progresslow", w, &CProgressBar::SetLowSurface);
    w->SetLowLimit(node->GetFloat("progresslowlimit/$value", 0.0f));
    w->SetSide(node->GetInt("side/$value", 0));
    return w;
}

CWidget* MakeSlider(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    CSlider* w = Made<CSlider>(b, parent);
    w->SetOnValueChanged(CActionCallback());
    w->SetTransparent(0);
    SetImage(b, node, "background-image", w, &CSlider::SetTrackSurface);
    SetImage(b, node, "slider-image", w, &CSlider::SetKnobSurface);
    w->SetStep(node->GetFloat("slide-speed/$value", 0.1f));
    // Both limits are set before the value, so the range is in place when the value arrives. With
    // no attributes the slider runs from 0 to 1 and starts at 0.5.
    w->SetMin(node->GetFloat("$min-value", 0.0f));
    w->SetMax(node->GetFloat("$max-value", 1.0f));
    w->SetValue(node->GetFloat("$value", 0.5f));
    return w;
}

CWidget* MakeExpandable(CWidgetInitializers* b, CTarrowXMLDataNode* node, CWidget* parent)
{
    // Gathered before the widget exists because CreateWithLists takes both lists. Each keeps
    // document order, and they may differ in length, since width and height children are not
    // paired.
    CTarrowArray<int> widths, heights;
    for (CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (Is(c->GetName(), "width"))
            widths.Add(b->RoundX(c->GetFloat("$value", 0.0f)));
        else if (Is(c->GetName(), "height"))
            heights.Add(b->RoundY(c->GetFloat("$value", 0.0f)));
    }
    CExpandable* w = new CExpandable();
    const CTarrowRect r = LocalOf(parent);
    w->CreateWithLists(b->GetApplication(), b->GetResources(), &r, &widths, &heights);
    w->SetTransparent(0);
    // Looked up first so that an absent child keeps the widget's own time; a present child without
    // $value sets 0.
    if (CTarrowXMLDataNode* t = node->FindChild("transition-time")) w->SetTransitionTime(t->GetFloat("$value", 0.0f));
    return w;
}

}

// Reads hexadecimal text as alpha, red, green, blue, from the high byte down. "ff8000" becomes
// 0xFFFF8000, and "80ff8000" keeps its alpha of 0x80.
uint32_t CWidgetInitializers::ParseColor(const char* text)
{
    // Kept when the scan finds no hex digits: "zz" ends as opaque white, 0xFFFFFFFF, once the
    // alpha below is added.
    unsigned value = 0x00FFFFFFu;
    const CTarrowString s(text ? text : "");
    s.Scan(L"%x", &value);
    // Decided by the length of the text and not by the value, so "00ff8000" stays fully
    // transparent.
    if (s.GetLength() <= 6) value |= 0xFF000000u;
    return value;
}

// A non-null result carries a reference that the caller must give back with DropImage. On null,
// frameTime is left unwritten, so callers set it beforehand.
CTarrowSurface* CWidgetInitializers::ReadImage(CTarrowXMLDataNode* element, const char* childName, float* frameTime)
{
    CTarrowXMLDataNode* child = element ? element->FindChild(childName) : nullptr;
    const char* path = Text(child, "$path");
    IWidgetResources* res = GetResources();
    // A path implies a child, so child needs no further test below.
    if (!path || !res) return nullptr;
    CTarrowSurface* s = res->GetSurface(CTarrowString(path), nullptr);
    if (!s) return nullptr;
    // Frame counts below 1 count as 1; tiles are at least one pixel.
    int fx = child->GetInt("$frames_x", 1), fy = child->GetInt("$frames_y", 1);
    if (fx < 1) fx = 1;
    if (fy < 1) fy = 1;
    // A single frame leaves the surface's tile size alone. Otherwise a 256x64 sheet with 4 by 1
    // frames gets 64x64 tiles; the division drops any remainder.
    if (fx > 1 || fy > 1) {
        const int tw = s->GetWidth() / fx, th = s->GetHeight() / fy;
        s->SetTileSize(tw > 0 ? tw : 1, th > 0 ? th : 1);
    }
    if (frameTime) {
        // $animation_duration covers the whole sequence: 0.8 seconds over 8 tiles gives 0.1 per
        // frame. The count comes from the surface, so this has to follow SetTileSize.
        const int tiles = s->tileColumns * s->tileRows;
        *frameTime = child->GetFloat("$animation_duration", 0.0f) / (float)(tiles > 0 ? tiles : 1);
    }
    return s;
}

// Counterpart of ReadImage, which returns null without a manager, so nothing is left held when
// there is none here.
void CWidgetInitializers::DropImage(CTarrowSurface* surface)
{
    IWidgetResources* res = GetResources();
    if (surface && res) res->ReleaseSurface(surface);
}

// Common to the plain, toggle and web button factories. Settings whose child element is absent
// keep the values the button was created with.
void CWidgetInitializers::ReadZoomButton(CTarrowXMLDataNode* element, CZoomButton* button)
{
    if (!element || !button) return;
    button->SetTransparent(0);
    if (element->GetInt("$keep_aspect", 0)) button->SetFlags(button->GetFlags() | CImageWidget::FLAG_KEEP_ASPECT);
    if (CTarrowSurface* s = ReadImage(element, "image", nullptr)) {
        button->SetSurface(s);
        DropImage(s);
    }
    if (CTarrowXMLDataNode* hit = element->FindChild("hitarea")) button->SetHitScale(hit->GetFloat("$size", 1.0f));
    if (CTarrowXMLDataNode* c = element->FindChild("center")) {
        button->SetAnchorX(c->GetFloat("$x", 0.5f));
        button->SetAnchorY(c->GetFloat("$y", 0.5f));
    }
    // The fallback speed of 1.0 applies only when the child exists without $time_scale; with no
    // child, the 1.2 from CZoomButton::Create stands.
    if (CTarrowXMLDataNode* a = element->FindChild("animation")) {
        button->SetSpeed(a->GetFloat("$time_scale", 1.0f));
        button->SetDuration(a->GetFloat("$time", 0.2f));
    }
}

// Fills out in the order left, top, right, bottom. $width and $height are the defaults for their
// two sides: $width 10 with $left 4 gives RoundX(4) on the left and RoundX(10) on the right.
void CWidgetInitializers::ReadBorders(CTarrowXMLDataNode* child, int out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!child) return;
    const float w = child->GetFloat("$width", 0.0f), h = child->GetFloat("$height", 0.0f);
    out[0] = RoundX(child->GetFloat("$left", w));
    out[2] = RoundX(child->GetFloat("$right", w));
    out[1] = RoundY(child->GetFloat("$top", h));
    out[3] = RoundY(child->GetFloat("$bottom", h));
}

// Turns a position in kBuiltInTypes into its factory; an index outside the table gives null.
TWidgetFactory CWidgetInitializers::GetBuiltInFactory(int index)
{
    const char* type = index >= 0 && index < GetBuiltInTypeCount() ? kBuiltInTypes[index] : nullptr;
    if (!type) return nullptr;
    if (Is(type, "button")) return &MakeButton;
    if (Is(type, "toggle_button")) return &MakeToggleButton;
    if (Is(type, "web_button")) return &MakeWebButton;
    if (Is(type, "image")) return &MakeImage;
    if (Is(type, "text")) return &MakeText;
    if (Is(type, "frame")) return &MakeFrame;
    if (Is(type, "progressbar")) return &MakeProgressBar;
    if (Is(type, "slider")) return &MakeSlider;
    if (Is(type, "expand_layout")) return &MakeExpandable;
    // Names not matched above are left to the layout factories.
    return GetLayoutFactory(type);
}
