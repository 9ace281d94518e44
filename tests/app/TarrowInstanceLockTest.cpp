#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/TarrowInstanceLock.h"
#include "support/TestDirs.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The id of a process that has ended and been reaped.
int ReapedPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return (int)child;
}

std::string Own() { return std::to_string((int)getpid()); }

struct LockCase {
    const char* what;
    std::string content;   // "" with exists=false: no file
    bool exists;
    int expected;          // the function's result
    bool rewritten;        // the file then holds our id
};

TEST(TarrowInstanceLock, Cases) {
    const std::string live = std::to_string((int)getppid());
    const LockCase cases[] = {
        { "no file", "", false, 0, true },
        { "live process", live, true, 1, false },
        { "pid 1 (an unrelated live process)", "1", true, 1, false },
        { "reaped process", std::to_string(ReapedPid()), true, 0, true },
        { "empty file", "", true, 0, true },
        { "not a number", "abc", true, 0, true },
        { "number after text", "pid 1", true, 0, true },
        { "99 spaces hide the number", std::string(99, ' ') + "1", true, 0, true },
        { "98 spaces then a live id", std::string(98, ' ') + "1", true, 1, false },
        { "line end after the id", "1\n", true, 1, false },
        { "negative id", "-5", true, 0, true },
        { "our own id (a copy that had it has ended)", Own(), true, 0, true },
    };
    int n = 0;
    for (const LockCase& c : cases) {
        const std::string path = TestDirs::Path("lock" + std::to_string(n++));
        if (c.exists) WriteFile(path, c.content);
        EXPECT_EQ(TE_AcquireSingleInstanceLock(path.c_str()), c.expected) << c.what;
        EXPECT_EQ(ReadFile(path), c.rewritten ? Own() : c.content) << c.what;
    }
}

TEST(TarrowInstanceLock, SymbolicLinkIsNotFollowed) {
    // The lock names a live process through a link: the link is not read, and
    // the file it points to is never written.
    const std::string target = TestDirs::Path("target");
    const std::string link = TestDirs::Path("linked.lock");
    WriteFile(target, "1");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(TE_AcquireSingleInstanceLock(link.c_str()), 0);
    EXPECT_EQ(ReadFile(target), "1");

    const std::string dangling = TestDirs::Path("dangling.lock");
    const std::string victim = TestDirs::Path("victim");
    ASSERT_EQ(symlink(victim.c_str(), dangling.c_str()), 0);
    EXPECT_EQ(TE_AcquireSingleInstanceLock(dangling.c_str()), 0);
    struct stat st;
    EXPECT_NE(lstat(victim.c_str(), &st), 0) << "the link's target was created";
}

TEST(TarrowInstanceLock, UnwritableLockRunsWithoutLock) {
    const std::string path = TestDirs::Path("no-such-folder/lock");
    EXPECT_EQ(TE_AcquireSingleInstanceLock(path.c_str()), 0);
    const std::string folder = TestDirs::Path("folder.lock");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(TE_AcquireSingleInstanceLock(folder.c_str()), 0);
}

TEST(TarrowInstanceLock, FifoDoesNotBlock) {
    // Nobody holds the other end of the FIFO: opening it must not wait for one.
    const std::string path = TestDirs::Path("fifo.lock");
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    pid_t child = fork();
    if (child == 0) {
        alarm(20);   // a blocked open ends the child instead of the test run
        _exit(TE_AcquireSingleInstanceLock(path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the lock blocked on the FIFO";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TarrowInstanceLock, FifoWithAWriterIsNoLock) {
    // A FIFO whose writer names a live process is not a lock file: it is not
    // read as one, and the program runs without a lock.
    const std::string path = TestDirs::Path("fed.lock");
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    const int keep = open(path.c_str(), O_RDWR | O_NONBLOCK);   // holds both ends
    ASSERT_GE(keep, 0);
    ASSERT_EQ(write(keep, "1", 1), 1);
    EXPECT_EQ(TE_AcquireSingleInstanceLock(path.c_str()), 0);
    char left = 0;
    EXPECT_EQ(read(keep, &left, 1), 1) << "the lock read the FIFO";
    close(keep);
}

TEST(TarrowInstanceLock, SecondCallSeesItself) {
    // The file written by this process stays and names it; another process
    // asking for the lock is told a live copy holds it.
    const std::string path = TestDirs::Path("held.lock");
    EXPECT_EQ(TE_AcquireSingleInstanceLock(path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), Own());
    pid_t child = fork();
    if (child == 0) _exit(TE_AcquireSingleInstanceLock(path.c_str()) == 1 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(path), Own());
}

}
