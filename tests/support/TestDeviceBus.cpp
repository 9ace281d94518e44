/*
 * Runs a private D-Bus daemon and a Python service as child processes and reads back the calls the
 * service records. Both start through StartWithFirstLine, which takes their first line of output
 * as the sign that they are up: the daemon prints its address, the service "ready". The service is
 * given that address, so StartService brings the bus up first, and Stop ends the service before
 * the daemon. A pid of 0 means that child is not running.
 */
#include "support/TestDeviceBus.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/TestDirs.h"
#include "support/TestWait.h"

namespace {

const char* const kPython = "/usr/bin/python3";   // Debian's, which has the dbus module
const int kStartTimeoutMs = (int)(TestWait::kSeconds * 1000);

pid_t g_owner = 0;        // the process that started the children
pid_t g_daemon = 0;
pid_t g_service = 0;
std::string g_address;
std::string g_record;

std::string ToolPath(const char* name)
{
    return std::string(TARROW_SOURCE_DIR) + "/tools/devicebus/" + name;
}

// Asks with SIGTERM and polls 200 times, 10 ms apart, before it kills the child after about 2 s.
// The pid is set to 0 once the child is reaped, so a second call does nothing and cannot signal a
// process that got the same number later.
void StopChild(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

void StopAtExit()
{
    // A forked copy of the test program inherits this exit handler and the pids; the check keeps
    // it from stopping its parent's children.
    if (getpid() == g_owner) TestDeviceBus::Stop();
}

// Starts argv with standard output on a pipe; reads its first line into
// line. The child's pid, or 0 when it did not start or print in time.
pid_t StartWithFirstLine(const std::vector<std::string>& argv, std::string& line)
{
    int out[2];
    // Close-on-exec keeps both ends out of the programs started; otherwise another child could
    // hold the write end open and hide the end of file. The copy that dup2 puts on descriptor 1
    // does not carry the flag, so it survives execv.
    if (pipe2(out, O_CLOEXEC) != 0) return 0;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return 0;
    }
    if (pid == 0) {
        // Ends with the test program, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended before prctl took effect sends no signal any more; the changed
        // parent pid shows that case.
        if (getppid() != parent) _exit(127);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            if (!getenv("TARROW_DEVICEBUS_VERBOSE")) dup2(null, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    if (!g_owner) {
        g_owner = getpid();
        atexit(StopAtExit);
    }
    line.clear();
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= kStartTimeoutMs) break;
        struct pollfd p = { out[0], POLLIN, 0 };
        // The limit holds for the whole line, not for each byte, so every wait gets only the time
        // that is left.
        const int ready = poll(&p, 1, (int)(kStartTimeoutMs - spent));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        const ssize_t n = read(out[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            // Only the first line is taken. A child that writes to standard output later finds the
            // pipe without a reader, and that write fails.
            close(out[0]);
            return pid;
        }
        line.push_back(c);
    }
    close(out[0]);
    // Reached on a timeout, an error or an end of file before the first line end; the child is
    // ended too, so a result of 0 leaves no process behind.
    pid_t child = pid;
    StopChild(child);
    return 0;
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    // Two digits make one byte: "4142" gives "AB". An odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((char)strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

}

namespace TestDeviceBus {

const std::string& StartBus()
{
    if (g_daemon > 0) return g_address;
    std::string line;
    const std::vector<std::string> argv = { "/usr/bin/dbus-daemon", "--config-file=" + ToolPath("bus.conf"),
                                            "--nofork", "--nopidfile", "--print-address=1" };
    g_daemon = StartWithFirstLine(argv, line);
    // After a failed start both the pid and the address are empty, so the next call tries again.
    g_address = g_daemon > 0 ? line : std::string();
    if (!g_address.empty()) setenv("DBUS_SYSTEM_BUS_ADDRESS", g_address.c_str(), 1);
    return g_address;
}

bool StartService(const Options& options)
{
    StopService();
    if (StartBus().empty()) return false;
    if (g_record.empty()) g_record = TestDirs::Path("device-calls.txt");
    // The record must be emptied before the new service starts, or calls made to the former one
    // would show up in Calls.
    ClearCalls();
    std::vector<std::string> argv = { kPython, ToolPath("device-standin.py"), "--address", g_address,
                                      "--record", g_record, "--delay-ms", std::to_string(options.delayMs) };
    if (options.answerImei) {
        argv.push_back("--imei");
        argv.push_back(options.imei);
    } else {
        argv.push_back("--imei-error");
        argv.push_back(options.imeiError);
    }
    std::string line;
    g_service = StartWithFirstLine(argv, line);
    // Any other first line counts as a failed start; StopChild sets g_service to 0, which makes
    // the result false.
    if (g_service > 0 && line != "ready") StopChild(g_service);
    return g_service > 0;
}

void StopService()
{
    StopChild(g_service);
}

std::vector<Call> Calls()
{
    std::vector<Call> calls;
    std::ifstream in(g_record);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        Call call;
        // Fields are split at tabs, the method as plain text and the arguments in hex: "m", tab,
        // "4142", tab, "43" gives method m with "AB" and "C". Empty lines are skipped.
        if (!std::getline(fields, call.method, '\t')) continue;
        while (std::getline(fields, field, '\t')) call.args.push_back(FromHex(field));
        calls.push_back(call);
    }
    return calls;
}

std::vector<Call> Calls(const std::string& method)
{
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.method == method) out.push_back(c);
    return out;
}

void ClearCalls()
{
    if (g_record.empty()) return;
    FILE* f = fopen(g_record.c_str(), "w");
    if (f) fclose(f);
}

void UseNoBus()
{
    // With the daemon's pid back at 0, a later StartBus starts a new bus and sets the variable
    // again.
    Stop();
    const std::string missing = "unix:path=" + TestDirs::Path("no-such-bus-socket");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", missing.c_str(), 1);
}

void Stop()
{
    StopService();
    StopChild(g_daemon);
    g_address.clear();
}

}
