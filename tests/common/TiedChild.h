// Test helper: a program started as a child of the test binary that ends
// with it, however the binary ends.  A binary that exits without running
// its destructors (Xlib's default error handler calls exit), aborts,
// crashes or is killed would otherwise leave its server program, X server
// and window manager running, reparented away, holding the output pipe
// that CTest waits on until the test's time-out.  The kernel sends the
// child SIGKILL when its parent goes (PR_SET_PDEATHSIG).
//
// That signal comes when the *thread* that forked ends, not the process.
// The tests start their long-lived helpers (the program, Xvfb, openbox,
// peers) on the thread that runs the test, which is the binary's main
// thread and lives as long as the binary; RunProgram waits for its child on
// the thread that started it, so that child cannot outlive its thread.  A
// helper started on a thread of the test's own that ends before the helper
// should would be killed with that thread.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace zvtest {

// What a child is started with.
struct ChildSetup {
    // The program (looked up in PATH when it has no "/") and its arguments.
    std::vector<std::string> args;
    // Descriptors put at the child's standard input, output and error;
    // kInherit keeps the test's own, kNull is /dev/null.
    static constexpr int kInherit = -1, kNull = -2;
    int in = kInherit, out = kInherit, err = kInherit;
    // Further descriptors the child keeps at their own numbers (made
    // close-on-exec in the test, like every pipe the tests make, so that no
    // other child holds them).
    std::vector<int> keep;
    // The child's working folder; empty: the test's.
    std::string folder;
    // Variables set in the child's environment, over the test's.
    std::vector<std::pair<std::string, std::string>> env;
    // Variables of the test's environment left out of the child's.
    std::vector<std::string> unset;
};

// Starts the program as a child tied to this process; its pid, or -1 when
// it could not be forked.  In the child, exit status 126 means its folder
// could not be entered, 127 that the program could not be run.
inline pid_t StartTiedChild(const ChildSetup& setup)
{
    // Everything that allocates is done before the fork: another thread of
    // the test may hold a lock the child would then wait on for good.
    std::vector<char*> argv;
    for (const std::string& a : setup.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : setup.env)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        for (const std::string& name : setup.unset)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced)
            variables.push_back(entry);
    }
    for (const auto& [name, value] : setup.env)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (const std::string& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    const bool wantsNull = setup.in == ChildSetup::kNull || setup.out == ChildSetup::kNull ||
                           setup.err == ChildSetup::kNull;
    const int null = wantsNull ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    const int streams[3] = {setup.in == ChildSetup::kNull ? null : setup.in,
                            setup.out == ChildSetup::kNull ? null : setup.out,
                            setup.err == ChildSetup::kNull ? null : setup.err};
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Tied to the parent; a parent gone before the tie was made is
        // seen as a new parent.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(125);
        for (int target = 0; target < 3; ++target) {
            const int from = streams[target];
            if (from < 0)
                continue;
            // dup2 onto itself would leave the descriptor close-on-exec.
            if (from == target ? ::fcntl(target, F_SETFD, 0) != 0 : ::dup2(from, target) != target)
                ::_exit(127);
        }
        for (int fd : setup.keep)
            if (::fcntl(fd, F_SETFD, 0) != 0)
                ::_exit(127);
        if (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0)
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (null >= 0)
        ::close(null);
    return pid;
}

// A pipe whose two ends are closed in every child that does not take one
// of them as a standard stream; false when none could be made.
inline bool ClosedOnExecPipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

} // namespace zvtest
