/*
 * Moves jobs from the caller's thread to worker threads and their results back. Submit queues a
 * job under the mutex, Serve pops it and runs its work with the mutex released, then puts it in
 * done and writes the eventfd; Finish empties done on its caller's thread. Start has to come
 * before Submit, which refuses jobs while there are no workers.
 */
#include "VorlServerHasher.h"

#include <errno.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

double Clock()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int CVorlServerHasher::Start(int threads, int perMinute, int limit, int share, int remembered, std::string& error)
{
    Stop();
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = std::string("eventfd: ") + strerror(errno);
        return 0;
    }
    jobs.Clear();
    jobs.SetLimits(limit, share, remembered);
    pace.Start(perMinute, Clock());
    stopping = false;
    for (int i = 0; i < std::max(1, threads); ++i) workers.emplace_back([this]() { Serve(); });
    return 1;
}

// The join comes before the clearing, since a worker in the middle of a job still touches done,
// running and wakeFd.
void CVorlServerHasher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    jobs.Clear();
    done.clear();
    running = 0;
    if (wakeFd >= 0) close(wakeFd);
    wakeFd = -1;
}

void CVorlServerHasher::Wake()
{
    const uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {
        // The counter is full: the loop has wakes enough waiting.
    }
}

bool CVorlServerHasher::Submit(uint32_t address, Work work, Finished finished)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping || workers.empty()) return false;
    Job job;
    job.work = std::move(work);
    job.finished = std::move(finished);
    std::vector<std::pair<uint32_t, Job>> evicted;
    if (!jobs.Push(address, std::move(job), Clock(), evicted)) return false;
    // An evicted job goes through done like a finished one, so its finish runs from Finish and not
    // inside Submit under the mutex.
    for (auto& e : evicted) {
        e.second.outcome = VSH_EVICTED;
        done.push_back(std::move(e.second));
    }
    if (!evicted.empty()) Wake();
    ready.notify_one();
    return true;
}

void CVorlServerHasher::CountFailure(uint32_t address)
{
    std::lock_guard<std::mutex> lock(mutex);
    jobs.Count(address, Clock());
}

void CVorlServerHasher::Serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (stopping) return;
        if (jobs.Size() == 0) {
            ready.wait(lock);
            continue;
        }
        double wait = 0;
        if (!pace.Take(Clock(), wait)) {
            // The added microsecond keeps a tiny wait from truncating to zero and spinning; 0.25 s
            // becomes 250001.
            ready.wait_for(lock, std::chrono::microseconds((long)(wait * 1e6) + 1));
            continue;
        }
        uint32_t address = 0;
        Job job;
        jobs.Pop(Clock(), address, job);
        ++running;
        lock.unlock();
        job.work();
        lock.lock();
        --running;
        job.outcome = VSH_DONE;
        done.push_back(std::move(job));
        Wake();
    }
}

void CVorlServerHasher::Finish()
{
    // The counter is reset before done is taken: a job ending between the two writes it again, so
    // no wake is lost.
    uint64_t count = 0;
    if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
        // Nothing to read: finished jobs are taken all the same.
    }
    std::vector<Job> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished.swap(done);
    }
    // Run without the mutex, because a finish may call Submit or CountFailure, which lock it.
    for (Job& job : finished) job.finished(job.outcome);
}

int CVorlServerHasher::GetPending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return jobs.Size() + running + (int)done.size();
}

int CVorlServerHasher::GetRemembered() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return jobs.Remembered();
}
