// The modal dialog in which the operator rules on a jump, a tie jump or a
// bonus question.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <vector>

#include <wx/string.h>

class wxButton;
class wxRadioBox;
class wxStaticText;
class wxToggleButton;

class JumpDialog : public wxDialog
{
public:
    // size: the room window's client size; it also sizes the name labels.
    JumpDialog(bool bonus, wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE);

    // Called after ShowModal with row set to 0 first: each call answers the
    // next ruled row (team, seat, correct) and true, false when none is left.
    bool GetResult(int& row, int& team, int& seat, bool& correct);

    // The row the Correct/Error keys rule next in a bonus dialog; it carries
    // over from one dialog to the next for the life of the process.
    static int GetKeyRow();
    static void SetKeyRow(int row);

    wxToggleButton* GetCorrectToggle(int team) const { return toggles_[team][0]; }
    wxToggleButton* GetErrorToggle(int team) const { return toggles_[team][1]; }
    wxStaticText* GetNameLabel(int team) const { return names_[team]; }
    wxRadioBox* GetNameChooser(int team) const { return choosers_[team]; }

private:
    // A quizzer the dialog rules on: the seat held when the dialog opened
    // and the name, which finds the quizzer again after a substitution.
    struct Candidate
    {
        int seat;
        wxString name;
    };

    bool IsCandidate(int team, int seat);
    // The seat the candidate holds now (a foul-out in the dialog may have
    // moved the quizzer to the substitute's seat); -1 when the quizzer is
    // no longer on the team.
    int SeatNow(int team, const Candidate& candidate) const;
    void OnOK(wxCommandEvent&);
    void OnCancel(wxCommandEvent&);
    void OnTimerReset(wxCommandEvent&);
    void OnTimer(wxCommandEvent&);
    void OnFoul(wxCommandEvent&);
    void OnHold(wxCommandEvent&);
    void OnGoodBad(wxCommandEvent&);
    void OnPlay(wxCommandEvent&);
    void OnRulingToggle(wxCommandEvent&);

    bool bonus_;
    std::array<std::vector<Candidate>, 5> candidates_;
    std::array<wxStaticText*, 5> names_{};
    std::array<wxRadioBox*, 5> choosers_{};
    std::array<std::array<wxToggleButton*, 2>, 5> toggles_{};
    wxButton* ok_ = nullptr;
};
