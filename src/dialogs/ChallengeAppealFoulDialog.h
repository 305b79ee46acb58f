// Challenge, appeal and foul: one dialog class in six modes (0 choose the
// kind, 1/2 the challenging/appealing team, 3 a foul, 4/5 the rulings).
//
// A choice in modes 0 to 2 ends the dialog with OK and runs the next screen
// modally before its handler returns, so the opener's ShowModal returns
// only when the whole chain is done.  Modes 3 to 5 record the ruling
// through theModel and theController; the opener checks for a foul-out.
// Challenges and appeals are about the question before the one the board
// showed when the chain opened, whatever the rulings record on the way.
#pragma once

#include <wx/dialog.h>

#include <vector>

class wxToggleButton;

class ChallengeAppealFoulDialog : public wxDialog
{
public:
    enum Mode { kChooseKind = 0, kChallengeTeam, kAppealTeam, kFoul, kAppealRuling, kChallengeRuling };

    ChallengeAppealFoulDialog(int mode, int team, wxWindow* parent, wxWindowID id,
                              const wxString& title, const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxDefaultSize,
                              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    int GetMode() const { return mode_; }
    int GetTeam() const { return team_; }

private:
    void BuildKindChoice(wxSizer* main);
    void BuildTeamChoice(wxSizer* main);
    void BuildFoulChoice(wxSizer* main);
    void BuildRulings(wxSizer* main);
    void BuildKeys();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnAccepted(wxCommandEvent& event);
    void OnOverruled(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnTimer(wxCommandEvent& event);
    void OnResetTimer(wxCommandEvent& event);
    void OnKind(wxCommandEvent& event);
    void OnKindKey(wxCommandEvent& event);
    void OnTeamToggle(wxCommandEvent& event);
    void OnQuizzerToggle(wxCommandEvent& event);

    // Ends this screen with OK and runs the next one modally.
    void OpenNext(int mode, const wxString& title);
    void RecordIncorrectInformation(int question);
    // The ruling of modes 4 and 5.
    void Rule(bool accepted);
    // The seat whose toggle is pressed (a seat, then Coach, then Team), -1
    // when none is.
    int PressedQuizzer() const;

    int mode_;
    int team_;
    int shownQuestion_;   // the board's question when the chain opened
    std::vector<wxToggleButton*> kinds_;
    std::vector<wxToggleButton*> teams_;
    std::vector<wxToggleButton*> quizzers_;
    std::vector<wxToggleButton*> incorrect_;

    wxDECLARE_EVENT_TABLE();
};
