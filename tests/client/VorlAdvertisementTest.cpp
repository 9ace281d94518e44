// The advert popup on the shipped packs under Xvfb and Mesa: the countdown
// from 5 to 1 and then the close button, the first advert of an object shown
// at once, frames of a strip, checked image bytes, links opened only with
// http or https, a resize that leaves no image behind, pictures that are
// not PNG or JPEG or claim too many pixels left out with their result code,
// a replacement shown whole or not at all, and the advert's picture decoded
// in room of its own while the avatars fill the decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "FullPictureDecoder.h"
#include "ShippedPlatform.h"
#include "client/VorlAdvertisement.h"
#include "client/VorlPictureDecoder.h"
#include "support/TestPictures.h"
#include "support/TestWait.h"
#include "support/TestWidgetHost.h"
#include "ui/Button.h"
#include "ui/ImageWidget.h"
#include "ui/TextWidget.h"

namespace {

std::string Chars(const CTarrowString& s) { return ShippedChars(s); }

// The advert with a device that records the addresses it is asked to open.
class RecordedAdvert : public CVorlAdvertisement {
public:
    IWidgetHost* GetHost() override { return &host; }
    TestWidgetHost host;
};

class Advert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        game = new TestGameState();
        game->name = "TarrowAdvertTest" + std::to_string(getpid());
        app = new ShippedApp();
        ASSERT_TRUE(app->Start(game));
        // 200 x 72: a strip of two frames of 200 x 36.
        image = ShippedEntry("vorllayouts.tpk", "vorl-button.png");
        ASSERT_FALSE(image.empty());
        ad = new RecordedAdvert();
        ad->host.engine = app;
        ad->host.resources = app;
        ASSERT_EQ(ad->Init(app), 1) << "adpopup.xml did not load";
        ASSERT_NE(ad->GetRoot(), nullptr);
    }
    void TearDown() override
    {
        if (ad) {
            ad->Release();
            delete ad;
        }
        ShippedApp::Finish(app);
    }
    // Hands the advert over and, once it is taken, lets it take its picture
    // back from the decoder.
    TarrowResult Show(const char* link, int closeDelayMs, std::vector<int> ms, bool first = false)
    {
        CTarrowArray<int> d;
        for (int v : ms) d.Add(v);
        const TarrowResult result =
            first ? ad->Setup(app, CTarrowString("Ad"), CTarrowString(link), (int)image.size(), image.data(), 10,
                              closeDelayMs, d, CTarrowString("more"))
                  : ad->Replace(CTarrowString("Ad"), CTarrowString(link), (int)image.size(), image.data(), 10,
                                closeDelayMs, d, CTarrowString("more"));
        if (result == 1) Settle(ad);
        return result;
    }
    // Updates (without time passing) until the decoder holds nothing of the advert.
    void Settle(CVorlAdvertisement* advert)
    {
        CVorlPictureDecoder* decoder = app->GetPictureDecoder();
        ASSERT_NE(decoder, nullptr);
        EXPECT_TRUE(TestWait::Until([&] { return advert->GetPictures().GetCount() == 0; }, [&] { advert->Update(0.0f); }));
    }
    CWidget* Find(const char* name) { return ad->GetRoot()->FindChild(CTarrowString(name), -1); }
    void Click(const char* name) { ((CButton*)Find(name))->GetOnClick()->Call(Find(name)); }

    ShippedApp* app = nullptr;
    TestGameState* game = nullptr;
    RecordedAdvert* ad = nullptr;
    std::string image;
};

TEST_F(Advert, CountsDownFiveToOneThenShowsClose)
{
    ASSERT_EQ(Show("http://ads.example.com/a", 5000, { 200 }, true), 1);
    EXPECT_EQ(ad->IsPopupShown(), 1);   // the first advert of the object shows too
    EXPECT_FALSE(Find("close")->IsVisible());
    std::vector<std::string> texts;
    for (int i = 0; i < 60 && !Find("close")->IsVisible(); i++) {
        ad->Update(0.1f);
        const std::string t = Chars(((CTextWidget*)Find("window-close-text"))->GetText());
        if (!Find("close")->IsVisible() && (texts.empty() || texts.back() != t)) texts.push_back(t);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{ "This window will close in 5", "This window will close in 4",
                                                 "This window will close in 3", "This window will close in 2",
                                                 "This window will close in 1" }));
    EXPECT_TRUE(Find("close")->IsVisible());
    EXPECT_TRUE(Find("close-text")->IsVisible());
    EXPECT_FALSE(Find("window-close-text")->IsVisible());
    Click("close");
    EXPECT_EQ(ad->IsPopupShown(), 0);
    // The next advert of this object shows close at once.
    ASSERT_EQ(Show("http://ads.example.com/b", 5000, {}), 1);
    EXPECT_TRUE(Find("close")->IsVisible());
}

