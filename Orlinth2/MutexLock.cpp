/*
 * Keeps one lock time-out per LockTimeoutKind, which tests may change and reset, and implements
 * MutexLock, which records the caller's file name and line, waits on the recursive timed mutex,
 * notes the owning thread on success and releases the mutex from unlock or the destructor. locked_
 * ties the two releases together: unlock clears it, so the destructor then does nothing.
 */
#include "MutexLock.h"

#include "LogFile.h"

#include <atomic>
#include <cstring>

namespace {
constexpr int kDefaultTimeouts[] = {30000, 90000, 300000, 60000};
// Atomic so that setLockTimeout and lockTimeout can run on different threads; the values start
// equal to the defaults and resetLockTimeouts copies the defaults back.
std::atomic<int> timeouts[] = {30000, 90000, 300000, 60000};
constexpr int kKinds = sizeof kDefaultTimeouts / sizeof kDefaultTimeouts[0];
} // namespace

MutexHandle createMutex()
{
    return new zv::RecursiveTimedMutex();
}

int lockTimeout(LockTimeoutKind kind)
{
    const int i = static_cast<int>(kind);
    // A kind outside the array, such as a cast of 7, gets the first default of 30000 ms, not a
    // value a test may have set.
    return (i >= 0 && i < kKinds) ? timeouts[i].load() : kDefaultTimeouts[0];
}

void setLockTimeout(LockTimeoutKind kind, int ms)
{
    const int i = static_cast<int>(kind);
    // Kinds outside the array are ignored without a log.
    if (i >= 0 && i < kKinds)
        timeouts[i] = ms;
}

void resetLockTimeouts()
{
    for (int i = 0; i < kKinds; ++i)
        timeouts[i] = kDefaultTimeouts[i];
}

MutexLock::MutexLock(MutexHandle mutex, int device)
    : mutex_(mutex), device_(device), ownerSlot_(&ownerThread_)
{
    file_[0] = '\0';
}

MutexLock::MutexLock(MutexHandle mutex, int device, int* ownerSlot)
    : mutex_(mutex), device_(device), ownerSlot_(&ownerThread_)
{
    // The legacy caller's pointer is accepted but, as with the other
    // constructor, the owner is recorded in this object.
    (void)ownerSlot;
    file_[0] = '\0';
}

MutexLock::~MutexLock()
{
    if (!locked_)
        return;
    locked_ = false;
    if (!mutex_ || !mutex_->Release())
        logCritical(ZV_HERE, "Device: %d Release Mutex failed rtc=%d err=%d", device_, 0, 1);
}

int MutexLock::lock(int timeoutMs, const char* file, int line)
{
    const char* name = sourceFileName(file);
    // The name is stored before waiting so that a failed wait's log names the caller; names of 260
    // characters or more are cut to 259 and terminated by the next line.
    std::strncpy(file_, name, sizeof file_ - 1);
    file_[sizeof file_ - 1] = '\0';
    line_ = line;
    // A null handle counts as a failed wait and is logged like any other failure.
    const int rtc = mutex_ ? mutex_->Lock(timeoutMs) : zv::kWaitFailed;
    if (rtc == zv::kWaitObject0) {
        locked_ = true;
        *ownerSlot_ = static_cast<int>(zv::CurrentThreadId());
        return 0;
    }
    logCritical(ZV_HERE, "Device: %d Locking Mutex failed rtc=%d %s %d", device_, rtc, file_,
                line_);
    return rtc;
}

int MutexLock::unlock()
{
    if (!locked_)
        return 0;
    // Cleared before the release is tried, so even a failed release is not tried a second time by
    // the destructor.
    locked_ = false;
    const int rtc = (mutex_ && mutex_->Release()) ? 1 : 0;
    if (rtc == 0)
        logCritical(ZV_HERE, "Device: %d Release mutex failed rtc=%d %s %d", device_, rtc, file_,
                    line_);
    return rtc;
}
