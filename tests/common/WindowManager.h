// Test helper: openbox on an X display for as long as the object lives.
// Pop-up menus need a window manager to take the keys, and the toolkit's
// size and placement complaints show only under one.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunProgram.h"
#include "TiedChild.h"

namespace zvtest {

class WindowManager
{
public:
    // display: ":N", or "" for the one this process runs on.
    explicit WindowManager(const std::string& display = std::string()) : display_(display)
    {
        ChildSetup setup;
        setup.args = {"openbox", "--sm-disable"};
        setup.out = setup.err = ChildSetup::kNull;
        if (!display.empty())
            setup.env = {{"DISPLAY", display}};
        pid_ = StartTiedChild(setup);
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Waits until openbox has taken the screen (it names itself on the
    // root window); false when it has not within the limit, and at once
    // when openbox has ended (a display that refused it, say): nothing
    // would take the screen after that.
    bool WaitManaging(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::vector<std::string> xprop = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"};
            if (!display_.empty())
                xprop.insert(xprop.begin(), {"env", "DISPLAY=" + display_});
            if (pid_ > 0 && RunProgram(xprop).find("window id") != std::string::npos)
                return true;
            if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

private:
    std::string display_;
    pid_t pid_ = -1;
};

} // namespace zvtest
