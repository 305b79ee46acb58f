// Test and benchmark helper: run a program with its arguments (no shell) and
// collect what it prints.
#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zvtest {

// Standard output (and standard error too when withErrors) of the program;
// *status receives its exit status, -1 when it did not exit normally.
inline std::string RunProgram(const std::vector<std::string>& args, int* status = nullptr, bool withErrors = false)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        if (status)
            *status = -1;
        return std::string();
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        if (withErrors)
            ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace zvtest
