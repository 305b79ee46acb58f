// The room window driven as an operator drives it: keys through the
// toolkit's input simulator, seat reports from another thread, the jump and
// bonus dialogs ruled by keys, and the boxes it asks.
#include "KeyedRoomFixture.h"

#include "GenericMsgDialog.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace room_test {
namespace {

// Every test starts from a lined-up room of 600 by 400 with the pointer on Next Jump; the base
// set-up runs first, since making the room uses what it prepares, and the line-up's rows are
// counted so Rulings leaves them out.
class Keys : public KeyedRoomFixture
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        MakeLinedUpRoom(wxSize(600, 400));
    }
};

TEST_F(Keys, EnterArmsOnceThenStartsTheNoJumpCountdown)
{
    Type(WXK_RETURN);
    EXPECT_EQ(seats.arms, std::vector<bool>{true});
    // The orange Waiting for Jump label is how the board shows that the seats are armed.
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Waiting for Jump");
    EXPECT_EQ(view->FindWindow(6706)->GetBackgroundColour(), wxColour(255, 153, 0));
    Type(WXK_RETURN);
    // The arms list still holds one entry, so the second Enter only starts the countdown and does
    // not arm the seats again.
    EXPECT_EQ(seats.arms, std::vector<bool>{true}) << "a second Enter does not arm again";
    EXPECT_EQ(view->FindWindow(6705)->GetLabel(), "&Hold");
    // Sixty ticks of 100 ms move the countdown on six seconds; by then one no-jump is scored, so
    // question 1 becomes question 2 and the button reads Next Jump again.
    for (int i = 0; i < 60; ++i)
        Tick(100);
    EXPECT_EQ(theModel->GetQuestionNumber(), 2) << "one no-jump recorded";
    EXPECT_FALSE(view->IsHoldForJump());
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Next& Jump");
}

// Checks the exit question's text, title and No default, then lets the base class answer with the
// value given to the constructor.
class ExitBox : public wxExpectModal<wxMessageDialog>
{
public:
    explicit ExitBox(int answer) : wxExpectModal<wxMessageDialog>(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), "Do you really want to exit?");
        EXPECT_EQ(box->GetTitle(), "Quit?");
        EXPECT_TRUE(box->GetMessageDialogStyle() & wxNO_DEFAULT);
        return wxExpectModal<wxMessageDialog>::OnInvoked(box);
    }
};

TEST_F(Keys, EscapeAsksBeforeExiting)
{
    int shutdowns = 0;
    GenericController::SetShutdownHandler([&](int) { ++shutdowns; });
    // No leaves the window up with no shutdown; the Yes that follows calls the handler once and
    // stops the seats with -1.
    wxTEST_DIALOG(Type(WXK_ESCAPE), ExitBox(wxID_NO));
    EXPECT_EQ(shutdowns, 0);
    EXPECT_TRUE(view->IsShown());
    wxTEST_DIALOG(Type(WXK_ESCAPE), ExitBox(wxID_YES));
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(seats.stops, std::vector<int>{-1});
    // The handler captures the local counter, so it is cleared before that counter goes out of
    // scope.
    GenericController::SetShutdownHandler(nullptr);
}

// Accepts any GenericMsgDialog with the expected title and always closes it with OK.
class RoomMessage : public wxExpectModalBase<GenericMsgDialog, RoomMessage>
{
public:
    explicit RoomMessage(wxString title) : title_(std::move(title)) {}

protected:
    int OnInvoked(GenericMsgDialog* box) const override
    {
        EXPECT_EQ(box->GetTitle(), title_);
        return wxID_OK;
    }

private:
    wxString title_;
};

TEST_F(Keys, RoundZeroWarnsThenRefusesFromQuestionSix)
{
    // A round spelled " 0 ", with spaces, still counts as round zero here.
    theController->StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", " 0 ");
    view->RefreshBoard();
    guitest::PointAt(view->FindWindow(6706));
    wxTEST_DIALOG(Type(WXK_RETURN), RoomMessage("Zorvane!"));
    EXPECT_EQ(seats.arms, std::vector<bool>{true}) << "a warning up to question 5";
    // The seats are disarmed, then five no-jumps move the quiz from question 1 to question 6.
    theController->ArmSeats(false);
    for (int q = 1; q <= 5; ++q)
        theController->ScoreNoJump();
    ASSERT_EQ(theModel->GetQuestionNumber(), 6);
    // Cleared so that only an arm from the second Enter would show.
    seats.arms.clear();
    wxTEST_DIALOG(Type(WXK_RETURN), RoomMessage("Zorvane!"));
    EXPECT_TRUE(seats.arms.empty()) << "refused from question 6";
}

