// The program's screens at 800 x 480 told apart by pixel probes for the
// end-to-end tests: colour kinds, counts of them in rectangles, and one
// recogniser per screen, loose enough for animation and the toast.
#ifndef TARROW_TESTS_E2ESCREENS_H
#define TARROW_TESTS_E2ESCREENS_H

#include <stdint.h>

#include <algorithm>

#include "XScreenshot.h"

namespace e2e {

inline int R(uint32_t c) { return (int)(c >> 16) & 255; }
inline int G(uint32_t c) { return (int)(c >> 8) & 255; }
inline int B(uint32_t c) { return (int)c & 255; }
inline bool Orange(uint32_t c) { return R(c) > 0xd0 && G(c) > 0x60 && G(c) < 0xb0 && B(c) < 0x60; }
inline bool Light(uint32_t c) { return R(c) > 0xc0 && G(c) > 0xc0 && B(c) > 0xc0; }

// Pixels of a kind in [x0, x1) x [y0, y1), every second one in each direction.
inline int Count(const XScreenshot& s, int x0, int y0, int x1, int y1, bool (*kind)(uint32_t))
{
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) n += kind(s.Pixel(x, y)) ? 1 : 0;
    return n;
}

// Pixels of [x0, x1) x [y0, y1) differ from those of another picture.
inline bool Differs(const XScreenshot& a, const XScreenshot& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return true;
    return false;
}

// The login screen's first page: the orange "Log in" button in the panel and
// the Quit and About buttons in the bottom corners.
inline bool IsLoginStart(const XScreenshot& s)
{
    return Count(s, 200, 110, 600, 155, Orange) > 1500 && Count(s, 40, 425, 150, 452, Light) > 20 &&
           Count(s, 610, 425, 760, 452, Light) > 20;
}

inline bool Red(uint32_t c) { return R(c) > 0xa0 && G(c) < 0x70 && B(c) < 0x70; }

// The game's menu: its orange name across the middle, the red Exit button.
inline bool IsGameMenu(const XScreenshot& s)
{
    return Count(s, 150, 150, 650, 230, Orange) > 2000 && Count(s, 440, 290, 520, 370, Red) > 300;
}

inline bool Teal(uint32_t c) { return R(c) < 0x70 && G(c) > 0xa0 && B(c) > 0x90; }

// The toast's light text along the bottom edge (the welcome after a login).
inline int ToastText(const XScreenshot& s) { return Count(s, 250, 425, 630, 480, Light); }

inline bool Navy(uint32_t c) { return B(c) > 0x30 && B(c) > R(c) + 0x10 && R(c) < 0x40; }

// The modal message box: orange band along its top, light text on its navy
// body, the orange OK button (at 400, 327).
inline bool IsMessageBox(const XScreenshot& s)
{
    return Count(s, 140, 94, 660, 102, Orange) > 150 && Count(s, 150, 120, 650, 290, Light) > 100 &&
           Count(s, 140, 230, 660, 290, Navy) > 5000 && Count(s, 310, 300, 490, 355, Orange) > 1000;
}
// The network error's three lines, against a one-line message.
inline bool IsNetworkErrorBox(const XScreenshot& s)
{
    return IsMessageBox(s) && Count(s, 150, 120, 650, 290, Light) > 600 && Count(s, 150, 140, 640, 220, Light) > 300;
}

// --- the pages of a match on the game's board ---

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
// The choose page once the own move is sent: "Waiting for opponent" alone
// across the board, the timer bars still beside it.
inline bool IsMoveSent(const XScreenshot& s)
{
    return HasBoard(s) && TimerBars(s) > 8 && CentreText(s) && CentreLine(s).Width() > 300 && ScissorsButton(s) < 50;
}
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

}  // namespace e2e

#endif
