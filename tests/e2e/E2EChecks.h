// Checks shared by the end-to-end tests: pixel kinds of the program's
// screens and the exit check.
#ifndef TARROW_TESTS_E2ECHECKS_H
#define TARROW_TESTS_E2ECHECKS_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "XScreenshot.h"
#include "support/TestProgramRun.h"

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

// The login screen's first page: the orange "Log in" button in the panel and
// the Quit and About buttons in the bottom corners.
inline bool IsLoginStart(const XScreenshot& s)
{
    return Count(s, 200, 110, 600, 155, Orange) > 1500 && Count(s, 40, 425, 150, 452, Light) > 20 &&
           Count(s, 610, 425, 760, 452, Light) > 20;
}

// The program ended by itself with status 0. A LeakSanitizer report (exit
// code 23, or an abort with abort_on_error) is let pass only when it is the
// one error and none of its stacks reach this source tree: system libraries
// unloaded before the check show up without a name.
inline void ExpectCleanExit(int status, const std::string& log)
{
    const bool leakReport = log.find("ERROR: LeakSanitizer") != std::string::npos &&
                            log.find("ERROR: AddressSanitizer") == std::string::npos &&
                            log.find("runtime error") == std::string::npos;
    if (leakReport && ((WIFEXITED(status) && WEXITSTATUS(status) == 23) ||
                       (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT))) {
        EXPECT_EQ(std::string::npos, log.find(std::string(TARROW_SOURCE_DIR) + "/src/")) << log;
        return;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
    EXPECT_EQ(0, WEXITSTATUS(status)) << log;
}

inline bool Red(uint32_t c) { return R(c) > 0xa0 && G(c) < 0x70 && B(c) < 0x70; }

// The game's menu: its orange name across the middle, the red Exit button.
inline bool IsGameMenu(const XScreenshot& s)
{
    return Count(s, 150, 150, 650, 230, Orange) > 2000 && Count(s, 440, 290, 520, 370, Red) > 300;
}

// Pictures of one run under <build>/e2e-screens/<name>/, each saved when the
// display changed (numbered, with the tag of the step).
class Shots {
public:
    explicit Shots(const std::string& name) : dir(std::string(TARROW_BINARY_DIR) + "/e2e-screens")
    {
        mkdir(dir.c_str(), 0755);
        dir += "/" + name;
        mkdir(dir.c_str(), 0755);
    }
    // A new picture when the display changed; true then.
    bool Take(const TestProgramRun& run, const std::string& tag)
    {
        XScreenshot shot;
        if (!run.Screenshot(shot) || (!all.empty() && all.back().rgb == shot.rgb)) return false;
        shot.Save(dir + "/" + std::to_string(all.size()) + "-" + tag + ".png");
        all.push_back(shot);
        return true;
    }
    std::vector<XScreenshot> all;
    std::string dir;
};

// Polls every 100 ms until done() holds or ms passed.
template <typename F> bool Until(TestProgramRun& run, Shots& shots, const std::string& tag, int ms, F done)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (shots.Take(run, tag) && done(shots.all.back())) return true;
        if (run.WaitProgram(100) != -1) return false;
    }
    return false;
}

// Letters and digits, one key each.
inline void Type(const TestProgramRun& run, const std::string& text)
{
    for (char c : text) run.Key(std::string(1, c).c_str());
}

// From the login screen's first page: "Log in", the name, the password and
// the form's "Log in". The caller waits for what follows (the game menu).
inline void LogIn(TestProgramRun& run, Shots& shots, const std::string& name, const std::string& password)
{
    run.Click(400, 135);
    Until(run, shots, "form", 5000, [](const XScreenshot& s) { return !IsLoginStart(s); });
    run.Click(400, 134);
    Type(run, name);
    run.Click(400, 216);
    Type(run, password);
    Until(run, shots, "typed", 500, [](const XScreenshot&) { return false; });
    run.Click(516, 348);
}

}

#endif
