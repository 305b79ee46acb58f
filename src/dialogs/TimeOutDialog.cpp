/*
 * Runs a team's time-out. Pressing a team toggle makes OnTeamPicked check the team's allowance
 * with the rule controller and start or stop the room window's countdown. OK records a time-out
 * event for the team whose toggle is down and rescores from it, and both OK and Cancel turn the
 * countdown off. While the dialog is open, the option buttons show the substitution dialog and the
 * score sheet modally over it, and Timer steps the countdown. Every countdown call goes through
 * SetRoomTimer, so a missing room window is tolerated.
 */
#include "TimeOutDialog.h"

#include "DialogKeys.h"
#include "EventCodes.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "GenericView.h"
#include "NameFit.h"
#include "ScoreSheet.h"
#include "SubstitutionDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/tglbtn.h>

namespace {

// Ids of the option buttons, up to ten team toggles from 7000, and up to ten hidden digit-key
// targets from 7300, one per team.
enum {
    kSubstitution = 6703,
    kTimer = 6708,
    kScoreSheet = 6709,
    kTeamBase = 7000,
    kTeamLast = 7009,
    kOptionBase = 7300,
    kOptionLast = 7309,
};

// A time-out runs for 60 seconds, counted in tenths.
constexpr int kTimeOutTenths = 600;

// Room beside the team box's prompt for the frame's border and the space
// it leaves around its label, in pixels.
constexpr int kPromptPadding = 16;

void SetRoomTimer(int countdown, int hold)
{
    if (theGenericView != nullptr)
        theGenericView->SetTimer(countdown, hold);
}

} // namespace

// Moves the countdown to the next quarter minute, treating a value within 2 s below a step as
// reached. For example, 200 gives 300, 140 gives 300 rather than 150, off (-1) gives 150, and 580
// or more gives -1 (off).
int NextTimerStep(int countdown)
{
    if (countdown < 130)
        return 150;
    if (countdown < 280)
        return 300;
    if (countdown < 430)
        return 450;
    if (countdown < 580)
        return 600;
    return -1;
}

wxBEGIN_EVENT_TABLE(TimeOutDialog, wxDialog)
    EVT_BUTTON(wxID_OK, TimeOutDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, TimeOutDialog::OnCancel)
    EVT_BUTTON(kSubstitution, TimeOutDialog::OnSubstitution)
    EVT_BUTTON(kScoreSheet, TimeOutDialog::OnScoreSheet)
    EVT_COMMAND_RANGE(kTeamBase, kTeamLast, wxEVT_TOGGLEBUTTON, TimeOutDialog::OnTeamPicked)
    EVT_COMMAND_RANGE(kOptionBase, kOptionLast, wxEVT_TOGGLEBUTTON, TimeOutDialog::OnOptionToggle)
    EVT_BUTTON(kTimer, TimeOutDialog::OnTimer)
    // The keyboard table's commands arrive as menu events.
    EVT_MENU(kSubstitution, TimeOutDialog::OnSubstitution)
    EVT_MENU(kScoreSheet, TimeOutDialog::OnScoreSheet)
    EVT_MENU(kTimer, TimeOutDialog::OnTimer)
    EVT_MENU(wxID_CANCEL, TimeOutDialog::OnCancel)
    EVT_MENU_RANGE(kOptionBase, kOptionLast, TimeOutDialog::OnOptionToggle)
wxEND_EVENT_TABLE()

