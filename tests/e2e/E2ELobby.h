// Steps of the lobby runs: the accounts and matches made beforehand, the
// overlay opened from the emblem, its pages and buttons by position, and
// the pixel kinds that tell its screens apart.
#ifndef TARROW_TESTS_E2ELOBBY_H
#define TARROW_TESTS_E2ELOBBY_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "E2EChecks.h"
#include "XScreenshot.h"
#include "support/TestProgramRun.h"

namespace e2e {

const char* const kLobbyPassword = "secret12";

// A still advert image of one colour, written as PNG.
inline bool WriteAdvertImage(const std::string& path, int width, int height, uint32_t rgb)
{
    XScreenshot image;
    image.width = width;
    image.height = height;
    image.rgb.resize((size_t)width * (size_t)height * 3);
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = (uint8_t)(rgb >> 16);
        image.rgb[i + 1] = (uint8_t)(rgb >> 8);
        image.rgb[i + 2] = (uint8_t)rgb;
    }
    return image.Save(path) == 1;
}

// Polls the server log until it holds `count` lines with every part, within the deadline.
inline bool UntilLogLines(const TestProgramRun& run, const std::vector<std::string>& parts, int count,
                          double seconds = TestWait::kSeconds)
{
    return TestWait::Until([&] { return VorlTestCountLines(run.ServerLog(), parts) >= count; }, [] { usleep(100000); },
                           seconds);
}

// The player query as the server logs it.
inline std::vector<std::string> QueryLine(const std::string& who, int filter, int offset,
                                          const std::string& search = "")
{
    return { "player query from " + who + ": filter " + std::to_string(filter) + " offset " + std::to_string(offset) +
                 " count",
             "search \"" + search + "\"" };
}

// --- pixel kinds and screens ---
inline bool Magenta(uint32_t c) { return R(c) > 0xd0 && G(c) < 0x50 && B(c) > 0xd0; }
inline bool Text(uint32_t c) { return R(c) > 0x90 && G(c) > 0x90 && B(c) > 0x90; }

// The advert popup: its image (magenta in these runs) in the middle.
inline bool IsAdvert(const XScreenshot& s) { return Count(s, 150, 140, 650, 280, Magenta) > 8000; }
// Its close button (orange, bottom right) after the countdown.
inline bool AdvertCloses(const XScreenshot& s) { return IsAdvert(s) && Count(s, 550, 380, 710, 425, Orange) > 500; }

// The lobby panel: the orange bar along its top edge, right of the emblem.
inline bool IsLobbyOpen(const XScreenshot& s) { return Count(s, 230, 8, 390, 18, Orange) > 200; }
// The players page: its orange Play button bottom right.
inline bool IsPlayersPage(const XScreenshot& s) { return IsLobbyOpen(s) && Count(s, 620, 430, 770, 462, Orange) > 600; }

// A toast: its teal speech-bubble icon low on the left.
inline bool IsToast(const XScreenshot& s) { return Count(s, 185, 410, 235, 455, Teal) > 150; }

// One of the two lobby dialogs in the middle of the screen, over a dimmed
// rest: the dialog panel's orange top edge.
inline bool IsDialog(const XScreenshot& s) { return Count(s, 230, 118, 570, 130, Orange) > 150; }

// Positions on the 800 x 480 screen.
struct LobbySpot {
    int x, y;
};
const LobbySpot kEmblem = { 40, 40 };
const LobbySpot kPagePlayers = { 464, 25 }, kPageProfile = { 596, 25 }, kPageSettings = { 728, 25 };
const LobbySpot kGlobal = { 80, 103 }, kLocal = { 170, 103 }, kBuddies = { 274, 103 }, kRivals = { 372, 103 };
const LobbySpot kSearchField = { 530, 103 }, kSearchGo = { 668, 103 };
const LobbySpot kPlay = { 696, 446 };
const LobbySpot kDialogButton = { 400, 317 };
const LobbySpot kConfirmAccept = { 304, 317 }, kConfirmReject = { 496, 317 };
const LobbySpot kAdvertClose = { 630, 402 }, kAdvertImage = { 400, 210 };

