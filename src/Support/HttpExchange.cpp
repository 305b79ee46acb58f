/*
 * Makes one TCP exchange through the descriptor fd_. Start resolves the host to a dotted IPv4
 * address, connects and sends the whole request, and closes the socket on any failure. Receive and
 * ReadToEnd then read the reply. Every connect, send and wait is given the optional stop flag.
 * Close sets fd_ to -1, so it may be called any number of times.
 */
#include "HttpExchange.h"

#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <sys/socket.h>
#include <vector>

#include "LogFile.h"
#include "Secrets.h"
#include "ZvSocket.h"

bool HttpExchange::Start(const std::string& host, int port, const std::string& request)
{
    // Closing first lets one object be started again without keeping the earlier socket open.
    Close();
    // The host comes URL-decoded from a job's URL: escaped, it stays on its line.
    const std::string shownHost = EscapeLogText(host);
    std::string dotted;
    // Resolution fails before any socket exists, so there is nothing to close here.
    if (!zv::ResolveIPv4(host, &dotted)) {
        logWarning(ZV_HERE, "Unable to find host %s", shownHost.c_str());
        return false;
    }
    fd_ = zv::ConnectTcp(dotted, port, kConnectTimeoutMs, stop_);
    if (fd_ < 0) {
        logWarning(ZV_HERE, "Connect to %s failed WSA error=%d\n", shownHost.c_str(), errno);
        // Any negative return is stored as -1, so IsOpen and Close treat every failed connect the
        // same way.
        fd_ = -1;
        return false;
    }
    const int err = zv::SendAll(fd_, request.data(), request.size(), kSendTimeoutMs, stop_);
    if (err != 0) {
        logWarning(ZV_HERE, "Send to %s failed WSA error=%d\n", shownHost.c_str(), err);
        // Closing here keeps the header's promise that false leaves no socket open.
        Close();
        return false;
    }
    return true;
}

int HttpExchange::Receive(char* destination, std::size_t size, int waitMs, int* waitError)
{
    if (waitError)
        *waitError = 0;
    if (fd_ < 0) {
        errno = EBADF;
        return kFailed;
    }
    // WaitReadable gives 0 when the wait passes and a negative value when it fails; ECANCELED
    // means the stop flag was set.
    const int ready = zv::WaitReadable(fd_, waitMs, stop_);
    if (ready == 0)
        return kTimedOut;
    if (ready < 0 && errno == ECANCELED) {
        if (waitError)
            *waitError = ECANCELED;
        return kFailed;
    }
    // Any other failed wait still goes on to recv, which then reports the outcome.
    if (ready < 0 && waitError)
        *waitError = errno;
    ssize_t n;
    // A recv interrupted by a signal is retried rather than reported.
    do
        n = ::recv(fd_, destination, size, 0);
    while (n < 0 && errno == EINTR);
    return n < 0 ? kFailed : static_cast<int>(n);
}

HttpExchange::End HttpExchange::ReadToEnd(std::string* reply, std::size_t piece, std::size_t cap, int waitMs)
{
    std::vector<char> buf(piece);
    for (;;) {
        const int n = Receive(buf.data(), buf.size(), waitMs);
        if (n == kTimedOut)
            return End::TimedOut;
        if (n == kFailed) {
            // errno is saved because later calls may overwrite it.
            lastError_ = errno;
            return End::Failed;
        }
        if (n == 0)
            return End::Closed;
        reply->append(buf.data(), static_cast<std::size_t>(n));
        // cap is checked only after the append, so the reply may pass it; e.g. cap 100 and piece
        // 64 give 64, then 128 bytes, then Capped.
        if (reply->size() >= cap)
            return End::Capped;
    }
}

void HttpExchange::Close()
{
    if (fd_ >= 0)
        zv::CloseSocket(fd_);
    fd_ = -1;
}

bool HttpStatusIsOk(const std::string& text)
{
    int major = 0, minor = 0, status = 0;
    char reason[64] = "";
    // All four fields must parse, so "HTTP/1.0 200 ok" passes while "HTTP/1.0 200" (three fields)
    // and "HTTP/1.1 404 Not Found" fail.
    return std::sscanf(text.c_str(), "HTTP/%d.%d %d %63s", &major, &minor, &status, reason) == 4 &&
           status == 200 && strcasecmp(reason, "OK") == 0;
}
