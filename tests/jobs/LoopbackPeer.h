// A raw HTTP peer on 127.0.0.1 for the job and download tests: it accepts
// connections on an ephemeral port, reads each request whole (header block
// plus Content-Length), records the exact bytes, and answers with what the
// test's handler returns, then closes.  A handler may also drop the
// connection without answering.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZvSocket.h"

struct PeerAnswer
{
    std::string bytes;       // sent as they are
    bool drop = false;       // close without answering
    int delayMs = 0;         // wait before answering
    int holdMs = 0;          // keep the connection open after answering
};

inline PeerAnswer HttpOk(const std::string& body)
{
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body,
            false, 0};
}

class LoopbackPeer
{
public:
    using Handler = std::function<PeerAnswer(const std::string& request)>;

    // port 0 picks a free port.
    explicit LoopbackPeer(Handler handler, int port = 0) : handler_(std::move(handler))
    {
        const char* stage = nullptr;
        fd_ = zv::OpenTcpListener("127.0.0.1", port, 64, &stage);
        port_ = zv::LocalPort(fd_);
        thread_ = std::thread([this] { Loop(); });
    }
    ~LoopbackPeer() { Stop(); }

    // Connections the peer has answered and closed (after any hold).
    int Closed() const { return closed_.load(); }

    void Stop()
    {
        if (stop_.exchange(true))
            return;
        thread_.join();
        zv::CloseSocket(fd_);
    }

    int Port() const { return port_; }
    void SetHandler(Handler h)
    {
        std::lock_guard<std::mutex> g(m_);
        handler_ = std::move(h);
    }

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(m_);
        return requests_.size();
    }
    // Waits until at least n requests arrived (false after timeoutMs).
    bool WaitFor(size_t n, int timeoutMs)
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
    }

private:
    static bool Complete(const std::string& buf)
    {
        size_t end = buf.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        size_t length = 0;
        size_t cl = buf.find("Content-Length: ");
        if (cl != std::string::npos && cl < end)
            length = std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
        return buf.size() >= end + 4 + length;
    }

    void Loop()
    {
        while (!stop_) {
            if (zv::WaitReadable(fd_, 50) != 1)
                continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string buf;
            char piece[65536];
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Complete(buf) && std::chrono::steady_clock::now() < deadline) {
                if (zv::WaitReadable(c, 100) != 1)
                    continue;
                ssize_t n = ::recv(c, piece, sizeof piece, 0);
                if (n <= 0)
                    break;
                buf.append(piece, static_cast<size_t>(n));
            }
            if (buf.empty()) {
                // A connection that only probed the port.
                zv::CloseSocket(c);
                continue;
            }
            Handler h;
            {
                std::lock_guard<std::mutex> g(m_);
                h = handler_;
            }
            PeerAnswer a = h(buf);
            {
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(buf);
            }
            cv_.notify_all();
            if (a.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
            if (!a.drop)
                zv::SendAll(c, a.bytes.data(), a.bytes.size(), 10000);
            for (int waited = 0; waited < a.holdMs && !stop_; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::shutdown(c, SHUT_WR);
            zv::CloseSocket(c);
            ++closed_;
        }
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> requests_;
};
