/*
 * Wraps one serial device descriptor behind a mutex so that one reader thread and any number of
 * writer or closer threads can share it. Open then Configure prepare the line; ReadChar waits with
 * poll outside the lock and reads under it, Write loops under the lock until the bytes fit or a
 * deadline passes, and Close invalidates the descriptor. A generation counter, bumped on each
 * close, lets a reader detect that the descriptor it polled was closed, even when a reopen reuses
 * the same number.
 */
#include "ZvSerialPort.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zv {

SerialPort::~SerialPort()
{
    Close();
}

int SerialPort::Open(const std::string& path)
{
    Close();
    // O_NONBLOCK keeps read and write from blocking while the mutex is held; waiting is done only
    // through poll.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno ? errno : EIO;
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    path_ = path;
    return 0;
}

int SerialPort::Configure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0)
        return EBADF;
    termios tio;
    if (::tcgetattr(fd_, &tio) != 0)
        return errno;
    ::cfmakeraw(&tio);
    // cfmakeraw alone leaves parity, stop-bit and hardware flow-control bits as found, so they are
    // cleared here to get 8N1 without RTS/CTS.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME both 0, read returns at once with what is buffered; the time-out comes
    // from poll in ReadChar instead.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0)
        return errno;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return errno;
    return 0;
}

bool SerialPort::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

SerialPort::Read SerialPort::ReadChar(char& c, int timeoutMs)
{
    int fd;
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd = fd_;
        generation = generation_;
    }
    if (fd < 0)
        return Read::Lost;

    // Polling a number that another thread has just closed is harmless: at
    // worst it wakes early.  Reading is done under the lock, after checking
    // that the descriptor is still ours.
    pollfd p{fd, POLLIN, 0};
    // Runs without the lock, so writers and Close are not held up for the whole time-out.
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR ? Read::Timeout : Read::Lost;

    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the time-out result, so a port closed during the wait reports Lost rather
    // than Timeout.
    if (fd_ < 0 || generation_ != generation)
        return Read::Lost;
    if (n == 0)
        return Read::Timeout;
    if (p.revents & POLLIN) {
        ssize_t got = ::read(fd_, &c, 1);
        if (got == 1)
            return Read::Char;
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return Read::Timeout;
        return Read::Lost;   // 0: hang-up; -1: line error
    }
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
        return Read::Lost;
    return Read::Timeout;
}

bool SerialPort::CheckLine() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return errno == EINTR;
    return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

int SerialPort::OutQueue() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0)
        return -1;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

long SerialPort::Write(const char* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0)
        return -1;
    using namespace std::chrono;
    // The budget grows with the length: 5 bytes allow 100 + 500 = 600 ms in all.
    auto deadline = steady_clock::now() + milliseconds(100 + 100 * static_cast<long>(size));
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        // Reached when the output buffer is full (EAGAIN) or interrupted; wait for room until the
        // deadline, then return the partial count.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return -1;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return -1;
    }
    return static_cast<long>(done);
}

void SerialPort::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // Makes any ReadChar that polled before this close see a mismatch and return Lost.
        ++generation_;
    }
}

} // namespace zv
