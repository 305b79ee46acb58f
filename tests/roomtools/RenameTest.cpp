// The rename dialog over the room tests' tournament: what each mode shows
// and lists, and what comes back.
#include "../roomwindow/RoomFixture.h"

#include "RenameQuizzerTeamDialog.h"

#include <wx/combobox.h>

#include <algorithm>

namespace room_test {
namespace {

// Each test gets the base fixture's setup, then a room window from MakeRoom, then LineUp's lineup,
// in that order, because the dialogs below read team and quizzer names from that room's model.
class Rename : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        MakeRoom();
        LineUp();
    }
    // Collects the labels of the visible static texts among the window's direct children only. It
    // sorts them so the tests can compare against a fixed list whatever order the dialog created
    // its labels in.
    static std::vector<wxString> ShownTexts(wxWindow* w)
    {
        std::vector<wxString> texts;
        for (wxWindow* child : w->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->IsShown())
                texts.push_back(label->GetLabel());
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(Rename, TeamModeShowsTheOldTeamAndTheKnownTeamsHeadedByAnEmptyEntry)
{
    // Mode 10 is the mode this test treats as a team rename; the quizzer argument is left empty.
    RenameQuizzerTeamDialog dialog(view, wxID_ANY, 10, "Team Rename", "Eagles", "");
    EXPECT_EQ(ShownTexts(&dialog), (std::vector<wxString>{"New Team Name: ", "Old Team Name: Eagles"}));
    EXPECT_FALSE(dialog.QuizzerField()->IsShown());
    ASSERT_GT(dialog.TeamField()->GetCount(), 1u);
    // The list's first entry is an empty string, ahead of the known team names.
    EXPECT_EQ(dialog.TeamField()->GetString(0), "");
    EXPECT_NE(dialog.TeamField()->FindString("Eagles", true), wxNOT_FOUND);
    // Before any edit, the field still holds the old team, so the new name equals "Eagles".
    EXPECT_EQ(dialog.GetNewTeamName(), "Eagles");
    dialog.TeamField()->SetValue("Falcons of the North");   // not in the list
    // A typed value that matches no list entry comes back as typed.
    EXPECT_EQ(dialog.GetNewTeamName(), "Falcons of the North");
}

TEST_F(Rename, QuizzerModesKeepTheHiddenTeamAndReturnTheTypedName)
{
    // Modes 21 and 22 must show the same labels and behave alike; streaming mode into each
    // expectation tells which one failed.
    for (int mode : {21, 22}) {
        // The name comes from the model's quizzer at (0, 2) of the lineup that SetUp loaded.
        const wxString quizzer = theModel->GetQuizzerName(0, 2);
        RenameQuizzerTeamDialog dialog(view, wxID_ANY, mode, "Quizzer Rename", "Eagles", quizzer);
        EXPECT_EQ(ShownTexts(&dialog),
                  (std::vector<wxString>{"New Quizzer Name: ", "Old Quizzer Name: " + quizzer, "Team Name: Eagles"}))
            << mode;
        EXPECT_FALSE(dialog.TeamField()->IsShown());
        EXPECT_NE(dialog.QuizzerField()->FindString(quizzer, true), wxNOT_FOUND);
        dialog.QuizzerField()->SetValue("O'Brien, Pat");
        EXPECT_EQ(dialog.GetNewQuizzerName(), "O'Brien, Pat");
        // The team field stays hidden and untouched, so the team name still returns the old
        // "Eagles".
        EXPECT_EQ(dialog.GetNewTeamName(), "Eagles");
    }
}

} // namespace
} // namespace room_test

// RunGuiTests starts the toolkit and runs these tests.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
