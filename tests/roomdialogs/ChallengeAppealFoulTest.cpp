// The challenge, appeal and foul chain: what each screen shows, what the
// rulings store in table quiz, and the timer steps.
#include "RoomDialogFixture.h"

#include "ChallengeAppealFoulDialog.h"

#include <wx/stattext.h>

namespace roomdialogs_test {
namespace {

using rules_test::Op;
using Rows = std::vector<std::string>;

// Control ids that the tests click or look up; kTeam, kQuizzer and kIncorrect are bases to which a
// team or seat index is added, so kTeam + 1 is the second team's button and kQuizzer + 6 the
// seventh seat's.
enum {
    kTimer = 6704, kResetTimer = 6708, kQuizzer = 7010, kChallenge = 7097, kAppeal = 7098,
    kFoul = 7099, kTeam = 7100, kAccepted = 7200, kOverruled = 7201, kIncorrect = 7210,
};

// One window style for every dialog the tests build: a caption with a system menu and a close box.
const long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// Adds two helpers to the room fixture: running the dialog modally under a scripted Operator, and
// a fixed six-question game that the chain tests start from.
class Chain : public RoomDialogFixture
{
protected:
    // Runs the room window's command: mode 0 for team 0, with the operator
    // acting on each screen as it comes up.
    int RunCommand(Operator& op)
    {
        // Begin must come before ShowModal, which blocks until the dialog ends; the steps queued
        // with Then then act on each screen whose title matches, in order.
        op.Begin();
        // Mode 0 with team 0 opens the first screen, whose title is the one each operator's first
        // step waits for.
        ChallengeAppealFoulDialog dialog(0, 0, room, wxID_ANY, "Zorvane Challenge/Appeal/Foul",
                                         wxDefaultPosition, wxDefaultSize, kStyle);
        const int rc = dialog.ShowModal();
        // Done is false when a queued step never found its screen, for example when a click ended
        // the chain one screen early.
        EXPECT_TRUE(op.Done()) << "the operator still waited for a screen";
        return rc;
    }

    // Six questions ruled, so the room stands at question 7.
    void PlaySixQuestions()
    {
        Run(rules_test::Lineup("Tournament"));
        // Each step rules one question, the no-jump included, so six steps move the board from 1
        // to 7, which the assertion below relies on.
        RunStep({Op::Correct, 0, 2});
        RunStep({Op::Error, 1, 3});
        RunStep({Op::Correct, 2, 1});
        RunStep({Op::NoJump});
        RunStep({Op::Correct, 1, 2});
        RunStep({Op::Correct, 0, 3});
        ASSERT_EQ(M().GetQuestionNumber(), 7);
    }
};

TEST_F(Chain, AppealAcceptedAtSevenDeletesFromSixThenRecordsTheAppealAtSix)
{
    PlaySixQuestions();
    // The rows already stored at question 6, the question before the board's, which the appeal
    // concerns.
    const Rows before = RowsFrom(6);
    ASSERT_FALSE(before.empty());

    Operator op;
    op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kAppeal); })
        .Then("Zorvane Appeal", [](wxDialog& d) { Click(d, kTeam + 1); })
        .Then("Zorvane Appeal", [](wxDialog& d) {
            // The ruling screen names the appealing team's acting captain.
            EXPECT_NE(d.FindWindowByLabel("Fay"), nullptr);
            Click(d, kAccepted);
        });
    EXPECT_EQ(RunCommand(op), wxID_OK);

    const Rows after = RowsFrom(6);
    ASSERT_EQ(after.size(), before.size() + 1);
    // An accepted appeal re-codes every earlier row at question 6 as DE instead of deleting it, so
    // the count grows by exactly the appeal's row.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(after[i].find("|DE|"), std::string::npos) << after[i];
    // Rows read question|event|team|seat|name: question 6, accepted appeal, team 1, seat 0, its
    // acting captain Fay.
    EXPECT_EQ(after.back(), "6|A+|1|0|Fay");
}