TEST_F(Advert, FramesOfTheStripAndTheImageRectangle)
{
    ASSERT_EQ(Show("https://ads.example.com/", 0, { 100, 300 }), 1);
    CImageWidget* w = (CImageWidget*)Find("adimage");
    ASSERT_NE(w->GetSurface(), nullptr);
    EXPECT_EQ(w->GetFrameCount(), 2);
    std::vector<int> frames;
    for (int i = 0; i < 6; i++) {
        ad->Update(0.11f);
        frames.push_back(w->GetCurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{ 1, 1, 1, 0, 1, 1 }));
    // The button lies over the image.
    EXPECT_EQ(Find("adbutton")->GetRect()->left, w->GetRect()->left);
    EXPECT_EQ(Find("adbutton")->GetRect()->bottom, w->GetRect()->bottom);
}

TEST_F(Advert, BadImagesAreRefusedAndNothingShows)
{
    CTarrowArray<int> d;
    const uint8_t junk[16] = { 1, 2, 3 };
    EXPECT_NE(ad->Replace(CTarrowString("Ad"), CTarrowString("http://a"), 0, image.data(), 1, 0, d, CTarrowString()), 1);
    EXPECT_NE(ad->Replace(CTarrowString("Ad"), CTarrowString("http://a"), 100, nullptr, 1, 0, d, CTarrowString()), 1);
    EXPECT_NE(ad->Replace(CTarrowString("Ad"), CTarrowString("http://a"), -5, image.data(), 1, 0, d, CTarrowString()), 1);
    EXPECT_NE(ad->Replace(CTarrowString("Ad"), CTarrowString("http://a"), (int)sizeof(junk), junk, 1, 0, d,
                          CTarrowString()), 1);
    EXPECT_EQ(ad->IsPopupShown(), 0);
    // More durations than the strip has rows: the frames stay on the strip.
    std::vector<int> many(100, 10);
    ASSERT_EQ(Show("http://a", 0, many), 1);
    CImageWidget* w = (CImageWidget*)Find("adimage");
    EXPECT_EQ(w->GetFrameCount(), 72);
    for (int i = 0; i < 200; i++) {
        ad->Update(0.011f);
        ASSERT_LT(w->GetCurrentFrame(), 72);
    }
}

TEST_F(Advert, LinksOpenOnlyWithHttpOrHttps)
{
    struct Row { const char* link; bool opened; };
    const Row rows[] = { { "http://ads.example.com/x", true }, { "HTTPS://ads.example.com/y", true },
                         { "javascript:alert(1)", false }, { "file:///etc/passwd", false }, { "", false } };
    for (const Row& r : rows) {
        ad->host.device.urls.clear();
        ASSERT_EQ(Show(r.link, 0, {}), 1);
        Click("adbutton");
        EXPECT_EQ(ad->IsPopupShown(), 0);
        EXPECT_EQ(ad->host.device.urls.size(), r.opened ? 1u : 0u) << r.link;
    }
    ad->host.device.urls.clear();
    ad->SetLinkQuery(CTarrowString("&game=60"));
    ASSERT_EQ(Show("http://a", 0, {}), 1);
    Click("getrid");
    ASSERT_EQ(ad->host.device.urls.size(), 1u);
    EXPECT_EQ(ad->host.device.urls[0], "http://www.vorl.example.com/api/forward.php?link=buyfull&game=60");
}

TEST_F(Advert, AResizeHidesTheAdvertAndKeepsNoImage)
{
    ASSERT_EQ(Show("http://a", 5000, { 100, 100 }), 1);
    ad->Update(0.1f);
    ad->OnResize(480, 800);
    EXPECT_EQ(ad->IsPopupShown(), 0);
    ASSERT_NE(ad->GetRoot(), nullptr);
    for (int i = 0; i < 5; i++) ad->Update(0.1f);
    ad->Draw();
    // The countdown goes on with the next advert.
    ASSERT_EQ(Show("http://a", 5000, { 100, 100 }), 1);
    ad->Update(0.1f);
    EXPECT_EQ(Chars(((CTextWidget*)Find("window-close-text"))->GetText()), "This window will close in 5");
}

}  // namespace

