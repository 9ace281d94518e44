// Steps of a match for the end-to-end tests (800 x 480, landscape): the
// game's play button, the hands, the registration pages, what a picture of
// a match shows, and a "stats.dat" written beforehand. The pages themselves
// are in E2EScreens.h.
#ifndef TARROW_TESTS_E2EMATCH_H
#define TARROW_TESTS_E2EMATCH_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "E2EChecks.h"

namespace e2e {

// A pixel of the play area: (0, 0) its centre, one unit 240 pixels.
struct Spot {
    int x, y;
};
inline Spot AreaPixel(float rx, float ry) { return {(int)lroundf(400 + rx * 240), (int)lroundf(240 + ry * 240)}; }

// The menu's play button; the choose page's hands around the board.
const Spot kPlay = AreaPixel(-0.5f, 0.43f);
enum Hand { kRock = 1, kPaper = 2, kScissors = 3 };
inline Spot HandSpot(int hand)
{
    const float bx = 0.245f;
    if (hand == kRock) return AreaPixel(bx - 0.45f, 0.45f);
    if (hand == kPaper) return AreaPixel(bx + 0.3f, 0.3f);
    return AreaPixel(bx + 0.45f, -0.45f);
}

// Text typed key by key, with Shift where the character needs it ("@").
inline void TypeText(const TestProgramRun& run, const std::string& text)
{
    Display* d = XOpenDisplay(run.DisplayName().c_str());
    if (!d) return;
    const KeyCode shift = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
    for (char c : text) {
        const KeySym sym = (KeySym)(unsigned char)c;   // printable ASCII keysyms are the codes
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (!code) continue;
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, 0);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 20);
        if (shifted) XTestFakeKeyEvent(d, shift, False, 0);
        XSync(d, False);
    }
    XCloseDisplay(d);
}

// Two taps on a hand: the first selects it, the second sends it once the
// program has taken the first (the hand's button changed on the screen).
// False when the first showed nothing within the wait's deadline.
inline bool TapHand(const TestProgramRun& run, int hand)
{
    const Spot s = HandSpot(hand);
    XScreenshot before;
    if (!run.Screenshot(before)) return false;
    run.Click(s.x, s.y);
    const int r = 24;
    const bool taken = TestWait::Until(
        [&] {
            XScreenshot now;
            return run.Screenshot(now) && Differs(before, now, s.x - r, s.y - r, s.x + r, s.y + r);
        },
        [] { usleep(20000); });
    run.Click(s.x, s.y);
    return taken;
}

inline std::string Describe(const XScreenshot& s)
{
    const Box b = CentreLine(s);
    char text[320];
    snprintf(text, sizeof text,
             "board %d bars %d centre %d box %dx%d result %d scissors %d glow %d/%d yellow %d red %d menu %d toast %d",
             HasBoard(s),
             TimerBars(s), CentreText(s), b.Width(), b.Height(), ResultText(s), ScissorsButton(s),
             Count(s, 340, 150, 386, 167, Glow), Count(s, 532, 150, 578, 167, Glow),
             Count(s, 240, 205, 680, 275, Yellow), Count(s, 240, 205, 680, 275, Red), IsGameMenu(s) ? 1 : 0,
             ToastText(s));
    return text;
}

// The welcome toast tapped away once it is in full view (when it is seen
// within 8 s); true once the menu shows without it.
inline bool DismissToast(TestProgramRun& run, Shots& shots)
{
    if (Await(run, shots, "toast", 8000, [](const XScreenshot& s) { return ToastText(s) > 40; })) run.Click(440, 450);
    return Await(run, shots, "menu", kWaitMs, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) == 0; });
}

// Pixels of a kind in [x0, x1) x [y0, y1), every row, every second column:
// for thin lines.
inline int CountRows(const XScreenshot& s, int x0, int y0, int x1, int y1, bool (*kind)(uint32_t))
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x += 2) n += kind(s.Pixel(x, y)) ? 1 : 0;
    return n;
}

// Registration pages of the login screen: the e-mail page (one field), the
// name and password page (two fields, like the login form), the last page
// (no field, the orange "Log in").
inline bool IsRegisterEmail(const XScreenshot& s)
{
    return !IsLoginStart(s) && CountRows(s, 220, 108, 580, 120, Teal) > 100 && CountRows(s, 220, 190, 580, 198, Teal) == 0;
}
inline bool IsTwoFields(const XScreenshot& s) { return CountRows(s, 220, 190, 580, 198, Teal) > 100; }
inline bool IsRegisterDone(const XScreenshot& s)
{
    return CountRows(s, 220, 108, 580, 120, Teal) == 0 && CountRows(s, 220, 155, 580, 163, Teal) == 0 &&
           Count(s, 430, 318, 600, 335, Orange) > 300;
}

// From the login screen's first page: "Create account", the e-mail and the
// terms, the name and the password, then on to the login form (which holds
// them) and its "Log in". The caller waits for what follows (the game menu).
inline bool Register(TestProgramRun& run, Shots& shots, const std::string& name, const std::string& email,
                     const std::string& password)
{
    run.Click(400, 288);
    if (!Await(run, shots, "register-email", kWaitMs, IsRegisterEmail)) return false;
    run.Click(400, 138);
    TypeText(run, email);
    run.Click(223, 200);
    run.Click(516, 345);
    if (!Await(run, shots, "register-account", kWaitMs, IsTwoFields)) return false;
    run.Click(400, 134);
    TypeText(run, name);
    run.Click(400, 216);
    TypeText(run, password);
    run.Click(516, 330);
    if (!Await(run, shots, "register-done", kWaitMs, IsRegisterDone)) return false;
    run.Click(516, 330);
    if (!Await(run, shots, "form", kWaitMs, IsTwoFields)) return false;
    run.Click(516, 348);
    return true;
}

// Writes a "stats.dat" of int entries.
inline bool WriteStats(const std::string& path, const std::vector<std::pair<std::string, int>>& entries)
{
    std::vector<uint8_t> d;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) d.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(1);
    u32((uint32_t)entries.size());
    for (const auto& e : entries) {
        u32((uint32_t)e.first.size());
        for (char c : e.first) {
            d.push_back((uint8_t)c);
            d.push_back(0);
        }
        d.push_back(0);
        d.push_back(0);   // int
        u32((uint32_t)e.second);
    }
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)d.data(), (std::streamsize)d.size());
    return (bool)out;
}

}

#endif
