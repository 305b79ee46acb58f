/*
 * Builds a rename form with two editable, sorted combo boxes that start at the given quizzer and
 * team names and offer the team's roster and the known team names as choices. The mode decides
 * which labels and which field are visible. The hidden field is still created and keeps its
 * starting text, so both getters answer in every mode. OK ends the modal loop with wxID_OK, and
 * Cancel relies on the dialog's own handling.
 */
#include "RenameQuizzerTeamDialog.h"

#include "GenericModel.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(RenameQuizzerTeamDialog, wxDialog)
    EVT_BUTTON(wxID_OK, RenameQuizzerTeamDialog::OnOK)
wxEND_EVENT_TABLE()

RenameQuizzerTeamDialog::RenameQuizzerTeamDialog(wxWindow* parent, wxWindowID id, int mode,
                                                 const wxString& title, const wxString& team,
                                                 const wxString& quizzer)
    : wxDialog(parent, id, title)
{
    // The team label exists only in modes 10, 21 and 22; in any other mode it stays null and the
    // layout skips it.
    wxStaticText* teamLabel = nullptr;
    if (mode == 10)
        teamLabel = new wxStaticText(this, wxID_ANY, wxString::Format(wxGetTranslation("Old Team Name: %s"), team));
    else if (mode == 21 || mode == 22)
        teamLabel = new wxStaticText(this, wxID_ANY, wxString::Format(wxGetTranslation("Team Name: %s"), team));
    auto* quizzerLabel =
        new wxStaticText(this, wxID_ANY, wxString::Format(wxGetTranslation("Old Quizzer Name: %s"), quizzer));

    // Without a loaded model both lists are empty, and the fields still hold the given names.
    const wxArrayString roster = theModel ? theModel->GetTeamRoster(team) : wxArrayString();
    quizzerField = new wxComboBox(this, wxID_ANY, quizzer, wxDefaultPosition, wxDefaultSize, roster,
                                  wxCB_DROPDOWN | wxCB_SORT);
    quizzerField->SetValue(quizzer);
    const wxArrayString teams = theModel ? theModel->GetKnownTeamNames() : wxArrayString();
    teamField = new wxComboBox(this, wxID_ANY, team, wxDefaultPosition, wxDefaultSize, teams,
                               wxCB_DROPDOWN | wxCB_SORT);
    teamField->SetValue(team);

    auto* ok = new wxButton(this, wxID_OK, wxGetTranslation("OK"));
    auto* cancel = new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel"));
    auto* newQuizzer = new wxStaticText(this, wxID_ANY, wxGetTranslation("New Quizzer Name: "));
    auto* newTeam = new wxStaticText(this, wxID_ANY, wxGetTranslation("New Team Name: "));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(quizzerLabel, 0, wxALL, 5);
    if (teamLabel != nullptr)
        top->Add(teamLabel, 0, wxALL, 5);
    top->Add(newQuizzer, 0, wxALL, 5);
    top->Add(quizzerField, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(newTeam, 0, wxALL, 5);
    top->Add(teamField, 0, wxALIGN_CENTER | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(cancel, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    // Mode 10 leaves only the team parts visible; every other mode shows the quizzer parts and
    // hides the team field.
    if (mode == 10) {
        quizzerLabel->Hide();
        newQuizzer->Hide();
        quizzerField->Hide();
    } else {
        newTeam->Hide();
        teamField->Hide();
    }
    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    // Focus starts on OK, so Enter accepts the names unchanged.
    ok->SetFocus();
    Centre(wxBOTH);
}

wxString RenameQuizzerTeamDialog::GetNewQuizzerName() const
{
    return quizzerField->GetValue();
}

wxString RenameQuizzerTeamDialog::GetNewTeamName() const
{
    return teamField->GetValue();
}

void RenameQuizzerTeamDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}
