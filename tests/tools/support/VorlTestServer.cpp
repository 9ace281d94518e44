/*
 * Runs the server as a child process and gives tests helpers to inspect its log, memory and
 * database. Start forks, points the child's standard input and output at pipes, and learns the
 * ports from the first line the child prints. From then on pid and console hold the running state,
 * which Stop and Kill reset so that the object can be started again. The log is followed by
 * rereading its file.
 */
#include "VorlTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

bool VorlTestServer::Start(const std::vector<std::string>& arguments)
{
    Stop();
    int out[2];
    // Close-on-exec keeps the original pipe ends out of the executed server; the dup2 copies on
    // descriptors 0 and 1 lack the flag and survive.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    int input[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    const char* other = getenv("VORL_SERVER_BINARY");
    // Port 0 lets the system pick a free port, so the real numbers are known only from the
    // server's output. The extra arguments follow these defaults.
    std::vector<std::string> args = {other && *other ? other : VORL_SERVER_PATH, "--lobby-port", "0", "--game-port", "0",
                                     "--db", GetDatabase(), "--log", folder + "/server.log"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Ends with the test program, even when it crashes or aborts.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended between fork and prctl, in which case no death signal would
        // come; a changed parent id reveals that.
        if (getppid() != parent) _exit(127);
        dup2(out[1], 1);
        dup2(input[0], 0);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied
        // from the test program.
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or read would not see the end of output if
    // the server exits early.
    close(out[1]);
    close(input[0]);
    console = input[1];
    std::string line;
    const double end = TestWait::Now() + TestWait::kSeconds;
    // The line may arrive in pieces, and each poll waits at most 100 ms so that the deadline is
    // checked again.
    while (line.find('\n') == std::string::npos && TestWait::Now() < end) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char b[256];
        const ssize_t n = read(out[0], b, sizeof b);
        if (n <= 0) break;
        line.append(b, (size_t)n);
    }
    close(out[0]);
    // "lobby 40001 game 40002" sets both ports; anything that yields fewer than two numbers ends
    // the child again.
    if (sscanf(line.c_str(), "lobby %d game %d", &lobbyPort, &gamePort) != 2) {
        Stop();
        return false;
    }
    return true;
}

int VorlTestServer::Stop()
{
    if (console >= 0) close(console);
    console = -1;
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    pid_t r = 0;
    // waitpid with WNOHANG returns 0 while the child still runs, so r stays 0 only when the
    // deadline passes, and then SIGKILL follows.
    TestWait::Until([&] { return (r = waitpid(pid, &status, WNOHANG)) != 0; }, [] { usleep(10000); });
    if (r == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        // A forced kill is reported as -1, like an end by any other signal.
        status = -1;
    }
    pid = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool VorlTestServer::Console(const std::string& line)
{
    const std::string text = line + "\n";
    return console >= 0 && write(console, text.data(), text.size()) == (ssize_t)text.size();
}

void VorlTestServer::Kill()
{
    if (console >= 0) close(console);
    console = -1;
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string VorlTestServer::ReadLog() const
{
    return VorlTestReadFile(folder + "/server.log");
}

bool VorlTestServer::WaitForLog(const std::string& text, double seconds) const
{
    return TestWait::Until([&] { return ReadLog().find(text) != std::string::npos; }, [] { usleep(10000); }, seconds);
}

bool VorlTestServer::WaitForLogCount(const std::string& text, int count, double seconds) const
{
    return TestWait::Until([&] { return CountInLog(text) >= count; }, [] { usleep(20000); }, seconds);
}

int VorlTestServer::CountInLog(const std::string& text) const
{
    return VorlTestOccurrences(ReadLog(), text);
}

int VorlTestOccurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character further on, so overlapping hits count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int VorlTestCountLines(const std::string& log, const std::vector<std::string>& parts)
{
    int n = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline is still counted, while a final newline adds no empty
        // line.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        bool all = true;
        for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
        n += all ? 1 : 0;
        at = end + 1;
    }
    return n;
}

long VorlTestProcStatusKiB(pid_t pid, const char* field)
{
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    // The blank in the format matches any run of tabs and spaces, so "VmRSS:" followed by padding
    // and "1234 kB" gives 1234. Lines of other fields leave kib at -1.
    const std::string format = std::string(field) + ": %ld kB";
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, format.c_str(), &kib) == 1) break;
    fclose(f);
    return kib < 0 ? -1 : kib;
}

std::string VorlTestReadFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) text.append(b, n);
    fclose(f);
    return text;
}

std::vector<std::string> VorlTestSql(const std::string& db, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db;
        // SQLite can hand out a handle even when opening fails, and it has to be closed as well.
        sqlite3_close(h);
        return rows;
    }
    char* error = nullptr;
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        // A NULL column becomes empty text: the values 1, NULL and x give "1||x".
        for (int i = 0; i < n; ++i) row += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    if (sqlite3_exec(h, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(h);
    return rows;
}