TEST_F(Chain, AppealOverruledRecordsOnlyTheAppealAtTheQuestionBefore)
{
    PlaySixQuestions();
    const Rows before = RowsFrom(6);

    Operator op;
    op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kAppeal); })
        .Then("Zorvane Appeal", [](wxDialog& d) { Click(d, kTeam + 2); })
        .Then("Zorvane Appeal", [](wxDialog& d) { Click(d, kOverruled); });
    EXPECT_EQ(RunCommand(op), wxID_OK);

    Rows expected = before;
    // Overruled: the earlier rows stay as they were and only team 2's appeal, named for Kim, is
    // appended.
    expected.push_back("6|A-|2|0|Kim");
    EXPECT_EQ(RowsFrom(6), expected);
}

TEST_F(Chain, TwoTeamsMarkedStoreTwoIncorrectInformationRowsBeforeTheChallengeRuling)
{
    struct Case { int button; const char* code; };
    // Each case plays a fresh game; TearDown and SetUp at the end reset the fixture, since
    // PlaySixQuestions expects a new room.
    for (const Case& c : {Case{kAccepted, "C+"}, Case{kOverruled, "C-"}}) {
        SCOPED_TRACE(c.code);
        PlaySixQuestions();
        const size_t before = RowsFrom(6).size();

        Operator op;
        op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kChallenge); })
            .Then("Zorvane Challenge", [](wxDialog& d) { Click(d, kTeam + 1); })
            .Then("Zorvane Challenge", [&](wxDialog& d) {
                // Every team's box carries the challenger suffix.
                for (const char* box : {"Eagles (Challenger)", "Hawks (Challenger)", "Owls (Challenger)"})
                    EXPECT_NE(d.FindWindowByLabel(box), nullptr) << box;
                // The marks are clicked out of order, team 2 then team 0, yet the rows below come
                // in team order.
                Click(d, kIncorrect + 2);
                Click(d, kIncorrect + 0);
                Click(d, c.button);
            });
        EXPECT_EQ(RunCommand(op), wxID_OK);

        // The marks come first, in team order, then the controller's row
        // for the challenger.  An upheld challenge re-codes the rows of the
        // question it reopens ("DE"), the marks among them.
        const Rows after = RowsFrom(6);
        ASSERT_GE(after.size(), before + 3);
        // An upheld challenge re-codes the marks as DE; an overruled one leaves them as II.
        const std::string mark = c.button == kAccepted ? "DE" : "II";
        EXPECT_EQ(after[before], "6|" + mark + "|0|0|Ann");
        EXPECT_EQ(after[before + 1], "6|" + mark + "|2|0|Kim");
        // substr(4) skips the question and the two-letter code, so "6|C+|1|0|Fay" compares as
        // "|1|0|Fay" whichever ruling was made.
        EXPECT_EQ(after[before + 2].substr(4), "|1|0|Fay");
        if (c.button == kOverruled) {
            EXPECT_EQ(after[before + 2], "6|C-|1|0|Fay");
            EXPECT_EQ(after.size(), before + 3);
        }
        TearDown();
        SetUp();
    }
}

// With an event of the board's question before the ruling (a time-out at
// 7), the marks and the ruling all go to question 6, the one before the
// board's when the chain opened, and the board stays on 7; question 5 is
// never touched.
TEST_F(Chain, MarksAfterAnEventOfTheBoardsQuestionLeaveTheChallengeOnTheQuestionBefore)
{
    // Per case: the ruling button, the teams marked incorrect, and the event codes expected at
    // question 6 in eventnum order.
    struct Case { int button; std::vector<int> marked; Rows atSix; };
    const Case cases[] = {
        {kOverruled, {0}, {"TC", "II", "C-"}},
        {kOverruled, {0, 2}, {"TC", "II", "II", "C-"}},
        {kAccepted, {0}, {"DE", "DE", "DE", "TE"}},
        {kAccepted, {0, 2}, {"DE", "DE", "DE", "DE", "TE"}},
    };
    // Event codes of one question of the current tdrri, read straight from table quiz in eventnum
    // order.
    auto codesAt = [&](int question) {
        return rules_test::QueryRows(dbPath, "select event from quiz where tdrri=" + std::to_string(M().GetTdrri()) +
                                                 " and question=" + std::to_string(question) + " order by eventnum");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button == kAccepted ? "accepted" : "overruled") + " with " +
                     std::to_string(c.marked.size()) + " marks");
        PlaySixQuestions();
        // A time-out at question 7 gives the board's own question an event before the chain opens.
        RunStep({Op::TimeOut, 2});
        // Snapshot of question 5, which must come out unchanged.
        const Rows atFive = codesAt(5);

        Operator op;
        op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kChallenge); })
            .Then("Zorvane Challenge", [](wxDialog& d) { Click(d, kTeam + 1); })
            .Then("Zorvane Challenge", [&](wxDialog& d) {
                for (int team : c.marked)
                    Click(d, kIncorrect + team);
                Click(d, c.button);
            });
        EXPECT_EQ(RunCommand(op), wxID_OK);

        EXPECT_EQ(codesAt(6), c.atSix);
        EXPECT_EQ(codesAt(7), Rows{"TO"});
        EXPECT_EQ(codesAt(5), atFive);
        EXPECT_EQ(M().GetQuestionNumber(), 7);
        ExpectReplaysAgree();
        TearDown();
        SetUp();
    }
}

