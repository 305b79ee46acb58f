// One building's settings sheet: whether its coordinators are mailed when a
// room of the building asks for help, and at which address.
#pragma once

#include <wx/propdlg.h>
#include <wx/string.h>

class wxCheckBox;
class wxPanel;
class wxTextCtrl;

// The sheet (modal, "Bldg Properties").  The building's name is used as
// given, case and spaces kept, in its property names.
class BldgProperties : public wxPropertySheetDialog
{
public:
    BldgProperties(const wxString& building, wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE);
    ~BldgProperties() override;

    void OnNotifyCheck(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    // The controls, for the window tests.
    wxCheckBox* NotifyBox() const { return notify; }
    wxTextCtrl* EmailField() const { return email; }

private:
    wxPanel* CreateNotifyPage(wxWindow* parent);

    wxString building;
    wxCheckBox* notify = nullptr;
    wxTextCtrl* email = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Opens the sheet for building modally over parent; answers the closing id.
int ShowBldgProperties(wxWindow* parent, const wxString& building);
