// Test helper: a small Python server of a test's own (tests/<area>/*.py)
// started as a child process; it prints the loopback port it listens on as
// its first line, and is stopped with SIGTERM when the helper goes.
#pragma once

#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zvtest {

class PythonPeer
{
public:
    // script: relative to the source tree; argument: its one argument.
    PythonPeer(const std::string& script, const std::string& argument)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string path = std::string(std::getenv("ZV_SOURCE_DIR")) + "/" + script;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl("/usr/bin/python3", "python3", path.c_str(), argument.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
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
