#include "support/TestProgramRun.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestDisplay.h"
#include "support/TestWait.h"

namespace {

const int kStartTimeoutMs = (int)(TestWait::kSeconds * 1000);
const char* const kBusSocket = "tarrow-bus";   // in the private /tmp

// A file that cannot be opened reads as "", so WaitFirstLine can poll for one its child has not
// created yet.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line of a file once it was written, within ms; "" on timeout.
std::string WaitFirstLine(const std::string& path, int ms, pid_t alive)
{
    for (int waited = 0; waited < ms; waited += 20) {
        const std::string text = ReadFile(path);
        // The newline is awaited so that a half-written line is not taken for the whole one.
        const size_t end = text.find('\n');
        if (end != std::string::npos) return text.substr(0, end);
        // A child that has ended will write no more, so the wait stops early. This also reaps it;
        // StopChild copes, as its waitpid then returns -1, which ends its wait too.
        if (alive > 0 && waitpid(alive, nullptr, WNOHANG) == alive) return "";
        usleep(20000);
    }
    return "";
}

// Enters the named network namespace; 1 when done.
int EnterNetwork(const std::string& netns)
{
    const std::string path = "/run/netns/" + netns;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Moves only the calling process, which is why this is called in a child after the fork: the
    // test program keeps its own network.
    const int ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

// Starts argv with standard output and error on outFile (in netns when not
// empty); ends with the test program. The pid, or 0.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile, const std::string& netns,
            const std::string& inFile = std::string())
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid > 0 ? pid : 0;
    // The death signal is not sent for a parent that died before this call, so the parent is
    // compared with the pid taken before the fork.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // A group of its own lets StopChild reach the child's own children too, through the negative
    // pid.
    setpgid(0, 0);
    if (!netns.empty() && !EnterNetwork(netns)) _exit(126);
    // A pipe's reader that holds its writing end too never sees its end.
    const int in = inFile.empty() ? open("/dev/null", O_RDONLY) : open(inFile.c_str(), O_RDWR);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) { dup2(out, 1); dup2(out, 2); }
    std::vector<char*> args;
    // The pointers lead into argv's strings, which must stay unchanged until execv has copied
    // them.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // There is no search of PATH, so argv[0] must be a path. The call returns only on failure.
    execv(args[0], args.data());
    _exit(127);
}

