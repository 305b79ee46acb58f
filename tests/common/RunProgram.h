// Test and benchmark helper: run a program with its arguments (no shell) and
// collect what it prints.
#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TiedChild.h"

namespace zvtest {

// Standard output (and standard error too when withErrors) of the program;
// *status receives its exit status, -1 when it did not exit normally.
inline std::string RunProgram(const std::vector<std::string>& args, int* status = nullptr, bool withErrors = false)
{
    int pipeFds[2];
    if (!ClosedOnExecPipe(pipeFds)) {
        if (status)
            *status = -1;
        return std::string();
    }
    ChildSetup setup;
    setup.args = args;
    setup.out = pipeFds[1];
    if (withErrors)
        setup.err = pipeFds[1];
    const pid_t pid = StartTiedChild(setup);
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int st = 0;
    if (pid <= 0 || ::waitpid(pid, &st, 0) != pid)
        st = -1;
    if (status)
        *status = pid > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace zvtest
