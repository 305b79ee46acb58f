// The room window as a person sees it at one screen size (SHOT_W x SHOT_H):
// long names, a jump being ruled.  One picture per test binary: after a
// grab of the screen the toolkit stops repainting this process's windows.
#include "RoomFixture.h"

#include "JumpDialog.h"

namespace room_test {
namespace {

class Screens : public RoomFixture {};

TEST_F(Screens, BoardWithLongNamesAndAJumpDialog)
{
    const wxSize size(SHOT_W, SHOT_H);
    MakeRoom(false, size);
    LineUp();
    theController->SetQuizzerName(2, 4, "Bartholomew-Fitzgerald Longname");
    theController->SetTeamName(1, 1, "The Very Long Team Name Of Hawks");
    view->ReloadNames();
    view->RefreshBoard();
    Resize(size);

    theModel->ClearJumpedSeats();
    theModel->SetSeatJumped(2, 4, true);
    JumpDialog dialog(false, view, wxID_ANY, "Zorvane What a Jump!", wxDefaultPosition, size, wxBORDER_THEME);
    dialog.SetSize(size.x / 16, (size.y / 12) * 7, (size.x / 8) * 7, dialog.GetSize().y);
    dialog.Show();
    guitest::Pump(300);
    const wxRect d(dialog.GetPosition(), dialog.GetSize());
    EXPECT_TRUE(wxRect(size).Contains(d)) << d.x << "," << d.y << " " << d.width << "x" << d.height;
    wxWindow* name = dialog.GetNameLabel(2);
    ASSERT_NE(name, nullptr);
    int w = 0, h = 0;
    name->GetTextExtent(name->GetLabel(), &w, &h);
    EXPECT_LE(w, name->GetClientSize().x) << "the quizzer's name fits its label";
    EXPECT_NE(guitest::SaveScreenshotWithOver(view, &dialog, wxString::Format("room-jump-%dx%d", size.x, size.y)), "");
    dialog.Hide();
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
