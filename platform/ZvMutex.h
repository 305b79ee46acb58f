// Recursive timed mutex that knows its owner.
//
// The program's shared state (registries, score table, job queue, log,
// database) is guarded by mutexes that are taken with a time-out, that the
// owning thread may take again (nested database brackets, a registry purge
// that removes through the locked remove, the log's move that rotates), and
// that only the owning thread may release.  std::recursive_timed_mutex leaves
// a release by another thread undefined; here it fails and is reported.
//
// Every thread keeps a short list of the mutexes it holds, so that the fault
// translator can give back whatever a faulting unit of work had taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zv {

// Results of a wait, with the values of the wait calls the program was
// written against: callers compare with 0 and log the rest.
enum WaitResult : int {
    kWaitObject0 = 0,      // the mutex is now held
    kWaitAbandoned = 128,  // not produced here; kept for callers that test it
    kWaitTimeout = 258,    // the time-out passed while another thread held it
    kWaitFailed = -1,      // the wait could not be made
};

class RecursiveTimedMutex
{
public:
    RecursiveTimedMutex() = default;
    RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
    RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;
    ~RecursiveTimedMutex();

    // Waits at most timeoutMs (0: do not wait; negative: wait for ever) and
    // returns kWaitObject0 or kWaitTimeout.  The owner passes at once and
    // must release once per successful lock.
    int Lock(int timeoutMs);

    // Releases one level.  False, changing nothing, when the calling thread
    // does not own the mutex.
    bool Release();

    bool IsHeldByCurrentThread() const;
    long Owner() const;   // thread id of the owner, 0 when free
    int Depth() const;    // how many times the owner holds it
    // Threads blocked in Lock, waiting for the owner to let go: tests wait
    // for a contender to be parked here instead of sleeping.
    int Waiters() const;

private:
    friend void ReleaseHeldSince(std::size_t mark);
    mutable std::mutex guard_;
    std::condition_variable freed_;
    long owner_ = 0;
    int depth_ = 0;
    int waiters_ = 0;
};

// How many mutex levels the calling thread holds right now; a fault guard
// notes this on entry.
std::size_t HeldMutexMark();

// Releases, on the calling thread, every mutex level taken after the mark
// (the newest first).  Used after a fault, when the scoped locks that took
// them were skipped rather than destroyed.
void ReleaseHeldSince(std::size_t mark);

// The kernel's id of the calling thread (what gettid returns).
long CurrentThreadId();

} // namespace zv
