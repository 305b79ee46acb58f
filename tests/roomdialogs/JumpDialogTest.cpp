// The jump dialog's forms and keys, and the score sheet a time-out opens.
#include "RoomDialogFixture.h"

#include "JumpDialog.h"
#include "ScoreSheet.h"
#include "TimeOutDialog.h"

#include <wx/radiobox.h>

namespace roomdialogs_test {
namespace {

using rules_test::Op;

enum { kGood = 6820, kFirstToggle = 6822 };
const long kStyleBonus = wxCAPTION | wxBORDER_THEME;

struct Ruling
{
    int team, seat;
    bool correct;
    bool operator==(const Ruling&) const = default;
};

std::vector<Ruling> Results(JumpDialog& dialog)
{
    std::vector<Ruling> rulings;
    int row = 0, team = -1, seat = -1;
    bool correct = false;
    while (dialog.GetResult(row, team, seat, correct))
        rulings.push_back({team, seat, correct});
    return rulings;
}

void Key(JumpDialog& dialog, int id)
{
    // What the dialog's keyboard table sends for c (6820) and e (6821).
    wxCommandEvent key(wxEVT_MENU, id);
    dialog.GetEventHandler()->ProcessEvent(key);
}

class JumpForms : public RoomDialogFixture
{
protected:
    void SetUp() override
    {
        RoomDialogFixture::SetUp();
        Run(rules_test::Lineup("Tournament"));
        JumpDialog::SetKeyRow(0);
    }
    void TearDown() override
    {
        JumpDialog::SetKeyRow(0);
        RoomDialogFixture::TearDown();
    }
};

// Two jumps on one team: every shown team chooses its quizzer in a radio
// box, and only the chosen quizzer of each team is ruled.
TEST_F(JumpForms, TwoJumpsOnATeamRuleOnlyTheChosenQuizzers)
{
    M().SetSeatJumped(0, 1, true);
    M().SetSeatJumped(0, 3, true);
    M().SetSeatJumped(1, 2, true);
    JumpDialog dialog(false, room, wxID_ANY, "Zorvane What a Jump!", wxDefaultPosition, room->GetClientSize(),
                      wxBORDER_THEME);
    for (int t : {0, 1}) {
        EXPECT_EQ(dialog.GetNameLabel(t), nullptr);
        ASSERT_NE(dialog.GetNameChooser(t), nullptr);
    }
    EXPECT_EQ(dialog.GetNameChooser(2), nullptr) << "a team without a jump is not asked";
    wxRadioBox* first = dialog.GetNameChooser(0);
    ASSERT_EQ(first->GetCount(), 2u);
    EXPECT_EQ(first->GetString(0), "Ben");
    EXPECT_EQ(first->GetString(1), "Dee");
    EXPECT_EQ(dialog.GetNameChooser(1)->GetString(0), "Hal");

    struct Case
    {
        int chosen;
        int firstTeamToggle, secondTeamToggle;
        std::vector<Ruling> expected;
    };
    for (const Case& c : {Case{1, kFirstToggle, kFirstToggle + 3, {{0, 3, true}, {1, 2, false}}},
                          Case{0, kFirstToggle + 1, kFirstToggle + 2, {{0, 1, false}, {1, 2, true}}}}) {
        first->SetSelection(c.chosen);
        Click(dialog, c.firstTeamToggle);
        Click(dialog, c.secondTeamToggle);
        EXPECT_EQ(Results(dialog), c.expected) << "chosen " << c.chosen;
    }
}

// Three teams, a bonus for two of them: c rules the shown teams in turn
// and the row carries over to the next bonus dialog.
TEST_F(JumpForms, BonusKeysRuleTheShownTeamsInTurnAndKeepTheirRow)
{
    std::vector<std::vector<bool>> pressed;   // Correct of the two shown teams after each press
    int rowAfter = -1;
    std::vector<Ruling> fromSecondRow;
    view.bonusRulings.push_back([&] {
        JumpDialog dialog(true, room, wxID_ANY, "Bonus!", wxDefaultPosition, room->GetClientSize(), kStyleBonus);
        ASSERT_NE(dialog.GetCorrectToggle(1), nullptr);
        ASSERT_NE(dialog.GetCorrectToggle(2), nullptr);
        for (int press = 0; press < 3; ++press) {
            dialog.GetCorrectToggle(1)->SetValue(false);
            dialog.GetCorrectToggle(2)->SetValue(false);
            Key(dialog, kGood);
            pressed.push_back({dialog.GetCorrectToggle(1)->GetValue(), dialog.GetCorrectToggle(2)->GetValue()});
        }
        rowAfter = JumpDialog::GetKeyRow();

        JumpDialog::SetKeyRow(1);
        JumpDialog next(true, room, wxID_ANY, "Bonus!", wxDefaultPosition, room->GetClientSize(), kStyleBonus);
        Key(next, kGood);
        EXPECT_FALSE(next.GetCorrectToggle(1)->GetValue());
        EXPECT_TRUE(next.GetCorrectToggle(2)->GetValue()) << "a row left at 1 rules the second shown team first";
        fromSecondRow = Results(next);
    });
    // Team 0 errs: the bonus goes to the second seats of teams 1 and 2.
    RunStep({Op::Error, 0, 1});
    EXPECT_EQ(pressed, (std::vector<std::vector<bool>>{{true, false}, {false, true}, {true, false}}));
    EXPECT_EQ(rowAfter, 1);
    EXPECT_EQ(fromSecondRow, (std::vector<Ruling>{{1, 1, false}, {2, 1, true}}));
}

TEST_F(JumpForms, ScoreSheetFromTheTimeOutIsAtLeastTheRoomWindowsSize)
{
    room->SetSize(wxSize(1000, 720));
    guitest::Pump(100);
    const wxSize roomSize = room->GetSize();
    wxSize sheet;
    Operator op;
    op.Then("Zorvane Timeout", [](wxDialog& d) {
          Click(d, 6709);
          Click(d, wxID_CANCEL);
      })
        .Then("Zorvane Score Sheets", [&](wxDialog& d) {
            guitest::Pump(100);
            sheet = d.GetSize();
            SaveWindowShot(&d, "roomdialogs_timeout_scoresheet");
            Click(d, wxID_CANCEL);
        });
    op.Begin(30000);
    TimeOutDialog dialog(room, wxID_ANY, "Zorvane Timeout", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    EXPECT_LT(dialog.GetSize().x, roomSize.x) << "the time-out dialog itself is small";
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.Done());
    EXPECT_GE(sheet.x, roomSize.x);
    EXPECT_GE(sheet.y, roomSize.y);
}

} // namespace
} // namespace roomdialogs_test
