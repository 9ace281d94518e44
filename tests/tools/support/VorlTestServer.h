#ifndef TARROW_TESTS_VORLTESTSERVER_H
#define TARROW_TESTS_VORLTESTSERVER_H

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestWait.h"

// The real vorl-server process on loopback with free ports, its database and
// log in a folder of the test. The environment's VORL_SERVER_BINARY names
// another build of it to run (a benchmark beside an older one).
class VorlTestServer {
public:
    // folder holds the database ("server.db") and the log ("server.log").
    explicit VorlTestServer(const std::string& folder) : folder(folder) {}
    ~VorlTestServer() { Stop(); }
    VorlTestServer(const VorlTestServer&) = delete;
    VorlTestServer& operator=(const VorlTestServer&) = delete;

    // Starts the server with these extra arguments; true once both ports
    // listen. With "--console" among them its standard input
    // is a pipe that Console writes to.
    bool Start(const std::vector<std::string>& arguments = {});
    // One console command line.
    bool Console(const std::string& line);
    // SIGTERM and wait (SIGKILL when it has not ended by the wait's deadline);
    // the exit status, or -1.
    int Stop();
    // SIGKILL: the server gets no chance to close anything.
    void Kill();
    bool IsRunning() const { return pid > 0; }

    // The server's process id (-1 when it does not run).
    pid_t GetPid() const { return pid; }
    int GetLobbyPort() const { return lobbyPort; }
    int GetGamePort() const { return gamePort; }
    std::string GetDatabase() const { return folder + "/server.db"; }
    // The whole log so far.
    std::string ReadLog() const;
    // Waits until the log holds text, for at most seconds of real time; false
    // when it never did.
    bool WaitForLog(const std::string& text, double seconds = TestWait::kSeconds) const;
    // Waits until the log holds text at least count times, for at most seconds
    // of real time.
    bool WaitForLogCount(const std::string& text, int count, double seconds = TestWait::kSeconds) const;
    // How often the log holds text now.
    int CountInLog(const std::string& text) const;

private:
    std::string folder;
    pid_t pid = -1;
    int console = -1;
    int lobbyPort = 0, gamePort = 0;
};

// The whole content of a file ("" when it cannot be read).
std::string VorlTestReadFile(const std::string& path);
// How often what occurs in text.
int VorlTestOccurrences(const std::string& text, const std::string& what);
// Lines of log that contain every one of the parts.
int VorlTestCountLines(const std::string& log, const std::vector<std::string>& parts);
// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
long VorlTestProcStatusKiB(pid_t pid, const char* field);
// Runs SQL on a stopped server's database; the rows of a SELECT (each
// column as text, joined by '|'). A failure is the test's.
std::vector<std::string> VorlTestSql(const std::string& db, const std::string& sql);

// Removes the database (with its journals) and the log that a last run left
// in folder, so that a new one starts without its accounts.
inline void VorlTestClearFolder(const std::string& folder)
{
    for (const char* f : {"/server.db", "/server.db-journal", "/server.db-wal", "/server.db-shm", "/server.log"})
        unlink((folder + f).c_str());
}

#endif
