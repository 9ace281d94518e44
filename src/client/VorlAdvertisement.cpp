/*
 * Shows an advert popup whose picture is decoded before anything on screen changes. Setup and
 * Replace pass the advert to TakeAdvert, which checks it, stores its texts and timings in pending
 * and queues the bytes; Update polls for the decoded surface, and ShowDecodedPicture then swaps in
 * the new advert and lays it out. The widgets come from a layout file, and their actions call back
 * into this object. The image belongs to the image widget once it has been set there, so the
 * pointer kept here is cleared whenever the popup is hidden or destroyed.
 */
#include "client/VorlAdvertisement.h"

#include <GLES2/gl2.h>

#include <new>

#include "client/VorlAdvertLayout.h"
#include "client/VorlApplication.h"
#include "client/VorlDevice.h"
#include "client/VorlPictureDecoder.h"
#include "graphics/TarrowImage.h"
#include "graphics/TarrowSurface.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/IWidgetDevice.h"
#include "ui/ImageWidget.h"
#include "ui/LayoutDocument.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

#ifndef TARROW_WEB_HOST
#define TARROW_WEB_HOST "www.vorl.example.com"
#endif

namespace {

CTarrowString T(const char* text) { return CTarrowString(text); }

// In this and the next two actions the context is the object that BuildPopup registered, so the
// widgets and actions must not outlive it; its destructor frees them through Destroy.
int CloseAction(CWidget*, void* context)
{
    ((CVorlAdvertisement*)context)->HidePopup();
    return 1;
}

int ClickAction(CWidget*, void* context)
{
    ((CVorlAdvertisement*)context)->OnAdClick();
    return 1;
}

int GetRidAction(CWidget*, void* context)
{
    ((CVorlAdvertisement*)context)->OnGetRid();
    return 1;
}

}  // namespace

CVorlAdvertisement::CVorlAdvertisement()
    : shown(0), root(nullptr), actions(nullptr), imageWidget(nullptr), image(nullptr), frames(0), displayTime(0.0f),
      pictures(CVorlPictureClient::SINGLE)
{
}

CVorlAdvertisement::~CVorlAdvertisement()
{
    Destroy();
}

void CVorlAdvertisement::SetApplication(CVorlApplication* app)
{
    application = app;
    pictures.Attach(app ? app->GetPictureDecoder() : nullptr);
}

TarrowResult CVorlAdvertisement::Init(CVorlApplication* app)
{
    SetApplication(app);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    return BuildPopup(w, h);
}

TarrowResult CVorlAdvertisement::BuildPopup(int width, int height)
{
    actions = new (std::nothrow) CActionSequenceList();
    if (!actions) return TARROW_ERR_MEMORY;
    CActionRegistry registry;
    registry.SetSequenceList(actions);
    registry.Register(T("getrid"), CActionCallback(GetRidAction, this), 1);
    registry.Register(T("adclick"), CActionCallback(ClickAction, this), 1);
    registry.Register(T("close"), CActionCallback(CloseAction, this), 1);
    CLayoutDocument document;
    document.Init(GetHost(), &registry, nullptr);
    const TarrowResult result = document.Load(T("adpopup.xml"));
    // root is set only when the layout loads; the methods that use it test for null, so a failed
    // load leaves an advert that draws nothing and ignores the pointer.
    if (result == TARROW_OK) root = document.Build(width, height);
    document.Unload();
    return result;
}

void CVorlAdvertisement::Destroy()
{
    FreeLayout(&root, &actions);
    // The image went with its widget.
    imageWidget = nullptr;
    image = nullptr;
}

// HidePopup has to run while the old widgets exist, since it passes on the image they own. The new
// popup starts hidden, and a picture still being decoded will be shown in it, because pending is
// left alone.
int CVorlAdvertisement::OnResize(int width, int height)
{
    // The old popup takes the image with it: the advert is hidden, as "close" does.
    HidePopup();
    Destroy();
    BuildPopup(width, height);
    return 1;
}

int CVorlAdvertisement::OnPointerDown(int button, int x, int y)
{
    if (root) root->RoutePointerDown(button, x, y);
    return 1;
}

int CVorlAdvertisement::OnPointerUp(int button, int x, int y)
{
    if (root) root->RoutePointerUp(button, x, y);
    return 1;
}

