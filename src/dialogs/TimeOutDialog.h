// A team's time-out: picking the team checks its allowance and starts the
// room window's 60-second countdown; OK records "TO" for the team picked
// (seat -1) and stops the countdown, Cancel only stops it.  During the
// time-out the operator may make a substitution, look at the score sheet
// or step the countdown.
//
// The team picked is whichever team toggle is down; the keys 1-3 act as
// clicks on the team toggle they name and do nothing without that team.
#pragma once

#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxToggleButton;

// The room clock's setting after a Timer press: the next quarter minute, up
// to one minute, then off (-1).  Countdowns are in tenths of a second.
int NextTimerStep(int countdown);

class TimeOutDialog : public wxDialog
{
public:
    TimeOutDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE);

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSubstitution(wxCommandEvent& event);
    void OnScoreSheet(wxCommandEvent& event);
    void OnTeamPicked(wxCommandEvent& event);
    void OnOptionToggle(wxCommandEvent& event);
    void OnTimer(wxCommandEvent& event);

    wxToggleButton* GetTeamToggle(int team) const;

private:
    int teams = 0;
    wxButton* okButton = nullptr;
    std::vector<wxToggleButton*> teamToggles;

    wxDECLARE_EVENT_TABLE();
};