TEST_F(Chain, WithoutActingCaptainAnAppealHasNoNameAndSeatMinusOne)
{
    PlaySixQuestions();
    // Clearing both captain and co-captain seats leaves team 1 with no acting captain, which reads
    // as -1.
    M().SetCaptainSeat(1, -1);
    M().SetCoCaptainSeat(1, -1);
    ASSERT_EQ(C().GetActingCaptain(1), -1);

    Operator op;
    op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kAppeal); })
        .Then("Zorvane Appeal", [](wxDialog& d) { Click(d, kTeam + 1); })
        .Then("Zorvane Appeal", [](wxDialog& d) {
            // Searches children and grandchildren only, where the ruling screen's labels sit.
            for (wxWindow* w : d.GetChildren())
                for (wxWindow* inner : w->GetChildren())
                    if (auto* text = dynamic_cast<wxStaticText*>(inner)) {
                        EXPECT_EQ(text->GetLabel(), "") << "a name shown for a team without captain";
                    }
            Click(d, kOverruled);
        });
    RunCommand(op);
    // The row keeps seat -1 and an empty name field.
    EXPECT_EQ(RowsFrom(6).back(), "6|A-|1|-1|");
}

TEST_F(Chain, FoulScreenFollowsTheChosenTeamAndHidesEmptySeats)
{
    Run(rules_test::Lineup("Tournament"));
    // Blank names at team 1's seats 3 and 4, so those seat buttons must be hidden once team 1 is
    // chosen.
    C().SetQuizzerName(1, 3, "");
    C().SetQuizzerName(1, 4, "");

    Operator op;
    op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) { Click(d, kFoul); })
        .Then("Zorvane Foul", [](wxDialog& d) {
            // The foul screen opens on team 0, pressed, with its quizzers on the seat buttons.
            EXPECT_TRUE(Pressed(d, kTeam + 0));
            EXPECT_EQ(d.FindWindow(kQuizzer + 0)->GetLabel(), "Ann");
            EXPECT_TRUE(d.FindWindow(kQuizzer + 4)->IsShown());
            Click(d, kQuizzer + 1);
            Click(d, kTeam + 1);
            EXPECT_FALSE(Pressed(d, kTeam + 0));
            EXPECT_FALSE(Pressed(d, kQuizzer + 1)) << "a team change releases the seats";
            EXPECT_EQ(d.FindWindow(kQuizzer + 0)->GetLabel(), "Fay");
            EXPECT_EQ(d.FindWindow(kQuizzer + 2)->GetLabel(), "Hal");
            EXPECT_FALSE(d.FindWindow(kQuizzer + 3)->IsShown());
            EXPECT_FALSE(d.FindWindow(kQuizzer + 4)->IsShown());
            // Seats 5 and 6 are the Coach and Team toggles, not quizzers, and stay shown for any
            // team.
            EXPECT_EQ(d.FindWindow(kQuizzer + 5)->GetLabel(), "Coach");
            EXPECT_EQ(d.FindWindow(kQuizzer + 6)->GetLabel(), "Team");
            Click(d, kQuizzer + 2);
            Click(d, wxID_OK);
        });
    EXPECT_EQ(RunCommand(op), wxID_OK);
    // The foul goes to question 1, the board's question in a game with no rulings yet.
    EXPECT_EQ(RowsFrom(1).back(), "1|F-|1|2|Hal");
}

