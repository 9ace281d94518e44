#ifndef TARROW_CLIENT_VORLADVERTISEMENT_H
#define TARROW_CLIENT_VORLADVERTISEMENT_H

#include "client/VorlAdvertClock.h"
#include "client/VorlNotification.h"
#include "core/TarrowArray.h"
#include "core/TarrowString.h"

class CActionSequenceList;
class CImageWidget;
class CTarrowSurface;
class CWidget;

/*
 * An advert pushed by the lobby server, shown in the popup "adpopup.xml":
 * the image (a vertical strip of equal frames, one duration each) over the
 * upper part of "adarea", the countdown "This window will close in %d"
 * until the close delay has passed, then the close button. "adclick" opens
 * the advert's link (http or https only), "getrid" the buy page on the
 * platform's web host, "close" hides the popup. Modal while shown.
 *
 * Image bytes are checked before decoding (present, at most MAX_IMAGE_BYTES),
 * decoded only as PNG or JPEG of at most TARROW_PICTURE_MAX_PIXELS pixels
 * (CTarrowSurface::LoadUntrusted, whose result Setup and Replace return), and
 * the decoded strip must hold its frames. A resize hides the advert:
 * its image went with the old popup. Main thread only.
 */
class CVorlAdvertisement : public CVorlNotification {
public:
    enum { MAX_IMAGE_BYTES = 4 << 20 };

    CVorlAdvertisement();
    ~CVorlAdvertisement() override;

    // BuildPopup for the screen; its result.
    TarrowResult Init(CVorlApplication* app) override;
    void Release() override { Destroy(); }
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    void Draw() override;
    void Update(float dt) override;
    int IsPopupShown() override { return shown; }

    // The first advert of this object: kept, laid out and shown like Replace.
    virtual TarrowResult Setup(CVorlApplication* app, const CTarrowString& text, const CTarrowString& clickLink,
                               int imageSize, const void* imageBytes, int displayTime, int closeDelayMs,
                               const CTarrowArray<int>& frameDurationsMs, const CTarrowString& secondText);
    // A new advert in place of the one held; shown when laid out.
    virtual TarrowResult Replace(const CTarrowString& text, const CTarrowString& clickLink, int imageSize,
                                 const void* imageBytes, int displayTime, int closeDelayMs,
                                 const CTarrowArray<int>& frameDurationsMs, const CTarrowString& secondText);
    // A new popup of that size; the layout's load result.
    virtual TarrowResult BuildPopup(int width, int height);
    // Frees the popup (with the image its image widget holds) and the action list.
    virtual void Destroy();
    virtual float GetDisplayTime() { return displayTime; }
    virtual void CountDownDisplayTime(float dt) { displayTime -= dt; }

    void HidePopup();
    // Places the image; 1 when the popup has "adimage" and "adarea".
    int LayoutAdvert();
    // The popup's actions.
    void OnAdClick();
    void OnGetRid();

    // The session's link query, appended to the buy page's address.
    void SetLinkQuery(const CTarrowString& query) { linkQuery = query; }
    const CTarrowString& GetClickLink() const { return clickLink; }
    const CVorlAdvertClock& GetClock() const { return clock; }
    CWidget* GetRoot() const { return root; }

private:
    TarrowResult TakeAdvert(const CTarrowString& text, const CTarrowString& link, int imageSize, const void* bytes,
                            int displayTime, int closeDelayMs, const CTarrowArray<int>& durations,
                            const CTarrowString& secondText);
    void ShowCloseButton(int shown);
    CWidget* Find(const char* name) const;

    int shown;
    CWidget* root;
    CActionSequenceList* actions;
    CImageWidget* imageWidget;
    CTarrowString text;
    CTarrowString clickLink;
    CTarrowSurface* image;
    int frames;
    float displayTime;
    CVorlAdvertClock clock;
    CTarrowString secondText;
    CTarrowString linkQuery;
};

#endif
