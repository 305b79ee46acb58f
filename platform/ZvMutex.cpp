#include "ZvMutex.h"

#include <chrono>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zv {

namespace {
// The mutex levels this thread holds, oldest first; one entry per level.
//
// The list must stay usable until the very end of the thread: on the main
// thread, exit handlers (the log closes from one, under its own mutex) run
// after thread-local objects with destructors are gone.  So the list is
// reached through a plain pointer, which outlives everything, and a separate
// holder frees it at thread end.  A lock taken after that makes a new list,
// which the ending thread then leaks.
thread_local std::vector<RecursiveTimedMutex*>* heldList = nullptr;

struct HeldListOwner
{
    ~HeldListOwner()
    {
        delete heldList;
        heldList = nullptr;
    }
};

std::vector<RecursiveTimedMutex*>& held()
{
    if (!heldList) {
        heldList = new std::vector<RecursiveTimedMutex*>();
        thread_local HeldListOwner owner;
        (void)owner;
    }
    return *heldList;
}

void forgetOneLevel(RecursiveTimedMutex* m)
{
    auto& heldLevels = held();
    for (auto it = heldLevels.rbegin(); it != heldLevels.rend(); ++it) {
        if (*it == m) {
            heldLevels.erase(std::next(it).base());
            return;
        }
    }
}
} // namespace

long CurrentThreadId()
{
    thread_local long id = static_cast<long>(::syscall(SYS_gettid));
    return id;
}

RecursiveTimedMutex::~RecursiveTimedMutex() = default;

int RecursiveTimedMutex::Lock(int timeoutMs)
{
    const long me = CurrentThreadId();
    std::unique_lock<std::mutex> lk(guard_);
    if (owner_ == me) {
        ++depth_;
        held().push_back(this);
        return kWaitObject0;
    }
    if (owner_ != 0) {
        ++waiters_;
        bool freed = true;
        if (timeoutMs < 0) {
            freed_.wait(lk, [this] { return owner_ == 0; });
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            freed = freed_.wait_until(lk, deadline, [this] { return owner_ == 0; });
        }
        --waiters_;
        if (!freed)
            return kWaitTimeout;
    }
    owner_ = me;
    depth_ = 1;
    held().push_back(this);
    return kWaitObject0;
}

int RecursiveTimedMutex::Waiters() const
{
    std::lock_guard<std::mutex> lk(guard_);
    return waiters_;
}

bool RecursiveTimedMutex::Release()
{
    const long me = CurrentThreadId();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lk(guard_);
        if (owner_ != me || depth_ <= 0)
            return false;
        if (--depth_ == 0) {
            owner_ = 0;
            // A waiter counts itself under the guard before it waits, so
            // with none counted here there is nobody to wake (the log and
            // the database release thousands of times a second).
            wake = waiters_ > 0;
        }
    }
    if (wake)
        freed_.notify_one();
    forgetOneLevel(this);
    return true;
}

bool RecursiveTimedMutex::IsHeldByCurrentThread() const
{
    std::lock_guard<std::mutex> lk(guard_);
    return owner_ == CurrentThreadId();
}

long RecursiveTimedMutex::Owner() const
{
    std::lock_guard<std::mutex> lk(guard_);
    return owner_;
}

int RecursiveTimedMutex::Depth() const
{
    std::lock_guard<std::mutex> lk(guard_);
    return depth_;
}

std::size_t HeldMutexMark()
{
    return held().size();
}

void ReleaseHeldSince(std::size_t mark)
{
    auto& heldLevels = held();
    while (heldLevels.size() > mark) {
        RecursiveTimedMutex* m = heldLevels.back();
        heldLevels.pop_back();
        {
            std::lock_guard<std::mutex> lk(m->guard_);
            if (m->owner_ != CurrentThreadId() || m->depth_ <= 0)
                continue;
            if (--m->depth_ == 0)
                m->owner_ = 0;
        }
        m->freed_.notify_one();
    }
}

} // namespace zv
