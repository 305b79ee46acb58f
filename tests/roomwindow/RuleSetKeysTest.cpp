// Where the Wesleyan room window differs from the Nazarene one, each case
// run on both: the 5 key, the colour of seat group 3, and the bonus after
// the regular twenty questions.
#include "KeyedRoomFixture.h"

namespace room_test {
namespace {

struct RuleSet
{
    bool wesleyan;
    const char* groupThreeColour;
    bool bonusInOvertime;
};

const RuleSet kRuleSets[] = {
    {false, "SKY BLUE", false},
    {true, "YELLOW", true},
};

class RuleSetKeys : public KeyedRoomFixture, public ::testing::WithParamInterface<RuleSet>
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        MakeLinedUpRoom(wxSize(1024, 768), GetParam().wesleyan);
    }

    // The operator presses a seat button of the board.
    void PressSeat(int team, int seat)
    {
        wxCommandEvent press(wxEVT_BUTTON, 6720 + team * 5 + seat);
        view->ProcessWindowEvent(press);
        guitest::Pump(30);
    }
};

TEST_P(RuleSetKeys, FiveHoldsInWesleyanAndArmsInNazarene)
{
    Type('5');
    if (GetParam().wesleyan) {
        EXPECT_TRUE(seats.arms.empty());
        // A five-second hold, counting down with the room timer's events.
        EXPECT_TRUE(view->IsHoldForJump());
        EXPECT_LE(view->GetCountdown(), 50);
        EXPECT_GT(view->GetCountdown(), 30);
    } else {
        EXPECT_EQ(seats.arms, std::vector<bool>{true});
        EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Waiting for Jump");
    }
}

TEST_P(RuleSetKeys, TeamOnSeatGroupThreeShowsTheGroupsColour)
{
    theController->SetTeamSeatSet(2, 3);
    ASSERT_EQ(theModel->GetTeamSeatSet(2), 3);
    view->ReloadNames();
    view->RefreshBoard();
    Resize(view->GetClientSize() + wxSize(0, 12));
    const wxColour colour = wxTheColourDatabase->Find(GetParam().groupThreeColour);
    EXPECT_EQ(view->TeamNameLabel(2)->GetBackgroundColour(), colour);
    EXPECT_EQ(view->TeamScoreLabel(2)->GetBackgroundColour(), colour);
}

TEST_P(RuleSetKeys, ErrorInOvertimeAsksTheBonusOnlyInWesleyan)
{
    for (int q = 1; q <= 20; ++q) {
        theController->ArmSeats(true);
        theController->ScoreNoJump();
    }
    view->RefreshBoard();
    ASSERT_EQ(theModel->GetQuestionNumber(), 21) << "all tied: overtime";
    PressSeat(1, 1);   // the window's first jump only resets Next Jump

    Operator op;
    op.Then("Zorvane What a Jump!", RuleWith({'e'}));
    if (GetParam().bonusInOvertime)
        op.Then("Bonus!", RuleWith({'c', 'e'}));
    op.Begin();
    PressSeat(1, 1);
    EXPECT_TRUE(op.Done());
    guitest::Pump(200);

    const std::vector<std::string> rows = Rulings();
    ASSERT_GE(rows.size(), 21u);
    EXPECT_EQ(rows[20], "TE");
    if (GetParam().bonusInOvertime) {
        ASSERT_GE(rows.size(), 22u);
        EXPECT_EQ(rows[21], "BC");
    } else {
        EXPECT_EQ(rows.size(), 21u) << "no bonus";
        EXPECT_EQ(op.Seen(), std::vector<wxString>{"Zorvane What a Jump!"});
    }
    EXPECT_EQ(theModel->GetQuestionNumber(), 22);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RuleSetKeys, ::testing::ValuesIn(kRuleSets),
                         [](const auto& info) { return info.param.wesleyan ? "Wesleyan" : "Nazarene"; });

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
