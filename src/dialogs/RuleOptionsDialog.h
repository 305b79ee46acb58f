// The rule options dialog: the rules method and the seven rule values of the
// quiz loaded in theModel, and under "Practice" how the bonus quizzer is
// chosen.  Changed counts are recorded as rule-option score events and the
// method as a rules-method event, so a replay reproduces them.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

class GenericController;
class wxComboBox;
class wxSpinCtrl;

// ---- rules without a window ------------------------------------------------

// The rule set's method names, index 0 up to the first empty name (at most
// 24).
wxArrayString RulesMethodNames(GenericController& controller);
// The index of the name equal to wanted ignoring case; the last such name
// wins, as when the list is walked to its end.  0 when there is none.
int FindMethodIndex(const wxArrayString& names, const wxString& wanted);

class RuleOptionsDialog : public wxDialog
{
public:
    static constexpr int kSpins = 7;

    RuleOptionsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);

    // Applies the controls to the quiz; false when refused (past question 20).
    bool ApplyOptions();

    void OnOK(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnRuleMethodSelected(wxCommandEvent& event);

    wxComboBox* GetMethodCombo() const { return methodCombo; }
    // 0 quiz out, 1 error out, 2 foul out, 3 team deduction, 4 individual
    // deduction, 5 clock delay, 6 bonus clock delay.
    wxSpinCtrl* GetSpin(int index) const { return spins[index]; }
    wxComboBox* GetPracticeBonusCombo() const { return practiceBonus; }

private:
    wxComboBox* methodCombo = nullptr;
    wxSpinCtrl* spins[kSpins] = {};
    wxComboBox* practiceBonus = nullptr;
    wxString controllerMethod;

    wxDECLARE_EVENT_TABLE();
};
