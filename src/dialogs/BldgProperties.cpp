/*
 * Builds a property sheet with a single Notify page for one building: a check box and an email
 * field, both filled from theTournamentModel when the page is built. Nothing reaches the model
 * until OK, when OnOK stores the address, then the flag, and closes with wxID_OK; Cancel changes
 * nothing. ShowBldgProperties keeps the sheet on the stack and answers ShowModal's id.
 */
#include "BldgProperties.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GeneralProperties.h"
#include "TournamentModel.h"

namespace {

// Routes the check box to OnNotifyCheck, which does nothing, so the box's state is read only in
// OnOK.
enum { ID_NOTIFY = 8066 };

constexpr int kBorder = 5;

} // namespace

wxBEGIN_EVENT_TABLE(BldgProperties, wxPropertySheetDialog)
    EVT_CHECKBOX(ID_NOTIFY, BldgProperties::OnNotifyCheck)
    EVT_BUTTON(wxID_OK, BldgProperties::OnOK)
wxEND_EVENT_TABLE()

BldgProperties::BldgProperties(const wxString& building_, wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : building(building_)
{
    Create(parent, id, title, pos, size, style, "dialog");
    CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    book->AddPage(CreateNotifyPage(book), _("Notify"));
    LayoutDialog(wxBOTH);
}

BldgProperties::~BldgProperties() = default;

wxPanel* BldgProperties::CreateNotifyPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // notify and email are kept as members because OnOK reads them after the page is built.
    notify = new wxCheckBox(page, ID_NOTIFY, _("Notify Bldg Coordinators (on Help Request)?."));
    notify->SetValue(theTournamentModel->GetBldgNotify(building));
    top->Add(notify, 0, wxALL, kBorder);

    // The address stays editable whatever the box shows.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, _("Email Address:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    email = new wxTextCtrl(page, wxID_ANY, theTournamentModel->GetBldgNotifyEmail(building), wxDefaultPosition,
                           wxSize(250, -1));
    row->Add(email, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(row, 0, wxEXPAND);
    page->SetSizer(top);
    return page;
}

void BldgProperties::OnNotifyCheck(wxCommandEvent&) {}

void BldgProperties::OnOK(wxCommandEvent&)
{
    // The address is saved even when the box is clear.
    theTournamentModel->SetBldgNotifyEmail(building, email->GetValue());
    theTournamentModel->SetBldgNotify(building, notify->GetValue());
    EndDialog(wxID_OK);
}

int ShowBldgProperties(wxWindow* parent, const wxString& building)
{
    BldgProperties sheet(building, parent, wxID_ANY, _("Bldg Properties"));
    return sheet.ShowModal();
}
