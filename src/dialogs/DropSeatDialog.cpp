/*
 * Lets the operator mark seats as dropped and writes the choice back. The constructor reads the
 * team and seat counts from the global seat interface and builds one check list per team, with
 * each item pre-checked from the interface's current drop state; lists_ keeps the lists in team
 * order. OnApply, reached from Apply or OK, reads the lists back seat by seat and pushes each
 * state to the interface and the config, then saves the config and refreshes the model's view
 * names. Cancel has no handler here, so wxDialog's default closes the dialog and nothing is
 * written.
 */
#include "DropSeatDialog.h"

#include "Config.h"
#include "GenericModel.h"
#include "SeatInterface.h"
#include "SettingKeys.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(DropSeatDialog, wxDialog)
    EVT_SIZE(DropSeatDialog::OnSize)
    EVT_BUTTON(wxID_OK, DropSeatDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, DropSeatDialog::OnApply)
wxEND_EVENT_TABLE()

DropSeatDialog::DropSeatDialog(int, wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // With no seat interface both counts are 0, so no list is built and the loops below never call
    // through the null pointer.
    const int groups = theSeatInterface != nullptr ? theSeatInterface->GetNumberOfTeams() : 0;
    const int seatsPerGroup = theSeatInterface != nullptr ? theSeatInterface->GetSeatsPerTeam() : 0;

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, wxGetTranslation("Select Seat(s) or\nButton(s) to drop: ")), 1,
             wxEXPAND | wxALL, 5);

    // Items are labelled from 1, so seat index j shows as j + 1; with 5 seats a list reads 1 to 5.
    wxArrayString labels;
    for (int j = 0; j < seatsPerGroup; ++j)
        labels.Add(wxString::Format("%d", j + 1));
    for (int i = 0; i < groups; ++i) {
        auto* list = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels, 0,
                                        wxDefaultValidator, "listBox");
        for (int j = 0; j < seatsPerGroup; ++j)
            list->Check(j, theSeatInterface->IsSeatDropped(i, j));
        lists_.push_back(list);
        row->Add(list, 1, wxALIGN_CENTER | wxALL, 5);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, wxGetTranslation("OK")), 1, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel")), 1, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_APPLY, wxGetTranslation("Apply")), 1, wxALIGN_CENTER | wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

void DropSeatDialog::OnApply(wxCommandEvent&)
{
    if (theSeatInterface == nullptr)
        return;
    // Asked again: the lists were built for the same interface, and a list
    // that is missing stands for seats that are not dropped.
    const int groups = theSeatInterface->GetNumberOfTeams();
    const int seats = theSeatInterface->GetSeatsPerTeam();
    for (int i = 0; i < groups; ++i) {
        for (int j = 0; j < seats; ++j) {
            // A seat with no list or no item is written as not dropped. This happens when the
            // interface now reports more teams or seats than when the lists were built.
            const bool dropped = i < static_cast<int>(lists_.size()) &&
                                 j < static_cast<int>(lists_[i]->GetCount()) && lists_[i]->IsChecked(j);
            theSeatInterface->SetSeatDropped(i, j, dropped);
            // Every seat is written as 1 or 0, whether or not it changed.
            if (theConfig != nullptr)
                theConfig->setConfigInt(wxString::Format(StationKey::DropSeatFormat, i, j), dropped ? 1 : 0);
        }
    }
    if (theConfig != nullptr)
        theConfig->saveConfig();
    if (theModel != nullptr)
        theModel->RefreshViewNames();
}

void DropSeatDialog::OnOK(wxCommandEvent& event)
{
    // Applying first means OK stores exactly what Apply would, before the modal loop ends.
    OnApply(event);
    EndModal(wxID_OK);
}

void DropSeatDialog::OnSize(wxSizeEvent& event)
{
    // Layout on every resize lets the sizers spread the lists over the new size, and Skip lets the
    // default size handling run as well.
    Layout();
    event.Skip();
}

void ShowDropSeatDialog(wxWindow* parent)
{
    DropSeatDialog dialog(1, parent, wxID_ANY, wxGetTranslation("Drop/Add a Quiz Seat"), wxDefaultPosition,
                          wxSize(400, 400), wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
}