// Rows of the settings page's sliders, and the top and height of the
// players list's closed items.
const int kSoundSlider = 177, kMusicSlider = 245;
const int kItemTop = 135, kItemHeight = 67;

// The middle of a slider's orange knob on that row; -1 without one.
inline int KnobX(const XScreenshot& s, int row)
{
    long sum = 0, n = 0;
    for (int y = row - 12; y <= row + 12; y += 2)
        for (int x = 230; x < 660; x++)
            if (Orange(s.Pixel(x, y))) {
                sum += x;
                n++;
            }
    return n > 60 ? (int)(sum / n) : -1;
}

// Filled rows of the own profile's five last results.
inline int HistoryRows(const XScreenshot& s)
{
    int rows = 0;
    for (int k = 0; k < 5; k++) rows += Count(s, 96, 314 + 24 * k, 416, 334 + 24 * k, Text) > 10 ? 1 : 0;
    return IsLobbyOpen(s) ? rows : -1;
}

// A match page of the game (get ready, choose): the teal frames of the two
// side panels, with the lobby and its dialogs closed.
inline bool IsMatch(const XScreenshot& s)
{
    return !IsLobbyOpen(s) && !IsDialog(s) && Count(s, 86, 40, 94, 440, Teal) > 100 &&
           Count(s, 614, 40, 622, 440, Teal) > 100;
}

// Item `index` of the players list (closed items above it) shows its
// player's name; once opened, its arrow; with its details, its buttons.
inline int ItemTop(int index) { return kItemTop + index * kItemHeight; }
inline bool ItemShown(const XScreenshot& s, int index)
{
    return Count(s, 96, ItemTop(index) + 5, 250, ItemTop(index) + 30, Text) > 20;
}
inline bool ItemOpen(const XScreenshot& s, int index)
{
    return Count(s, 382, ItemTop(index) + 98, 410, ItemTop(index) + 126, Text) > 8;
}
inline bool ItemDetails(const XScreenshot& s, int index)
{
    const int top = ItemTop(index) + 158, bottom = ItemTop(index) + 192;
    return Count(s, 96, top, 416, bottom, Teal) + Count(s, 96, top, 416, bottom, Orange) > 30;
}

// Polls every 150 ms until [x0, x1) x [y0, y1) stayed the same for half a
// second (an item done growing, the list done moving), or ms passed: a
// program that drew nothing for a moment on a busy machine does not pass
// for one at rest. The items checked lie above the toasts.
inline bool UntilStill(TestProgramRun& run, Shots& shots, const std::string& tag, int x0, int y0, int x1, int y1,
                       int ms)
{
    XScreenshot last;
    double since = 0;
    for (int waited = 0; waited < ms; waited += 150) {
        XScreenshot now;
        shots.Take(run, tag);
        if (run.Screenshot(now)) {
            const double t = TestWait::Now();
            if (!last.width || Differs(last, now, x0, y0, x1, y1)) {
                last = now;
                since = t;
            } else if (t - since >= 0.5) {
                return true;
            }
        }
        if (run.WaitProgram(150) != -1) return false;
    }
    return false;
}

// Opens the item of the players list with its details (expand, then the
// arrow), each step waited for until the list stands still.
inline bool OpenItemDetails(TestProgramRun& run, Shots& shots, int index)
{
    const int top = ItemTop(index);
    run.Click(200, top + 22);
    if (!Until(run, shots, "open", kWaitMs, [&](const XScreenshot& s) { return ItemOpen(s, index); }) ||
        !UntilStill(run, shots, "open", 16, top, 416, 395, kWaitMs))
        return false;
    run.Click(396, top + 112);
    return Until(run, shots, "details", kWaitMs, [&](const XScreenshot& s) { return ItemDetails(s, index); }) &&
           UntilStill(run, shots, "details", 16, top, 416, 395, kWaitMs);
}

inline void Tap(const TestProgramRun& run, LobbySpot at) { run.Click(at.x, at.y); }

}  // namespace e2e

#endif