namespace {

// The application hands an advert from the server to one popup overlay: the
// first one builds it and shows it, a second one replaces what it shows.
TEST_F(Advert, TheApplicationShowsServerAdvertsInOnePopup)
{
    CTarrowArray<int> durations;
    durations.Add(100);
    durations.Add(100);
    int size = (int)image.size(), shown = 10, delay = 0;
    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://a"), size, image.data(), shown, delay,
                  durations, CTarrowString("more"));
    CVorlAdvertisement* first = dynamic_cast<CVorlAdvertisement*>(app->GetScreens().GetAdvert());
    ASSERT_NE(first, nullptr);
    Settle(first);
    EXPECT_EQ(first->IsPopupShown(), 1);
    EXPECT_EQ(Chars(first->GetClickLink()), "http://a");

    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://b"), size, image.data(), shown, delay,
                  durations, CTarrowString("more"));
    EXPECT_EQ(app->GetScreens().GetAdvert(), first);
    Settle(first);
    EXPECT_EQ(Chars(first->GetClickLink()), "http://b");

    // Broken image bytes make no popup of their own.
    app->GetScreens().DropAdvert();
    int bad = 3;
    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://c"), bad, "abc", shown, delay, durations,
                  CTarrowString("more"));
    EXPECT_EQ(app->GetScreens().GetAdvert(), nullptr);
}

// A picture that is not PNG or JPEG, or claims more pixels than a screen shows, is
// left out with its result code: a shown advert stays as it was, the application makes
// no popup of it, its frames go on, and the next good advert shows.
TEST_F(Advert, HostilePicturesAreLeftOutAndTheRestGoesOn)
{
    const std::string png = TestPictureEncoded("png", 8, 4), jpeg = TestPictureEncoded("jpeg", 8, 4);
    ASSERT_FALSE(png.empty() || jpeg.empty());
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        { "svg of 12000 x 12000", TestPictureSvg(12000, 12000), 6 },
        { "gif", TestPictureGif(), 6 },
        { "bmp", TestPictureEncoded("bmp", 8, 4), 6 },
        { "png claiming 12000 x 12000", TestPictureResized(png, 12000, 12000), 11 },
        { "jpeg claiming 12000 x 12000", TestPictureResized(jpeg, 12000, 12000), 11 },
        { "jpeg of 101 scans", TestPictureProgressive(101), 11 },
        { "truncated png", png.substr(0, png.size() / 2), 4 },
    };
    ASSERT_EQ(Show("http://a", 0, { 100, 100 }), 1);
    CImageWidget* w = (CImageWidget*)Find("adimage");
    CTarrowSurface* shown = w->GetSurface();
    ASSERT_NE(shown, nullptr);
    CTarrowArray<int> none;
    for (const Case& c : cases) {
        EXPECT_EQ(ad->Replace(CTarrowString("Ad"), CTarrowString("http://b"), (int)c.bytes.size(), c.bytes.data(), 1,
                              0, none, CTarrowString()), c.result) << c.what;
        EXPECT_EQ(ad->IsPopupShown(), 1) << c.what;
        EXPECT_EQ(w->GetSurface(), shown) << c.what;

        int size = (int)c.bytes.size(), display = 10, delay = 0;
        app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://c"), size, c.bytes.data(), display, delay,
                      none, CTarrowString());
        EXPECT_EQ(app->GetScreens().GetAdvert(), nullptr) << c.what;
        app->Frame(0.016f);
    }
    // A JPEG cut in half with its end marker put back passes the checks and is
    // refused by the decoder: the advert shown stays as it was, and an advert
    // object made for it shows nothing.
    const std::string cut = TestPictureCutJpeg(TestPictureNoise("jpeg", 64, 64));
    EXPECT_EQ(ad->Replace(CTarrowString("Ad"), CTarrowString("http://e"), (int)cut.size(), cut.data(), 1, 0, none,
                          CTarrowString()), 1);
    Settle(ad);
    EXPECT_EQ(ad->IsPopupShown(), 1);
    EXPECT_EQ(w->GetSurface(), shown);
    int cutSize = (int)cut.size(), cutDisplay = 10, cutDelay = 0;
    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://e"), cutSize, cut.data(), cutDisplay, cutDelay,
                  none, CTarrowString());
    CVorlAdvertisement* hidden = dynamic_cast<CVorlAdvertisement*>(app->GetScreens().GetAdvert());
    if (hidden) {
        Settle(hidden);
        EXPECT_EQ(hidden->IsPopupShown(), 0);
    }
    int size = (int)jpeg.size(), display = 10, delay = 0;
    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://d"), size, jpeg.data(), display, delay, none,
                  CTarrowString());
    CVorlAdvertisement* good = dynamic_cast<CVorlAdvertisement*>(app->GetScreens().GetAdvert());
    ASSERT_NE(good, nullptr);
    Settle(good);
    EXPECT_EQ(good->IsPopupShown(), 1);
    app->Frame(0.016f);
}

}  // namespace

