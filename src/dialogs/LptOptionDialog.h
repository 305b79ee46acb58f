// The parallel-port options dialog ("LPT Options"): the base I/O address of
// the port the parallel-port seats are wired to, shown in hexadecimal and
// stepped in units of 8.
#pragma once

#include <wx/dialog.h>

class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

// ---- rules without a window ------------------------------------------------

// Reads "0x" + hexadecimal digits after optional blanks (a capital X or a
// missing prefix is unreadable).  False when the text does not match.
bool ParseLptAddress(const wxString& text, long* value);
// The address as the text shows it: "0x" and lower-case digits.
wxString FormatLptAddress(long value);
// The address shown at opening from the stored decimal setting: 888 (0x378)
// unless the setting is a number from 1 to 65535.
long InitialLptAddress(const wxString& setting);
// One spin step: +8 (past 65535 to 0) or -8 (below 0 to 65528).  An
// unreadable text starts from 880 up or 896 down, so it becomes 0x378.
long StepLptAddress(const wxString& text, bool up);
// OK accepts 1 to 0xfffe: the interface ignores 0xffff, so storing it would
// leave the seats on the old ports while the dialog looked applied.
bool LptAddressAccepted(long value);

class LptOptionDialog : public wxDialog
{
public:
    LptOptionDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxDEFAULT_DIALOG_STYLE);

    wxTextCtrl* GetAddressText() const { return address; }
    wxSpinButton* GetSpinButton() const { return spin; }

    void OnAddressText(wxCommandEvent& event);
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

private:
    void Step(bool up);

    wxSpinButton* spin = nullptr;
    wxTextCtrl* address = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Shows the dialog modally (title "LPT Options") over parent (may be null).
void ShowLptOptionsDialog(wxWindow* parent);
