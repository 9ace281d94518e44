#ifndef TARROW_APP_TARROWINSTANCELOCK_H
#define TARROW_APP_TARROWINSTANCELOCK_H

// Where the running copy writes its process id.
#define TARROW_LOCK_PATH "/tmp/vorl_app.lock"

// 1 when a live copy holds the lock (end at once); 0 when this process may run:
// the lock was taken, or the file cannot be written. A lock naming a process
// that no longer exists, an empty file or one without a number is stale and is
// replaced. The path is never followed through a symbolic link, and anything
// but a regular file there (a FIFO, a device, a folder) is neither read nor
// written and does not block: the program then runs without a lock.
int TE_AcquireSingleInstanceLock(const char* path = TARROW_LOCK_PATH);

// The engine flag word: the game's flags with bit 0 set, written once by main.
int TE_GetEngineFlags();
void TE_SetEngineFlags(int flags);

#endif
