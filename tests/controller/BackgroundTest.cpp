// The minute's background work: the two countdowns, the statistics mutex's
// time-out, the pause between ticks (manual clock, recorded sleeps), and
// stopping the thread, also from ExitProgram.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ControllerFixture.h"
#include "WaitUntil.h"
#include "ZvThread.h"

using namespace controller_test;

namespace {

class Background : public ControllerFixture {};
class BackgroundDeathTest : public ControllerFixture {};

struct Countdowns {
    bool autoExport;
    int exportTimer;
    int exportCountdown;
    bool autoWeb;
    int webTimer;
    int webCountdown;
};

void Apply(const Countdowns& c)
{
    theTournamentModel->SetAutoExport(c.autoExport);
    theTournamentModel->SetExportTimer(c.exportTimer);
    theTournamentModel->SetExportCountdown(c.exportCountdown);
    theTournamentModel->SetAutoUpdateWeb(c.autoWeb);
    theTournamentModel->SetWebTimer(c.webTimer);
    theTournamentModel->SetWebCountdown(c.webCountdown);
}

TEST_F(Background, CountdownsRequestExportAndWebBuild)
{
    struct Case {
        const char* name;
        Countdowns start;
        int ticks;
        std::vector<int> exportTicks;
        std::vector<int> webTicks;
        int exportCountdownAfter;
        int webCountdownAfter;
    } cases[] = {
        {"export every 3", {true, 3, 3, false, 0, 0}, 7, {3, 6}, {}, 2, 0},
        {"export switched off", {false, 3, 3, false, 0, 0}, 4, {}, {}, 3, 0},
        {"export interval 0", {true, 0, 5, false, 0, 0}, 6, {}, {}, 5, 0},
        {"export countdown already spent", {true, 2, -4, false, 0, 0}, 3, {1, 3}, {}, 2, 0},
        {"web every 2", {false, 0, 0, true, 2, 2}, 5, {}, {2, 4}, 0, 1},
        {"lowered web interval cuts its countdown", {false, 0, 0, true, 3, 10}, 5, {}, {4}, 0, 2},
        {"web switched off", {false, 0, 0, false, 2, 2}, 4, {}, {}, 0, 2},
        {"web interval 0", {false, 0, 0, true, 0, 1}, 4, {}, {}, 0, 1},
        {"both at once", {true, 1, 1, true, 2, 2}, 2, {1, 2}, {2}, 1, 2},
    };
    SpyController controller;
    int allTicks = 0;
    for (const Case& c : cases) {
        Apply(c.start);
        allTicks += c.ticks;
        std::vector<int> exportTicks, webTicks;
        for (int tick = 1; tick <= c.ticks; ++tick) {
            controller.BackgroundTick();
            if (controller.ExportStage() == 1)
                exportTicks.push_back(tick);
            if (controller.WebStage() == 1)
                webTicks.push_back(tick);
            controller.FinishRequests();
        }
        EXPECT_EQ(exportTicks, c.exportTicks) << c.name;
        EXPECT_EQ(webTicks, c.webTicks) << c.name;
        EXPECT_EQ(theTournamentModel->GetExportCountdown(), c.exportCountdownAfter) << c.name;
        EXPECT_EQ(theTournamentModel->GetWebCountdown(), c.webCountdownAfter) << c.name;
    }
    EXPECT_EQ(controller.imports, allTicks);
}

TEST_F(Background, HeldStatisticsMutexSkipsTheMinute)
{
    SpyController controller;
    Apply({true, 1, 1, true, 1, 1});
    setLockTimeout(kLockStatistics, 50);

    StatisticsMutexHolder holder;
    ASSERT_TRUE(holder.Hold());
    const std::string before = Log();
    controller.BackgroundTick();
    const std::string log = Log().substr(before.size());
    holder.Release();

    EXPECT_NE(log.find(" ERROR "), std::string::npos);
    EXPECT_NE(log.find("\nStatInfo deadlock"), std::string::npos);
    EXPECT_EQ(controller.imports, 0);
    EXPECT_EQ(controller.ExportStage(), 0);
    EXPECT_EQ(controller.WebStage(), 0);
    EXPECT_EQ(theTournamentModel->GetExportCountdown(), 1);
    EXPECT_EQ(theTournamentModel->GetWebCountdown(), 1);

    // Once free, the next minute runs whole.
    controller.BackgroundTick();
    EXPECT_EQ(controller.imports, 1);
    EXPECT_EQ(controller.ExportStage(), 1);
    EXPECT_EQ(controller.WebStage(), 1);
}

TEST_F(Background, PauseIsTheMinuteLessTheLastTick)
{
    // How long each tick takes, in seconds of the manual clock.
    const std::vector<int> tickSeconds = {0, 90, 10, 60, 59, -3600, 0};
    SpyController controller;
    std::vector<std::string> events;
    size_t ticks = 0;
    controller.onImport = [&] {
        clock.Advance(std::chrono::seconds(tickSeconds[ticks]));
        events.push_back("tick " + std::to_string(tickSeconds[ticks]));
        ++ticks;
    };
    BackGroundWork* work = nullptr;
    BackGroundWork loop(controller, &clock, [&](std::int64_t ms) {
        events.push_back("sleep " + std::to_string(ms));
        clock.Advance(std::chrono::milliseconds(ms));
        if (ticks == tickSeconds.size())
            work->RequestStop();
    });
    work = &loop;
    loop.Entry();

    EXPECT_EQ(events, (std::vector<std::string>{
                          "sleep 60000", "tick 0",      // the first tick a minute after the start
                          "sleep 60000", "tick 90",     // a tick of a minute or more ...
                          "tick 10",                    // ... is followed at once
                          "sleep 50000", "tick 60",
                          "tick 59",     "sleep 1000",  "tick -3600",
                          "sleep 60000",                // a clock set back never stretches the pause
                          "tick 0",      "sleep 60000",
                      }));
}

TEST_F(Background, StopWakesTheSleepAtOnce)
{
    SpyController controller;
    controller.StartBackground();
    ASSERT_TRUE(zv_test::WaitUntil([&] { return controller.Background()->Sleepers() == 1; }));
    {
        // Less than the minute's sleep a stop that did not wake it would wait.
        zv_test::HangGuard guard("the stop of the minute tick", 30000);
        controller.StopBackground();
    }
    EXPECT_EQ(controller.Background()->Sleepers(), 0);
    EXPECT_EQ(controller.imports, 0);
    controller.StopBackground();   // a second stop is harmless
}

TEST_F(Background, StopLetsARunningTickFinish)
{
    SpyController controller;
    zv::AutoResetEvent entered, release;
    std::atomic<bool> finished{false};
    controller.onImport = [&] {
        entered.Set();
        release.Wait(-1);
        finished = true;
    };
    BackGroundWork work(controller, &clock, [](std::int64_t) {});
    ASSERT_TRUE(work.Run());
    ASSERT_TRUE(entered.Wait(30000));

    bool finishedWhenStopped = false;
    std::thread stopper([&] {
        work.Stop();
        finishedWhenStopped = finished;
    });
    ASSERT_TRUE(zv_test::WaitUntil([&] { return work.StopRequested(); }));
    release.Set();
    stopper.join();
    EXPECT_TRUE(finishedWhenStopped);
    EXPECT_EQ(controller.imports, 1);   // no tick after the stop
}

// When ExitProgram was called in the death test's child.
std::chrono::steady_clock::time_point exitCalledAt;

TEST_F(BackgroundDeathTest, ExitProgramEndsAtOnceWhileTheThreadSleeps)
{
    EXPECT_EXIT(
        {
            theTournamentController = new TournamentController();
            theTournamentController->StartBackground();
            // Exit handlers must find the background thread gone, and the
            // exit must not have waited for the end of the thread's minute's
            // sleep (half a minute only tells a hang from a loaded machine).
            std::atexit([] {
                if (theTournamentController->Background()->Running())
                    std::_Exit(98);
                if (std::chrono::steady_clock::now() - exitCalledAt >= std::chrono::seconds(30))
                    std::_Exit(97);
            });
            while (theTournamentController->Background()->Sleepers() == 0)
                zv::SleepMs(1);
            exitCalledAt = std::chrono::steady_clock::now();
            theTournamentController->ExitProgram(3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
