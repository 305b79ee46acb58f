/*
 * Builds the rule options form from the rules method names that the global controller reports and
 * from seven values read from theModel through the kRows table of getter and setter pointers. A
 * practice-bonus chooser is added only when the controller's method is Practice. ApplyOptions
 * writes back only the values that changed, then always sets the method again on the controller
 * and in the saved station settings. OK applies and closes, Apply applies and stays open, and
 * Cancel closes without applying.
 */
#include "RuleOptionsDialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "Config.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "SettingKeys.h"

namespace {

// Event id of the method combo, so its selection reaches OnRuleMethodSelected through the event
// table.
constexpr int ID_METHOD = 6763;
constexpr int kMaxMethods = 24;

// One spin row: its label, translated when shown; its upper bound, the lower one always being 0;
// and member pointers that read and write the value on the model.
struct SpinRow
{
    const char* label;
    int maximum;
    int (GenericModel::*get)();
    void (GenericModel::*set)(int);
};

// In the order of the dialog's rows; the setters record the five counts as
// rule-option events and store the two delays in the settings.
const SpinRow kRows[RuleOptionsDialog::kSpins] = {
    {"Quiz Out", 20, &GenericModel::GetQuizOut, &GenericModel::SetQuizOut},
    {"Error Out", 20, &GenericModel::GetErrorOut, &GenericModel::SetErrorOut},
    {"Foul Out", 20, &GenericModel::GetFoulOut, &GenericModel::SetFoulOut},
    {"Team Error Deduction", 20, &GenericModel::GetTeamDeduct, &GenericModel::SetTeamDeduct},
    {"Individual Error Deduction", 20, &GenericModel::GetQuizzerDeduct, &GenericModel::SetQuizzerDeduct},
    {"Clock Start Delay\n(in tenths of seconds)", 200, &GenericModel::GetClockDelay, &GenericModel::SetClockDelay},
    {"Bonus Clock Start Delay\n(in tenths of seconds)", 200, &GenericModel::GetBonusClockDelay,
     &GenericModel::SetBonusClockDelay},
};

} // namespace

// Asks for names by index until the first empty one or 24 names, so any names after a gap are
// never listed.
wxArrayString RulesMethodNames(GenericController& controller)
{
    wxArrayString names;
    for (int i = 0; i < kMaxMethods; ++i) {
        const wxString name = controller.GetRulesMethodName(i);
        if (name.empty())
            break;
        names.Add(name);
    }
    return names;
}

// Scans the whole list without stopping. For {"A", "B", "a"} and wanted "A" it answers 2; with no
// match it answers 0, the first method.
int FindMethodIndex(const wxArrayString& names, const wxString& wanted)
{
    int found = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].IsSameAs(wanted, false))
            found = static_cast<int>(i);
    return found;
}

wxBEGIN_EVENT_TABLE(RuleOptionsDialog, wxDialog)
    EVT_BUTTON(wxID_OK, RuleOptionsDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, RuleOptionsDialog::OnApply)
    EVT_BUTTON(wxID_CANCEL, RuleOptionsDialog::OnCancel)
    EVT_COMBOBOX(ID_METHOD, RuleOptionsDialog::OnRuleMethodSelected)
wxEND_EVENT_TABLE()