TEST_F(Chain, CoachAndTeamFoulsFollowThePressedToggleAndNothingPressedRecordsNothing)
{
    Run(rules_test::Lineup("Tournament"));
    const size_t start = RowsFrom(1).size();

    // Team pressed, then another team chosen: Team keeps its state.
    Operator team;
    team.Then("Zorvane Foul", [](wxDialog& d) {
        // The Team toggle (seat 6) stays pressed when team 2 is chosen, so the row is team 2, seat
        // 6.
        Click(d, kQuizzer + 6);
        Click(d, kTeam + 2);
        EXPECT_TRUE(Pressed(d, kQuizzer + 6));
        Click(d, wxID_OK);
    });
    // Mode 3 opens straight on the foul screen; each dialog lives in its own scope so it is gone
    // before the next operator begins.
    team.Begin();
    {
        ChallengeAppealFoulDialog d(3, 0, room, wxID_ANY, "Zorvane Foul", wxDefaultPosition, wxDefaultSize, kStyle);
        EXPECT_EQ(d.ShowModal(), wxID_OK);
    }

    // Coach pressed, then a team change releases it: nothing pressed, so
    // Apply records nothing and the screen stays open.
    Operator nothing;
    bool stayedOpen = false;
    nothing.Then("Zorvane Foul", [&](wxDialog& d) {
        Click(d, kQuizzer + 5);
        Click(d, kTeam + 1);
        // OK with nothing pressed records nothing and leaves the dialog modal; only the Cancel
        // click ends it, which ShowModal then returns.
        Click(d, wxID_OK);
        stayedOpen = d.IsModal();
        Click(d, wxID_CANCEL);
    });
    nothing.Begin();
    {
        ChallengeAppealFoulDialog d(3, 0, room, wxID_ANY, "Zorvane Foul", wxDefaultPosition, wxDefaultSize, kStyle);
        EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
    }
    EXPECT_TRUE(stayedOpen);

    // Coach of the first team.
    Operator coach;
    coach.Then("Zorvane Foul", [](wxDialog& d) {
        Click(d, kQuizzer + 5);
        Click(d, wxID_OK);
    });
    coach.Begin();
    {
        ChallengeAppealFoulDialog d(3, 0, room, wxID_ANY, "Zorvane Foul", wxDefaultPosition, wxDefaultSize, kStyle);
        d.ShowModal();
    }

    const Rows rows = RowsFrom(1);
    // Only two rows were added, team 2's Team foul and then team 0's Coach foul, so the run with
    // nothing pressed added none.
    EXPECT_EQ(Rows(rows.begin() + static_cast<long>(start), rows.end()), (Rows{"1|FC|2|6|", "1|FC|0|5|"}));
    EXPECT_FALSE(C().IsFoulOutPending()) << "a coach's or team's foul is no quizzer's foul-out";
}

TEST_F(Chain, TimerStepsAQuarterMinuteAtATimeThenSwitchesOff)
{
    Run(rules_test::Lineup("Tournament"));
    ChallengeAppealFoulDialog d(4, 0, room, wxID_ANY, "Zorvane Appeal", wxDefaultPosition, wxDefaultSize, kStyle);
    // From a countdown of -2, five clicks set 150, 300, 450, 600 and then -1, off.
    room->countdown = -2;
    for (int i = 0; i < 5; ++i)
        Click(d, kTimer);
    EXPECT_EQ(room->timerSets, (std::vector<int>{150, 300, 450, 600, -1}));

    struct Case { int from, to; };
    // A click goes to the next step unless the countdown is more than 20 below it: 129 goes to
    // 150, but 130 goes on to 300; from 580 the timer switches off, and from -1 it starts at 150.
    for (const Case& c : {Case{-1, 150}, Case{129, 150}, Case{130, 300}, Case{279, 300}, Case{280, 450},
                          Case{429, 450}, Case{430, 600}, Case{579, 600}, Case{580, -1}}) {
        room->countdown = c.from;
        room->hold = 7;
        Click(d, kTimer);
        EXPECT_EQ(room->countdown, c.to) << "from " << c.from;
        // Every timer click also clears the hold count.
        EXPECT_EQ(room->hold, 0);
    }
    // The reset button is seen by the room as one timer reset.
    Click(d, kResetTimer);
    EXPECT_EQ(room->timerResets, 1);
}

