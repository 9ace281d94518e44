#ifndef TARROW_CORE_TARROWTHREAD_H
#define TARROW_CORE_TARROWTHREAD_H

#include <atomic>
#include <pthread.h>

#include "core/TarrowTypes.h"

// Base of the engine's worker threads. Run is the thread's body: it loops
// while keepRunning is set and returns when it is cleared. The thread waits
// for work with WaitForSignal; other threads wake it with Signal. A Signal
// that comes while the thread is busy stays pending, so a check of the work
// queue followed by a wait never misses work queued in between.
//
// Start, Stop and the destructor belong to the owner's thread. A subclass
// whose Run uses its own members calls Stop in its own destructor.
class ITarrowThread {
public:
    ITarrowThread();
    virtual ~ITarrowThread();

    virtual void Run() = 0;

    // Stops a running thread first. 1, or 0 when no thread could be made.
    int Start();
    // Clears keepRunning, wakes the thread and joins it. 0 when the thread was
    // joined or there was none; otherwise the join's error (the thread, called
    // from itself, is then detached and finishes on its own).
    int Stop();
    // Called by the thread itself; returns at once when no thread exists.
    void WaitForSignal();
    void Signal();
    // Stores the priority and asks the system to schedule a running thread
    // at it (SCHED_OTHER). 1 when applied or stored, 9 when refused.
    TarrowResult SetPriority(int value);
    int GetPriority() const { return priority; }
    // Returns when keepRunning is cleared, polling once a second.
    void WaitWhileRunning();
    void SetEnded() { state = 0; }

    int KeepRunning() const { return keepRunning.load(); }
    int IsRunning() const { return state.load() != 0; }
    int IsPaused();

protected:
    std::atomic<int> keepRunning;

private:
    static void* Entry(void* object);

    ITarrowThread(const ITarrowThread&) = delete;
    ITarrowThread& operator=(const ITarrowThread&) = delete;

    pthread_mutex_t mutex;       // guards paused and signalled
    pthread_cond_t condition;
    pthread_t handle;
    std::atomic<int> exists;     // 1 while a thread exists (handle valid)
    int paused;
    int signalled;
    std::atomic<int> state;      // -1 from Start until Run returned
    int priority;
};

// The calling thread's handle.
pthread_t TE_GetCurrentThreadId();

#endif
