// A pseudo-terminal pair: the test holds the master end (the far side of
// the serial line), the code under test opens the slave's path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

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
        return master_ >= 0 && ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Whatever arrived within timeoutMs (returns as soon as something came).
    std::string Receive(int timeoutMs)
    {
        std::string out;
        if (master_ < 0)
            return out;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
            return out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

    // Hangs the line up, as a box that is unplugged.
    void CloseMaster()
    {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;   // held open so the line outlives the code's closes
    std::string slavePath_;
};