RuleOptionsDialog::RuleOptionsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    // Up to nine rows: the method, the seven spins, and the practice bonus row when it is present.
    auto* grid = new wxFlexGridSizer(9, 2, 0, 0);
    auto addRow = [&](const wxString& label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTRE | wxALL, 5);
        grid->Add(control, 0, wxALIGN_CENTRE | wxALL, 5);
    };

    const wxArrayString methods = RulesMethodNames(*theController);
    methodCombo = new wxComboBox(this, ID_METHOD, wxString(), wxDefaultPosition, wxDefaultSize, methods,
                                 wxCB_READONLY);
    // With no names the combo starts empty, with nothing selected.
    if (!methods.empty())
        methodCombo->SetSelection(FindMethodIndex(methods, theModel->GetRulesMethod()));
    addRow(_("Rules/Method"), methodCombo);

    for (int i = 0; i < kSpins; ++i) {
        // Calls the row's getter through its member pointer; the value seeds a spin limited to 0
        // through the row's maximum, for example 0..200 for the two delays.
        const int value = (theModel->*kRows[i].get)();
        spins[i] = new wxSpinCtrl(this, wxID_ANY, wxString::Format("%d", value), wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 0, kRows[i].maximum, value);
        addRow(wxGetTranslation(kRows[i].label), spins[i]);
    }

    // Read once here; ApplyOptions tests this snapshot, not the controller's method at the time of
    // applying.
    controllerMethod = theController->GetRulesMethod();
    if (controllerMethod.IsSameAs("Practice", false)) {
        const wxString choices[] = {_("Opposing Team(s)"), _("Randomly")};
        // Any stored type other than Randomly, compared ignoring case, preselects Opposing
        // Team(s).
        const bool randomly = theModel->GetPracticeBonusType().IsSameAs("Randomly", false);
        practiceBonus = new wxComboBox(this, wxID_ANY, randomly ? choices[1] : choices[0], wxDefaultPosition,
                                       wxDefaultSize, 2, choices, wxCB_SORT | wxCB_READONLY | wxCB_DROPDOWN);
        addRow(_("Select Practice Bonus Quizzer"), practiceBonus);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("OK")), 1, wxALIGN_CENTRE | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 1, wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 15);
    top->Add(buttons, 0, wxEXPAND | wxALL, 15);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

bool RuleOptionsDialog::ApplyOptions()
{
    // Refused as a whole: after question 20 no value, method or bonus type is changed.
    if (theModel->GetQuestionNumber() > 20) {
        wxMessageBox(_("???Not allowed after question # 20"), _("Lineup"), wxOK | wxICON_ERROR, this);
        return false;
    }
    // Values are read before any setter runs, and only rows whose spin differs are set, so an
    // unchanged count records no rule-option event.
    int before[kSpins];
    for (int i = 0; i < kSpins; ++i)
        before[i] = (theModel->*kRows[i].get)();
    for (int i = 0; i < kSpins; ++i)
        if (spins[i]->GetValue() != before[i])
            (theModel->*kRows[i].set)(spins[i]->GetValue());

    // Every time, changed or not: the quiz records the method again and is
    // rescored.
    const wxString method = methodCombo->GetValue();
    theController->SetRulesMethod(method);
    // Without a loaded configuration the method reaches the controller only.
    if (theConfig != nullptr) {
        theConfig->setConfig(StationKey::RuleMethod, method);
        theConfig->saveConfig();
    }
    // Uses the snapshot taken at construction; practiceBonus exists only when that snapshot was
    // Practice.
    if (controllerMethod.IsSameAs("Practice", false) && practiceBonus != nullptr)
        theModel->SetPracticeBonusType(practiceBonus->GetValue());
    return true;
}

void RuleOptionsDialog::OnOK(wxCommandEvent&)
{
    // The dialog closes with wxID_OK even when ApplyOptions refuses; its error message has already
    // been shown by then.
    ApplyOptions();
    EndModal(wxID_OK);
}

void RuleOptionsDialog::OnApply(wxCommandEvent&)
{
    ApplyOptions();
}

void RuleOptionsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void RuleOptionsDialog::OnRuleMethodSelected(wxCommandEvent&)
{
    // Only warns. The new selection stays in the combo and is applied on OK or Apply like any
    // other, unless the quiz is past question 20.
    if (theModel->GetQuestionNumber() > 1 && !methodCombo->GetValue().IsSameAs(theModel->GetRulesMethod(), false))
        wxMessageBox(_("???Not allowed after question # 1"), _("Lineup"), wxOK | wxICON_ERROR, this);
}
