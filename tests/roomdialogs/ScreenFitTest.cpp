// The room's dialogs with names as long as real lineups have (28
// characters for quizzers and teams), on the display this binary runs on:
// the test is registered once for a 1024x768 display and once for a
// 1920x1080 one.  Nothing may lie off the screen, and the foul screen's
// Coach and Team must take a click.
#include "RoomDialogFixture.h"

#include "ChallengeAppealFoulDialog.h"
#include "DropSeatDialog.h"
#include "LineupDialog.h"
#include "NewCaptainDialog.h"
#include "SubstitutionDialog.h"
#include "TimeOutDialog.h"

#include <wx/combobox.h>
#include <wx/statbox.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

namespace roomdialogs_test {
namespace {

using rules_test::Op;
using rules_test::Step;

const long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

const char* const kTeams[3] = {"First Church of the Nazarene", "Mount Zion Holiness Assembly",
                               "Grace Fellowship of Kingsway"};
const char* const kQuizzers[3][5] = {
    {"Bartholomew Richardson-Smyth", "Evangeline Whitaker-Montague", "Maximilian Featherstonehaugh",
     "Christopher Alexander Thomas", "Wilhelmina Fairweather-Brown"},
    {"Jacqueline Montgomery-Clarke", "Anastasia Konstantinopoulosa", "Bartholomew Richardson-Smith",
     "Evangeline Whitaker-Montagne", "Maximilian Featherstonehaugo"},
    {"Christopher Alexander Thoman", "Wilhelmina Fairweather-Browm", "Jacqueline Montgomery-Clarks",
     "Anastasia Konstantinopoulosb", "Zoe O'Brien & Co of Westmoor"},
};

std::vector<Step> LongLineup()
{
    std::vector<Step> steps{{Op::Start, 0, 0, "Tournament"}};
    for (int t = 0; t < 3; ++t)
        steps.push_back({Op::Team, t, t, kTeams[t]});
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < 5; ++s)
            steps.push_back({Op::Quizzer, t, s, kQuizzers[t][s]});
    for (int t = 0; t < 3; ++t) {
        steps.push_back({Op::Captain, t, 0});
        steps.push_back({Op::CoCaptain, t, 1});
    }
    return steps;
}

class ScreenFit : public RoomDialogFixture
{
protected:
    void SetUp() override
    {
        RoomDialogFixture::SetUp();
        Run(LongLineup());
        for (const char* name : kTeams)
            ASSERT_EQ(wxString(name).length(), 28u);
    }
};

// Every shown control of the window lies on the screen and has a size.
void ExpectOnScreen(wxWindow* w, const wxRect& screen, const wxString& what)
{
    for (wxWindow* child : w->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        const wxRect r = child->GetScreenRect();
        EXPECT_TRUE(screen.Contains(r)) << what << ": \"" << child->GetLabel() << "\" at " << r.x << "," << r.y
                                        << " " << r.width << "x" << r.height << " is off the screen";
        EXPECT_GT(r.width, 0) << what << ": \"" << child->GetLabel() << "\"";
        ExpectOnScreen(child, screen, what);
    }
}

// A name control shows the whole name, or a shortened one with the whole
// name in its tooltip.
void ExpectWholeNameOrTip(wxWindow* window, const wxString& name)
{
    auto* control = dynamic_cast<wxControl*>(window);
    ASSERT_NE(control, nullptr);
    const wxString shown = control->GetLabelText();
    if (shown == name)
        return;
    EXPECT_TRUE(shown.EndsWith("...")) << "\"" << shown << "\" for \"" << name << "\"";
    ASSERT_NE(control->GetToolTip(), nullptr) << name;
    EXPECT_EQ(control->GetToolTip()->GetTip(), name);
}

TEST_F(ScreenFit, EveryDialogLiesInsideTheScreenWithLongNames)
{
    const wxSize screen = wxGetDisplaySize();
    ASSERT_EQ(screen, wxSize(SCREEN_W, SCREEN_H)) << "the display this test is registered for";

    struct Row
    {
        const char* file;
        std::function<wxDialog*(wxWindow*)> make;
    };
    const Row rows[] = {
        {"foul", [](wxWindow* p) {
             return new ChallengeAppealFoulDialog(3, 0, p, wxID_ANY, "Zorvane Foul", wxDefaultPosition,
                                                  wxDefaultSize, kStyle);
         }},
        {"substitution", [](wxWindow* p) {
             return new SubstitutionDialog(p, wxID_ANY, "Zorvane Substitution", wxDefaultPosition, wxDefaultSize,
                                           kStyle);
         }},
        {"new_captain", [](wxWindow* p) {
             return new NewCaptainDialog(0, p, wxID_ANY, "Select a new Captain", wxDefaultPosition, wxDefaultSize,
                                         wxDEFAULT_DIALOG_STYLE);
         }},
        {"timeout", [](wxWindow* p) {
             return new TimeOutDialog(p, wxID_ANY, "Zorvane Timeout", wxDefaultPosition, wxDefaultSize,
                                      wxDEFAULT_DIALOG_STYLE);
         }},
        {"drop_seat", [](wxWindow* p) {
             return new DropSeatDialog(0, p, wxID_ANY, "Zorvane Drop Seats", wxDefaultPosition, wxSize(400, 400),
                                       wxDEFAULT_DIALOG_STYLE);
         }},
        {"lineup", [](wxWindow* p) {
             return new LineupDialog(p, wxID_ANY, "Zorvane Line Ups", wxDefaultPosition, wxSize(400, 400),
                                     wxDEFAULT_DIALOG_STYLE);
         }},
    };
    const wxRect onScreen(wxPoint(0, 0), screen);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        wxDialog* d = row.make(room);
        d->Show();
        // The pointer off the dialog: no tooltip over the picture.
        wxUIActionSimulator().MouseMove(screen.x - 1, screen.y - 1);
        guitest::Pump(300);
        EXPECT_TRUE(onScreen.Contains(d->GetScreenRect()))
            << d->GetScreenRect().width << "x" << d->GetScreenRect().height;
        ExpectOnScreen(d, onScreen, row.file);
        SaveWindowShot(d, wxString::Format("roomdialogs_long_%s_%dx%d", row.file, screen.x, screen.y));

        const wxString file = row.file;
        if (file == "foul") {
            for (int s = 0; s < 5; ++s)
                ExpectWholeNameOrTip(d->FindWindow(7010 + s), kQuizzers[0][s]);
            ExpectWholeNameOrTip(d->FindWindow(7100 + 2), kTeams[2]);
        } else if (file == "substitution") {
            ExpectWholeNameOrTip(d->FindWindow(7010 + 3), wxString("d - ") + kQuizzers[0][3]);
        } else if (file == "lineup") {
            auto* lineup = static_cast<LineupDialog*>(d);
            guitest::Pump(100);   // tooltips follow the boxes' texts at idle time
            ASSERT_NE(lineup->GetTeamCombo(0)->GetToolTip(), nullptr);
            EXPECT_EQ(lineup->GetTeamCombo(0)->GetToolTip()->GetTip(), kTeams[0]);
        }
        d->Destroy();
        guitest::Pump(50);
    }
}

