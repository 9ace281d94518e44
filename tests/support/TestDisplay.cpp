#include "support/TestDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "support/TestWait.h"

namespace {
pid_t g_pid = 0;      // 0 when the server is the parent test program's
std::string g_name;
const char* const kParentVariable = "TARROW_TEST_DISPLAY";   // the server of this program, for its children

void StopAtExit() { TestDisplay::Stop(); }
}

namespace {
// Xvfb on a free display number; its name, or "" with pid 0.
std::string Launch(pid_t& out, int width, int height, int depth) {
    out = 0;
    int fds[2];
    if (pipe(fds) != 0) return "";
    char screen[64];
    snprintf(screen, sizeof screen, "%dx%dx%d", width, height, depth);
    char fdText[16];
    snprintf(fdText, sizeof fdText, "%d", fds[1]);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test program, even when it crashes or aborts.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        setpgid(0, 0);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) { dup2(devnull, 1); dup2(devnull, 2); }
        execlp("Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", "+extension", "XTEST", "+extension", "MIT-SHM", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) { close(fds[0]); return ""; }
    char buf[32] = {0};
    size_t got = 0;
    while (got < sizeof buf - 1) {
        ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0) break;
        got += (size_t)n;
        if (memchr(buf, '\n', got)) break;
    }
    close(fds[0]);
    int number = atoi(buf);
    if (got == 0) { kill(pid, SIGKILL); waitpid(pid, nullptr, 0); return ""; }
    const std::string name = ":" + std::to_string(number);
    // Wait until the server answers.
    TestWait::Until([&] {
        Display* d = XOpenDisplay(name.c_str());
        if (d) XCloseDisplay(d);
        return d != nullptr;
    }, [] { usleep(10000); });
    out = pid;
    return name;
}

// Ask politely, then insist: a server that does not end within 2 s is killed.
void Halt(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int waited = 0;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (waited >= 200) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        usleep(10000);
        waited++;
    }
    pid = 0;
}
}

namespace TestDisplay {

const std::string& Start(int width, int height, int depth) {
    if (!g_name.empty()) return g_name;
    // A test program started by another one (a death test's child, which may
    // abort before it could stop a server of its own) uses its parent's.
    const char* parent = getenv(kParentVariable);
    if (parent && *parent) {
        g_name = parent;
        setenv("DISPLAY", g_name.c_str(), 1);
        return g_name;
    }
    pid_t pid = 0;
    const std::string name = Launch(pid, width, height, depth);
    if (name.empty()) return g_name;
    g_pid = pid;
    g_name = name;
    setenv("DISPLAY", g_name.c_str(), 1);
    setenv(kParentVariable, g_name.c_str(), 1);
    atexit(StopAtExit);
    return g_name;
}

std::string StartExtra(pid_t& pid, int width, int height, int depth) { return Launch(pid, width, height, depth); }

void StopExtra(pid_t& pid) { Halt(pid); }

void Stop() {
    if (g_pid > 0) unsetenv(kParentVariable);
    Halt(g_pid);
    g_name.clear();
}

}