TimeOutDialog::TimeOutDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Ten teams at most, matching the ten team ids.
    teams = std::clamp(theModel->GetNumberOfTeams(), 0, kTeamLast - kTeamBase + 1);

    auto* teamBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Select the team that requested the timeout."));
    // All teams sit in one row; at least one column keeps the grid valid without teams.
    auto* grid = new wxFlexGridSizer(2, std::max(1, teams), 0, 0);
    for (int t = 0; t < teams; ++t) {
        const wxString label = wxString::Format("%d - %s", t + 1, theModel->GetTeamName(t));
        auto* toggle = new wxToggleButton(teamBox->GetStaticBox(), kTeamBase + t, wxString());
        SetNameLabel(toggle, label);
        grid->Add(toggle, 1, wxALIGN_CENTER | wxALL, 5);
        teamToggles.push_back(toggle);
        // The digit keys' target: a key needs a control of its id.
        (new wxToggleButton(this, kOptionBase + t, label))->Hide();
    }
    teamBox->Add(grid, 1, wxEXPAND | wxALL, 5);
    // The box is at least as wide as its prompt: the toggles of short team
    // names alone make it narrower, and the frame cuts its label at both
    // ends.  The frame draws the label a few pixels in from its border.
    wxStaticBox* frame = teamBox->GetStaticBox();
    // A prompt measuring 300 pixels gives a minimum width of 316; -1 leaves the height to the
    // sizer.
    teamBox->SetMinSize(wxSize(frame->GetTextExtent(frame->GetLabel()).x + kPromptPadding, -1));

    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Options"));
    wxWindow* optionsWindow = options->GetStaticBox();
    options->Add(new wxButton(optionsWindow, kSubstitution, _("&Substitution")), 1, wxALIGN_CENTER | wxALL, 5);
    options->Add(new wxButton(optionsWindow, kScoreSheet, _("S&core Sheet")), 1, wxALIGN_CENTER | wxALL, 5);
    options->Add(new wxButton(optionsWindow, kTimer, _("&Timer")), 1, wxALIGN_CENTER | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(okButton, 1, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Ca&ncel")), 1, wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(teamBox, 1, wxALIGN_CENTER | wxALL, 5);
    main->Add(options, 1, wxALIGN_CENTER | wxALL, 5);
    main->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    // The digit keys reach the hidden toggles' ids, which OnOptionToggle turns into team clicks;
    // only teams 1 to 3 have keys.
    SetPlainKeys(this, {
        {'S', kSubstitution}, {'s', kSubstitution}, {'C', kScoreSheet},    {'c', kScoreSheet},
        {'T', kTimer},        {'t', kTimer},        {'N', wxID_CANCEL},    {'n', wxID_CANCEL},
        {'1', kOptionBase},   {'2', kOptionBase + 1}, {'3', kOptionBase + 2}});

    SetAutoLayout(true);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    // Only the team toggles are fitted, counted as one row.
    FitNamesToScreen(this, std::vector<wxControl*>(teamToggles.begin(), teamToggles.end()), std::max(1, teams));
    Centre(wxBOTH);
}

wxToggleButton* TimeOutDialog::GetTeamToggle(int team) const
{
    // Null outside the created toggles, which is how a digit key for a missing team is dropped.
    return team >= 0 && team < static_cast<int>(teamToggles.size()) ? teamToggles[team] : nullptr;
}

void TimeOutDialog::OnTeamPicked(wxCommandEvent& event)
{
    const int picked = event.GetId() - kTeamBase;
    // Tallies toggles seen down, including ones the loop then releases; a refused pick sets it
    // back to 0.
    int count = 0;
    for (int t = 0; t < teams; ++t) {
        wxToggleButton* toggle = teamToggles[t];
        if (toggle->GetValue())
            ++count;
        if (t != picked && toggle->GetValue())
            toggle->SetValue(false);
        // The allowance is asked only when the picked toggle ends up down; a click that releases
        // it asks nothing.
        if (t == picked && toggle->GetValue() && !theController->CanCallTimeOut(t)) {
            wxMessageBox(_("Too many timeouts used."), _("Timeout"), wxOK | wxCENTRE, this);
            toggle->SetValue(false);
            count = 0;
        }
    }
    // Nonzero passes the event to the view's CycleTimer and sets the countdown to 60 seconds; zero
    // turns it off.
    if (count > 0) {
        if (theGenericView != nullptr)
            theGenericView->CycleTimer(event);
        SetRoomTimer(kTimeOutTenths, -1);
    } else {
        SetRoomTimer(-1, 0);
    }
    okButton->SetFocus();
}

void TimeOutDialog::OnOptionToggle(wxCommandEvent& event)
{
    const int team = event.GetId() - kOptionBase;
    wxToggleButton* toggle = GetTeamToggle(team);
    if (toggle == nullptr)
        return;
    // Forwarded with the team toggle's id, so keys and mouse clicks share OnTeamPicked.
    wxCommandEvent click = ClickToggle(toggle, kTeamBase + team);
    OnTeamPicked(click);
}

void TimeOutDialog::OnTimer(wxCommandEvent&)
{
    // Without a room view the countdown counts as off, so Timer sets 150 (15 s).
    const int current = theGenericView != nullptr ? theGenericView->GetCountdown() : -1;
    SetRoomTimer(NextTimerStep(current), 0);
    okButton->SetFocus();
}

void TimeOutDialog::OnSubstitution(wxCommandEvent&)
{
    SubstitutionDialog dialog(this, wxID_ANY, _("Zorvane Substitution"), wxDefaultPosition,
                              wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
    okButton->SetFocus();
}

void TimeOutDialog::OnScoreSheet(wxCommandEvent&)
{
    // The sheet is read at the room window's size, as from the room's own
    // Score Sheet button: this small dialog's size would squeeze it.
    wxSize size = GetClientSize();
    // IncTo keeps the larger of each dimension: a 300x200 client and a 1024x768 view give
    // 1024x768.
    if (theGenericView != nullptr)
        size.IncTo(theGenericView->GetSize());
    ScoreSheetDialog dialog(this, wxID_ANY, _("Zorvane Score Sheets"), wxDefaultPosition, size,
                            wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    dialog.ShowModal();
    okButton->SetFocus();
}

void TimeOutDialog::OnOK(wxCommandEvent&)
{
    // The allowance was checked when the team was picked; OK does not ask
    // again.
    int team = -1;
    // OnTeamPicked leaves at most one team down; with none, nothing is recorded.
    for (int t = 0; t < teams; ++t)
        if (teamToggles[t]->GetValue())
            team = t;
    if (team >= 0) {
        // Seat -1 makes the event the team's rather than a quizzer's; the returned index is where
        // rescoring starts.
        const int index = theModel->AddQuizzerEvent(team, -1, CodeText(EventCode::TimeOut));
        theController->Rescore(index);
    }
    SetRoomTimer(-1, 0);
    EndModal(wxID_OK);
}

void TimeOutDialog::OnCancel(wxCommandEvent&)
{
    // Records nothing and only stops the countdown.
    SetRoomTimer(-1, 0);
    EndModal(wxID_CANCEL);
}
