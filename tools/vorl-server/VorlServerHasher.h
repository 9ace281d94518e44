#ifndef VORL_SERVER_HASHER_H
#define VORL_SERVER_HASHER_H

#include <stdint.h>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VorlServerPace.h"
#include "VorlServerTurns.h"

/*
===============================================================================

    The server's slow work (password checks and new verifiers) on a few
    threads of its own, so that the event loop never waits for a hash.

    Jobs wait in one queue per source address (CVorlServerTurns) and the
    workers take them in turn from each address that has any, an address
    whose password checks failed (or were refused) in the last minutes
    behind those whose did not, so that a crowd of guessing addresses, even
    one guessing once a minute, delays only itself. The queue is bounded:
    an address has a few places, and when the whole queue is full the
    newest job of the address with most recent failures gives way to a
    newcomer without any, or else that of the address holding most places;
    the failures of a bounded number of addresses are remembered. The
    workers start at most a set number of jobs a minute in all.

    The loop owns the hasher: it submits and finishes jobs on its thread.
    A job's work runs on a worker and touches only what it captured; its
    finish runs on the loop (in Finish, after the wake descriptor became
    readable), with the outcome. Jobs not finished when the hasher stops are
    dropped without their finish.

===============================================================================
*/

enum VorlServerHashOutcome {
    VSH_DONE = 0,       // the work ran
    VSH_EVICTED = 1     // it gave way to another address before it ran
};

class CVorlServerHasher {
public:
    typedef std::function<void()> Work;
    typedef std::function<void(int outcome)> Finished;

    CVorlServerHasher() = default;
    ~CVorlServerHasher() { Stop(); }
    CVorlServerHasher(const CVorlServerHasher&) = delete;
    CVorlServerHasher& operator=(const CVorlServerHasher&) = delete;

    // Starts threads workers that start at most perMinute jobs a minute,
    // with at most queueLimit jobs waiting (perAddress of them from one
    // address) and the failures of at most remembered addresses; 1, or 0
    // with the reason in error.
    int Start(int threads, int perMinute, int queueLimit, int perAddress, int remembered, std::string& error);
    // Joins the workers; jobs not finished are dropped.
    void Stop();
    // Readable while finished jobs wait for Finish (an eventfd).
    int GetWakeDescriptor() const { return wakeFd; }

    // Queues a job for the address; false (nothing queued, a failure counted)
    // when the address has its share of the queue, or the queue is full and
    // no address gives way (a job given up counts as its address's failure).
    bool Submit(uint32_t address, Work work, Finished finished);
    // Counts a failed password check against the address: its jobs wait
    // behind those of addresses with fewer recent failures.
    void CountFailure(uint32_t address);
    // Runs the finish of every job done or evicted since the last call.
    void Finish();
    // Jobs waiting or running.
    int GetPending() const;
    // Addresses whose failures (or jobs waiting) are remembered.
    int GetRemembered() const;

private:
    struct Job {
        Work work;
        Finished finished;
        int outcome = VSH_DONE;
    };
    void Serve();
    void Wake();

    mutable std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::thread> workers;
    CVorlServerTurns<Job> jobs;                    // waiting, by address
    CVorlServerPace pace;                          // the starts a minute
    std::vector<Job> done;
    int running = 0;
    bool stopping = false;
    int wakeFd = -1;
};

#endif
