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

int CVorlServerHasher::Start(int threads, int perMinute, int limit, int share, std::string& error)
{
    Stop();
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = std::string("eventfd: ") + strerror(errno);
        return 0;
    }
    queueLimit = std::max(1, limit);
    perAddress = std::max(1, share);
    perSecond = std::max(1, perMinute) / 60.0;
    // At most a second's worth at once (and at least one job).
    tokensMax = std::max(1.0, perSecond);
    tokens = tokensMax;
    tokensAt = Clock();
    stopping = false;
    for (int i = 0; i < std::max(1, threads); ++i) workers.emplace_back([this]() { Serve(); });
    return 1;
}

void CVorlServerHasher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    queued.clear();
    turns.clear();
    done.clear();
    waiting = running = 0;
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
    std::deque<Job>& own = queued[address];
    if ((int)own.size() >= perAddress) return false;
    if (waiting >= queueLimit) {
        // Full: the address holding most gives its newest job up, when it
        // holds more than this one will.
        auto most = queued.end();
        for (auto it = queued.begin(); it != queued.end(); ++it)
            if (most == queued.end() || it->second.size() > most->second.size()) most = it;
        if (most == queued.end() || most->second.size() <= own.size() + 1) {
            if (own.empty()) queued.erase(address);
            return false;
        }
        Job evicted = std::move(most->second.back());
        most->second.pop_back();
        if (most->second.empty()) {
            turns.erase(std::find(turns.begin(), turns.end(), most->first));
            queued.erase(most);
        }
        --waiting;
        evicted.outcome = VSH_EVICTED;
        done.push_back(std::move(evicted));
        Wake();
    }
    // The evicted address held more than this one: its erase leaves `own` in place.
    if (own.empty()) turns.push_back(address);
    Job job;
    job.work = std::move(work);
    job.finished = std::move(finished);
    own.push_back(std::move(job));
    ++waiting;
    ready.notify_one();
    return true;
}

bool CVorlServerHasher::TakeToken(double& wait)
{
    const double now = Clock();
    tokens = std::min(tokensMax, tokens + (now - tokensAt) * perSecond);
    tokensAt = now;
    if (tokens >= 1) {
        tokens -= 1;
        return true;
    }
    wait = (1 - tokens) / perSecond;
    return false;
}

void CVorlServerHasher::Serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (stopping) return;
        if (turns.empty()) {
            ready.wait(lock);
            continue;
        }
        double wait = 0;
        if (!TakeToken(wait)) {
            ready.wait_for(lock, std::chrono::microseconds((long)(wait * 1e6) + 1));
            continue;
        }
        // The address whose turn it is gives one job; it goes to the back
        // of the turns while it has more.
        const uint32_t address = turns.front();
        turns.pop_front();
        auto it = queued.find(address);
        Job job = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) {
            queued.erase(it);
        } else {
            turns.push_back(address);
        }
        --waiting;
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
    uint64_t count = 0;
    if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
        // Nothing to read: finished jobs are taken all the same.
    }
    std::vector<Job> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished.swap(done);
    }
    for (Job& job : finished) job.finished(job.outcome);
}

int CVorlServerHasher::GetPending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return waiting + running + (int)done.size();
}
