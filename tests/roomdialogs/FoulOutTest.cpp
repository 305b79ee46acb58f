// A quizzer's third foul: the announcement in the team's colour, then the
// substitution in a tournament or the dark seat in practice.
#include "RoomDialogFixture.h"

#include "ChallengeAppealFoulDialog.h"
#include "FoulOut.h"
#include "GenericMsgDialog.h"
#include "JumpDialog.h"

#include <wx/stattext.h>

namespace roomdialogs_test {
namespace {

using rules_test::Op;
using Rows = std::vector<std::string>;

class FoulOut : public RoomDialogFixture
{
protected:
    // Two fouls already on (team, seat); the third comes through the foul
    // screen as the jump dialog's Foul runs it, then the foul-out.
    void ThirdFoul(int team, int seat)
    {
        RunStep({Op::Foul, team, seat});
        RunStep({Op::Foul, team, seat});
        C().ClearFoulOut();
        start = RowsFrom(1).size();

        Operator op;
        op.Then("Zorvane Foul", [&](wxDialog& d) {
              Click(d, 7100 + team);
              Click(d, 7010 + seat);
              Click(d, wxID_OK);
          })
            .Then("Foul Out!", [&](wxDialog& d) {
                auto* msg = dynamic_cast<GenericMsgDialog*>(&d);
                ASSERT_NE(msg, nullptr);
                announced = msg->GetMessageLabel()->GetLabel();
                colour = msg->GetMessageLabel()->GetForegroundColour();
                Click(d, wxID_OK);
            });
        op.Begin();
        {
            ChallengeAppealFoulDialog d(3, 0, room, wxID_ANY, "Zorvane Foul", wxDefaultPosition, wxDefaultSize,
                                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
            d.ShowModal();
        }
        HandleFoulOut();
        EXPECT_TRUE(op.Done());
        guitest::Pump(50);
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<GenericMsgDialog*>(w), nullptr) << "the message outlived its showing";
    }

    Rows NewRows()
    {
        const Rows rows = RowsFrom(1);
        Rows codes;
        for (size_t i = start; i < rows.size(); ++i)
            codes.push_back(rows[i].substr(2, 2));
        return codes;
    }