void CVorlAdvertisement::Draw()
{
    ITarrowGraphicsContext* target = GetTarget();
    if (shown && root && target) root->DrawRoot(target);
}

CWidget* CVorlAdvertisement::Find(const char* name) const
{
    return root ? root->FindChild(T(name), -1) : nullptr;
}

// The countdown text and the close button take turns; a widget that the layout lacks is skipped.
void CVorlAdvertisement::ShowCloseButton(int on)
{
    if (CWidget* w = Find("window-close-text")) w->SetVisible(!on);
    if (CWidget* w = Find("close")) w->SetVisible(on);
    if (CWidget* w = Find("close-text")) w->SetVisible(on);
}

TarrowResult CVorlAdvertisement::Setup(CVorlApplication* app, const CTarrowString& advertText,
                                       const CTarrowString& link, int imageSize, const void* imageBytes,
                                       int display, int closeDelayMs, const CTarrowArray<int>& durations,
                                       const CTarrowString& second)
{
    SetApplication(app);
    if (!root) {
        int w = 0, h = 0;
        GetScreenSize(&w, &h);
        const TarrowResult built = BuildPopup(w, h);
        if (built != TARROW_OK) return built;
    }
    // Shown at once: an advert object made after a focus change would otherwise never show its first advert.
    return Replace(advertText, link, imageSize, imageBytes, display, closeDelayMs, durations, second);
}

TarrowResult CVorlAdvertisement::Replace(const CTarrowString& advertText, const CTarrowString& link, int imageSize,
                                         const void* imageBytes, int display, int closeDelayMs,
                                         const CTarrowArray<int>& durations, const CTarrowString& second)
{
    if (!root) {
        if (!application) return 0;
        int w = 0, h = 0;
        GetScreenSize(&w, &h);
        BuildPopup(w, h);
    }
    // Shown once its picture comes back decoded (Update).
    return TakeAdvert(advertText, link, imageSize, imageBytes, display, closeDelayMs, durations, second);
}

TarrowResult CVorlAdvertisement::TakeAdvert(const CTarrowString& advertText, const CTarrowString& link, int imageSize,
                                            const void* bytes, int display, int closeDelayMs,
                                            const CTarrowArray<int>& durations, const CTarrowString& second)
{
    // A picture refused here leaves the advert shown as it was, link and all.
    if (!bytes || imageSize <= 0 || imageSize > MAX_IMAGE_BYTES) return TARROW_ERR_ARGUMENT;
    // Both checks come before pending is touched, so a refused picture also leaves an earlier one
    // that is still waiting with its own texts.
    const TarrowResult checked = TE_CheckUntrustedImage((const uint8_t*)bytes, imageSize, TARROW_PICTURE_MAX_PIXELS);
    if (checked != TARROW_OK) return checked;
    // Kept for the picture handed over now, which takes the place of any earlier one not shown yet.
    pending.text = advertText;
    pending.link = link;
    pending.display = display;
    pending.closeDelayMs = closeDelayMs;
    pending.durations.SetSize(0);
    for (int i = 0; i < durations.GetCount(); i++)
        if (pending.durations.Add(durations[i]) != TARROW_OK) return TARROW_ERR_MEMORY;
    pending.secondText = second;
    const TarrowResult queued = pictures.Put(0, CVorlAvatarQueue::KIND_ADVERT, bytes, imageSize);
    return queued == TARROW_OK ? TARROW_OK : TARROW_ERR_MEMORY;
}

void CVorlAdvertisement::ShowDecodedPicture()
{
    CVorlPictureDecoder::SFinished done;
    // Takes all finished pictures in one go, so the last usable one stays on screen. A surface
    // that was taken but cannot be used has to be released and deleted here.
    while (pictures.Take(done)) {
        CTarrowSurface* surface = done.surface;
        // A picture that did not decode, or a strip too short for its frames: the advert stays as it was.
        const int durations = pending.durations.GetCount();
        const int count = surface ? CVorlAdvertClock::CountFrames(durations, surface->GetHeight()) : 0;
        if (!surface || count < 1) {
            if (surface) {
                surface->Release();
                delete surface;
            }
            continue;
        }
        surface->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        // A strip 402 rows high with 4 durations gives 4 frames of 402 / 4 = 100 rows, the last 2
        // rows unused. CountFrames never returns more than the height, so a frame has at least one
        // row.
        surface->SetTileSize(surface->GetWidth(), surface->GetHeight() / count);
        // The new advert whole: its texts and link come with its picture.
        text = pending.text;
        clickLink = pending.link;
        // The previous image (if still held by the widget) is freed by the widget when it takes this one.
        image = surface;
        frames = count;
        displayTime = (float)pending.display;
        clock.Start(pending.closeDelayMs, pending.durations, pending.durations.GetCount() > 0 ? count : 0);
        secondText = pending.secondText;
        if (!root) {
            int w = 0, h = 0;
            GetScreenSize(&w, &h);
            BuildPopup(w, h);
        }
        if (LayoutAdvert() == 1) shown = 1;
    }
}

