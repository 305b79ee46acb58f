// The status seam of a server without a main window: refresh requests from
// any thread, one redraw for many requests, and the status texts.
#include <thread>

#include <gtest/gtest.h>

#include "TournamentModel.h"

namespace {

TEST(StatusSeam, OnlyFlagsOneToNineAreKept)
{
    struct Case {
        int flag;
        bool kept;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {4, true}, {7, true}, {9, true}, {10, false},
                 {255, false}, {266, false}};
    HeadlessTournamentStatus status;
    for (const Case& c : cases) {
        status.RequestScreenUpdate(c.flag);
        EXPECT_EQ(status.ScreenUpdatePending(c.flag), c.kept) << c.flag;
        EXPECT_EQ(status.TakeScreenUpdate(c.flag), c.kept) << c.flag;
        // Each take clears the flag, so a second take right after the first must find nothing,
        // whether or not the flag was kept.
        EXPECT_FALSE(status.TakeScreenUpdate(c.flag)) << c.flag;
    }
    // A number out of range does not reach a neighbouring byte.
    for (int flag = 1; flag < 10; ++flag)
        EXPECT_FALSE(status.ScreenUpdatePending(flag)) << flag;
}

TEST(StatusSeam, RequestsFromOtherThreadsCostOneRedraw)
{
    HeadlessTournamentStatus& status = TheHeadlessTournamentStatus();
    // The process-wide instance is shared with other tests, so any request for flag 2 already
    // pending is drained first.
    while (status.TakeScreenUpdate(2)) {}
    std::thread first([] { TheTournamentStatus().RequestScreenUpdate(2); });
    std::thread second([] { TheTournamentStatus().RequestScreenUpdate(2); });
    first.join();
    second.join();
    // Two requests from two threads leave a single pending flag, which is taken once.
    EXPECT_TRUE(status.TakeScreenUpdate(2));
    EXPECT_FALSE(status.TakeScreenUpdate(2));
    EXPECT_FALSE(status.ScreenUpdatePending(4));
}

TEST(StatusSeam, EachFieldKeepsItsLastText)
{
    HeadlessTournamentStatus status;
    status.SetStatusText(3, "Importing Schedules");
    status.SetStatusText(3, "Loading Quizzes");
    status.SetStatusText(0, "Web 1");
    // Fields 4 and -1 are outside the kept range, so these texts are dropped and field 4 reads
    // back empty.
    status.SetStatusText(4, "nowhere");
    status.SetStatusText(-1, "nowhere");
    EXPECT_EQ(status.StatusText(3), "Loading Quizzes");
    EXPECT_EQ(status.StatusText(0), "Web 1");
    // A field never set reads back as an empty string.
    EXPECT_EQ(status.StatusText(1), "");
    EXPECT_EQ(status.StatusText(4), "");
}

TEST(StatusSeam, AnInstalledWindowTakesOverUntilRemoved)
{
    HeadlessTournamentStatus window;
    SetTournamentStatus(&window);
    // While a window is installed, TheTournamentStatus returns it, so the request lands there;
    // after SetTournamentStatus(nullptr) it falls back to the headless instance.
    TheTournamentStatus().RequestScreenUpdate(7);
    SetTournamentStatus(nullptr);
    EXPECT_TRUE(window.TakeScreenUpdate(7));
    EXPECT_EQ(&TheTournamentStatus(), &TheHeadlessTournamentStatus());
}

} // namespace
