/*
 * Takes a per-folder instance lock by opening, or creating, the lock file and placing a
 * non-blocking exclusive flock on it; the open descriptor held in fd_ is the lock.
 */
#include "ZvInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {

InstanceLock::~InstanceLock()
{
    Release();
}

bool InstanceLock::Acquire(const std::string& path, int* error)
{
    // Any lock this object already holds is dropped first, so a second Acquire never leaks the
    // earlier descriptor.
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool InstanceLock::HeldByAnother(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN;
}

void InstanceLock::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace zv
