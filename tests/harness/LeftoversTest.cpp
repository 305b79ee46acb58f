// A program test binary leaves nothing running, however it ends: killed,
// exiting without its destructors (as Xlib's default error handler ends
// it), aborting; nor when it runs under the display wrapper and the
// binary or the wrapper itself is killed or stopped, nor when CTest runs
// it and CTest is killed or stopped.  A stand-in binary starts the built
// program on a display of its own under openbox; once it is ready, every
// process below it is noted, the binary (or what started it) is ended, and
// each of them must end and the output pipe they shared (CTest's, in a
// real run) must reach its end.
//
// And the display wrapper fails a test that leaves something running in
// its process group, naming it, once what is tied to the binary has had
// the moment its death signal takes to land.
//
// This binary takes the orphans of what it starts (a child subreaper), so
// none of them is handed to pid 1, which may never reap them; it sees each
// end and reaps it when it likes.  So what is checked is that each process
// ends (a zombie has ended) and that the pipe closes.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "TiedChild.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A process as /proc shows it now; pid and start time name it for good.
struct Process {
    int pid = 0, parent = 0;
    char state = '?';
    unsigned long long started = 0;
    std::string name;
};

// The process pid now; pid 0 when there is none.
Process Look(int pid)
{
    Process p;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return p;
    // "pid (name) state ppid ..." with the start time as field 22; the name
    // may hold spaces and parentheses, so it ends at the last ')'.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return p;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;)
        fields.push_back(f);
    if (fields.size() < 20)
        return p;
    p.pid = pid;
    p.name = stat.substr(open + 1, close - open - 1);
    p.state = fields[0][0];
    p.parent = std::atoi(fields[1].c_str());
    p.started = std::stoull(fields[19]);
    return p;
}

// Every process below top (top too), as they stand now.
std::vector<Process> Tree(int top)
{
    std::vector<Process> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos)
            if (const Process p = Look(std::atoi(name.c_str())); p.pid != 0)
                all.push_back(p);
    }
    std::vector<Process> tree;
    std::set<int> in;
    for (const Process& p : all)
        if (p.pid == top) {
            tree.push_back(p);
            in.insert(p.pid);
        }
    for (bool grew = true; grew;) {
        grew = false;
        for (const Process& p : all)
            if (in.count(p.parent) != 0 && in.insert(p.pid).second) {
                tree.push_back(p);
                grew = true;
            }
    }
    return tree;
}

// The process p as it stands now (pid 0 when it is gone, also when a later
// process has been given its pid).
Process Now(const Process& p)
{
    const Process now = Look(p.pid);
    return now.started == p.started ? now : Process();
}

// Still there and not yet ended.
bool Lives(const Process& p)
{
    const Process now = Now(p);
    return now.pid != 0 && now.state != 'Z' && now.state != 'X';
}

// What the stand-in binary runs under: nothing, the display wrapper, or
// CTest starting it through the wrapper as it starts a window test.
enum class Under { Nothing, Wrapper, Ctest };

// How the stand-in binary ends.
struct Ending {
    const char* name;
    Under under;
    const char* told;    // the line it is sent; null: it is sent a signal
    int signal;
    bool toTop;          // the signal goes to what it runs under, not the binary
};

std::ostream& operator<<(std::ostream& out, const Ending& e) { return out << e.name; }

// Every ended child of this process reaped.
void Reap()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

std::string Wrapper() { return std::string(std::getenv("ZV_SOURCE_DIR")) + "/tests/common/run-on-own-display.sh"; }

class Leftovers : public zvtest::ProgramFixture, public ::testing::WithParamInterface<Ending>
{
protected:
    // Reads what the binary prints until the line starting with what, or
    // until the limit; false when it did not come.
    bool ReadUntil(const std::string& what, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            const size_t at = output.find(what);
            if (at != std::string::npos && output.find('\n', at) != std::string::npos)
                return true;
            if (!ReadSome(100))
                return false;
        }
        return false;
    }
    // One read of the output if something comes within ms; false at its end.
    bool ReadSome(int ms)
    {
        pollfd p{out, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }
    void TearDown() override
    {
        // Whatever a failure left running goes with the test.
        for (const Process& p : started)
            if (Lives(p))
                ::kill(p.pid, SIGKILL);
        const auto end = Clock::now() + 30s;
        while (std::any_of(started.begin(), started.end(), Lives) && Clock::now() < end) {
            Reap();
            std::this_thread::sleep_for(10ms);
        }
        Reap();
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
    }

    int in = -1, out = -1;
    std::string output;
    std::vector<Process> started;
};

