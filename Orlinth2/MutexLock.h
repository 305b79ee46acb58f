// Scoped lock over a recursive timed mutex, with the caller's file and line.
//
//     MutexLock lock(mutex, 0);
//     if (lock.lock(lockTimeout(kLockRegistry), __FILE__, __LINE__) != 0)
//         return;   // already logged CRITICAL "Device: ... Locking Mutex failed ..."
//     ... // released by the destructor
//
// Time-outs: registries, job queue and log 30000 ms, database 90000 ms,
// score table and statistics 300000 ms; tests shorten them with
// setLockTimeout.
#pragma once

#include <string>

#include "SException.h"
#include "ZvMutex.h"

using MutexHandle = zv::RecursiveTimedMutex*;

// A new mutex for the process's life (the creators of the registries call
// this once at start-up).
MutexHandle createMutex();

enum LockTimeoutKind {
    kLockRegistry = 0,   // 30000 ms: registries, job queue, log
    kLockDatabase = 1,   // 90000 ms
    kLockStatistics = 2, // 300000 ms: score table, statistics
    kLockLegacy = 3,     // 60000 ms: legacy database access
};
int lockTimeout(LockTimeoutKind kind);
void setLockTimeout(LockTimeoutKind kind, int ms);
void resetLockTimeouts();

class MutexLock
{
public:
    MutexLock(MutexHandle mutex, int device);
    MutexLock(MutexHandle mutex, int device, int* ownerSlot);
    ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // 0 when held; otherwise the wait's result (258 time-out), logged CRITICAL.
    int lock(int timeoutMs, const char* file, int line);
    // Non-zero when released.  A release by a thread that does not own the
    // mutex fails (0) and is logged CRITICAL.
    int unlock();

    bool isLocked() const { return locked_; }
    int ownerThread() const { return ownerThread_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    MutexHandle mutex_;
    int device_;
    char file_[260];
    int line_ = 0;
    int* ownerSlot_;
    int ownerThread_ = -1;
    bool locked_ = false;
};
