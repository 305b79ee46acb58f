// The main window filling whole screens of 1024 x 768 and 1920 x 1080, over a
// real tournament file and a manual clock: room status with a late room, the
// quizzes, team standings and the print preview.  Each screen size is an X
// display this binary starts for itself; the binary runs its tests once on
// each.  The pictures go to build/screenshots for a person to look at.
#include "GuiTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/grid.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>

#include "mainwindow/MainWindowFixture.h"
#include "RoomInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

namespace {

// The screen this run draws on ("1024x768"), set by the run that started it.
wxSize ScreenSize()
{
    const char* screen = std::getenv("ZV_SCREEN");
    int width = 0, height = 0;
    if (screen == nullptr || std::sscanf(screen, "%dx%d", &width, &height) != 2)
        return wxSize(1920, 1080);
    return wxSize(width, height);
}

class MainWindowScreens : public mainwindow_test::MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        screen = ScreenSize();
        view->SetSize(0, 0, screen.x, screen.y);
        ASSERT_TRUE(guitest::PumpUntil([&] { return view->GetSize() == screen; }, 3000));
        view->GetSplitter()->SetSashPosition(screen.x / 4);
    }

    StatInfo* StatWithTeams(int teams)
    {
        StatInfo* stat = AddStat("Div A");
        for (int t = 0; t < teams; ++t) {
            const wxString team = wxString::Format("Team %02d", t);
            stat->SetTeamQuizzes(team, 10);
            for (int q = 0; q < 3; ++q) {
                const wxString quizzer = wxString::Format("Quizzer %02d-%d", t, q);
                stat->SetQuizzerRounds(team, quizzer, 10);
                stat->SetQuizzerScore(team, quizzer, 40 * (t + q));
            }
        }
        stat->SetDirty(false);
        view->GetTree()->AddStatisticNodes();
        view->GetTree()->ExpandAll();
        return stat;
    }

    // The whole screen as the X server shows it, saved as
    // <name>_<width>x<height>.png; something must be drawn in each corner
    // of the main window's client area (its background is never the black
    // of a bare screen).
    wxImage Shot(const wxString& name)
    {
        guitest::Pump(400);
        view->Update();
        guitest::Pump(100);
        const wxImage image = zvtest::GrabScreen(std::getenv("DISPLAY"));
        EXPECT_TRUE(image.IsOk());
        if (!image.IsOk())
            return image;
        EXPECT_EQ(image.GetSize(), screen);
        const wxRect client(view->ClientToScreen(wxPoint(0, 0)), view->GetClientSize());
        for (wxPoint p : {client.GetTopLeft(), client.GetTopRight(), client.GetBottomLeft(), client.GetBottomRight()}) {
            const wxPoint in(std::clamp(p.x, 2, screen.x - 3), std::clamp(p.y, 2, screen.y - 3));
            EXPECT_FALSE(image.GetRed(in.x, in.y) == 0 && image.GetGreen(in.x, in.y) == 0 &&
                         image.GetBlue(in.x, in.y) == 0)
                << name << ": nothing drawn at " << in.x << "," << in.y;
        }
        const wxString path =
            guitest::ScreenshotDir() + wxString::Format("/%s_%dx%d.png", name, screen.x, screen.y);
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
        return image;
    }

    wxSize screen;
};

TEST_F(MainWindowScreens, RoomStatusWithALateRoom)
{
    AddRoom("k1", "Main/101", 301, 5);
    AddRoom("k2", "Main/102", 301, 21);
    AddRoom("k3", "Main/103", 7200, 3);
    AddRoom("k5", "Main/105", 10, 7);
    Select(2);
    ASSERT_EQ(Grid()->GetNumberRows(), 4);
    ASSERT_EQ(Grid()->GetCellBackgroundColour(0, 10), wxColour("RED"));
    const wxImage image = Shot("screen_room_status");
    // The late row's red is on the screen, inside the grid.
    const wxRect late = Grid()->CellToRect(0, 0);
    const wxPoint at = Grid()->GetGridWindow()->ClientToScreen(late.GetPosition() + wxPoint(2, late.height / 2));
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y)),
              wxColour("RED"));
}

TEST_F(MainWindowScreens, Quizzes)
{
    for (int t = 2; t <= 30; ++t) {
        auto* game = new TDRRInfo("Spring", "Div A", wxString::Format("%d", 100 + t % 6), wxString::Format("R%d", t / 6 + 1),
                                  "", t);
        game->SetSelected(t % 3 == 0);
        TDRRInfo::Add(game);
    }
    Select(5);
    ASSERT_EQ(view->GetViewKind(), 5);
    ASSERT_EQ(Grid()->GetNumberRows(), 29);
    Shot("screen_quizzes");
}

TEST_F(MainWindowScreens, TeamStandings)
{
    StatWithTeams(31);
    SelectStat("Div A", 3);
    ASSERT_EQ(view->GetViewKind(), 10);
    ASSERT_EQ(Grid()->GetNumberRows(), 31);
    Shot("screen_team_standings");
}

TEST_F(MainWindowScreens, PrintPreviewOfTheStandings)
{
    StatWithTeams(31);
    SelectStat("Div A", 3);
    wxCommandEvent preview(wxEVT_MENU, TV_PREVIEW);
    view->GetEventHandler()->ProcessEvent(preview);
    wxWindow* frame = nullptr;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        frame = wxWindow::FindWindowByLabel("Zorvane Print Preview");
        return frame != nullptr && frame->IsShown();
    }));
    Shot("screen_print_preview");
    frame->Destroy();
    guitest::Pump(100);
}

} // namespace

// Without ZV_SCREEN: the tests run once on each screen size, each on an X
// display of that size started here.  With it: this is one such run.
int main(int argc, char** argv)
{
    if (std::getenv("ZV_SCREEN") != nullptr)
        return RunGuiTests(argc, argv);
    int rc = 0;
    for (const char* size : {"1024x768", "1920x1080"}) {
        int width = 0, height = 0;
        std::sscanf(size, "%dx%d", &width, &height);
        zvtest::OwnDisplay display(width, height);
        if (display.name().empty()) {
            std::fprintf(stderr, "Xvfb %s did not start\n", size);
            return 1;
        }
        std::printf("[ screen %s on %s ]\n", size, display.name().c_str());
        std::fflush(stdout);
        zvtest::ChildSetup run;
        run.args.assign(argv, argv + argc);
        run.env = {{"DISPLAY", display.name()}, {"ZV_SCREEN", size}};
        const pid_t child = zvtest::StartTiedChild(run);
        int status = 0;
        if (child <= 0 || ::waitpid(child, &status, 0) != child)
            status = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            rc = 1;
    }
    return rc;
}
