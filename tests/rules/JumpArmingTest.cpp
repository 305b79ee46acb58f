// Seat reports, arming and the hardware report.
#include "RulesFixture.h"

namespace rules_test {
namespace {

// Fixture for seat reports: every test starts on a fresh station with the Practice line-up already
// run, so teams and their seat sets exist before any report.
class Jumps : public RulesFixture
{
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        MakeStation();
        Run(Lineup("Practice"));
    }

    // Sends one seat report with an empty SeatTime straight to the controller; `down` defaults to
    // a press, and passing false sends a release instead.
    void Report(int set, int seat, int order, bool selected, bool down = true)
    {
        JumpReport report(set, seat, order, SeatTime{}, selected);
        report.SetDown(down);
        C().OnJumpReport(report);
    }

    // Adds up the marked seats of teams 0 to 4, so one count covers every team a test uses.
    int Jumped() const
    {
        int n = 0;
        for (int t = 0; t < 5; ++t)
            n += model->CountJumpedSeats(t);
        return n;
    }
};

TEST_F(Jumps, ReportsWhileWaiting)
{
    struct Case {
        const char* name;
        int order;
        bool selected;
        bool stillWaiting;
        bool marked;
        bool shown;
        bool seatShown;
    };
    const std::vector<Case> cases = {
        {"first jump", 1, false, false, true, true, true},
        {"a release is a jump too", 0, false, false, true, true, true},
        {"later jumper marked only", 2, false, true, true, false, true},
        {"selected later jumper ends the wait unmarked", 2, true, false, false, true, false},
        {"selected first jump", 1, true, false, true, true, false},
    };
    // Each case starts from a blank view and freshly armed seats, then sends a single report from
    // set 1, seat 3.
    for (const Case& c : cases) {
        view = FakeView();
        ASSERT_TRUE(C().ArmSeats(true));
        // Order 0 goes out as a release (down false); its case still expects it to end the wait
        // and count as the jump.
        Report(1, 3, c.order, c.selected, c.order != 0);
        EXPECT_EQ(M().IsWaitingForJump(), c.stillWaiting) << c.name;
        EXPECT_EQ(M().IsSeatJumped(1, 3), c.marked) << c.name;
        EXPECT_EQ(view.jumps.size(), c.shown ? 1u : 0u) << c.name;
        EXPECT_EQ(view.jumpButtonResets, c.shown ? 1 : 0) << c.name;
        EXPECT_EQ(view.seatStates.size(), c.seatShown ? 1u : 0u) << c.name;
        if (c.shown) {
            EXPECT_EQ(view.jumps[0].team, 1);
            EXPECT_EQ(view.jumps[0].seat, 3);
        }
    }
}

// Only the set 0 report is taken as the jump. The two set 2 reports, a press and then a release,
// each add just a seat state, making three in all; the third records the release.
TEST_F(Jumps, OnlyTheFirstJumpCountsAndLaterReportsOnlyShowTheSeat)
{
    C().ArmSeats(true);
    Report(0, 1, 1, false);
    Report(2, 1, 1, false);
    Report(2, 1, 1, false, false);
    EXPECT_TRUE(M().IsSeatJumped(0, 1));
    EXPECT_FALSE(M().IsSeatJumped(2, 1));
    EXPECT_EQ(view.jumps.size(), 1u);
    ASSERT_EQ(view.seatStates.size(), 3u);
    EXPECT_FALSE(view.seatStates[2].down);
}

// The order-2 report comes first, is marked and keeps the wait going. The order-1 report then ends
// it, so two seats are marked but only team 1's jump is shown.
TEST_F(Jumps, SecondJumperMarkedWhileStillWaiting)
{
    C().ArmSeats(true);
    Report(0, 2, 2, false);
    Report(1, 4, 1, false);
    EXPECT_EQ(Jumped(), 2);
    EXPECT_FALSE(M().IsWaitingForJump());
    ASSERT_EQ(view.jumps.size(), 1u);
    EXPECT_EQ(view.jumps[0].team, 1);
}

TEST_F(Jumps, UnknownSeatSetIsLoggedAndIgnored)
{
    C().ArmSeats(true);
    // Set 4 is expected to be rejected whether or not the report is selected: nothing is marked or
    // shown, and the log names the set and seat.
    Report(4, 0, 1, false);
    Report(4, 0, 1, true);
    EXPECT_TRUE(M().IsWaitingForJump());
    EXPECT_TRUE(view.seatStates.empty());
    EXPECT_TRUE(view.jumps.empty());
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Illegal seat/set 4 0"), std::string::npos);
}

TEST_F(Jumps, SharedSeatSetGoesToTheLowerTeam)
{
    // Team 2 is given set 0, which team 0 already uses; the test expects only team 0 to be marked
    // from that set.
    C().SetTeamSeatSet(2, 0);
    C().ArmSeats(true);
    Report(0, 3, 1, false);
    EXPECT_TRUE(M().IsSeatJumped(0, 3));
    EXPECT_FALSE(M().IsSeatJumped(2, 3));
}

TEST_F(Jumps, TeamsFollowTheirSeatSets)
{
    C().SetTeamName(0, 2, "Eagles East");   // a new name carries the seat set
    EXPECT_EQ(M().GetTeamSeatSet(0), 2);
    C().SetTeamSeatSet(2, 0);
    C().ArmSeats(true);
    Report(2, 4, 1, false);
    EXPECT_TRUE(M().IsSeatJumped(0, 4));
}

TEST_F(Jumps, RefusedArmingKeepsTheMarksAndStillWaits)
{
    // A refused rearm returns false and leaves the earlier mark and the wait in place. A later
    // accepted rearm clears the mark, and disarming is expected to return false and end the wait.
    C().ArmSeats(true);
    Report(0, 0, 1, false);
    seats.armAccepted = false;
    EXPECT_FALSE(C().ArmSeats(true));
    EXPECT_TRUE(M().IsWaitingForJump());
    EXPECT_TRUE(M().IsSeatJumped(0, 0));

    seats.armAccepted = true;
    EXPECT_TRUE(C().ArmSeats(true));
    EXPECT_FALSE(M().IsSeatJumped(0, 0));
    EXPECT_FALSE(C().ArmSeats(false));
    EXPECT_FALSE(M().IsWaitingForJump());
}

TEST_F(Jumps, HardwareReportGoesToTheView)
{
    HardwareReport report(2);
    C().OnHardwareReport(report);
    EXPECT_EQ(view.hardware, std::vector<int>{2});
}

TEST_F(Jumps, EnabledSeatsFollowTheLineup)
{
    // Blanking a name disables its seat at once and stores an empty QN row. After the refresh only
    // that seat of teams 0 to 2 stays dark, and set 3 is not enabled.
    C().SetQuizzerName(1, 2, "");
    EXPECT_FALSE(seats.Enabled(1, 2));
    EXPECT_EQ(QueryRows(dbPath, "select name from quiz where event='QN' and team=1 and quizzer=2 order by eventnum").back(), "");
    C().RefreshEnabledSeats();
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(seats.Enabled(t, s), !(t == 1 && s == 2)) << t << "/" << s;
    EXPECT_FALSE(seats.Enabled(3, 0));

    C().RefreshRoom();
    EXPECT_EQ(view.roomRefreshes, 1);
}

// The seats get the caller's code; the process ends with 0, an
// operator's normal end.
TEST_F(Jumps, ShutdownStopsTheSeatsFirstAndLeavesTheProcessWithZero)
{
    std::vector<std::string> order;
    // The handler records the code it got and how many stops came before it, so one string checks
    // both the order and the code.
    GenericController::SetShutdownHandler([&](int code) {
        order.push_back("handler " + std::to_string(code) + " after " + std::to_string(seats.stops.size()) + " stop");
    });
    C().Shutdown(7);
    // The handler is cleared before `order` and `seats` leave scope, because the lambda holds
    // references to them.
    GenericController::SetShutdownHandler(nullptr);
    EXPECT_EQ(seats.stops, std::vector<int>{7});
    EXPECT_EQ(order, std::vector<std::string>{"handler 0 after 1 stop"});
}

TEST_F(Jumps, ScanPauseGoesToTheSeats)
{
    C().SetSeatScanPause(true);
    EXPECT_TRUE(seats.IsScanPaused());
    C().SetSeatScanPause(false);
    EXPECT_FALSE(seats.IsScanPaused());
}

} // namespace
} // namespace rules_test
