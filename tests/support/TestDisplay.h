#ifndef TARROW_TESTS_TESTDISPLAY_H
#define TARROW_TESTS_TESTDISPLAY_H

#include <sys/types.h>

#include <string>

// A private X server for one test program: Xvfb on a free display number,
// 800 x 480 x 24, started on first use and stopped when the program exits.
// Start() sets DISPLAY for this process (and the children it starts). A test
// program started by another one (a death test's child) uses its parent's
// server, named in TARROW_TEST_DISPLAY, and leaves it running.
namespace TestDisplay {
// Returns the display name (":N"), or "" when Xvfb could not be started.
const std::string& Start(int width = 800, int height = 480, int depth = 24);
void Stop();

// Another Xvfb of the same kind, for tests that need more than one screen
// (two whole clients side by side). Sets no environment; the caller stops it.
// The display name, or "" with pid 0.
std::string StartExtra(pid_t& pid, int width = 800, int height = 480, int depth = 24);
void StopExtra(pid_t& pid);
}

#endif
