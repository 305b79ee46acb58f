#include "FoundationHelpers.h"
#include "ZvClock.h"
#include "ZvDataFolder.h"
#include "ZvRandom.h"
#include "ZvSignalWait.h"
#include "ZvThread.h"
#include "ThreadNames.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

TEST(AutoResetEventTest, WakesOneWaiterAndResetsItself)
{
    zv::AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));   // reset by the successful wait

    std::atomic<int> woken{0};
    zv::WorkerThread a("a", [&] { if (event.Wait(5000)) ++woken; });
    zv::WorkerThread b("b", [&] { if (event.Wait(5000)) ++woken; });
    event.Set();
    while (woken < 1)
        std::this_thread::yield();
    event.Set();
    a.Join();
    b.Join();
    EXPECT_EQ(woken, 2);
}

TEST(WorkerThreadTest, IsJoinableAndJoinsOnDestruction)
{
    std::atomic<bool> ran{false};
    {
        zv::WorkerThread t("worker", [&] { ran = true; });
        EXPECT_TRUE(t.Joinable());
        EXPECT_FALSE(t.Start("again", [] {}));
    }
    EXPECT_TRUE(ran);
    zv::WorkerThread t;
    EXPECT_FALSE(t.Joinable());
    EXPECT_TRUE(t.Start("later", [] {}));
    t.Join();
    EXPECT_TRUE(t.Finished());
}

// A worker whose own body joins it, destroys it or has another worker moved
// onto it cannot wait for itself: the thread is detached and ends on its
// own, the process goes on, and the log names the thread in a WARNING.
TEST(WorkerThreadTest, JoinOnItsOwnThreadDetachesWithAWarning)
{
    struct Case {
        const char* name;
        void (*fromBody)(std::unique_ptr<zv::WorkerThread>& self);
    } cases[] = {
        {"joins-itself", [](std::unique_ptr<zv::WorkerThread>& self) { self->Join(); }},
        {"destroys-itself", [](std::unique_ptr<zv::WorkerThread>& self) { self.reset(); }},
        {"moved-onto", [](std::unique_ptr<zv::WorkerThread>& self) { *self = zv::WorkerThread(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        // Shared with the body, which may still be on its way out of the
        // detached thread when the test goes on.
        struct Shared {
            std::unique_ptr<zv::WorkerThread> self;
            zv::AutoResetEvent go, done;
        };
        auto shared = std::make_shared<Shared>();
        shared->self = std::make_unique<zv::WorkerThread>(c.name, [shared, fromBody = c.fromBody] {
            shared->go.Wait(-1);
            fromBody(shared->self);
            shared->done.Set();
        });
        shared->go.Set();
        ASSERT_TRUE(shared->done.Wait(30000));
        if (shared->self) {
            EXPECT_FALSE(shared->self->Joinable());
        }
        EXPECT_TRUE(log.contains(std::string("Thread \"") + c.name + "\" asked to join itself: detached instead"))
            << log.text();
        EXPECT_TRUE(log.contains("WARNING ZvThread.cpp")) << log.text();
    }
}

// The kernel's id of the thread named name, 0 when there is none.
pid_t ThreadIdNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return 0;
}

// The stop-signal waiter: a signal that comes reaches the callback once;
// Stop ends a waiter that got none, at once, and leaves no thread.  SIGUSR1
// stands in for the stop signals; it is blocked in this thread and so in
// the waiter, and sent to the waiter's thread alone (a sanitizer's own
// thread would not block it).  The program's process-wide SIGTERM is
// tested with the program.
TEST(SignalWaiterTest, HandsOverTheFirstSignalAndStopsWithoutOne)
{
    sigset_t usr1, before;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);

    for (const bool send : {true, false}) {
        SCOPED_TRACE(send ? "a signal comes" : "no signal");
        std::atomic<int> got{0}, calls{0};
        zv::SignalWaiter waiter(usr1, [&](int signalNumber) {
            got = signalNumber;
            ++calls;
        });
        ASSERT_TRUE(waiter.Started());
        // The waiter names itself as it starts.
        EXPECT_TRUE(zv_test::WaitUntil([] { return zv_test::ThreadsNamed("zv-signals") == 1; }));
        if (send) {
            const pid_t waiterId = ThreadIdNamed("zv-signals");
            ASSERT_GT(waiterId, 0);
            ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), waiterId, SIGUSR1), 0);
            EXPECT_TRUE(zv_test::WaitUntil([&] { return calls > 0; }));
        }
        const auto stopping = std::chrono::steady_clock::now();
        waiter.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
        EXPECT_TRUE(zv_test::ThreadsNamedBecome("zv-signals", 0)) << zv_test::ThreadsNamed("zv-signals");
        EXPECT_EQ(calls, send ? 1 : 0);
        EXPECT_EQ(got, send ? SIGUSR1 : 0);
    }
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGUSR1));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(RandomTest, ValuesCoverTheRangeAndDiffer)
{
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t v = zv::RandomBelow(10);
        ASSERT_LT(v, 10u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 10u);
    unsigned char a[32], b[32];
    zv::RandomBytes(a, sizeof a);
    zv::RandomBytes(b, sizeof b);
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32), std::string(reinterpret_cast<char*>(b), 32));
}

TEST(ClockTest, ManualClockReplacesTheSystemClock)
{
    zv::ManualClock manual(1700000000);
    zv::SetClock(&manual);
    EXPECT_EQ(zv::NowSeconds(), 1700000000);
    manual.Advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(zv::NowSeconds(), 1700000002);
    zv::SetClock(nullptr);
    EXPECT_GT(zv::NowSeconds(), 1700000000);
}

TEST(DataFolderTest, FollowsAppdataThenXdgThenHome)
{
    TempDir dir;
    const std::string app = dir.file("app"), xdg = dir.file("xdg"), home = dir.file("home");
    ASSERT_TRUE(zv::MakeFolder(home));
    {
        ScopedEnv a("APPDATA", app.c_str());
        ScopedEnv x("XDG_DATA_HOME", xdg.c_str());
        const auto info = zv::ComputeDataFolder();
        EXPECT_EQ(info.folder, app + "/Kestavar/Zorvane");
        EXPECT_TRUE(info.appDataSet);
        EXPECT_TRUE(zv::IsFolder(info.folder));
    }
    {
        ScopedEnv a("APPDATA", nullptr);
        ScopedEnv x("XDG_DATA_HOME", (xdg + "/").c_str());
        const auto info = zv::ComputeDataFolder();
        EXPECT_EQ(info.folder, xdg + "/Kestavar/Zorvane");
        EXPECT_FALSE(info.appDataSet);
        EXPECT_TRUE(zv::IsFolder(info.folder));
    }
    {
        ScopedEnv a("APPDATA", nullptr);
        ScopedEnv x("XDG_DATA_HOME", nullptr);
        ScopedEnv h("HOME", home.c_str());
        const auto info = zv::ComputeDataFolder();
        EXPECT_EQ(info.folder, home + "/.local/share/Kestavar/Zorvane");
        EXPECT_TRUE(zv::IsFolder(info.folder));
    }
}

} // namespace
