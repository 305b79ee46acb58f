// A quizzer's third foul: the announcement in the team's colour, then the
// substitution in a tournament or the dark seat in practice.
#include "RoomDialogFixture.h"

#include "ChallengeAppealFoulDialog.h"
#include "FoulOut.h"
#include "GenericMsgDialog.h"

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

} // namespace
} // namespace roomdialogs_test
