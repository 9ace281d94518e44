/*
 * Runs a subclass's Run on a POSIX thread and lets other threads wake or end it. Start sets the
 * flags and creates the thread, Entry calls Run and clears state once it returns, and Stop clears
 * keepRunning, signals and joins. The mutex guards paused and signalled, while keepRunning, exists
 * and state are atomics read without it.
 */
#include "core/TarrowThread.h"

#include <errno.h>
#include <sched.h>

#include "core/TarrowSleep.h"

ITarrowThread::ITarrowThread()
    : keepRunning(0), handle(), exists(0), paused(0), signalled(0), state(0), priority(0)
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

ITarrowThread::~ITarrowThread()
{
    Stop();
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

void* ITarrowThread::Entry(void* object)
{
    ITarrowThread* thread = static_cast<ITarrowThread*>(object);
    thread->Run();
    thread->state = 0;
    return nullptr;
}

int ITarrowThread::Start()
{
    if (exists) Stop();
    keepRunning = 1;
    state = -1;
    // Marked before the thread runs, so that its first wait and an early
    // Signal already see it.
    exists = 1;
    if (pthread_create(&handle, nullptr, Entry, this) != 0) {
        exists = 0;
        state = 0;
        keepRunning = 0;
        return 0;
    }
    return 1;
}

int ITarrowThread::Stop()
{
    int result = 0;
    bool self = false;   // the thread stops itself and is still running
    if (exists) {
        keepRunning = 0;
        // A thread blocked in WaitForSignal cannot notice that keepRunning changed, so it must be
        // woken before the join, which would otherwise never return.
        Signal();
        if (pthread_equal(handle, pthread_self())) {
            // A thread cannot join itself: let it finish on its own.
            pthread_detach(handle);
            result = EDEADLK;
            self = true;
        } else {
            result = pthread_join(handle, nullptr);
            if (result != 0) {
                // Without a join, the end of Run shows only in state, which Entry clears. The wait
                // is bounded: 200 sleeps of 10 ms, about 2 s.
                for (int step = 0; step < 200 && state != 0; ++step) {
                    keepRunning = 0;
                    TE_Sleep(10);
                }
                pthread_detach(handle);
            }
        }
        exists = 0;
    }
    pthread_mutex_lock(&mutex);
    paused = 0;
    signalled = 0;
    pthread_mutex_unlock(&mutex);
    // In a self-stop Run is still on the stack, so state stays -1 until Entry clears it.
    if (!self) state = 0;
    keepRunning = 0;
    return result;
}

void ITarrowThread::WaitForSignal()
{
    if (!exists) return;
    pthread_mutex_lock(&mutex);
    paused = 1;
    while (!signalled) pthread_cond_wait(&condition, &mutex);
    // Taking the flag under the mutex means several Signals before one wait count as a single
    // wake-up.
    signalled = 0;
    paused = 0;
    pthread_mutex_unlock(&mutex);
}

void ITarrowThread::Signal()
{
    if (!exists) return;
    pthread_mutex_lock(&mutex);
    signalled = 1;
    paused = 0;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}

int ITarrowThread::IsPaused()
{
    pthread_mutex_lock(&mutex);
    int value = paused;
    pthread_mutex_unlock(&mutex);
    return value;
}

TarrowResult ITarrowThread::SetPriority(int value)
{
    priority = value;
    if (!exists) return TARROW_OK;
    sched_param param;
    param.sched_priority = value;
    return pthread_setschedparam(handle, SCHED_OTHER, &param) == 0 ? TARROW_OK : TARROW_ERR_PLATFORM;
}

void ITarrowThread::WaitWhileRunning()
{
    while (keepRunning) TE_Sleep(1000);
}

pthread_t TE_GetCurrentThreadId()
{
    return pthread_self();
}
