#include "FoundationHelpers.h"
#include "ZvClock.h"
#include "ZvDataFolder.h"
#include "ZvRandom.h"
#include "ZvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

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
