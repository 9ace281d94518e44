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

bool IsLoginStart(const XScreenshot& s);

// Every picture the display showed (a new one when it changed), looked at
// every 100 ms until the program ended or the limit passed, and kept under
// the build's e2e-screens/NAME for a look by eye. The login screen waits for
// the player: its Quit button ends the program. The exit status, or -1.
int Watch(TestProgramRun& run, e2e::Shots& shots)
{
    bool quitPressed = false;
    for (int waited = 0; waited < kRunLimitMs; waited += 100) {
        if (shots.Take(run, "screen") && !quitPressed && IsLoginStart(shots.all.back())) {
            run.Click(95, 438);
            quitPressed = true;
        }
        const int status = run.WaitProgram(100);
        if (status != -1) return status;
    }
    return -1;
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

// A screen of the start and the least it shows, in seconds of the program's
// time (so of real time, but for a slow frame on a busy machine).
struct Screen {
    const char* what;
    bool (*is)(const XScreenshot&);
    double seconds;
};

const Screen kSplash = { "splash", IsSplash, 0.3 }, kIntro = { "intro", IsIntro, 0.3 }, kTitle = { "title", IsTitle, 1.5 };
// The login screen waits for the player.
const Screen kLogin = { "login screen", IsLoginStart, 5.0 };
const double kBoxSeconds = 1.0;

// The first picture of each screen, each after the one before; a screen
// may be missing (-1) only when the display went its time without a look
// (printed). How long each was seen is printed.
std::vector<int> FindInOrder(const e2e::Shots& shots, const std::vector<Screen>& screens)
{
    std::vector<int> found;
    int from = -1;
    for (const Screen& k : screens) {
        const int at = Find(shots.all, k.is, std::max(from, 0));
        found.push_back(at);
        if (at < 0) {
            const double unwatched = shots.Unwatched(from);
            EXPECT_GE(unwatched, k.seconds) << "no " << k.what << " among " << shots.all.size() << " pictures (from "
                                            << std::max(from, 0) << " on), though the display was looked at every "
                                            << unwatched << " s at least";
            printf("%s: not seen, the display unwatched for %.2f s\n", k.what, unwatched);
            continue;
        }
        int end = at;
        while (end + 1 < (int)shots.all.size() && k.is(shots.all[(size_t)end + 1])) end++;
        printf("%s: seen for %.2f s\n", k.what, shots.Seen((size_t)end).second - shots.Seen((size_t)at).first);
        from = at;
    }
    return found;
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

    e2e::Shots shots("no-network");
    const int status = Watch(run, shots);
    ASSERT_NE(-1, status) << "the program did not end within " << kRunLimitMs << " ms";
    ExpectCleanExit(status, run.ProgramLog());
    FindInOrder(shots, { kSplash, kIntro, kTitle, { "network error", IsNetworkErrorBox, kBoxSeconds }, kLogin });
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

    e2e::Shots shots("server");
    const int status = Watch(run, shots);
    ASSERT_NE(-1, status) << "the program did not end within " << kRunLimitMs << " ms";
    ExpectCleanExit(status, run.ProgramLog());
    const std::vector<int> found = FindInOrder(shots, { kSplash, kIntro, kTitle, kLogin });
    const int afterIntro = std::max(found[2], std::max(found[1], found[0]));
    EXPECT_EQ(-1, Find(shots.all, IsMessageBox, std::max(afterIntro, 0)))
        << "a message box although the lobby server is reachable";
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
