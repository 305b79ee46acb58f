// One HTTP/1.0 exchange over a plain TCP socket, as the job runner and the
// download client make it: resolve the host, connect within a time limit,
// send the whole request, then read the reply with a limit on each wait.
// The three steps up to the request log the warnings both clients have
// always written; what a read's outcome means is left to the caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

class HttpExchange
{
public:
    static constexpr int kConnectTimeoutMs = 10000;   // a receiver that does not answer the connect
    static constexpr int kSendTimeoutMs = 120000;     // for the whole request to drain

    // What one receive gave.
    static constexpr int kTimedOut = -2;   // nothing came within the wait
    static constexpr int kFailed = -1;     // the receive failed (errno kept)

    HttpExchange() = default;
    ~HttpExchange() { Close(); }
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Resolves host, connects to its port and sends request.  False after a
    // logged warning ("Unable to find host %s", "Connect to %s failed WSA
    // error=%d\n", "Send to %s failed WSA error=%d\n"), with no socket open.
    bool Start(const std::string& host, int port, const std::string& request);

    // Waits at most waitMs for bytes, then receives at most size bytes.
    // The number received (> 0), 0 when the peer has closed, kTimedOut, or
    // kFailed.  A wait that itself fails goes on to the receive, which then
    // reports; *waitError (when given) holds that wait's errno, else 0.
    int Receive(char* destination, std::size_t size, int waitMs, int* waitError = nullptr);

    // How a read of the whole reply ended.
    enum class End { Closed, TimedOut, Capped, Failed };
    // Appends to *reply, in pieces of at most piece bytes, until the peer
    // closes, a wait of waitMs passes without bytes, the reply reaches cap
    // bytes or a receive fails (its errno in LastError()).
    End ReadToEnd(std::string* reply, std::size_t piece, std::size_t cap, int waitMs);
    int LastError() const { return lastError_; }

    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // A flag (not owned; null: none) that ends every later wait of this
    // exchange once set: the connect, the send and each receive then fail
    // with errno ECANCELED within 50 ms.  Lets the owner of the thread that
    // runs the exchange join it without waiting out a silent peer.
    void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }

private:
    int fd_ = -1;
    const std::atomic<bool>* stop_ = nullptr;
    int lastError_ = 0;
};

// True when text starts with a status line "HTTP/%d.%d %d %s" whose code is
// 200 and whose reason is "OK" in any letter case.
bool HttpStatusIsOk(const std::string& text);
