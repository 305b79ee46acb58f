/*
 * Builds the sign-off form from the score sheet's model and records it on OK. There is one
 * initials row per team, filled with that team's coach initials, then rows for Quiz Master,
 * Content Judge and Score Keeper, filled from the model. The fields vector links the two halves:
 * the constructor fills it in team-then-official order, and OnOK maps each position back to a team
 * index or a signer code. Only OK records anything, because Escape is switched off and the close
 * box ends the dialog as a cancel.
 */
#include "SignDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GenericController.h"
#include "GenericModel.h"

namespace {

// These are in the same order as the official rows are added; OnOK indexes this array by the
// field's position past the last team.
constexpr int kSignerCodes[3] = {97, 98, 99};

} // namespace

SignDialog::SignDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, ScoreSheetSource source_)
    : wxDialog(parent, id, title, pos, size, style), source(source_)
{
    GenericModel& model = *source.Model();
    // Kept so that OnOK splits the fields at the same point where the constructor stopped adding
    // team rows.
    teams = model.GetNumberOfTeams();

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticText(this, wxID_ANY, _("Officials/Coaches: Please enter your Initials")), 0,
                wxALIGN_CENTER | wxALL, 5);

    // Every call appends its field, so the order of the addRow calls below fixes the field order
    // OnOK depends on.
    auto addRow = [this](wxStaticBoxSizer* box, const wxString& label, const wxString& initials) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL),
                 0, wxALIGN_CENTER | wxALL, 5);
        auto* field = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, initials, wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "text");
        row->Add(field, 0, wxALIGN_CENTER | wxALL, 5);
        box->Add(row, 0, wxALIGN_CENTER | wxALL, 5);
        fields.push_back(field);
    };

    auto* teamBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Teams/Coaches"));
    for (int i = 0; i < teams; ++i)
        addRow(teamBox, model.GetTeamName(i), model.GetCoachInitials(i));
    // "Officals" is the label the officials have always seen.
    auto* officialsBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Officals"));
    addRow(officialsBox, _("Quiz Master"), model.GetQuizMasterInitials());
    addRow(officialsBox, _("Content Judge"), model.GetContentJudgeInitials());
    addRow(officialsBox, _("Score Keeper"), model.GetScoreKeeperInitials());

    auto* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(teamBox, 0, wxALIGN_CENTER | wxALL, 5);
    boxes->Add(officialsBox, 0, wxALIGN_CENTER | wxALL, 5);

    auto* okRow = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    okRow->Add(ok, 0, wxALIGN_CENTER | wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(header, 0, wxEXPAND | wxALL, 5);
    top->Add(boxes, 0, wxEXPAND | wxALL, 5);
    top->Add(okRow, 0, wxALIGN_CENTER | wxALL, 5);
    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    ok->SetFocus();
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &SignDialog::OnOK, this, wxID_OK);
    // Without a Cancel button the toolkit would answer the close box by
    // pressing OK; closing must record nothing.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
    });
    SetEscapeId(wxID_NONE);
}

void SignDialog::OnOK(wxCommandEvent&)
{
    GenericModel& model = *source.Model();
    GenericController& controller = *source.Controller();
    // Each sign-off is replayed before the next is added, so the model's
    // initials follow the events in order; empty fields are recorded too.
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        // With 2 teams, fields 0 and 1 give teams 0 and 1, field 2 gives 97, field 3 gives 98 and
        // field 4 gives 99.
        const int team = i < teams ? i : kSignerCodes[i - teams];
        // The field text is passed exactly as typed, and the other two arguments are always 0 and
        // "SO".
        const int index = model.AddEvent(fields[i]->GetValue(), team, 0, "SO");
        controller.Rescore(index);
    }
    EndModal(wxID_OK);
}
