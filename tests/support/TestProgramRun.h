#ifndef TARROW_TESTS_TESTPROGRAMRUN_H
#define TARROW_TESTS_TESTPROGRAMRUN_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "XScreenshot.h"

/*
===============================================================================

    One whole client run for end-to-end tests.

    The program runs in a mount namespace of its own: a private /tmp (the
    single-instance lock is its own; the X server's socket folder is bound
    into it) and a private home folder bound over the user's home directory
    from the password database, so "~/.Tribrawl" is its own and nothing of
    the real home is touched. It talks to the test program's Xvfb
    (TestDisplay) and to a private device bus (dbus-daemon with the device
    stand-in) whose socket lies in the private /tmp. The program is the
    build's tribrawl-checked unless told otherwise: its renderer checks its
    GL state at every flush (graphics/TarrowGLES2StateContract.h) and aborts
    on a difference.

    With networkNamespace the run gets a network namespace of its own
    ("ip netns", loopback up unless asked otherwise) and, with server, a vorl-server listening
    there on 127.0.0.1:5000 (game port 5001). Both need root; Start returns
    the reason when namespaces are not permitted, for GTEST_SKIP.

    For two clients: the second run joins the first's network namespace
    (joinNetwork; it starts no server of its own). Each run takes an Xvfb
    of its own (ownDisplay), so screens, pointers and keys stay apart and
    runs of several test programs can go on at the same time. A run's program can be stopped and started again on the same
    home (a restart), and its server too (the database stays).

    Everything started is stopped by Stop or the destructor (and with the
    test program: the children carry a parent-death signal).

===============================================================================
*/
class TestProgramRun {
public:
    struct Options {
        std::string program;                 // default: the build's src/tribrawl-checked
        bool networkNamespace = false;
        bool loopbackUp = true;              // false: no network at all in it
        bool server = false;                 // needs networkNamespace
        std::string serverPath;              // the vorl-server binary
        std::vector<std::string> serverArgs; // extra options
        bool serverConsole = false;          // the server reads ServerConsole's commands
        bool deviceBus = true;
        bool ownDisplay = true;              // an Xvfb of its own, else the test program's
        const TestProgramRun* joinNetwork = nullptr;  // the network namespace of this (started) run
        std::vector<std::string> deviceArgs; // extra options of the device stand-in
        std::string preload;                 // a library preloaded into the program (after any of the build's)
        std::vector<std::string> environment;  // "NAME=value" settings for the program
    };

    // The build's program with the GL state check: src/tribrawl-checked.
    static std::string CheckedProgram();

    explicit TestProgramRun(const Options& options);
    ~TestProgramRun();
    TestProgramRun(const TestProgramRun&) = delete;
    TestProgramRun& operator=(const TestProgramRun&) = delete;

    // "" once everything runs, else why not (namespaces not permitted, a
    // part that did not start).
    std::string Start();
    // Stops the program, the server, the bus; removes the network namespace.
    void Stop();

    // The program alone, on the same home, bus and network: a restart.
    // StopProgram sends signal (SIGKILL: killed at once) and waits.
    std::string StartProgram();
    void StopProgram(int signal = SIGTERM);
    // The server alone (killed with signal, started again on the same database).
    void StopServer(int signal = SIGTERM);
    std::string StartServer();

    // SIGSTOP: the program stands still, its display keeps its last picture,
    // and once the pause lasts over a second its clock stands still too (a
    // frame step over a second counts 0.001 s): what it is to show next waits
    // for the test. ResumeProgram continues it, a second and a little after
    // the pause at the earliest.
    void PauseProgram();
    void ResumeProgram();

    bool ProgramRunning();
    // The program's process id, 0 when it is not started.
    pid_t ProgramPid() const { return program; }
    // The program's wait status once it ended within ms, else -1.
    int WaitProgram(int ms);

    // The display as it is now; 0 when it could not be read.
    int Screenshot(XScreenshot& out) const;
    // Pointer press and release at (x, y); a key by its keysym name ("Return").
    void Click(int x, int y) const;
    // Press at (x0, y0), move to (x1, y1) in steps over about ms, release there.
    void Drag(int x0, int y0, int x1, int y1, int ms = 300) const;
    void Key(const char* keysymName) const;

    // One command line to the server's console (serverConsole); false when
    // it could not be written.
    bool ServerConsole(const std::string& line) const;

    // Runs a shell command (no single quotes) inside the network namespace;
    // its exit status, -1 without one.
    int RunInNetwork(const std::string& command) const;

    // Paths as the test sees them.
    const std::string& Folder() const { return folder; }       // everything of this run
    const std::string& PrivateHome() const { return home; }
    const std::string& PrivateTmp() const { return tmp; }
    const std::string& RealHome() const { return realHome; }
    std::string ProgramLog() const;
    std::string ServerLog() const;
    // Files below the private home, relative to it, sorted.
    std::vector<std::string> HomeFiles() const;

    const std::string& DisplayName() const { return display; }
    // The calls the device stand-in recorded, one per line.
    std::string DeviceCalls() const;

private:
    std::string Screen() const;  // the display in use, the test program's before the start
    struct _XDisplay* OpenScreen() const;  // a connection to it for XTest input, or null
    std::string CheckNamespaces();
    std::string StartBus();
    std::string ConsolePath() const;

    Options options;
    std::string folder, home, tmp, realHome, netns, display;
    pid_t program = 0, server = 0, daemon = 0, standin = 0, xvfb = 0;
    int programStatus = 0;
    double pausedAt = -1;   // when PauseProgram stopped it, -1 while it runs
    int netnsMade = 0;
};

#endif
