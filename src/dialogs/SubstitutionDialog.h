// The substitution: the operator picks a team and one of its seats, and the
// rule controller swaps that quizzer with the one on the team's last seat
// (the substitute seat), recording it as score events.
//
// Exactly one team toggle is pressed at any time (the first team at the
// start).  The keys 1-3 and a-e act as clicks on the toggle they name, and
// only on one that is shown: a hidden filler or an empty seat's toggle
// ignores its key.
#pragma once

#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxToggleButton;

class SubstitutionDialog : public wxDialog
{
public:
    SubstitutionDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    void OnOK(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnTeamToggle(wxCommandEvent& event);
    void OnQuizzerToggle(wxCommandEvent& event);

    // Team toggles first (teams, then hidden "Empty" fillers), then one
    // quizzer toggle per seat but the last; null outside.
    wxToggleButton* GetTeamToggle(int column) const;
    wxToggleButton* GetQuizzerToggle(int seat) const;

private:
    void OnKey(wxCommandEvent& event);
    void ApplySubstitution();
    // Relabels the quizzer toggles with the team's current names, releases
    // them and shows only the named seats.
    void ShowQuizzersOf(int team);

    int teams = 0;
    int seats = 0;
    wxButton* okButton = nullptr;
    std::vector<wxToggleButton*> teamToggles;
    std::vector<wxToggleButton*> quizzerToggles;

    wxDECLARE_EVENT_TABLE();
};
