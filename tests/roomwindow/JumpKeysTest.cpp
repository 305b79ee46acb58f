// The jump and bonus dialogs ruled by keys, as the operator rules them: the
// seat keys on the room window, then c/e and Enter in the dialogs.  The
// dialogs run their own modal loops, so a stand-in operator acts on them
// from timers (and ends whatever is still open at its deadline) instead of
// the test pumping events while a dialog may open.
#include "RoomFixture.h"

#include "../roomdialogs/RoomDialogFixture.h"
#include "JumpDialog.h"

#include <wx/tglbtn.h>
#include <wx/uiaction.h>

namespace room_test {
namespace {

using roomdialogs_test::Operator;

// Keys typed into the window under the pointer; the pointer goes to the
// window's top-left corner first, over no button.
void TypeInto(wxWindow* w, const std::vector<int>& keys)
{
    wxUIActionSimulator sim;
    const wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + 3, r.y + 3);
    for (int key : keys)
        sim.Char(key);
}

class JumpKeys : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        MakeRoom();
        LineUp();
        Tick(0);
        guitest::PointAt(view->FindWindow(6706));
        lineUpRows = AllCodes().size();
    }

    // The rows stored since the line-up.
    std::vector<std::string> Rulings()
    {
        const std::vector<std::string> all = AllCodes();
        return std::vector<std::string>(all.begin() + std::min(lineUpRows, all.size()), all.end());
    }

    // A key on the room window; the dialogs it opens are the operator's.
    void Type(int key, Operator* op = nullptr)
    {
        if (op != nullptr)
            op->Begin();
        wxUIActionSimulator sim;
        sim.Char(key);
        guitest::Pump(150);
        if (op != nullptr) {
            EXPECT_TRUE(guitest::PumpUntil([&] { return op->Done(); }, 10000)) << "a dialog did not come up";
        }
    }

    // What the jump dialog showed when the operator took it.
    struct Seen
    {
        wxString name;
        bool cancelShown = false;
    };

    // Rules with the keys, then Enter.
    static Operator::Act Rule(std::vector<int> keys, Seen* seen)
    {
        return [keys, seen](wxDialog& d) {
            auto* jump = dynamic_cast<JumpDialog*>(&d);
            ASSERT_NE(jump, nullptr);
            if (seen != nullptr) {
                for (int t = 0; t < 5 && seen->name.empty(); ++t)
                    if (jump->GetNameLabel(t) != nullptr)
                        seen->name = jump->GetNameLabel(t)->GetLabel();
                wxWindow* cancel = d.FindWindow(5101);
                seen->cancelShown = cancel != nullptr && cancel->IsShown();
            }
            std::vector<int> typed = keys;
            typed.push_back(WXK_RETURN);
            TypeInto(&d, typed);
        };
    }

    std::size_t lineUpRows = 0;
};

TEST_F(JumpKeys, FirstSeatKeyIsSwallowedTheSecondOpensTheDialogAndCorrectScoresTwenty)
{
    Type('1');
    EXPECT_TRUE(Rulings().empty());
    EXPECT_EQ(view->TeamScoreLabel(0)->GetLabel(), "0");

    Seen seen;
    Operator op;
    op.Then("Zorvane What a Jump!", Rule({'c'}, &seen));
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
    Seen jump, bonus;
    Operator op;
    op.Then("Zorvane What a Jump!", Rule({'e'}, &jump)).Then("Bonus!", Rule({'c', 'e'}, &bonus));
    Type('6', &op);

    EXPECT_EQ(jump.name, "Gus") << "team 1, seat 1";
    EXPECT_FALSE(bonus.cancelShown);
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
