/*
 * Thin POSIX helpers for IPv4 TCP: opening listeners, reading socket addresses, setting options,
 * sending, waiting for readiness, resolving names and connecting with a time-out. The waiting
 * helpers all go through WaitFor, which splits a wait into 50 ms poll slices whenever a stop flag
 * is given, so that another thread can cancel it. SendAll and ConnectWithin build on WaitFor and
 * report failures as errno values. ConnectTcp chains resolution, socket creation and
 * ConnectWithin, and closes the socket if any later step fails.
 */
#include "ZvSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {

namespace {

std::string Dotted(const sockaddr_in& sa)
{
    char buf[INET_ADDRSTRLEN] = {};
    // On failure an empty string is returned, which callers treat as "no address".
    if (!inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf))
        return std::string();
    return buf;
}

// A wait with a stop flag is cut into slices this long, the flag read
// between them: an owner that sets it waits at most this for the waiter.
constexpr int kStopSliceMs = 50;

int WaitFor(int fd, short events, int timeoutMs, const std::atomic<bool>* stop = nullptr)
{
    using namespace std::chrono;
    const bool forever = timeoutMs < 0;
    // A negative time-out means wait for ever; the deadline is then unused.
    const auto deadline = steady_clock::now() + milliseconds(forever ? 0 : timeoutMs);
    pollfd p{fd, events, 0};
    for (;;) {
        if (stop != nullptr && stop->load()) {
            errno = ECANCELED;
            return -1;
        }
        // Without a stop flag there is a single poll with the full time-out, a negative value
        // included, which blocks for ever.
        int slice = timeoutMs;
        if (stop != nullptr && forever) {
            slice = kStopSliceMs;
        } else if (stop != nullptr) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            // Example: 120 ms with a flag gives slices of 50, 50 and 20 ms, the flag read before
            // each one.
            slice = static_cast<int>(left < 0 ? 0 : (left < kStopSliceMs ? left : kStopSliceMs));
        }
        int rc = poll(&p, 1, slice);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc > 0)
            return 1;
        // A slice that expired with a flag present loops back to read the flag again, until the
        // overall deadline passes.
        if (stop == nullptr || (!forever && steady_clock::now() >= deadline))
            return 0;
    }
}

} // namespace

int OpenTcpListener(const std::string& bindAddress, int port, int backlog, const char** stage)
{
    // Lets the failure paths below write *stage without checking for null.
    const char* dummy = nullptr;
    if (!stage)
        stage = &dummy;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *stage = "socket";
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // An empty or unparsable address falls back to binding every interface.
    if (bindAddress.empty() || inet_pton(AF_INET, bindAddress.c_str(), &sa.sin_addr) != 1)
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // errno is saved around close so the caller sees the bind failure, not a later one.
        int e = errno;
        close(fd);
        errno = e;
        *stage = "bind";
        return -1;
    }
    if (listen(fd, backlog) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        *stage = "listen";
        return -1;
    }
    return fd;
}

int LocalPort(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return -1;
    // The port is stored in network byte order, so it is converted back for the caller.
    return ntohs(sa.sin_port);
}

std::string PeerAddress(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return std::string();
    return Dotted(sa);
}

std::string LocalAddress(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return std::string();
    return Dotted(sa);
}

bool SetNonBlocking(int fd, bool on)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool SetLingerOff(int fd, int seconds)
{
    linger l{};
    // With l_onoff 0 the kernel ignores l_linger, so seconds has no effect here.
    l.l_onoff = 0;
    l.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool SetNoDelay(int fd)
{
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

ssize_t SendNoSignal(int fd, const void* data, std::size_t size)
{
    return send(fd, data, size, MSG_NOSIGNAL);
}

int SendAll(int fd, const void* data, std::size_t size, int timeoutMs, const std::atomic<bool>* stop)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        // An interrupted send is retried at once without touching the deadline.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // Also reached when send returns 0, so a send that makes no progress still ends at the
        // deadline.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        // A wait that runs out returns 0 and loops, and the next pass returns ETIMEDOUT; a set
        // stop flag gives ECANCELED here.
        if (WaitFor(fd, POLLOUT, static_cast<int>(left), stop) < 0)
            return errno ? errno : EIO;
    }
    return 0;
}

int WaitReadable(int fd, int timeoutMs, const std::atomic<bool>* stop)
{
    return WaitFor(fd, POLLIN, timeoutMs, stop);
}

int WaitWritable(int fd, int timeoutMs)
{
    return WaitFor(fd, POLLOUT, timeoutMs);
}

bool ResolveIPv4(const std::string& host, std::string* dotted)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    // Only the first address in the result list is used.
    std::string out = Dotted(*reinterpret_cast<sockaddr_in*>(res->ai_addr));
    freeaddrinfo(res);
    if (out.empty())
        return false;
    if (dotted)
        *dotted = out;
    return true;
}

int ConnectWithin(int fd, const std::string& dotted, int port, int timeoutMs, const std::atomic<bool>* stop)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1)
        return EINVAL;
    // Non-blocking lets connect return EINPROGRESS, so the wait below can apply the time-out and
    // the stop flag.
    SetNonBlocking(fd, true);
    int err = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            const int ready = WaitFor(fd, POLLOUT, timeoutMs, stop);
            if (ready == 0) {
                err = ETIMEDOUT;
            } else if (ready < 0) {
                err = errno ? errno : EIO;
            } else {
                err = 0;
                socklen_t len = sizeof err;
                // Once the socket turns writable, SO_ERROR holds the connect result: 0 on success,
                // otherwise its errno.
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
    }
    // Runs on every path, so the socket is always returned in blocking mode.
    SetNonBlocking(fd, false);
    return err;
}

int ConnectTcp(const std::string& host, int port, int timeoutMs, const std::atomic<bool>* stop)
{
    std::string dotted;
    if (!ResolveIPv4(host, &dotted)) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int err = ConnectWithin(fd, dotted, port, timeoutMs, stop);
    if (err != 0) {
        close(fd);
        // Set after close, so close cannot overwrite the connect error the caller reads.
        errno = err;
        return -1;
    }
    return fd;
}

void DrainInput(int fd, std::size_t limit)
{
    char buf[4096];
    while (limit > 0) {
        // Example: a limit of 10000 reads at most 4096, 4096, then 1808 bytes.
        ssize_t n = recv(fd, buf, sizeof buf < limit ? sizeof buf : limit, MSG_DONTWAIT);
        // Stops at end of stream, at EAGAIN once nothing more is waiting, or on any error.
        if (n <= 0)
            break;
        limit -= static_cast<std::size_t>(n);
    }
}

int CloseSocket(int fd)
{
    // A negative descriptor is ignored, so a socket that was never opened can be passed.
    return fd >= 0 ? close(fd) : 0;
}

} // namespace zv
