#ifndef TARROW_CLIENT_VORLADVERTISEMENT_H
#define TARROW_CLIENT_VORLADVERTISEMENT_H

#include "client/VorlAdvertClock.h"
#include "client/VorlNotification.h"
#include "client/VorlPictureClient.h"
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
 * Image bytes are checked at once (present, at most MAX_IMAGE_BYTES, and
 * TE_CheckUntrustedImage: PNG or JPEG, whole, claiming at most
 * TARROW_PICTURE_MAX_PIXELS pixels), and Setup and Replace return the first
 * result other than 1; a refused advert changes nothing. A picture that
 * passes is decoded off the main thread by the application's
 * CVorlPictureDecoder, in room of its own (the avatars never crowd it out);
 * Update takes it back, and the advert whole (texts, link, picture, frames,
 * durations, display time) is laid out and shown then. One that does not
 * decode, or whose strip cannot hold its frames, leaves the advert as it
 * was, link and all; a newer advert takes the place of one whose picture is
 * not back yet, so of many in quick succession only the newest is decoded
 * and shown (besides one under way). A resize hides the
 * advert: its image went with the old popup. Main thread only.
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
    // 7 when the picture could not be handed to the decoder.
    virtual TarrowResult Setup(CVorlApplication* app, const CTarrowString& text, const CTarrowString& clickLink,
                               int imageSize, const void* imageBytes, int displayTime, int closeDelayMs,
                               const CTarrowArray<int>& frameDurationsMs, const CTarrowString& secondText);
    // A new advert in place of the one held, all of it when its picture is
    // decoded (see above); the check's result, 7 when the picture could not
    // be handed to the decoder, else 1.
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
    const CTarrowString& GetText() const { return text; }
    const CVorlAdvertClock& GetClock() const { return clock; }
    CWidget* GetRoot() const { return root; }
    const CVorlPictureClient& GetPictures() const { return pictures; }

private:
    TarrowResult TakeAdvert(const CTarrowString& text, const CTarrowString& link, int imageSize, const void* bytes,
                            int displayTime, int closeDelayMs, const CTarrowArray<int>& durations,
                            const CTarrowString& secondText);
    // Keeps the application, and its decoder for the advert's pictures.
    void SetApplication(CVorlApplication* app);
    void ShowCloseButton(int shown);
    // Takes the decoder's finished picture and shows the advert it belongs to.
    void ShowDecodedPicture();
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
    // The advert whose picture is being decoded: shown with it.
    struct SPending {
        CTarrowString text;
        CTarrowString link;
        int display = 0;
        int closeDelayMs = 0;
        CTarrowArray<int> durations;
        CTarrowString secondText;
    } pending;
    // Its one picture at the application's decoder, in room of its own.
    CVorlPictureClient pictures;
};

#endif
