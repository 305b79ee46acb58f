// The room timer with a manual clock: countdown and hold, the end sound,
// late and missing timer events, the no-jump countdown, the time-out cycle,
// and the jump dialog's Timer button.
#include "RoomFixture.h"

#include "JumpDialog.h"

namespace room_test {
namespace {

// Builds a room with the chosen rule set and lines it up; every test then drives the timer through
// Tick with a manual clock, so the time that passes is whatever each Tick is given.
class Timer : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        MakeRoom(wesleyan);
        LineUp();
        Tick(0);   // the first event only reads the clock
    }
    wxString Label() const { return view->TimerLabel()->GetLabel(); }
    // Counts the end sound among the sounds the room played, so a countdown that reaches zero
    // should add exactly one.
    int EndSounds() const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), "sounds/Beepone.wav")); }
    // MakeRoom reads this in SetUp, so a subclass must set it before calling Timer::SetUp, as
    // WesleyanTimer does.
    bool wesleyan = false;
};

class WesleyanTimer : public Timer
{
protected:
    void SetUp() override
    {
        wesleyan = true;
        Timer::SetUp();
    }
};

TEST_F(Timer, HoldThenWholeSecondsDownToZeroWithOneEndSound)
{
    // Countdown 300 and hold 35 are in tenths of a second: 35 ticks of 100 ms use up the hold
    // before the 30 s countdown moves.
    view->SetTimer(300, 35);
    for (int i = 0; i < 35; ++i)
        Tick(100);
    Tick(100);   // the owed 100 ms becomes a step only once more is owed
    EXPECT_EQ(view->GetHold(), 0);
    EXPECT_EQ(view->GetCountdown(), 300);
    std::vector<std::string> shown;
    // Forty seconds of ticks outlast the thirty of the countdown, so the loop collects each shown
    // second once, from 30 down to 0.
    for (int i = 0; i < 400; ++i) {
        Tick(100);
        if (shown.empty() || shown.back() != Label().ToStdString())
            shown.push_back(Label().ToStdString());
    }
    std::vector<std::string> expected;
    for (int s = 30; s >= 0; --s)
        expected.push_back(std::to_string(s));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(EndSounds(), 1);
    EXPECT_EQ(view->GetCountdown(), -2) << "idle after the end";
}

TEST_F(Timer, LateEventsCatchUpButJumpsOfTheClockAreDropped)
{
    view->SetTimer(300, 0);
    // 350 ms holds three whole 100 ms steps, so 300 becomes 297.
    Tick(350);
    EXPECT_EQ(view->GetCountdown(), 297);
    Tick(-3600 * 1000);
    EXPECT_EQ(view->GetCountdown(), 297) << "clock set back an hour";
    Tick(40000);
    EXPECT_EQ(view->GetCountdown(), 297) << "a 40 s stall is not caught up";
    // After the two dropped clock jumps, 250 ms gives two steps, so 297 becomes 295.
    Tick(250);
    EXPECT_EQ(view->GetCountdown(), 295);
}

TEST_F(WesleyanTimer, OneStepPerEventWhateverTheClock)
{
    view->SetTimer(300, 0);
    // Under the Wesleyan rules each event takes one step, so 350 ms and a 40 s stall each take
    // only 1 off.
    Tick(350);
    EXPECT_EQ(view->GetCountdown(), 299);
    Tick(40000);
    EXPECT_EQ(view->GetCountdown(), 298);
    view->SetTimer(0, 0);
    Tick(100);
    EXPECT_EQ(EndSounds(), 1);
    EXPECT_TRUE(std::find(beeps.begin(), beeps.end(), true) == beeps.end()) << "never the kernel beep";
}

TEST_F(Timer, NoJumpCountdownRecordsOneNoJump)
{
    wxCommandEvent hold(wxEVT_BUTTON, 6705);
    // Button 6705, pressed with no countdown running, starts the five-second no-jump countdown of
    // 50.
    view->OnHold(hold);
    EXPECT_EQ(view->GetCountdown(), 50);
    EXPECT_TRUE(view->IsHoldForJump());
    EXPECT_EQ(view->FindWindow(6705)->GetLabel(), "&Hold");
    // Six seconds of ticks outlast the five, so the countdown ends and question 1 gets its single
    // NJ.
    for (int i = 0; i < 60; ++i)
        Tick(100);
    const std::vector<std::string> codes = StoredCodes(1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NJ"), 1);
    EXPECT_EQ(codes.back(), "NJ");
    EXPECT_EQ(theModel->GetQuestionNumber(), 2);
    EXPECT_FALSE(view->IsHoldForJump());
    EXPECT_EQ(view->FindWindow(6705)->GetLabel(), "No\n&Jump\n(&5 sec)");
    view->OnHold(hold);
    view->OnHold(hold);
    EXPECT_EQ(view->GetHold(), 50) << "a hold during a countdown adds 5 s";
}

TEST_F(Timer, TimeOutCycleAndReset)
{
    wxCommandEvent e;
    std::vector<int> seen;
    view->SetTimer(100, 0);
    for (int i = 0; i < 4; ++i) {
        // Starting from 100, the cycle gives 300, 450 and 600, then stays at 600.
        view->CycleTimer(e);
        seen.push_back(view->GetCountdown());
    }
    EXPECT_EQ(seen, (std::vector<int>{300, 450, 600, 600}));
    view->SetTimer(120, 30);
    // A countdown of 120 with a hold keeps its 120 and drops the hold.
    view->CycleTimer(e);
    EXPECT_EQ(view->GetCountdown(), 120);
    EXPECT_EQ(view->GetHold(), 0);
    view->OnResetTimer(e);
    EXPECT_EQ(view->GetCountdown(), -1);
    view->SetTimer(-2, 0);
    view->OnResetTimer(e);
    EXPECT_EQ(view->GetCountdown(), -2) << "idle: only disarms";
}

TEST_F(Timer, RecordingCounterRunsOutAfterArming)
{
    wxCommandEvent next(wxEVT_BUTTON, 6706);
    // Button 6706 arms recording with a counter of 3050; each OnTimerTick takes 1 off, so 3051
    // calls bring it to -1.
    view->ProcessWindowEvent(next);
    EXPECT_EQ(view->GetRecordingCounter(), 3050);
    for (int i = 0; i < 3051; ++i)
        view->OnTimerTick();
    EXPECT_EQ(view->GetRecordingCounter(), -1);
}

TEST_F(Timer, JumpDialogTimerButton)
{
    theModel->ClearJumpedSeats();
    theModel->SetSeatJumped(0, 1, true);
    JumpDialog dialog(false, view, wxID_ANY, "Zorvane What a Jump!", wxDefaultPosition, view->GetClientSize(),
                      wxBORDER_THEME);
    struct Case { int hold, countdown, expectCountdown, expectHold; };
    // Each case is hold, countdown, expected countdown and expected hold: a countdown up to 90
    // gives 100, 91 to 190 gives 200, and anything above that or an idle -1 gives 300; a running
    // hold of 5 becomes 30.
    const Case cases[] = {{5, 250, 300, 30}, {0, 90, 100, 0}, {0, 91, 200, 0}, {0, 191, 300, 0}, {0, -1, 300, 0}};
    for (const Case& c : cases) {
        view->SetTimer(c.countdown, c.hold);
        wxCommandEvent press(wxEVT_BUTTON, 6704);
        dialog.ProcessWindowEvent(press);
        EXPECT_EQ(view->GetCountdown(), c.expectCountdown) << c.hold << "/" << c.countdown;
        EXPECT_EQ(view->GetHold(), c.expectHold) << c.hold << "/" << c.countdown;
    }
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
