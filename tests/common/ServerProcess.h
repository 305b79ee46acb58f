// Test helper: the server program as a child process in a data folder of
// its own, its standard output and error read through one pipe while it
// runs, and a free loopback port to give it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TiedChild.h"

namespace zvtest {

// A socket bound to host:port, or -1 when the port cannot be had.
inline int BoundSocket(in_addr_t host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port the kernel picks as free (0 when it cannot).
inline int KernelPickedPort()
{
    const int fd = BoundSocket(INADDR_LOOPBACK, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int port = ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
    ::close(fd);
    return port;
}

// A loopback port nobody holds right now, taken from outside the range the
// kernel hands out for outgoing connections and for port 0: the server
// program binds it seconds later (after its start-up delay), and in that
// time another test's connection could otherwise take it, so the server's
// one listening attempt fails and the next comes only a minute later.
inline int FreePort()
{
    int low = 32768, high = 60999;
    if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d %d", &low, &high) != 2)
            low = 32768, high = 60999;
        std::fclose(range);
    }
    // Below the range when it leaves room there, else above it.
    const int first = low > 12000 ? 10000 : high + 1;
    const int last = low > 12000 ? low - 1 : 65535;
    if (first > last)
        return KernelPickedPort();
    std::mt19937 pick(static_cast<unsigned>(::getpid()) ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> ports(first, last);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = ports(pick);
        const int fd = BoundSocket(INADDR_ANY, port);
        if (fd >= 0) {
            ::close(fd);
            return port;
        }
    }
    return KernelPickedPort();
}

// The display argument of ServerProcess that starts the program without
// any: no windows, whatever display the test itself runs on.
inline const std::string kNoDisplay;

// The server as a child process whose standard output and error arrive on
// one pipe.  RunProgram waits for its program to end; this test must talk
// to the program while it runs.  A thread reads the pipe all the time: the
// program prints much (every row it reads), and a full pipe would stall it
// while the test talks to it.
class ServerProcess
{
public:
    // display: ":N" for that display alone, kNoDisplay for none; without
    // it the program takes whatever display the test runs with.
    ServerProcess(const std::string& program, const std::string& folder, const std::string& appData,
                  const std::optional<std::string>& display = std::nullopt)
    {
        int fds[2];
        if (!ClosedOnExecPipe(fds))
            return;
        ChildSetup setup;
        setup.args = {program};
        setup.out = setup.err = fds[1];
        setup.folder = folder;
        setup.env = {{"APPDATA", appData}, {"LOGDIR", appData}};
        if (display) {
            // The toolkit would take a Wayland display before any X one.
            setup.unset = {"WAYLAND_DISPLAY"};
            if (display->empty())
                setup.unset.push_back("DISPLAY");
            else
                setup.env.emplace_back("DISPLAY", *display);
        }
        pid_ = StartTiedChild(setup);
        ::close(fds[1]);
        out_ = fds[0];
        if (pid_ > 0)
            reader_ = std::thread([this] { ReadAll(); });
    }
    ~ServerProcess()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (out_ >= 0)
            ::close(out_);
    }

    // Waits until text has appeared in the output or the time is up.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return arrived_.wait_for(hold, limit, [&] { return output_.find(text) != std::string::npos || ended_; }) &&
               output_.find(text) != std::string::npos;
    }

    // Waits for the program to end; its exit status, or -1 (killed by a
    // signal, or still running after limit).
    int WaitExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // What it wrote last, unless a child it left holds the pipe.
                std::unique_lock<std::mutex> hold(lock_);
                arrived_.wait_for(hold, std::chrono::seconds(1), [&] { return ended_; });
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t pid() const { return pid_; }
    // The output so far.
    std::string output() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return output_;
    }
    // From now on the output is only counted, not kept (a long run whose
    // output would not fit in memory); WaitFor sees nothing new.
    void StopKeepingOutput() { keep_ = false; }
    // Bytes read since StopKeepingOutput.
    long long UnkeptBytes() const { return unkept_.load(); }

private:
    void ReadAll()
    {
        char buffer[4096];
        while (!stop_) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            std::lock_guard<std::mutex> hold(lock_);
            if (n <= 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            if (keep_)
                output_.append(buffer, static_cast<size_t>(n));
            else
                unkept_ += n;
            arrived_.notify_all();
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> keep_{true};
    std::atomic<long long> unkept_{0};
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    bool ended_ = false;          // the pipe's end was read
    std::string output_;
    std::thread reader_;
};

} // namespace zvtest