TEST_F(Keys, ReportsFromAnotherThreadReachTheWindow)
{
    view->AttachSources();
    // The report is posted and the thread is joined before any pumping, so the box can only come
    // up once the window's queue runs in Pump.
    std::thread([] { PostSeatEvent(HardwareReport(1)); }).join();
    wxTEST_DIALOG(guitest::Pump(200), RoomMessage("Hardware Event!"));
    view->DetachSources();
    // After DetachSources, PostSeatEvent has no window to reach and returns false.
    EXPECT_FALSE(PostSeatEvent(HardwareReport(2))) << "no target once detached";
}

TEST_F(Keys, InfoOpensTheServerPage)
{
    theModel->SetServerHost("quiz.example.org");
    wxCommandEvent info(wxEVT_BUTTON, 7416);
    view->ProcessWindowEvent(info);
    EXPECT_EQ(urls, std::vector<std::string>{"http://quiz.example.org"});
}

class SetupOrExitBox : public wxExpectModal<wxMessageDialog>
{
public:
    explicit SetupOrExitBox(int answer) : wxExpectModal<wxMessageDialog>(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), "Do you want to change the Setup or Exit?");
        EXPECT_EQ(box->GetTitle(), "Quit?");
        // The toolkit keeps the mnemonic in its own spelling ("_Setup").
        wxString yes = box->GetYesLabel(), no = box->GetNoLabel();
        // The mnemonic is turned back to the & form, so one check holds whichever spelling the
        // toolkit keeps.
        yes.Replace("_", "&");
        EXPECT_EQ(yes, "&Setup");
        EXPECT_EQ(no, "Exit");
        return wxExpectModal<wxMessageDialog>::OnInvoked(box);
    }
};

TEST_F(Keys, SetupOrExitOpensTheSetupOrAsksBeforeExiting)
{
    int setups = 0, shutdowns = 0;
    GenericView::SetSetupOpener([&](wxWindow*) {
        ++setups;
        return static_cast<int>(wxID_OK);
    });
    GenericController::SetShutdownHandler([&](int) { ++shutdowns; });
    auto press = [&] {
        wxCommandEvent click(wxEVT_BUTTON, 6701);
        click.SetEventObject(view->FindWindow(6701));
        view->GetEventHandler()->ProcessEvent(click);
    };
    // Yes in the Setup-or-Exit box calls the setup opener; No asks the exit question, where only
    // Yes shuts down.
    struct Case
    {
        const char* what;
        int first;        // the Setup-or-Exit box
        int second;       // the exit question, when asked (0: not asked)
        int setups, shutdowns;
    };
    const Case cases[] = {
        {"setup", wxID_YES, 0, 1, 0},
        {"exit, then no", wxID_NO, wxID_NO, 0, 0},
        {"exit, then yes", wxID_NO, wxID_YES, 0, 1},
    };
    for (const Case& c : cases) {
        // Reset for each case, so every row is checked on its own counts.
        setups = shutdowns = 0;
        if (c.second == 0) {
            wxTEST_DIALOG(press(), SetupOrExitBox(c.first));
        } else {
            wxTEST_DIALOG(press(), SetupOrExitBox(c.first), ExitBox(c.second));
        }
        EXPECT_EQ(setups, c.setups) << c.what;
        EXPECT_EQ(shutdowns, c.shutdowns) << c.what;
    }
    // Both hooks capture locals of this test and are cleared before it returns.
    GenericView::SetSetupOpener(nullptr);
    GenericController::SetShutdownHandler(nullptr);
}