int CVorlAdvertisement::LayoutAdvert()
{
    if (!root) return 0;
    ShowCloseButton(clock.IsCountdownOver());
    CWidget* area = Find("adarea");
    CWidget* w = Find("adimage");
    // The type is tested before the cast below: the layout file decides what kind of widget bears
    // the name.
    if (!area || !w || !w->IsKindOf(CImageWidget::GetClassType())) return 0;
    imageWidget = (CImageWidget*)w;
    CWidget* button = Find("adbutton");
    if (image) {
        // The widget's own clock stays still: the advert picks the frame.
        imageWidget->SetFlags(imageWidget->GetFlags() | CImageWidget::FLAG_NO_ANIMATION);
        imageWidget->SetFrameTime(1.0f);
        imageWidget->SetSurface(image);
        imageWidget->SetFrame(0);
        CTarrowRect rect;
        // The whole strip's size goes in with the frame count, so the rectangle fits one frame.
        // The button gets the same rectangle, which makes the clickable area match the picture;
        // when nothing can be placed, both keep their old ones.
        if (CVorlAdvertLayout::PlaceImage(*area->GetRect(), image->GetWidth(), image->GetHeight(), frames, &rect)) {
            imageWidget->SetRect(rect);
            if (button) button->SetRect(rect);
        }
    }
    return 1;
}

void CVorlAdvertisement::Update(float dt)
{
    // Runs even while hidden, since it is what sets shown. The return below then holds the
    // countdown still until there is an advert to see.
    ShowDecodedPicture();
    if (!shown) return;
    const int report = clock.Update(dt);
    if (report == CVorlAdvertClock::COUNTING) {
        CWidget* w = Find("window-close-text");
        if (w && w->IsKindOf(CTextWidget::GetClassType())) {
            CTarrowString s;
            s.Format(L"This window will close in %d", clock.GetNumber());
            ((CTextWidget*)w)->SetText(s);
        }
    } else if (report == CVorlAdvertClock::CLOSE_SHOWN) {
        // Reported on a single update; later adverts get the button from LayoutAdvert, which asks
        // the clock.
        ShowCloseButton(1);
    }
    if (imageWidget && clock.GetFrameCount() > 1) imageWidget->SetFrame((unsigned)clock.GetFrame());
    if (root) root->Update(dt);
}

// Can be called again when already hidden, as image is null by then. It leaves the widget tree in
// place, so a widget's action can call it while that tree is still handling the pointer event.
void CVorlAdvertisement::HidePopup()
{
    shown = 0;
    displayTime = 0.0f;
    clock.Stop();
    // The widget keeps (and owns) the image until it takes the next one.
    if (image && application) application->ReleaseSurface(image);
    image = nullptr;
    imageWidget = nullptr;
    frames = 0;
}

void CVorlAdvertisement::OnAdClick()
{
    IWidgetHost* host = GetHost();
    IWidgetDevice* device = host ? host->GetDevice() : nullptr;
    CTarrowString checked;
    // The link is opened only if MakeBrowserUrl accepts it; the popup closes in either case.
    if (device && CVorlDevice::MakeBrowserUrl(clickLink, checked)) device->OpenUrl(clickLink);
    HidePopup();
}

void CVorlAdvertisement::OnGetRid()
{
    IWidgetHost* host = GetHost();
    IWidgetDevice* device = host ? host->GetDevice() : nullptr;
    if (device) {
        CTarrowString url;
        url.Format(L"http://" TARROW_WEB_HOST "/api/forward.php?link=buyfull%s", linkQuery);
        device->OpenUrl(url);
    }
    HidePopup();
}
