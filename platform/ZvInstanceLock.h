// One running program per data folder: an exclusive flock on a lock file.
// The lock lasts while the descriptor stays open, and the kernel drops it
// when the process ends, however it ends, so a crash leaves no stale lock.
#pragma once

#include <string>

namespace zv {

class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock; false with *error set (the
    // errno of the open or of the lock: EWOULDBLOCK when another holds it).
    bool Acquire(const std::string& path, int* error);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // True when a failed Acquire's error means another process holds the
    // lock; any other error means the lock file could not be opened or made
    // (a data folder that cannot be written, a missing folder).
    static bool HeldByAnother(int error);

private:
    int fd_ = -1;
};

} // namespace zv
