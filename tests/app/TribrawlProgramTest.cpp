#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "support/TestDisplay.h"
#include "support/TestWait.h"

namespace {

const char* const LOCK = "/tmp/vorl_app.lock";

// Runs this test program in a mount namespace of its own whose /tmp is a
// scratch folder (the X server's socket folder bound into it), so that the
// program's fixed lock path never touches the real /tmp.
class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        KeepWholeStacksInThePrograms();
        if (TestDisplay::Start().empty()) return;
        // A folder of our own (never removed recursively: inside the namespace
        // it holds a bind of the real X socket folder).
        char tmpl[] = "/tmp/tarrow-app-ns-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        privateDir = tmpl;
        const std::string sockets = privateDir + "/.X11-unix";
        mkdir(sockets.c_str(), 0777);
        if (unshare(CLONE_NEWNS) != 0) return;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        if (mount("/tmp/.X11-unix", sockets.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        // A build tree inside /tmp stays reachable at its own path.
        const std::string program = TRIBRAWL_PATH;
        if (program.compare(0, 5, "/tmp/") == 0) {
            const std::string top = program.substr(0, program.find('/', 5));
            const std::string inside = privateDir + top.substr(4);
            buildBind = inside;
            mkdir(inside.c_str(), 0755);
            if (mount(top.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return;
        }
        if (mount(privateDir.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            umount2(sockets.c_str(), MNT_DETACH);
            return;
        }
        privateTmp = true;
    }
    // The program brings EGL up and ends it, and ending it unloads the Mesa driver,
    // whose allocations the leak checker then cannot name from a frame-pointer walk
    // (the system libraries keep no frame pointers). The started programs record
    // whole stacks at each allocation instead: those reach libEGL, which stays loaded.
    static void KeepWholeStacksInThePrograms() {
        const char* old = getenv("ASAN_OPTIONS");
        std::string options = old && *old ? std::string(old) + ":" : std::string();
        setenv("ASAN_OPTIONS", (options + "fast_unwind_on_malloc=0").c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (privateDir.empty()) return;
        if (privateTmp) umount2("/tmp", MNT_DETACH);
        const std::string sockets = privateDir + "/.X11-unix";
        umount2(sockets.c_str(), MNT_DETACH);
        if (!buildBind.empty()) {
            umount2(buildBind.c_str(), MNT_DETACH);
            rmdir(buildBind.c_str());
            buildBind.clear();
        }
        unlink((privateDir + "/vorl_app.lock").c_str());
        rmdir(sockets.c_str());
        rmdir(privateDir.c_str());
        privateTmp = false;
        privateDir.clear();
    }
    void SetUp() override {
        if (!privateTmp) GTEST_SKIP() << "needs a private mount namespace (root)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        unlink(LOCK);
    }
    void TearDown() override {
        for (pid_t p : started) {
            if (p > 0 && kill(p, 0) == 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        }
        if (d) XCloseDisplay(d);
    }

    pid_t Start() {
        pid_t pid = fork();
        if (pid == 0) {
            execl(TRIBRAWL_PATH, TRIBRAWL_PATH, (char*)nullptr);
            _exit(127);
        }
        started.push_back(pid);
        return pid;
    }

    // The exit status, or -1 when the process has not ended within the wait's deadline.
    int WaitExit(pid_t pid) {
        int status = 0;
        if (!TestWait::Until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, [] { usleep(10000); })) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    // The top-level windows whose WM_CLASS is the engine's.
    std::vector<Window> EngineWindows() {
        std::vector<Window> out;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XSync(d, False);
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
        for (unsigned i = 0; i < count; i++) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], XA_WM_CLASS, 0, 64, False, XA_STRING, &type, &format, &items,
                                   &after, &data) == Success && data) {
                if (std::string((const char*)data, items) == "TarrowEngineApp") out.push_back(children[i]);
                XFree(data);
            }
        }
        if (children) XFree(children);
        return out;
    }

    // Waits for the program's window to be mapped; 0 when it is not within the wait's deadline.
    Window WaitForWindow() {
        Window mapped = 0;
        TestWait::Until(
            [&] {
                for (Window w : EngineWindows()) {
                    XWindowAttributes a;
                    if (!mapped && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) mapped = w;
                }
                return mapped != 0;
            },
            [] { usleep(20000); });
        return mapped;
    }

    void Close(Window w) {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
    }

    static std::string ReadLock() {
        std::ifstream in(LOCK, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static bool privateTmp;
    static std::string privateDir;
    static std::string buildBind;
    Display* d = nullptr;
    std::vector<pid_t> started;
};

bool ProgramTest::privateTmp = false;
std::string ProgramTest::privateDir;
std::string ProgramTest::buildBind;

TEST_F(ProgramTest, StartsOnceShowsItsWindowAndEndsWhenClosed) {
    const pid_t first = Start();
    const Window w = WaitForWindow();
    ASSERT_NE(w, 0u) << "no window";
    EXPECT_EQ(ReadLock(), std::to_string(first));

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 480);
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        EXPECT_STREQ(name, "Tribrawl");
        XFree(name);
    }

    // A second start ends at once with status 0 and opens no window.
    const pid_t second = Start();
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(EngineWindows().size(), 1u);
    EXPECT_EQ(ReadLock(), std::to_string(first));

    Close(w);
    EXPECT_EQ(WaitExit(first), 0);
    // The lock stays with the ended copy's id; the next start replaces it.
    EXPECT_EQ(ReadLock(), std::to_string(first));
}

TEST_F(ProgramTest, StaleLockIsReplaced) {
    {
        std::ofstream out(LOCK);
        out << "garbage";
    }
    const pid_t pid = Start();
    const Window w = WaitForWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(ReadLock(), std::to_string(pid));
    Close(w);
    EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(ProgramTest, LiveLockEndsAtOnce) {
    {
        std::ofstream out(LOCK);
        out << getpid();
    }
    const pid_t pid = Start();
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_TRUE(EngineWindows().empty());
    EXPECT_EQ(ReadLock(), std::to_string(getpid()));
}

// Without a display the program cannot run: it says so and ends with 1.
TEST_F(ProgramTest, NoDisplayEndsWithAMessageAndStatus1) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        setenv("DISPLAY", ":9999", 1);
        execl(TRIBRAWL_PATH, TRIBRAWL_PATH, (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    started.push_back(pid);
    EXPECT_EQ(WaitExit(pid), 1);
    std::string text;
    char b[4096];
    ssize_t n;
    while ((n = read(out[0], b, sizeof b)) > 0) text.append(b, (size_t)n);
    close(out[0]);
    EXPECT_NE(text.find("Tribrawl cannot start: the X display \":9999\" could not be opened"), std::string::npos)
        << text;
}

}