TEST_F(ScreenFit, ClickOnTeamRecordsTheTeamFoul)
{
    const size_t start = RowsFrom(1).size();
    Operator op;
    op.Then("Zorvane Foul", [](wxDialog& d) {
        // Team is the toggle after the five seats and Coach.
        for (int id : {7010 + 6, static_cast<int>(wxID_OK)}) {
            wxWindow* w = d.FindWindow(id);
            ASSERT_NE(w, nullptr);
            guitest::ClickWithMouse(w);
            guitest::Pump(150);
        }
    });
    op.Begin(30000);
    {
        ChallengeAppealFoulDialog d(3, 0, room, wxID_ANY, "Zorvane Foul", wxDefaultPosition, wxDefaultSize, kStyle);
        EXPECT_EQ(d.ShowModal(), wxID_OK);
    }
    const std::vector<std::string> rows = RowsFrom(1);
    ASSERT_EQ(rows.size(), start + 1);
    EXPECT_EQ(rows.back().rfind("1|FC|0|6|", 0), 0u) << rows.back();
    EXPECT_EQ(M().GetTeamFouls(0), 1);
}

// The Time Out dialog's prompt over its team toggles is shown whole, also
// when short team names make the toggles narrower than the prompt: the
// practice quiz's three teams, two teams of one letter, a single team.
TEST_F(RoomDialogFixture, TimeOutPromptIsWholeOverShortTeamNames)
{
    const wxString prompt = "Select the team that requested the timeout.";
    const std::vector<std::vector<const char*>> lineups = {{"Red", "Blue", "Green"}, {"A", "B"}, {"Solo"}};
    for (const std::vector<const char*>& teams : lineups) {
        SCOPED_TRACE(teams.front());
        std::vector<Step> steps{{Op::Start, 0, 0, "Tournament"}};
        for (size_t t = 0; t < teams.size(); ++t)
            steps.push_back({Op::Team, static_cast<int>(t), static_cast<int>(t), teams[t]});
        Run(steps);
        C().SetTeamCount(static_cast<int>(teams.size()));

        auto* d = new TimeOutDialog(room, wxID_ANY, "Zorvane Timeout", wxDefaultPosition, wxDefaultSize,
                                    wxDEFAULT_DIALOG_STYLE);
        d->Show();
        guitest::Pump(300);
        wxStaticBox* box = nullptr;
        for (wxWindow* child : d->GetChildren())
            if (auto* b = dynamic_cast<wxStaticBox*>(child); b != nullptr && b->GetLabel() == prompt)
                box = b;
        ASSERT_NE(box, nullptr) << "no box with the prompt";
        // The frame draws its label a few pixels in from each side of its
        // border.
        const int text = box->GetTextExtent(prompt).x;
        EXPECT_GE(box->GetSize().x, text + 8) << "a prompt " << text << " pixels wide in a box of "
                                              << box->GetSize().x;
        EXPECT_TRUE(wxRect(wxGetDisplaySize()).Contains(d->GetScreenRect()));
        SaveWindowShot(d, wxString::Format("roomdialogs_timeout_%zu_teams_%dx%d", teams.size(),
                                           wxGetDisplaySize().x, wxGetDisplaySize().y));
        d->Destroy();
        guitest::Pump(50);
    }
}

} // namespace
} // namespace roomdialogs_test
