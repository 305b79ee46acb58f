/*
 * Builds a grid with one row per seat, up to five: the quizzer's name and two check boxes, captain
 * and co-captain, disabled for a seat that is out or has no name. The team's current holders start
 * checked. OnCaptainCheck keeps one box checked per column and never both boxes of a seat. OnOK
 * reads the boxes of seats still in play into captain and coCaptain, while the challenge button
 * clears both and closes with Cancel before opening the challenge dialog over this one.
 */
#include "NewCaptainDialog.h"

#include "ChallengeAppealFoulDialog.h"
#include "GenericController.h"
#include "GenericModel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// A box's ID is its base plus its seat, so seat 2's co-captain box is 6872. Every captain ID lies
// below every co-captain ID, which OnCaptainCheck relies on to tell the columns apart.
enum {
    kChallengeAppealFoul = 6707,
    kCaptainBase = 6850,
    kCaptainLast = 6864,
    kCoCaptainBase = 6870,
    kCoCaptainLast = 6884,
};

constexpr int kMaxSeats = 5;

} // namespace

wxBEGIN_EVENT_TABLE(NewCaptainDialog, wxDialog)
    EVT_BUTTON(wxID_OK, NewCaptainDialog::OnOK)
    EVT_BUTTON(kChallengeAppealFoul, NewCaptainDialog::OnChallengeAppealFoul)
    EVT_BUTTON(wxID_CANCEL, NewCaptainDialog::OnCancel)
    EVT_COMMAND_RANGE(kCaptainBase, kCaptainLast, wxEVT_CHECKBOX, NewCaptainDialog::OnCaptainCheck)
    EVT_COMMAND_RANGE(kCoCaptainBase, kCoCaptainLast, wxEVT_CHECKBOX, NewCaptainDialog::OnCaptainCheck)
wxEND_EVENT_TABLE()

NewCaptainDialog::NewCaptainDialog(int team_, wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), team(team_)
{
    GenericModel& model = *theModel;
    // Clamping keeps the seat count within the IDs and grid rows made for it; a negative count
    // gives no seat rows.
    seats = std::clamp(model.GetSeatsPerTeam(), 0, kMaxSeats);

    auto* grid = new wxFlexGridSizer(kMaxSeats + 1, 4, 0, 0);
    auto cell = [&](wxWindow* w) { grid->Add(w, 1, wxALL, 5); };
    cell(new wxStaticText(this, wxID_ANY, _("Team Name: ")));
    cell(new wxStaticText(this, wxID_ANY, model.GetTeamName(team)));
    cell(new wxStaticText(this, wxID_ANY, _("C")));
    cell(new wxStaticText(this, wxID_ANY, _("CC")));
    for (int s = 0; s < seats; ++s) {
        cell(new wxStaticText(this, wxID_ANY, wxString::Format(_("Quizzer # %d"), s + 1)));
        auto* name = new wxStaticText(this, wxID_ANY, model.GetQuizzerName(team, s));
        auto* c = new wxCheckBox(this, kCaptainBase + s, wxString());
        auto* cc = new wxCheckBox(this, kCoCaptainBase + s, wxString());
        cell(name);
        cell(c);
        cell(cc);
        if (theController->IsOut(team, s) || model.GetQuizzerName(team, s).empty()) {
            c->Disable();
            cc->Disable();
        }
        nameLabels.push_back(name);
        captainBoxes.push_back(c);
        coCaptainBoxes.push_back(cc);
    }
    // The old holders show checked, usually disabled because they are out.
    if (wxCheckBox* box = GetCaptainBox(model.GetCaptainSeat(team)))
        box->SetValue(true);
    // GetCoCaptainBox returns null for -1 or any seat past the rows, so a team with no co-captain
    // leaves that column unchecked.
    if (wxCheckBox* box = GetCoCaptainBox(model.GetCoCaptainSeat(team)))
        box->SetValue(true);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("&Ok")), 1, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, kChallengeAppealFoul, _("&Challenge/&Appeal/&Foul")), 1,
                 wxALIGN_CENTER | wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 0, wxALIGN_CENTER | wxALL, 5);
    main->Add(buttons, 1, wxEXPAND | wxALL, 5);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    Centre(wxBOTH);
}

// Null outside 0 to rows-1, so callers can pass a seat number straight from the model.
wxCheckBox* NewCaptainDialog::GetCaptainBox(int seat) const
{
    return seat >= 0 && seat < static_cast<int>(captainBoxes.size()) ? captainBoxes[seat] : nullptr;
}

wxCheckBox* NewCaptainDialog::GetCoCaptainBox(int seat) const
{
    return seat >= 0 && seat < static_cast<int>(coCaptainBoxes.size()) ? coCaptainBoxes[seat] : nullptr;
}

void NewCaptainDialog::OnCaptainCheck(wxCommandEvent& event)
{
    const int id = event.GetId();
    const bool captainBox = id <= kCaptainLast;
    const int seat = captainBox ? id - kCaptainBase : id - kCoCaptainBase;
    // Guards against seat indexes the vectors do not hold.
    if (seat >= seats)
        return;
    std::vector<wxCheckBox*>& mine = captainBox ? captainBoxes : coCaptainBoxes;
    std::vector<wxCheckBox*>& other = captainBox ? coCaptainBoxes : captainBoxes;
    // A seat with no name cannot be chosen, so its box is unchecked again.
    if (nameLabels[seat]->GetLabel().empty()) {
        mine[seat]->SetValue(false);
        return;
    }
    // One captain and one co-captain, never the same seat; a click on the
    // checked box keeps it checked.
    if (other[seat]->GetValue())
        other[seat]->SetValue(false);
    // Clearing the whole column also unchecks a disabled old holder. Example: the captain is on
    // seat 0 and the co-captain on seat 3. A click on seat 3's captain box unchecks seat 3's
    // co-captain and seat 0's captain, then checks seat 3's captain.
    for (wxCheckBox* box : mine)
        box->SetValue(false);
    mine[seat]->SetValue(true);
}

void NewCaptainDialog::OnOK(wxCommandEvent&)
{
    int c = -1;
    int cc = -1;
    // The old holders still show checked; they are out and are skipped.
    for (int s = 0; s < seats; ++s) {
        // Out seats are skipped even when checked; if a column held more than one checked box, the
        // highest seat would win.
        if (theController->IsOut(team, s))
            continue;
        if (captainBoxes[s]->GetValue())
            c = s;
        if (coCaptainBoxes[s]->GetValue())
            cc = s;
    }
    // Only a captain is required, and coCaptain may stay -1. Without a captain the dialog stays
    // open.
    if (c == -1) {
        wxMessageBox(_("A new captain must be selected."), _("New Captain"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    captain = c;
    coCaptain = cc;
    EndModal(wxID_OK);
}

void NewCaptainDialog::OnCancel(wxCommandEvent& event)
{
    // The close box and Escape come here: the team must not be left
    // without a captain, so they do what OK does.
    OnOK(event);
}

void NewCaptainDialog::OnChallengeAppealFoul(wxCommandEvent&)
{
    // Ending the modal run hides this dialog; the challenge then runs over
    // it, and this dialog answers Cancel whatever was ruled there.
    captain = -1;
    coCaptain = -1;
    EndModal(wxID_CANCEL);
    ChallengeAppealFoulDialog dialog(ChallengeAppealFoulDialog::kChooseKind, 0, this, wxID_ANY,
                                     _("Zorvane Challenge/Appeal/Foul"));
    dialog.ShowModal();
}
