// TCP sockets over POSIX for the HTTP server, the mail sender and their
// tests.
//
// Every send goes out with MSG_NOSIGNAL, so a peer that has gone away gives
// EPIPE instead of killing the process with SIGPIPE.  Readiness waits use
// poll(), which has no limit on descriptor numbers (select() breaks above
// 1023, and the HTTP server may hold over a thousand connections).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace zv {

// A listening IPv4 TCP socket on bindAddress:port (port 0 picks a free
// port); SO_REUSEADDR is set so a restart does not wait for TIME_WAIT.
// Returns the descriptor, or -1 with *stage naming the step that failed
// ("socket", "bind" or "listen") and errno kept.
int OpenTcpListener(const std::string& bindAddress, int port, int backlog, const char** stage);

// The local port of a bound socket, -1 on failure.
int LocalPort(int fd);

// Dotted IPv4 address of the peer (or the local end); "" on failure.
std::string PeerAddress(int fd);
std::string LocalAddress(int fd);

bool SetNonBlocking(int fd, bool on);
// SO_LINGER with l_onoff = 0: close() returns at once and the kernel sends
// what is queued.
bool SetLingerOff(int fd, int seconds);
bool SetNoDelay(int fd);

// One send with MSG_NOSIGNAL; the result of send().
ssize_t SendNoSignal(int fd, const void* data, std::size_t size);

// The waits below take an optional stop flag: while one is given, the wait
// reads it every 50 ms and gives up once it is set, as a failure with errno
// ECANCELED.  An owner that must join a thread stuck on a silent peer sets
// the flag and waits no longer than that.

// Sends everything, waiting for the socket to drain while it is full, for
// at most timeoutMs in all.  0 on success, else the errno of the failure
// (ETIMEDOUT when the time ran out).
int SendAll(int fd, const void* data, std::size_t size, int timeoutMs, const std::atomic<bool>* stop = nullptr);

// Waits until fd is readable (or writable).  1 ready, 0 time-out, -1 error.
// A hang-up or error condition counts as ready, so the caller's read sees it.
int WaitReadable(int fd, int timeoutMs, const std::atomic<bool>* stop = nullptr);
int WaitWritable(int fd, int timeoutMs);

// Resolves host (a name or dotted address) to its first IPv4 address in
// dotted form; false when it does not resolve.
bool ResolveIPv4(const std::string& host, std::string* dotted);

// Connects the TCP socket fd (perhaps already bound) to the dotted IPv4
// address's port, giving up after timeoutMs; the socket is blocking again
// afterwards.  0 on success, else the errno of the failure (ETIMEDOUT when
// the time ran out); fd stays open either way.
int ConnectWithin(int fd, const std::string& dotted, int port, int timeoutMs,
                  const std::atomic<bool>* stop = nullptr);

// A blocking TCP connection to host:port, given up after timeoutMs.
// -1 on failure, errno kept.  The name is resolved before the stop flag is
// first read.
int ConnectTcp(const std::string& host, int port, int timeoutMs, const std::atomic<bool>* stop = nullptr);

// Reads whatever is waiting without blocking and throws it away (at most
// limit bytes), so that a close does not answer unread input with a reset.
void DrainInput(int fd, std::size_t limit);

int CloseSocket(int fd);

} // namespace zv
