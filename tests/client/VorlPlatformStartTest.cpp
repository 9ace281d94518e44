#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestGameState.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlSimpleNotification.h"
#include "net/VorlNetConnection.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "ui/TextWidget.h"

// After the platform's headers: Xlib defines Status.
#include <X11/Xlib.h>

// The program's first screens on the packs the build ships: the splash, the
// intro, the title and, with no server reachable, the network error box;
// then the window's close message ends the application.
namespace {

std::string Chars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// A screenshot of the frame being drawn: 0xRRGGBB, rows from the top.
struct Shot {
    std::vector<uint32_t> px;
    static Shot Take()
    {
        std::vector<uint8_t> raw(800 * 480 * 4);
        CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
        glReadPixels(0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        Shot s;
        s.px.resize(800 * 480);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++) {
                const uint8_t* p = &raw[((size_t)(479 - y) * 800 + x) * 4];
                s.px[(size_t)y * 800 + x] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
            }
        return s;
    }
    uint32_t At(int x, int y) const { return px[(size_t)y * 800 + x]; }
    // Share of the pixels of the rectangle that are not black.
    double Lit(int l, int t, int r, int b) const
    {
        int n = 0, lit = 0;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++, n++) lit += (At(x, y) & 0xF0F0F0) != 0;
        return n ? (double)lit / n : 0;
    }
    // Share of the pixels of the rectangle that differ from another shot.
    double Changed(const Shot& o, int l, int t, int r, int b) const
    {
        int n = 0, d = 0;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++, n++) d += At(x, y) != o.At(x, y);
        return n ? (double)d / n : 0;
    }
};

class StartApp : public CVorlArcadeApplication {
public:
    void Frame(float step)
    {
        frameStep = step;
        OnFrame();
    }
};

TEST(PlatformStart, SplashIntroTitleNetworkErrorThenCloseEndsCleanly)
{
    ASSERT_FALSE(TestDisplay::Start().empty());
    TestGameState* game = new TestGameState();
    game->name = "TarrowStartTest" + std::to_string(getpid());
    StartApp* app = new StartApp();
    app->SetResourceFolder(CTarrowString(TARROW_RESOURCE_DIR "/"));
    CVorlNetConnection* connection = new CVorlNetConnection();
    connection->ForceFailure(1);
    app->connection = connection;
    ASSERT_EQ(app->Init(nullptr, 480, 800, game), 1);
    TestGLContext::PinDriver();
    CTarrowString statsPath;
    app->GetUserDataPath(statsPath, CTarrowString("stats.dat"));
    const std::string folder = Chars(statsPath).substr(0, Chars(statsPath).rfind('/'));

    // The splash: black, the logo in the bottom-right corner.
    app->Frame(0.016f);
    Shot splash = Shot::Take();
    EXPECT_EQ(splash.Lit(0, 0, 700, 480), 0.0);
    EXPECT_GT(splash.Lit(800 - 56, 480 - 56, 800, 480), 0.3);

    // The platform comes up on the second frame.
    app->Frame(0.016f);
    ASSERT_EQ(app->GetScreens().GetStateCount(), 2) << "the shipped packs did not load";
    ASSERT_NE(app->GetAchievementStation(), nullptr);

    // The intro at 1 s: its logo in the middle of the screen.
    for (int i = 0; i < 5 + 4; i++) app->Frame(0.25f);
    Shot intro = Shot::Take();
    EXPECT_GT(intro.Lit(300, 140, 500, 340), 0.1);
    EXPECT_GT(intro.Changed(splash, 0, 0, 800, 480), 0.05);

    // The title at 1 s (its first update comes with the intro's removal): a
    // picture over the whole screen.
    int guard = 0;
    while (app->GetScreens().GetStateCount() == 2 && guard++ < 50) app->Frame(0.25f);
    ASSERT_EQ(app->GetScreens().GetStateCount(), 1);
    for (int i = 0; i < 3; i++) app->Frame(0.25f);
    Shot title = Shot::Take();
    EXPECT_GT(title.Lit(0, 0, 800, 480), 0.5);
    for (int i = 0; i < 5; i++) app->Frame(0.25f);   // 2.25 s
    Shot before = Shot::Take();
    EXPECT_EQ(app->GetSession(), nullptr);

    // At 2.5 s the client goes online; no connection: the message box.
    app->Frame(0.25f);
    ASSERT_NE(app->GetSession(), nullptr);
    ASSERT_EQ(app->GetScreens().GetModalCount(), 1);
    CVorlSimpleNotification* box = (CVorlSimpleNotification*)app->GetScreens().GetModal(0);
    ASSERT_NE(box->root, nullptr) << "simple-notification.xml did not build";
    CWidget* text = box->root->FindChild(CTarrowString("text"), -1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Chars(((CTextWidget*)text)->GetText()),
              "Network error, could not connect to server. Please check your internet connection settings.");
    app->Frame(0.016f);
    Shot message = Shot::Take();
    // The box (70% x 62.5%, centred) is drawn over the title.
    EXPECT_GT(message.Changed(before, 120, 90, 680, 390), 0.5);
    const CTarrowRect* r = text->GetRect();
    int white = 0;
    int left = 0, top = 0;
    box->root->ConvertFrom(text, &left, &top);
    left += box->root->GetRect()->left;
    top += box->root->GetRect()->top;
    const CTarrowRect screen = { left, top, left + r->right - r->left, top + r->bottom - r->top };
    for (int y = screen.top; y < screen.bottom && y < 480; y++)
        for (int x = screen.left; x < screen.right && x < 800; x++) white += (message.At(x, y) & 0xE0E0E0) == 0xE0E0E0;
    EXPECT_GT(white, 50) << "no text drawn in the box";

    // The window's close message ends the application and frees the platform.
    XEvent close = {};
    close.type = ClientMessage;
    close.xclient.window = app->GetWindow();
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)app->deleteWindowAtom;
    app->HandleXEvent(&close);
    EXPECT_EQ(app->GetSession(), nullptr);
    EXPECT_EQ(app->GetScreens().GetStateCount(), 0);
    EXPECT_EQ(app->GetSettings(), nullptr);
    delete app;
    unlink((folder + "/stats.dat").c_str());
    unlink((folder + "/ach.dat").c_str());
    rmdir(folder.c_str());
}

}  // namespace
