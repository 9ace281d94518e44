// Steps of a match for the end-to-end tests (800 x 480, landscape): the
// game's play button, the hands, pixel kinds of each page of a match, and
// the game's saved statistics and unlocks.
#ifndef TARROW_TESTS_E2EMATCH_H
#define TARROW_TESTS_E2EMATCH_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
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

// Two taps on a hand: the first selects it, the second sends it.
inline void TapHand(const TestProgramRun& run, int hand)
{
    const Spot s = HandSpot(hand);
    run.Click(s.x, s.y);
    usleep(150000);
    run.Click(s.x, s.y);
}

inline bool Yellow(uint32_t c) { return R(c) > 0xd0 && G(c) > 0xb0 && B(c) < 0x80; }
// The highlight's glow over the dark board.
inline bool Glow(uint32_t c) { return R(c) > 0x50 && G(c) > 0x40 && R(c) > B(c) + 0x30; }
inline bool Saturated(uint32_t c)
{
    const int hi = std::max(R(c), std::max(G(c), B(c))), lo = std::min(R(c), std::min(G(c), B(c)));
    return hi > 0xb0 && hi - lo > 0x80;
}

// The bounding box of light pixels (text) in a band of the board.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, n = 0;
    int Width() const { return n ? x1 - x0 + 1 : 0; }
    int Height() const { return n ? y1 - y0 + 1 : 0; }
};
inline Box LightBox(const XScreenshot& s, int x0, int y0, int x1, int y1)
{
    Box b;
    b.x0 = x1;
    b.y0 = y1;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (!Light(s.Pixel(x, y))) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
            b.n++;
        }
    return b;
}

// The board's ring: every page of a match and the menu's messages.
inline bool HasBoard(const XScreenshot& s) { return Count(s, 400, 34, 520, 48, Teal) > 20 && !IsGameMenu(s); }
// The two timer bars beside the board: while a match is played.
inline int TimerBars(const XScreenshot& s) { return Count(s, 96, 155, 232, 175, Saturated); }
// One line of text across the board's centre (the menu's messages, the wait).
inline Box CentreLine(const XScreenshot& s) { return LightBox(s, 250, 226, 670, 262); }
inline bool CentreText(const XScreenshot& s) { return Count(s, 290, 234, 630, 246, Light) > 15; }
// The showdown's result line above the hands.
inline int ResultText(const XScreenshot& s) { return Count(s, 370, 78, 550, 114, Light); }
// The scissors button of the choose page.
inline int ScissorsButton(const XScreenshot& s) { return Count(s, 520, 90, 610, 175, Orange); }

inline bool IsSearching(const XScreenshot& s)
{
    const Box b = CentreLine(s);
    return HasBoard(s) && TimerBars(s) == 0 && CentreText(s) && b.Width() > 200 && b.Width() < 330 && b.Height() > 26;
}
inline bool IsGetReady(const XScreenshot& s)
{
    return HasBoard(s) && TimerBars(s) > 8 && Count(s, 360, 200, 560, 230, Light) > 40 &&
           Count(s, 380, 252, 540, 278, Light) > 30 && !CentreText(s) && ResultText(s) < 10 && ScissorsButton(s) < 50;
}
inline bool IsChoose(const XScreenshot& s) { return HasBoard(s) && TimerBars(s) > 8 && ScissorsButton(s) > 200; }
inline bool IsShowdown(const XScreenshot& s) { return HasBoard(s) && ResultText(s) > 100; }
// The highlight of the round's winner: 1 around the own hand (left), -1 the
// opponent's, 0 both (a tie), 2 none (not yet).
const int kNoHighlight = 2;
inline int ShowdownWinner(const XScreenshot& s)
{
    const bool own = Count(s, 340, 150, 386, 167, Glow) > 60, other = Count(s, 532, 150, 578, 167, Glow) > 60;
    return own && other ? 0 : own ? 1 : other ? -1 : kNoHighlight;
}
// The winner page: "YOU WIN!" in yellow or "YOU LOSE" in red across the board.
inline bool IsWinnerPage(const XScreenshot& s, bool won)
{
    return HasBoard(s) && ResultText(s) < 10 && Count(s, 240, 205, 680, 275, won ? Yellow : Red) > 400;
}
// The menu's messages across the board, without timer bars.
inline bool IsOpponentLeft(const XScreenshot& s)
{
    return HasBoard(s) && TimerBars(s) == 0 && CentreText(s) && CentreLine(s).Width() > 340;
}
inline bool IsDisconnect(const XScreenshot& s)
{
    const Box b = CentreLine(s);
    return HasBoard(s) && TimerBars(s) == 0 && CentreText(s) && b.Width() > 150 && b.Width() < 280 && b.Height() <= 26;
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

// Polls every 100 ms until done() holds for what the display shows (also
// when it did not change since the last picture) or ms passed.
template <typename F> bool Await(TestProgramRun& run, Shots& shots, const std::string& tag, int ms, F done)
{
    for (int waited = 0; waited < ms; waited += 100) {
        shots.Take(run, tag);
        if (!shots.all.empty() && done(shots.all.back())) return true;
        if (run.WaitProgram(100) != -1) return false;
    }
    return false;
}

// The welcome toast tapped away once it is in full view (within 8 s); true
// once the menu shows without it.
inline bool DismissToast(TestProgramRun& run, Shots& shots)
{
    if (Await(run, shots, "toast", 8000, [](const XScreenshot& s) { return ToastText(s) > 40; })) run.Click(440, 450);
    return Await(run, shots, "menu", 8000, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) == 0; });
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
    if (!Await(run, shots, "register-email", 10000, IsRegisterEmail)) return false;
    run.Click(400, 138);
    TypeText(run, email);
    run.Click(223, 200);
    run.Click(516, 345);
    if (!Await(run, shots, "register-account", 15000, IsTwoFields)) return false;
    run.Click(400, 134);
    TypeText(run, name);
    run.Click(400, 216);
    TypeText(run, password);
    run.Click(516, 330);
    if (!Await(run, shots, "register-done", 15000, IsRegisterDone)) return false;
    run.Click(516, 330);
    if (!Await(run, shots, "form", 10000, IsTwoFields)) return false;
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