// signal to the child's group, SIGKILL when it has not ended by the wait's
// deadline (a busy machine may take seconds over a clean end).
void StopChild(pid_t& pid, int signal = SIGTERM)
{
    // Zero must not reach kill, which would take it as the test program's own process group.
    if (pid <= 0) return;
    kill(-pid, signal);
    // The group exists only once the child has run setpgid; a child stopped right after the fork
    // is reached by its pid alone.
    kill(pid, signal);
    // A paused child takes the signal once it continues.
    kill(-pid, SIGCONT);
    kill(pid, SIGCONT);
    if (TestWait::Until([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, [] { usleep(10000); })) {
        pid = 0;
        return;
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// Ending EGL unloads the Mesa driver, and the leak checker cannot name the
// driver's once-per-process allocations once it is gone. Under ASan the
// program gets the driver preloaded (after the ASan runtime, which must come
// first), so it stays loaded and the suppressions match it by name.
void KeepDriverLoaded()
{
    std::string runtime;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) {
            // Returning 0 keeps the iteration going over all loaded libraries. The path stays
            // empty when the ASan runtime is not loaded as a shared library, and then nothing is
            // preloaded.
            if (info->dlpi_name && strstr(info->dlpi_name, "libasan.so")) *(std::string*)out = info->dlpi_name;
            return 0;
        },
        &runtime);
    if (runtime.empty()) return;
    for (const char* driver : { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so" }) {
        if (access(driver, R_OK) != 0) continue;
        setenv("LD_PRELOAD", (runtime + ":" + driver).c_str(), 1);
        return;
    }
}

// The command's exit code, or -1 when the shell was ended by a signal or system itself failed.
int Shell(const std::string& command)
{
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Together with the pid it keeps namespace names apart: the second run of process 4711 gets
// "tarrow-e2e-4711-2".
int g_runs = 0;
}

std::string TestProgramRun::CheckedProgram()
{
    return std::string(TARROW_BINARY_DIR) + "/src/tribrawl-checked";
}

TestProgramRun::TestProgramRun(const Options& o) : options(o)
{
    if (options.program.empty()) options.program = CheckedProgram();
    char tmpl[] = "/tmp/tarrow-e2e-XXXXXX";
    // mkdtemp writes the name into the array, which therefore cannot be a literal. On failure
    // folder stays empty, and CheckNamespaces reports that.
    if (mkdtemp(tmpl)) folder = tmpl;
    home = folder + "/home";
    tmp = folder + "/tmp";
    mkdir(home.c_str(), 0755);
    mkdir(tmp.c_str(), 01777);
    // mkdir's mode is cut by the umask (01777 becomes 01755 under 022), so the full mode is set
    // again.
    chmod(tmp.c_str(), 01777);
    mkdir((tmp + "/.X11-unix").c_str(), 01777);
    if (struct passwd* entry = getpwuid(getuid())) realHome = entry->pw_dir ? entry->pw_dir : "";
    netns = "tarrow-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++g_runs);
}

TestProgramRun::~TestProgramRun()
{
    // The children must end before their files are removed. The binds over the real home and /tmp
    // exist only in the program's mount namespace, so the removal does not follow them.
    Stop();
    if (!folder.empty() && !getenv("TARROW_KEEP_SCRATCH")) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// Besides checking, this makes the run's network namespace or takes over the name of the joined
// one.
std::string TestProgramRun::CheckNamespaces()
{
    if (folder.empty()) return "no scratch folder";
    struct stat st;
    if (realHome.empty() || realHome == "/" || stat(realHome.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the user has no home directory of its own";
    if (geteuid() != 0) return "mount and network namespaces need root";
    // The trial runs in a child because a successful unshare would move the test program itself
    // into the new namespace.
    const pid_t pid = fork();
    if (pid == 0) {
        const int ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "mount namespaces are not permitted here";
    if (options.joinNetwork) {
        if (options.joinNetwork->netnsMade == 0) return "the run to join has no network namespace";
        // netnsMade stays 0 here, so Stop leaves the namespace to the run that made it, and
        // RunInNetwork works only through that run.
        netns = options.joinNetwork->netns;
        options.networkNamespace = true;
    } else if (options.networkNamespace) {
        if (Shell("ip netns add " + netns + " >/dev/null 2>&1") != 0) return "network namespaces are not permitted here";
        // Set before the loopback step, so that Stop deletes the namespace even when that step
        // fails.
        netnsMade = 1;
        if (options.loopbackUp && Shell("ip -n " + netns + " link set lo up >/dev/null 2>&1") != 0) return "loopback could not be set up";
    }
    return "";
}

std::string TestProgramRun::StartBus()
{
    const std::string conf = folder + "/bus.conf";
    std::string text = ReadFile(std::string(TARROW_SOURCE_DIR) + "/tools/devicebus/bus.conf");
    const size_t at = text.find("<listen>");
    const size_t end = text.find("</listen>");
    if (at == std::string::npos || end == std::string::npos) return "tools/devicebus/bus.conf has no listen line";
    // This is the path outside the program's mount namespace; inside, the same socket appears
    // directly under /tmp.
    const std::string address = "unix:path=" + tmp + "/" + kBusSocket;
    // The 9 is the length of "</listen>", so the closing tag is replaced as well.
    text.replace(at, end + 9 - at, "<listen>" + address + "</listen>");
    std::ofstream(conf) << text;
    // The address printed on standard output serves as the sign that the bus has started.
    daemon = Spawn({ "/usr/bin/dbus-daemon", "--config-file=" + conf, "--nofork", "--nopidfile", "--print-address=1" },
                   folder + "/bus.out", "");
    if (WaitFirstLine(folder + "/bus.out", kStartTimeoutMs, daemon).empty()) return "dbus-daemon did not start";
    std::vector<std::string> argv = { "/usr/bin/python3", std::string(TARROW_SOURCE_DIR) + "/tools/devicebus/device-standin.py",
                                      "--address", address, "--record", folder + "/device-calls.txt" };
    argv.insert(argv.end(), options.deviceArgs.begin(), options.deviceArgs.end());
    standin = Spawn(argv, folder + "/standin.out", "");
    if (WaitFirstLine(folder + "/standin.out", kStartTimeoutMs, standin) != "ready") return "the device stand-in did not start";
    return "";
}

std::string TestProgramRun::StartServer()
{
    if (server > 0) return "";
    if (options.serverPath.empty()) return "no vorl-server path given";
    // Fixed ports do not clash between runs, since Start refuses a server without a network
    // namespace. The database and log paths stay the same, so a server started again after
    // StopServer finds its earlier files.
    std::vector<std::string> argv = { options.serverPath, "--listen", "127.0.0.1", "--lobby-port", "5000",
                                      "--game-port", "5001", "--db", folder + "/vorl-server.db",
                                      "--log", folder + "/vorl-server.log" };
    argv.insert(argv.end(), options.serverArgs.begin(), options.serverArgs.end());
    const std::string console = options.serverConsole ? ConsolePath() : std::string();
    if (!console.empty()) {
        // A pipe left by an earlier server of this run is used again. Spawn opens it for reading
        // and writing, so that open does not wait for a writer.
        if (mkfifo(console.c_str(), 0600) != 0 && errno != EEXIST) return "cannot make the server's console pipe";
        argv.push_back("--console");
    }
    server = Spawn(argv, folder + "/vorl-server.out", netns, console);
    const std::string ready = WaitFirstLine(folder + "/vorl-server.out", kStartTimeoutMs, server);
    // The prefix is 11 characters with its closing space, so port 50001 would not match; the "" of
    // a timeout does not match either.
    if (ready.compare(0, 11, "lobby 5000 ") != 0) return "vorl-server did not start: " + ReadFile(folder + "/vorl-server.out");
    return "";
}

std::string TestProgramRun::StartProgram()
{
    if (program > 0) return "";
    if (display.empty()) display = options.ownDisplay ? TestDisplay::StartExtra(xvfb) : TestDisplay::Start();
    if (display.empty()) return "Xvfb did not start";
    const std::string log = folder + "/program.log";
    const std::string useNetns = options.networkNamespace ? netns : "";
    const pid_t parent = getpid();
    // The parent returns without waiting for the program to come up. A failed set-up shows later
    // as the child's exit code: 120 for the network, 121 for the mounts, 122 for the home, 127 for
    // exec or a lost parent.
    program = fork();
    if (program < 0) { program = 0; return "fork failed"; }
    if (program > 0) return "";

    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    // Opened before the mounts, because the scratch folder lies in the real /tmp, which they hide.
    // Appending keeps the output of earlier starts in the same run.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) { dup2(out, 1); dup2(out, 2); }
    setenv("DISPLAY", display.c_str(), 1);
    KeepDriverLoaded();
    if (!options.preload.empty()) {
        const char* before = getenv("LD_PRELOAD");
        // The ASan runtime and driver stay in front, giving "runtime:driver:extra".
        const std::string all = (before && *before ? std::string(before) + ":" : std::string()) + options.preload;
        setenv("LD_PRELOAD", all.c_str(), 1);
    }
    // putenv keeps the pointer it is given, hence the copy. These settings can override DISPLAY
    // and LD_PRELOAD, but not HOME or the bus addresses, which are set further down.
    for (const std::string& setting : options.environment) putenv(strdup(setting.c_str()));
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (!useNetns.empty() && !EnterNetwork(useNetns)) { perror("setns"); _exit(120); }
    // The X socket folder first, then the private /tmp over the real one
    // (recursively, so the bound folders come along), and the home. A build
    // tree inside /tmp stays reachable at its own path.
    std::string buildTop;
    // For "/tmp/build/src/x" the top is "/tmp/build", and dropping the first 4 characters gives
    // "/build" to put under the private tmp.
    if (options.program.compare(0, 5, "/tmp/") == 0) buildTop = options.program.substr(0, options.program.find('/', 5));
    const std::string buildInside = buildTop.empty() ? std::string() : tmp + buildTop.substr(4);
    if (!buildInside.empty()) mkdir(buildInside.c_str(), 0755);
    // Private propagation keeps the mounts from showing outside. The order matters: every source
    // path in the real /tmp must be bound before the last mount covers it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("/tmp/.X11-unix", (tmp + "/.X11-unix").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        (!buildTop.empty() && mount(buildTop.c_str(), buildInside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) ||
        mount(home.c_str(), realHome.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(tmp.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        perror("mount");
        _exit(121);
    }
    // Entered by path after the mounts, since a working directory held from before would still be
    // the covered one.
    if (chdir(realHome.c_str()) != 0) _exit(122);
    setenv("HOME", realHome.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The path is the one seen inside the private /tmp. Without a device bus the variable names a
    // socket StartBus does not make, because a client with no address set would turn to the
    // system's own bus.
    if (options.deviceBus) setenv("DBUS_SYSTEM_BUS_ADDRESS", (std::string("unix:path=/tmp/") + kBusSocket).c_str(), 1);
    else setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/tmp/no-bus", 1);
    execl(options.program.c_str(), options.program.c_str(), (char*)nullptr);
    perror("exec");
    _exit(127);
}

std::string TestProgramRun::Start()
{
    std::string why = CheckNamespaces();
    // Asked before the next check, because joining has already switched networkNamespace on.
    if (why.empty() && options.server && options.joinNetwork) why = "a run that joins a network uses its server";
    if (why.empty() && options.server && !options.networkNamespace) why = "the server runs only in a network namespace";
    if (why.empty() && options.deviceBus) why = StartBus();
    if (why.empty() && options.server) why = StartServer();
    if (why.empty()) why = StartProgram();
    // Whatever was started before the failing step is taken down again.
    if (!why.empty()) Stop();
    return why;
}

void TestProgramRun::StopProgram(int signal)
{
    // StopChild drops the exit status, so programStatus does not change here.
    StopChild(program, signal);
    pausedAt = -1;
}

void TestProgramRun::PauseProgram()
{
    if (program <= 0 || pausedAt >= 0) return;
    kill(program, SIGSTOP);
    pausedAt = TestWait::Now();
}

void TestProgramRun::ResumeProgram()
{
    if (pausedAt < 0) return;
    // A pause lasts at least 1.2 seconds: paused at 10.0 and resumed at 10.5, this sleeps the
    // remaining 0.7.
    const double left = pausedAt + 1.2 - TestWait::Now();
    if (left > 0) usleep((useconds_t)(left * 1e6));
    if (program > 0) kill(program, SIGCONT);
    pausedAt = -1;
}

void TestProgramRun::StopServer(int signal) { StopChild(server, signal); }

std::string TestProgramRun::ConsolePath() const
{
    return folder + "/vorl-server.in";
}

bool TestProgramRun::ServerConsole(const std::string& line) const
{
    if (server <= 0 || !options.serverConsole) return false;
    // Without a reader a non-blocking open of the pipe fails at once instead of hanging the test.
    const int fd = open(ConsolePath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    // True means that the whole line is in the pipe, not that the server has read it.
    const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return written;
}

void TestProgramRun::Stop()
{
    // The program goes first, so it does not see its server or bus vanish while it is still
    // running.
    StopChild(program);
    StopChild(server);
    StopChild(standin);
    StopChild(daemon);
    TestDisplay::StopExtra(xvfb);
    if (netnsMade) {
        Shell("ip netns del " + netns + " >/dev/null 2>&1");
        netnsMade = 0;
    }
}

bool TestProgramRun::ProgramRunning()
{
    // A result of -1 alone is not enough: with no program WaitProgram returns programStatus,
    // whatever that holds. The pid is looked at second because the call clears it when the program
    // has ended.
    return WaitProgram(0) == -1 && program > 0;
}

// The raw wait status, to be read with WIFEXITED and the like, or -1 while the program still runs.
// It is kept for later calls, since a child can be reaped only once.
int TestProgramRun::WaitProgram(int ms)
{
    if (program <= 0) return programStatus;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program) {
            program = 0;
            programStatus = status;
            return status;
        }
        // Tested after the poll, so 0 ms still looks once; 25 ms polls at 0, 10, 20 and 30.
        if (waited >= ms) return -1;
        usleep(10000);
    }
}

std::string TestProgramRun::Screen() const
{
    // A run with its own display gives "" until that has started, rather than falling back to the
    // shared one.
    if (!display.empty() || options.ownDisplay) return display;
    return TestDisplay::Start();
}

Display* TestProgramRun::OpenScreen() const
{
    const std::string name = Screen();
    return name.empty() ? nullptr : XOpenDisplay(name.c_str());
}

int TestProgramRun::Screenshot(XScreenshot& out) const
{
    const std::string name = Screen();
    return name.empty() ? 0 : out.Capture(name.c_str());
}

void TestProgramRun::Click(int x, int y) const
{
    Display* d = OpenScreen();
    if (!d) return;
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    // The X server holds the release back for 50 ms after the press.
    XTestFakeButtonEvent(d, 1, False, 50);
    // Waits until the X server has handled the requests, not until the program has reacted to
    // them.
    XSync(d, False);
    XCloseDisplay(d);
}

void TestProgramRun::Drag(int x0, int y0, int x1, int y1, int ms) const
{
    Display* d = OpenScreen();
    if (!d) return;
    const int steps = 10;
    XTestFakeMotionEvent(d, -1, x0, y0, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    // Multiplying before dividing makes the last step land exactly on the end point. From 100 to
    // 200 the stops are 110, 120 and so on; with 200 ms each move is delayed by 20.
    for (int i = 1; i <= steps; i++)
        XTestFakeMotionEvent(d, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, (unsigned long)(ms / steps));
    XTestFakeButtonEvent(d, 1, False, 50);
    XSync(d, False);
    XCloseDisplay(d);
}

void TestProgramRun::Key(const char* keysymName) const
{
    Display* d = OpenScreen();
    if (!d) return;
    // An unknown name, or a key missing from the keyboard map, gives code 0, and nothing is sent.
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
    if (code) {
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 30);
        XSync(d, False);
    }
    XCloseDisplay(d);
}

int TestProgramRun::RunInNetwork(const std::string& command) const
{
    if (!netnsMade) return -1;
    // The command is wrapped in single quotes, so it must not contain one itself.
    return Shell("ip netns exec " + netns + " sh -c '" + command + "'");
}

std::string TestProgramRun::ProgramLog() const { return ReadFile(folder + "/program.log"); }
std::string TestProgramRun::ServerLog() const
{
    // A run that joined a network has no server of its own, so the log is read from the other
    // run's folder.
    return ReadFile((options.joinNetwork ? options.joinNetwork->folder : folder) + "/vorl-server.log");
}
std::string TestProgramRun::DeviceCalls() const { return ReadFile(folder + "/device-calls.txt"); }

std::vector<std::string> TestProgramRun::HomeFiles() const
{
    // Folders are listed as well as files, relative to the home. An error while walking ends the
    // list with what was found so far.
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        files.push_back(std::filesystem::relative(it->path(), home).string());
    // Directory order is unspecified, so sorting makes the result comparable between runs.
    std::sort(files.begin(), files.end());
    return files;
}
