// A pseudo-terminal pair: the test holds the master end (the far side of
// the serial line), the code under test opens the slave's path.
//
// The master may be read by a fake device's thread while the test hangs the
// line up.  Closing it under a reader would free the descriptor's number for
// the next open() anywhere in the process, and the reader would then take
// bytes from a file it never opened; so every use of the master holds the
// lock shared and the hang-up holds it alone.  The hang-up first raises a
// flag that turns new uses away, so a reader that polls in a loop cannot keep
// it waiting.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

class PtyLine
{
public:
    PtyLine()
    {
        char name[256] = {};
        termios raw;
        ::cfmakeraw(&raw);
        if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0)
            slavePath_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyLine()
    {
        CloseMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }

    bool Send(const std::string& text)
    {
        std::shared_lock<std::shared_mutex> use(masterLock_);
        return !closing_ && master_ >= 0 &&
               ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Whatever arrived within timeoutMs (returns as soon as something came).
    // A hung-up line delivers nothing for the whole wait, as a real one
    // would, so a reader looping on it does not spin.
    std::string Receive(int timeoutMs)
    {
        std::string out;
        std::shared_lock<std::shared_mutex> use(masterLock_);
        if (closing_ || master_ < 0) {
            use.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return out;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
            return out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

    // Hangs the line up, as a box that is unplugged.  Waits for a Receive in
    // progress (at most its timeout); later ones find the line closed.
    void CloseMaster()
    {
        closing_ = true;
        std::unique_lock<std::shared_mutex> hangUp(masterLock_);
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    std::shared_mutex masterLock_;
    std::atomic<bool> closing_{false};
    int master_ = -1;
    int slave_ = -1;   // held open so the line outlives the code's closes
    std::string slavePath_;
};
