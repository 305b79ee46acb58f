// The jump and bonus dialogs ruled by keys, as the operator rules them: the
// seat keys on the room window, then c/e and Enter in the dialogs.
#include "KeyedRoomFixture.h"

namespace room_test {
namespace {

class JumpKeys : public KeyedRoomFixture
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        MakeLinedUpRoom(wxSize(600, 400));
    }
};

TEST_F(JumpKeys, FirstSeatKeyIsSwallowedTheSecondOpensTheDialogAndCorrectScoresTwenty)
{
    Type('1');
    EXPECT_TRUE(Rulings().empty());
    EXPECT_EQ(view->TeamScoreLabel(0)->GetLabel(), "0");

    SeenDialog seen;
    Operator op;
    op.Then("Zorvane What a Jump!", RuleWith({'c'}, &seen));
    Type('1', &op);

    EXPECT_EQ(seen.name, "Ben") << "team 0, seat 1";
    EXPECT_TRUE(seen.cancelShown);
    EXPECT_EQ(Rulings(), std::vector<std::string>{"TC"});
    EXPECT_EQ(view->TeamScoreLabel(0)->GetLabel(), "20");
    EXPECT_EQ(view->TallyLabel(0, 1)->GetLabel(), "1/0");
    EXPECT_EQ(theModel->GetQuestionNumber(), 2);
}

TEST_F(JumpKeys, ErrorStoresTheErrorAndOpensTheBonusWithoutCancel)
{
    Type('1');
    SeenDialog jump, bonus;
    Operator op;
    op.Then("Zorvane What a Jump!", RuleWith({'e'}, &jump)).Then("Bonus!", RuleWith({'c', 'e'}, &bonus));
    Type('6', &op);

    EXPECT_EQ(jump.name, "Gus") << "team 1, seat 1";
    EXPECT_FALSE(bonus.cancelShown);
    EXPECT_EQ(bonus.teams, 2);
    EXPECT_EQ(op.Seen(), (std::vector<wxString>{"Zorvane What a Jump!", "Bonus!"}));
    // The bonus goes to the other teams' second seats: c rules the first
    // shown team, e the next.
    EXPECT_EQ(Rulings(), (std::vector<std::string>{"TE", "BC", "BE"}));
    EXPECT_EQ(theModel->GetQuestionNumber(), 2);
    EXPECT_EQ(view->TeamScoreLabel(1)->GetLabel(), wxString::Format("%d", theModel->GetTeamScore(1)));
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