TEST_F(Chain, KeyFOnTheFirstScreenOpensTheFoulScreen)
{
    Run(rules_test::Lineup("Tournament"));
    Operator op;
    op.Then("Zorvane Challenge/Appeal/Foul", [](wxDialog& d) {
          // The pointer goes over the dialog first so that the simulated key reaches it.
          guitest::PointAt(&d);
          wxUIActionSimulator().Char('f');
      })
        .Then("Zorvane Foul", [](wxDialog& d) { Click(d, wxID_CANCEL); });
    // The command still returns wxID_OK though the foul screen was cancelled.
    EXPECT_EQ(RunCommand(op), wxID_OK);
}

TEST_F(Chain, ScreenshotsWithLongNames)
{
    Run(rules_test::Lineup("Tournament"));
    C().SetTeamName(0, 0, "First Church of the Nazarene Eagles");
    C().SetQuizzerName(0, 2, "Maximilian Featherstonehaugh");
    C().SetQuizzerName(1, 0, "Bartholomew Christopherson");
    struct Shot { int mode; const char* title; const char* file; };
    for (const Shot& s : {Shot{0, "Zorvane Challenge/Appeal/Foul", "roomdialogs_kind"},
                          Shot{3, "Zorvane Foul", "roomdialogs_foul"},
                          Shot{5, "Zorvane Challenge", "roomdialogs_challenge_ruling"},
                          Shot{4, "Zorvane Appeal", "roomdialogs_appeal_ruling"}}) {
        // Shown without being modal, so each is created with new and ended with Destroy; team 1 is
        // chosen so the long names appear.
        auto* d = new ChallengeAppealFoulDialog(s.mode, 1, room, wxID_ANY, s.title, wxDefaultPosition,
                                                wxDefaultSize, kStyle);
        d->Show();
        // Gives the layout time to settle before sizes are read.
        guitest::Pump(300);
        // Nothing is cut off: every shown control lies inside its parent.
        std::function<void(wxWindow*)> check = [&](wxWindow* w) {
            const wxRect inside(wxPoint(0, 0), w->GetClientSize());
            for (wxWindow* child : w->GetChildren()) {
                if (!child->IsShown())
                    continue;
                EXPECT_TRUE(inside.Contains(child->GetRect()))
                    << s.title << ": \"" << child->GetLabel() << "\" outside its parent";
                check(child);
            }
        };
        check(d);
        SaveWindowShot(d, s.file);
        d->Destroy();
    }
}

// Escape ends the first three screens as n does: 5101, nothing recorded.
TEST_F(Chain, EscapeAndNEndTheChoosingScreensRecordingNothing)
{
    Run(rules_test::Lineup("Tournament"));
    const size_t rows = RowsFrom(1).size();
    struct Case
    {
        int mode;
        const char* title;
        int key;
    };
    // Modes 0, 1 and 2 each face Escape and n.
    for (const Case& c : {Case{0, "Zorvane Challenge/Appeal/Foul", WXK_ESCAPE}, Case{1, "Zorvane Challenge", WXK_ESCAPE},
                          Case{2, "Zorvane Appeal", WXK_ESCAPE}, Case{0, "Zorvane Challenge/Appeal/Foul", 'n'},
                          Case{1, "Zorvane Challenge", 'n'}, Case{2, "Zorvane Appeal", 'n'}}) {
        SCOPED_TRACE(wxString::Format("mode %d key %d", c.mode, c.key).ToStdString());
        Operator op;
        op.Then(c.title, [&](wxDialog& d) {
            guitest::PointAt(&d);
            wxUIActionSimulator().Char(c.key);
        });
        op.Begin();
        ChallengeAppealFoulDialog dialog(c.mode, 0, room, wxID_ANY, c.title, wxDefaultPosition, wxDefaultSize, kStyle);
        // Either key ends the dialog with wxID_CANCEL, and the row count below shows nothing was
        // stored.
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(op.Done());
        EXPECT_EQ(RowsFrom(1).size(), rows);
    }
}

} // namespace
} // namespace roomdialogs_test
