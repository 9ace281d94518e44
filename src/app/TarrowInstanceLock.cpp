#include "app/TarrowInstanceLock.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int g_engineFlags = 0;

int IsRegular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// 1 when the lock file names a process other than this one that exists.
int LockHolderAlive(const char* text)
{
    int pid = 0;
    if (sscanf(text, "%d", &pid) != 1) return 0;
    if (pid == (int)getpid()) return 0;   // a copy that had our id has ended
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/%d", pid);
    int fd = open(proc, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}
}

int TE_AcquireSingleInstanceLock(const char* path)
{
    if (!path) return 0;
    // Non-blocking: a FIFO planted at the path must not stall the start.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && !IsRegular(fd)) {
        // Not a lock file of ours (a FIFO, a device, a folder): run without a lock.
        close(fd);
        return 0;
    }
    if (fd >= 0) {
        char text[100];
        ssize_t got = read(fd, text, 99);
        if (got > 0) {
            text[got] = 0;
            if (LockHolderAlive(text)) {
                close(fd);
                return 1;
            }
            unlink(path);
        }
        close(fd);
    }
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd >= 0 && IsRegular(fd)) {
        char pid[16];
        int n = snprintf(pid, sizeof pid, "%d", (int)getpid());
        if (write(fd, pid, (size_t)n) != n) {}
    }
    if (fd >= 0) close(fd);
    return 0;
}

int TE_GetEngineFlags() { return g_engineFlags; }

void TE_SetEngineFlags(int flags) { g_engineFlags = flags; }
