// Steps and checks of the end-to-end fault runs: the login failure page, a
// quick match played through taps, the pictures of a former run removed.
#ifndef TARROW_TESTS_E2EFAULTS_H
#define TARROW_TESTS_E2EFAULTS_H

#include <dirent.h>
#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "E2EChecks.h"
#include "support/TestProgramRun.h"

namespace e2e {

// The leftmost and rightmost column in [x0, x1) with a pixel of the kind in
// rows [y0, y1); both -1 without any.
inline void Span(const XScreenshot& s, int x0, int x1, int y0, int y1, bool (*kind)(uint32_t), int& left, int& right)
{
    left = right = -1;
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            if (kind(s.Pixel(x, y))) {
                if (left < 0) left = x;
                right = x;
                break;
            }
}
// The login screen's failure page with "Could not log in.": its title, the
// one line of the message from the box's left edge, the orange Back button
// (at 256, 330).
inline bool IsLoginFailed(const XScreenshot& s)
{
    int l = 0, r = 0;
    Span(s, 150, 650, 98, 126, Light, l, r);
    return !IsMessageBox(s) && Count(s, 240, 40, 560, 75, Light) > 300 && Count(s, 185, 305, 330, 355, Orange) > 1000 &&
           l >= 160 && l < 180 && r > 320 && r < 360;
}

// Removes the pictures a former run left under e2e-screens/name.
inline void ClearShots(const std::string& name)
{
    const std::string dir = std::string(TARROW_BINARY_DIR) + "/e2e-screens/" + name;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
}

// From the game's menu: Play (again every 3 s while the menu stays), then
// rock tapped twice (chosen and confirmed) on every choose page until the
// match ends and the menu is back; stops early when stop() holds for a
// picture. True at the menu after a match.
template <typename F> bool PlayMatch(TestProgramRun& run, Shots& shots, int ms, F stop)
{
    run.Click(280, 340);
    bool played = false, tapped = false;
    int sinceClick = 0;
    for (int waited = 0; waited < ms; waited += 100, sinceClick += 100) {
        if (run.WaitProgram(100) != -1) return false;
        if (!played && sinceClick >= 3000 && IsGameMenu(shots.all.back())) {
            run.Click(280, 340);
            sinceClick = 0;
        }
        if (!shots.Take(run, "match")) continue;
        const XScreenshot& s = shots.all.back();
        if (stop(s)) return false;
        if (IsChoose(s)) {
            if (!tapped) {
                run.Click(350, 345);
                run.Click(350, 345);
                tapped = played = true;
            }
        } else {
            tapped = false;
            if (played && IsGameMenu(s)) return true;
        }
    }
    return false;
}

// The game menu shown for two seconds on end (not the last picture of a
// message before a re-login takes over); each() sees every new picture.
template <typename F> bool UntilSettledMenu(TestProgramRun& run, Shots& shots, const std::string& tag, int ms, F each)
{
    for (int waited = 0; waited < ms; waited += 2000) {
        if (!Until(run, shots, tag, ms - waited, [&](const XScreenshot& s) {
                each(s);
                return IsGameMenu(s);
            }))
            return false;
        if (!Until(run, shots, tag, 2000, [&](const XScreenshot& s) {
                each(s);
                return !IsGameMenu(s);
            }))
            return true;
    }
    return false;
}

}  // namespace e2e

#endif