    size_t start = 0;
    wxString announced;
    wxColour colour;
};

TEST_F(FoulOut, TournamentBringsInTheFifthQuizzer)
{
    Run(rules_test::Lineup("Tournament"));
    ThirdFoul(1, 2);
    EXPECT_EQ(announced, "Foul out");
    EXPECT_EQ(colour, RoomColourToWx(kSeatSetColours[1]));
    const Rows codes = NewRows();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "F-");
    EXPECT_EQ(Rows(codes.end() - 3, codes.end()), (Rows{"SB", "QN", "QN"}));
    EXPECT_EQ(M().GetQuizzerName(1, 2), "Jay");
    EXPECT_FALSE(C().IsFoulOutPending());
    EXPECT_GE(room->repaints, 1);
}

TEST_F(FoulOut, TournamentCaptainAndCoCaptainAlsoPassTheirOffice)
{
    struct Case { int seat; const char* office; };
    for (const Case& c : {Case{0, "SC"}, Case{1, "SS"}}) {
        SCOPED_TRACE(c.office);
        Run(rules_test::Lineup("Tournament"));
        ThirdFoul(2, c.seat);
        const Rows codes = NewRows();
        ASSERT_GE(codes.size(), 4u);
        EXPECT_EQ(Rows(codes.end() - 4, codes.end()), (Rows{"SB", "QN", "QN", c.office}));
        TearDown();
        SetUp();
    }
}

TEST_F(FoulOut, PracticeSwitchesTheSeatOff)
{
    Run(rules_test::Lineup("Practice"));
    C().RefreshRoom();
    ASSERT_TRUE(seats.Enabled(0, 3));
    ThirdFoul(0, 3);
    EXPECT_EQ(colour, RoomColourToWx(kSeatSetColours[0]));
    for (const std::string& code : NewRows())
        EXPECT_NE(code, "SB");
    EXPECT_FALSE(seats.Enabled(0, 3));
    EXPECT_EQ(M().GetQuizzerName(0, 3), "Dee");
}

TEST_F(FoulOut, NoFoulOutOnlyReplaysAndRepaints)
{
    Run(rules_test::Lineup("Tournament"));
    RunStep({Op::Foul, 0, 2});
    C().ClearFoulOut();
    const size_t rows = RowsFrom(1).size();
    HandleFoulOut();
    EXPECT_EQ(RowsFrom(1).size(), rows);
    EXPECT_EQ(room->repaints, 1);
}

// Cal jumps with two fouls; the operator fouls Cal from the jump dialog
// (the third foul, a foul-out, and in a tournament Eve comes in on Cal's
// seat), then rules Correct.  The ruling is Cal's, at the seat Cal holds
// now; Eve, who never jumped, gets nothing.
TEST_F(FoulOut, JumperFouledOutInTheJumpDialogKeepsTheRulingAtTheSeatNowHeld)
{
    Run(rules_test::Lineup("Tournament"));
    RunStep({Op::Foul, 0, 2});
    RunStep({Op::Foul, 0, 2});
    Jump(0, 2);
    ASSERT_TRUE(M().IsSeatJumped(0, 2));
    start = RowsFrom(1).size();

    wxString shownAfterFoul;
    Operator op;
    op.Then("Zorvane What a Jump!", [&](wxDialog& d) {
          Click(d, 7099);   // Foul: the foul screen and the foul-out run inside
          shownAfterFoul = static_cast<JumpDialog&>(d).GetNameLabel(0)->GetLabel();
          Click(d, 6822);   // the first shown team's Correct
          Click(d, wxID_OK);
      })
        .Then("Zorvane Foul", [](wxDialog& d) {
            Click(d, 7010 + 2);
            Click(d, wxID_OK);
        })
        .Then("Foul Out!", [](wxDialog& d) { Click(d, wxID_OK); });
    op.Begin(30000);

    struct Ruling
    {
        int team, seat;
        bool correct;
    };
    std::vector<Ruling> rulings;
    {
        JumpDialog dialog(false, room, wxID_ANY, "Zorvane What a Jump!", wxDefaultPosition, room->GetClientSize(),
                          wxBORDER_THEME);
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        // As the room window scores a ruled jump.
        int row = 0, team = -1, seat = -1;
        bool correct = false;
        while (dialog.GetResult(row, team, seat, correct)) {
            rulings.push_back({team, seat, correct});
            C().ScoreAnswer(team, seat, false, correct);
        }
        C().FinishQuestion();
    }
    EXPECT_TRUE(op.Done());

    EXPECT_EQ(shownAfterFoul, "Cal") << "the dialog rules on the jumper";
    ASSERT_EQ(rulings.size(), 1u);
    EXPECT_EQ(rulings[0].team, 0);
    EXPECT_EQ(rulings[0].seat, 4) << "the jumper sits on the substitute's seat now";
    EXPECT_TRUE(rulings[0].correct);
    EXPECT_EQ(M().GetQuizzerName(0, 4), "Cal");
    EXPECT_EQ(M().GetQuizzerName(0, 2), "Eve");

    // The foul and the substitution as today, then the jumper's ruling.
    const Rows codes = NewRows();
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(Rows(codes.begin(), codes.begin() + 4), (Rows{"F-", "SB", "QN", "QN"}));
    const Rows rows = RowsFrom(1);
    bool credited = false;
    for (size_t i = start; i < rows.size(); ++i) {
        const std::string code = rows[i].substr(2, 2);
        if (code != "SB" && code != "QN") {
            EXPECT_EQ(rows[i].find("|Eve"), std::string::npos) << "the substitute is credited or charged: " << rows[i];
        }
        credited = credited || rows[i] == "1|TC|0|4|Cal";
    }
    EXPECT_TRUE(credited) << "no correct answer stored for Cal at seat 4";
    EXPECT_EQ(M().GetQuizzerCorrect(0, 4), 1);
    EXPECT_EQ(M().GetQuizzerCorrect(0, 2), 0);
    ExpectReplaysAgree();
}

} // namespace
} // namespace roomdialogs_test