namespace {

// A new advert replaces the one shown whole once its picture is back: until
// then the old picture keeps its own link and text. One whose picture is
// refused at once or does not decode leaves the advert shown as it was, link
// and all.
TEST_F(Advert, AReplacementChangesTextLinkAndPictureTogether)
{
    ASSERT_EQ(Show("http://old", 0, { 100, 100 }), 1);
    CImageWidget* w = (CImageWidget*)Find("adimage");
    CTarrowSurface* old = w->GetSurface();
    ASSERT_NE(old, nullptr);
    const std::string wide = TestPictureEncoded("png", 300, 100);
    ASSERT_FALSE(wide.empty());
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> durations;
        int result;
        bool replaces;
    };
    const Case cases[] = {
        { "not a picture", "not a picture at all", {}, 6, false },
        { "cut jpeg", TestPictureCutJpeg(TestPictureNoise("jpeg", 64, 64)), {}, 1, false },
        { "truncated png", wide.substr(0, wide.size() / 2), {}, 4, false },
        { "one frame of 300 x 100", wide, { 200 }, 1, true },
    };
    std::string link = "http://old", text = "Ad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarrowArray<int> d;
        for (int v : c.durations) d.Add(v);
        const std::string newLink = std::string("http://") + (c.replaces ? "new" : "never");
        ASSERT_EQ(ad->Replace(CTarrowString(c.what), CTarrowString(newLink.c_str()), (int)c.bytes.size(),
                              c.bytes.data(), 10, 0, d, CTarrowString()), c.result);
        // Nothing changes before the picture is back.
        EXPECT_EQ(Chars(ad->GetClickLink()), link);
        EXPECT_EQ(Chars(ad->GetText()), text);
        EXPECT_EQ(w->GetSurface(), old);
        Settle(ad);
        if (c.replaces) {
            link = newLink;
            text = c.what;
        }
        EXPECT_EQ(ad->IsPopupShown(), 1);
        EXPECT_EQ(Chars(ad->GetClickLink()), link);
        EXPECT_EQ(Chars(ad->GetText()), text);
        EXPECT_EQ(w->GetSurface() != old, c.replaces);
        EXPECT_EQ(w->GetFrameCount(), c.replaces ? 1 : 2);
    }
    // The picture shown opens the link that came with it.
    Click("adbutton");
    ASSERT_EQ(ad->host.device.urls.size(), 1u);
    EXPECT_EQ(ad->host.device.urls[0], "http://new");
}

// An advert from the server while the avatars fill both of the decoder's
// budgets is taken and shows; the avatars wait on.
TEST_F(Advert, AnAdvertShowsWhileTheAvatarsFillTheDecoder)
{
    CVorlPictureDecoder* decoder = app->GetPictureDecoder();
    ASSERT_NE(decoder, nullptr);
    CVorlPictureClient holder, waiting;
    holder.Attach(decoder);
    waiting.Attach(decoder);
    int64_t queued = 0;
    ASSERT_NO_FATAL_FAILURE(FillPictureDecoder(*decoder, holder, waiting, &queued));
    CTarrowArray<int> none;
    int size = (int)image.size(), display = 10, delay = 0;
    app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString("http://first"), size, image.data(), display, delay,
                  none, CTarrowString());
    CVorlAdvertisement* advert = dynamic_cast<CVorlAdvertisement*>(app->GetScreens().GetAdvert());
    ASSERT_NE(advert, nullptr) << "the advert was refused";
    Settle(advert);
    EXPECT_EQ(advert->IsPopupShown(), 1);
    EXPECT_EQ(Chars(advert->GetClickLink()), "http://first");
    EXPECT_EQ(decoder->GetQueuedBytes(), queued);
    holder.Cancel();
    waiting.Cancel();
}

// Sixteen adverts of 2048 x 2048 pictures in a row, as one write brings them:
// the decoder holds at most one of their pictures at a time, none of them in
// the avatars' budget, and the newest advert shows.
TEST_F(Advert, SixteenAdvertsInARowHoldOnePictureAndTheNewestShows)
{
    CVorlPictureDecoder* decoder = app->GetPictureDecoder();
    ASSERT_NE(decoder, nullptr);
    const std::string big = TestPicturePlain(2048, 2048);
    ASSERT_FALSE(big.empty());
    CTarrowArray<int> none;
    int display = 10, delay = 0;
    CVorlAdvertisement* advert = nullptr;
    for (int i = 1; i <= 16; i++) {
        const std::string link = "http://ad" + std::to_string(i);
        int size = (int)big.size();
        app->OnAdvert(nullptr, CTarrowString("Ad"), CTarrowString(link.c_str()), size, big.data(), display, delay,
                      none, CTarrowString());
        if (!advert) advert = dynamic_cast<CVorlAdvertisement*>(app->GetScreens().GetAdvert());
        ASSERT_NE(advert, nullptr);
        ASSERT_EQ(app->GetScreens().GetAdvert(), advert);
        EXPECT_LE(advert->GetPictures().GetCount(), 1) << i;
        EXPECT_EQ(decoder->GetQueuedBytes(), 0) << i;
    }
    Settle(advert);
    EXPECT_EQ(advert->IsPopupShown(), 1);
    EXPECT_EQ(Chars(advert->GetClickLink()), "http://ad16");
}

}  // namespace
