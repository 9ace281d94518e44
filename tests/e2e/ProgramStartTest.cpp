// The whole program from start: splash, intro, title and going online, in
// namespaces of its own, without and with the local platform server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "E2EChecks.h"
#include "support/TestDisplay.h"
#include "support/TestProgramRun.h"

#include <X11/Xlib.h>

namespace {

const int kRunLimitMs = 90000;

// Every picture the display showed (a new one when it changed), taken every
// 100 ms until the program ended or the limit passed; also saved as PNG
// files under the build's e2e-screens/NAME for a look by eye.
bool IsLoginStart(const XScreenshot& s);

std::vector<XScreenshot> Watch(TestProgramRun& run, const std::string& name, int* status)
{
    const std::string dir = std::string(TARROW_BINARY_DIR) + "/e2e-screens";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/" + name).c_str(), 0755);
    std::vector<XScreenshot> shots;
    *status = -1;
    bool quitPressed = false;
    for (int waited = 0; waited < kRunLimitMs; waited += 100) {
        XScreenshot shot;
        if (run.Screenshot(shot) && (shots.empty() || shots.back().rgb != shot.rgb)) {
            shot.Save(dir + "/" + name + "/screen-" + std::to_string(shots.size()) + ".png");
            shots.push_back(shot);
            // The login screen waits for the player: its Quit button ends the program.
            if (!quitPressed && IsLoginStart(shot)) {
                run.Click(95, 438);
                quitPressed = true;
            }
        }
        *status = run.WaitProgram(100);
        if (*status != -1) break;
    }
    return shots;
}



using e2e::B;
using e2e::Count;
using e2e::ExpectCleanExit;
using e2e::G;
using e2e::IsMessageBox;
using e2e::IsNetworkErrorBox;
using e2e::Light;
using e2e::Navy;
using e2e::Orange;
using e2e::R;

bool Black(uint32_t c) { return R(c) < 8 && G(c) < 8 && B(c) < 8; }

bool BlackCorners(const XScreenshot& s)
{
    return Black(s.Pixel(10, 10)) && Black(s.Pixel(789, 10)) && Black(s.Pixel(10, 469)) && Black(s.Pixel(789, 469));
}

// The vendor's logo alone on black: its dark disc and orange mark, no name.
bool IsSplash(const XScreenshot& s)
{
    return BlackCorners(s) && Count(s, 360, 170, 440, 250, Navy) > 200 && Count(s, 360, 170, 440, 250, Orange) > 100 &&
           Count(s, 220, 295, 580, 345, Light) == 0;
}

// The platform's intro: the logo over its light name on black.
bool IsIntro(const XScreenshot& s)
{
    return BlackCorners(s) && Count(s, 220, 295, 580, 345, Light) > 500 && Count(s, 340, 150, 460, 270, Orange) > 100;
}

// The game's title: the orange name over a blue picture reaching the corners.
bool IsTitle(const XScreenshot& s)
{
    return !Black(s.Pixel(10, 10)) && Count(s, 150, 260, 650, 335, Orange) > 2000 &&
           Count(s, 0, 0, 800, 480, Navy) > 20000;
}

// The login screen over the blue background.
bool IsLoginStart(const XScreenshot& s) { return !Black(s.Pixel(10, 10)) && e2e::IsLoginStart(s); }

// The first picture of a kind from index from, or -1.
int Find(const std::vector<XScreenshot>& shots, bool (*kind)(const XScreenshot&), int from = 0)
{
    for (size_t i = (size_t)std::max(from, 0); i < shots.size(); i++)
        if (kind(shots[i])) return (int)i;
    return -1;
}

bool Has(const std::vector<std::string>& files, const std::string& name)
{
    return std::find(files.begin(), files.end(), name) != files.end();
}

void ExpectStartScreens(const std::vector<XScreenshot>& shots, int* title)
{
    const int splash = Find(shots, IsSplash);
    const int intro = Find(shots, IsIntro, splash);
    *title = Find(shots, IsTitle, intro);
    EXPECT_NE(-1, splash) << "no splash among " << shots.size() << " pictures";
    EXPECT_NE(-1, intro) << "no intro after the splash";
    EXPECT_NE(-1, *title) << "no title after the intro";
}

void ExpectOwnFiles(const TestProgramRun& run)
{
    // The lock and the user data went to the private folders.
    struct stat st;
    EXPECT_EQ(0, stat((run.PrivateTmp() + "/vorl_app.lock").c_str(), &st)) << "no lock in the private /tmp";
    const std::vector<std::string> files = run.HomeFiles();
    EXPECT_TRUE(Has(files, ".Tribrawl")) << "no user data folder in the private home";
}


}

TEST(ProgramStart, WithoutNetworkShowsEveryScreenThenTheNetworkError)
{
    TestProgramRun::Options options;
    options.networkNamespace = true;
    options.loopbackUp = false;          // no route to the lobby server at all
    TestProgramRun run(options);
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    int status = -1;
    const std::vector<XScreenshot> shots = Watch(run, "no-network", &status);
    ASSERT_NE(-1, status) << "the program did not end within " << kRunLimitMs << " ms";
    ExpectCleanExit(status, run.ProgramLog());
    int title = -1;
    ExpectStartScreens(shots, &title);
    const int box = Find(shots, IsNetworkErrorBox, title);
    EXPECT_NE(-1, box) << "no network error after the title";
    EXPECT_NE(-1, Find(shots, IsLoginStart, box)) << "no login screen after the network error";
    ExpectOwnFiles(run);
}

TEST(ProgramStart, WithTheServerInItsNetworkGoesOnlineWithoutError)
{
    TestProgramRun::Options options;
    options.networkNamespace = true;
    options.server = true;
    options.serverPath = VORL_SERVER_PATH;
    TestProgramRun run(options);
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    // The server listens on port 5000 of the namespace, and only there.
    EXPECT_NE(std::string::npos, run.ServerLog().find("server lobby 127.0.0.1:5000")) << run.ServerLog();
    EXPECT_EQ(0, run.RunInNetwork("exec bash -c \"exec 3<>/dev/tcp/localhost/5000\""));

    int status = -1;
    const std::vector<XScreenshot> shots = Watch(run, "server", &status);
    ASSERT_NE(-1, status) << "the program did not end within " << kRunLimitMs << " ms";
    ExpectCleanExit(status, run.ProgramLog());
    int title = -1;
    ExpectStartScreens(shots, &title);
    EXPECT_EQ(-1, Find(shots, IsMessageBox, title)) << "a message box although the lobby server is reachable";
    EXPECT_NE(-1, Find(shots, IsLoginStart, title)) << "no login screen after the title";
    ExpectOwnFiles(run);
    // The connection made from inside the namespace reached the server.
    EXPECT_NE(std::string::npos, run.ServerLog().find("connection 1 lobby 127.0.0.1:")) << run.ServerLog();
}

TEST(ProgramRunHarness, ClickMovesThePointerOfTheTestDisplay)
{
    TestProgramRun::Options options;
    options.ownDisplay = false;
    TestProgramRun run(options);
    const std::string& display = TestDisplay::Start();
    if (display.empty()) GTEST_SKIP() << "Xvfb did not start";
    run.Click(123, 45);
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(nullptr, d);
    Window root, child;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask);
    XCloseDisplay(d);
    EXPECT_EQ(123, rootX);
    EXPECT_EQ(45, rootY);
    XScreenshot shot;
    ASSERT_EQ(1, run.Screenshot(shot));
    EXPECT_EQ(800, shot.width);
    EXPECT_EQ(480, shot.height);
}
