// Test helper: a small Python server of a test's own (tests/<area>/*.py)
// started as a child process; it prints the loopback port it listens on as
// its first line, and is stopped with SIGTERM when the helper goes.
#pragma once

#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TiedChild.h"

namespace zvtest {

class PythonPeer
{
public:
    // script: relative to the source tree; argument: its one argument.
    PythonPeer(const std::string& script, const std::string& argument)
    {
        int fds[2];
        if (!ClosedOnExecPipe(fds))
            return;
        ChildSetup setup;
        setup.args = {"/usr/bin/python3", std::string(std::getenv("ZV_SOURCE_DIR")) + "/" + script, argument};
        setup.out = fds[1];
        pid_ = StartTiedChild(setup);
        ::close(fds[1]);
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        port_ = std::atoi(line.c_str());
    }
    ~PythonPeer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace zvtest
