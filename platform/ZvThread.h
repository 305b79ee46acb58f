// Joinable worker thread and auto-reset event.
//
// A worker is owned by one object that stops it: the owner asks the body to
// finish (its own flag or event) and the destructor joins.  The one
// exception is a join on the worker's own thread (its body ends up stopping
// or destroying its owner): a thread cannot wait for itself, so it is
// detached instead, ends on its own, and a WARNING names it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zv {

class WorkerThread
{
public:
    WorkerThread() = default;
    // Starts the body at once; name is shown by debuggers (first 15 bytes).
    WorkerThread(std::string name, std::function<void()> body);
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread();   // joins

    // Starts the body when no thread runs yet; false when one does.
    bool Start(std::string name, std::function<void()> body);
    bool Joinable() const { return thread_.joinable(); }
    // Waits for the body to return.  Called on the worker's own thread
    // (also through the destructor or a move onto it), detaches the thread
    // and reports it through the thread warning writer.
    void Join();
    // True once the body has returned (the thread may still need joining).
    bool Finished() const { return finished_ && *finished_; }

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> finished_;
    std::string name_;
};

// Where WorkerThread's warnings go (file and line of the report, and its
// text).  The process log installs its writer when it is made; before that,
// and after SetThreadWarningWriter(nullptr), they go to standard error.
using ThreadWarningWriter = void (*)(const char* file, int line, const char* message);
void SetThreadWarningWriter(ThreadWarningWriter writer);

// An event that wakes one waiter and resets itself, like the auto-reset
// events the job thread sleeps on.
class AutoResetEvent
{
public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    void Set();
    void Reset();
    // True when the event was set (and is now reset), false on time-out.
    // timeoutMs < 0 waits for ever.
    bool Wait(int timeoutMs);
    // Threads inside Wait that have not been released yet.  Counted under
    // the event's lock, so a Set after this reads 1 reaches that waiter:
    // tests wait for it instead of sleeping until a thread "must" be parked.
    int Waiters() const { return waiters_.load(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_;
    std::atomic<int> waiters_{0};
};

void SleepMs(int ms);

} // namespace zv
