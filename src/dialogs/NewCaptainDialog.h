// "Select a new Captain": for a team that lost its captain and co-captain,
// the operator checks a new captain (and, if wanted, a co-captain) among
// the quizzers still in play.  The dialog only hands the choice back
// (GetCaptain, GetCoCaptain); the rule controller records it, so that it
// survives a replay of the quiz.
//
// It ends with OK (5100) once a captain is chosen - the close box does the
// same as OK - or with Cancel (5101) after the challenge, appeal and foul
// detour.
#pragma once

#include <vector>

#include <wx/dialog.h>

class wxCheckBox;
class wxStaticText;

class NewCaptainDialog : public wxDialog
{
public:
    NewCaptainDialog(int team, wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE);

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnChallengeAppealFoul(wxCommandEvent& event);
    void OnCaptainCheck(wxCommandEvent& event);

    // The seats checked when the dialog ended with OK; -1 for none.
    int GetCaptain() const { return captain; }
    int GetCoCaptain() const { return coCaptain; }

    wxCheckBox* GetCaptainBox(int seat) const;
    wxCheckBox* GetCoCaptainBox(int seat) const;

private:
    int team;
    int seats = 0;
    int captain = -1;
    int coCaptain = -1;
    std::vector<wxStaticText*> nameLabels;
    std::vector<wxCheckBox*> captainBoxes;
    std::vector<wxCheckBox*> coCaptainBoxes;

    wxDECLARE_EVENT_TABLE();
};