TEST_P(Leftovers, NothingOutlivesTheBinary)
{
    const Ending& ending = GetParam();
    int input[2], output_[2];
    ASSERT_TRUE(zvtest::ClosedOnExecPipe(input));
    ASSERT_TRUE(zvtest::ClosedOnExecPipe(output_));
    zvtest::ChildSetup setup;
    setup.args = {ZV_PROGRAM_CHILD};
    if (ending.under == Under::Wrapper)
        setup.args.insert(setup.args.begin(), Wrapper());
    if (ending.under == Under::Ctest)
        setup.args = {"ctest", "--test-dir", ZV_CTEST_PROJECT, "--verbose"};
    setup.in = input[0];
    setup.out = setup.err = output_[1];
    setup.env = {{"APPDATA", appData}};
    const pid_t top = zvtest::StartTiedChild(setup);
    ::close(input[0]);
    ::close(output_[1]);
    in = input[1];
    out = output_[0];
    ASSERT_GT(top, 0);
    started.push_back(Look(top));

    ASSERT_TRUE(ReadUntil("ready ", 180s)) << output;
    const int binary = std::atoi(output.c_str() + output.find("ready ") + 6);
    started = Tree(top);
    std::map<std::string, int> names;
    std::string list;
    for (const Process& p : started) {
        ++names[p.name];
        list += " " + p.name + " " + std::to_string(p.pid);
    }
    std::printf("started:%s\n", list.c_str());
    EXPECT_EQ(names["ZVServer"], 1) << list;
    EXPECT_EQ(names["openbox"], 1) << list;
    EXPECT_EQ(names["Xvfb"], ending.under == Under::Nothing ? 1 : 2) << list;

    if (ending.told != nullptr) {
        const std::string line = std::string(ending.told) + "\n";
        ASSERT_EQ(::write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    } else {
        ASSERT_EQ(::kill(ending.toTop ? top : binary, ending.signal), 0);
    }

    // Each ends, and the pipe they wrote to reaches its end once none of
    // them holds it any more.
    bool ended = false;
    const auto end = Clock::now() + 60s;
    for (;;) {
        Reap();
        if (!ended)
            ended = !ReadSome(10);
        if ((ended && std::none_of(started.begin(), started.end(), Lives)) || Clock::now() >= end)
            break;
        std::this_thread::sleep_for(10ms);
    }
    std::string living;
    for (const Process& p : started)
        if (Lives(p))
            living += " " + p.name + " " + std::to_string(p.pid);
    EXPECT_EQ(living, "") << output;
    EXPECT_TRUE(ended) << "the output pipe is still held\n" << output;
    if (living.empty() && ended)
        std::printf("%s: none left\n", ending.name);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Leftovers,
    ::testing::Values(Ending{"Killed", Under::Nothing, nullptr, SIGKILL, false},
                      Ending{"ExitsWithoutDestructors", Under::Nothing, "exit", 0, false},
                      Ending{"Aborts", Under::Nothing, "abort", 0, false},
                      Ending{"KilledUnderWrapper", Under::Wrapper, nullptr, SIGKILL, false},
                      Ending{"WrapperKilled", Under::Wrapper, nullptr, SIGKILL, true},
                      Ending{"WrapperStopped", Under::Wrapper, nullptr, SIGTERM, true},
                      Ending{"CtestKilled", Under::Ctest, nullptr, SIGKILL, true},
                      Ending{"CtestStopped", Under::Ctest, nullptr, SIGTERM, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A test binary (a shell here) that ends, and what it leaves in its
// process group.
struct Leaving {
    const char* name;
    const char* script;  // prints "pid <pid>" of the process it leaves
    int status;          // the wrapper's exit status
    bool named;          // the wrapper names that process and ends it
};

std::ostream& operator<<(std::ostream& out, const Leaving& l) { return out << l.name; }

class WrapperEnds : public ::testing::TestWithParam<Leaving>
{
};

TEST_P(WrapperEnds, WhatTheTestLeft)
{
    const Leaving& leaving = GetParam();
    int status = -1;
    const std::string output = zvtest::RunProgram({Wrapper(), "bash", "-c", leaving.script}, &status, true);
    const size_t at = output.find("pid ");
    ASSERT_NE(at, std::string::npos) << output;
    const Process left = Look(std::atoi(output.c_str() + at + 4));
    ASSERT_NE(left.pid, 0) << output;

    const bool ends = !Lives(left);
    if (!ends)
        ::kill(left.pid, SIGKILL);
    Reap();
    EXPECT_TRUE(ends) << left.pid << " still runs\n" << output;
    EXPECT_EQ(status, leaving.status) << output;
    const size_t ending = output.find("run-on-own-display: ending what the test left running:\n");
    EXPECT_EQ(ending != std::string::npos, leaving.named) << output;
    if (leaving.named) {
        EXPECT_NE(output.find("\n" + std::to_string(left.pid) + " sleep 1000\n", ending), std::string::npos)
            << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tests, WrapperEnds,
    ::testing::Values(
        // Started with no death signal, it would hold CTest's pipe for good.
        Leaving{"LeftByAPassingTest", "sleep 1000 >/dev/null 2>&1 & echo \"pid $!\"", 1, true},
        Leaving{"LeftByAFailingTest", "sleep 1000 >/dev/null 2>&1 & echo \"pid $!\"; exit 3", 3, true},
        // Tied to the test (it answers once its death signal is set), it
        // takes a moment to end after the test: the test passes.  Its
        // zombie is reaped only after the wrapper has ended.
        Leaving{"TiedAndSlowToEnd",
                "coproc setpriv --pdeathsig TERM python3 -c '\n"
                "import signal, sys, time\n"
                "signal.signal(signal.SIGTERM, lambda *_: time.sleep(0.5) or sys.exit())\n"
                "print(flush=True)\n"
                "while True: signal.pause()'\n"
                "read -r -u \"${COPROC[0]}\"\n"
                "echo \"pid $COPROC_PID\"",
                0, false}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("PR_SET_CHILD_SUBREAPER");
        return 1;
    }
    return RunProgramTests(argc, argv);
}