TEST_F(Keys, KnockPlaysTheKnockOrTheTurkeyThenWaitsTwoSeconds)
{
    wxFileName::Mkdir("sounds", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // With no turkey.wav the first pass must play Knock.wav; the second pass writes a small
    // turkey.wav, and its presence alone switches the sound.
    wxRemoveFile("sounds/turkey.wav");
    for (const char* expected : {"sounds/Knock.wav", "sounds/turkey.wav"}) {
        if (std::string(expected) == "sounds/turkey.wav")
            wxFile("sounds/turkey.wav", wxFile::write).Write("RIFF");
        sounds.clear();
        std::vector<int> pauses;
        // The hook records the two-second pause in place of waiting it out.
        NazareneView::SetKnockPause([&pauses](int ms) { pauses.push_back(ms); });
        Type('k');
        NazareneView::SetKnockPause(nullptr);
        EXPECT_EQ(sounds, std::vector<std::string>{expected});
        EXPECT_EQ(pauses, std::vector<int>{2000}) << expected;
        EXPECT_EQ(wxWindow::FindFocus(), view->FindWindow(6706)) << "focus back on Next Jump";
    }
    wxRemoveFile("sounds/turkey.wav");
}

// Demo mode animates the board's labels only: question numbers cycle
// through 1 to 20, scores climb by ten to 480 and restart at -100, tallies
// stay "c/e"; the quiz itself does not change.
TEST_F(Keys, DemoAnimatesTheBoardWithoutTouchingTheQuiz)
{
    const std::string before = rules_test::Snapshot(*theModel);
    // A fixed seed makes any use of rand in demo mode repeat from one run to the next.
    std::srand(7);
    view->SetDemoMode(true);
    std::vector<long> questions;
    std::vector<std::vector<long>> scores(3);
    int tallyChanges = 0;
    // 3000 ticks of 100 ms is five minutes of demo time; labels are recorded only when they
    // change.
    for (int i = 0; i < 3000; ++i) {
        const wxString tally = view->TallyLabel(0, 0)->GetLabel();
        Tick(100);
        long q = 0;
        view->QuestionLabel()->GetLabel().ToLong(&q);
        if (questions.empty() || questions.back() != q)
            questions.push_back(q);
        for (int t = 0; t < 3; ++t) {
            long score = 0;
            view->TeamScoreLabel(t)->GetLabel().ToLong(&score);
            if (scores[t].empty() || scores[t].back() != score)
                scores[t].push_back(score);
        }
        const wxString now = view->TallyLabel(0, 0)->GetLabel();
        tallyChanges += now != tally;
        // Each tally must still parse as two numbers, c/e, after every tick.
        int c = -1, e = -1;
        EXPECT_EQ(std::sscanf(now.utf8_str(), "%d/%d", &c, &e), 2) << now;
    }
    view->SetDemoMode(false);

    // More than 25 changes means the label went past 20 at least once, since a climb from 1 to 20
    // gives only 20 of them.
    ASSERT_GT(questions.size(), 25u) << "the question label went round";
    for (size_t i = 1; i < questions.size(); ++i) {
        EXPECT_TRUE(questions[i] == questions[i - 1] + 1 || (questions[i - 1] == 20 && questions[i] == 1))
            << questions[i - 1] << " -> " << questions[i];
        EXPECT_GE(questions[i], 1);
        EXPECT_LE(questions[i], 20);
    }
    bool restarted = false;
    for (const auto& run : scores)
        for (size_t i = 1; i < run.size(); ++i) {
            const bool climb = run[i - 1] < 480 && run[i] == run[i - 1] + 10;
            // From -100 back up to 480 takes 58 steps of ten, so the 3000 ticks leave room for a
            // restart.
            const bool restart = run[i - 1] >= 480 && run[i] == -100;
            EXPECT_TRUE(climb || restart) << run[i - 1] << " -> " << run[i];
            restarted = restarted || restart;
        }
    EXPECT_TRUE(restarted) << "no score reached 480 and restarted";
    EXPECT_GT(tallyChanges, 0);
    // The model's snapshot must match the one taken before demo mode was switched on.
    EXPECT_EQ(rules_test::Snapshot(*theModel), before) << "demo mode changed the quiz";
}

}  // namespace
}  // namespace room_test

// The GUI test runner runs every test in this file.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
