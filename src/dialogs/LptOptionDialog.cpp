/*
 * Edits the stored parallel-port I/O address. The free functions hold the parse, format, step and
 * accept rules, and the dialog only wires them to a hex text box, a spin button and OK/Cancel. The
 * text opens from the stored decimal setting, and each spin click rewrites it 8 higher or lower.
 * OK checks the value, writes it in decimal to the configuration and to the seat interface, then
 * closes; Cancel closes without touching either.
 */
#include "LptOptionDialog.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Config.h"
#include "LogFile.h"
#include "SeatInterface.h"
#include "SettingKeys.h"
#include "StationSettings.h"

namespace {

constexpr int ID_ADDRESS = 6786;   // the text and the spin button share it
// The spin button's own value only tells GTK the direction of a click; it
// is put back to the middle after every step so it never sits at a limit.
constexpr int kSpinMiddle = 0;

} // namespace

// sscanf skips leading blanks, needs the literal 0x, then reads hex digits. Characters after the
// digits are not checked, so "0x378 " gives 888. On a miss, value is left unwritten.
bool ParseLptAddress(const wxString& text, long* value)
{
    unsigned long parsed = 0;
    if (std::sscanf(text.utf8_string().c_str(), " 0x%lx", &parsed) != 1)
        return false;
    *value = static_cast<long>(parsed);
    return true;
}

wxString FormatLptAddress(long value)
{
    return wxString::Format("0x%lx", value);
}

// atol reads the leading decimal digits, and text without them gives 0 and so 888. For example
// "632" stays 632, shown as 0x278, while "70000" falls back to 888.
long InitialLptAddress(const wxString& setting)
{
    long value = std::atol(setting.utf8_string().c_str());
    return value >= 1 && value <= 65535 ? value : 888;
}

// Example: "0x378" is 888, and up gives 896, shown as "0x380". "0x0" down gives -8, which wraps to
// 65528. A value parsed above 65535 wraps to 0 on the next step up.
long StepLptAddress(const wxString& text, bool up)
{
    long value = 0;
    if (!ParseLptAddress(text, &value))
        value = up ? 880 : 896;
    if (up) {
        value += 8;
        if (value > 65535)
            value = 0;
    } else {
        value -= 8;
        if (value < 0)
            value = 65528;
    }
    return value;
}

bool LptAddressAccepted(long value)
{
    return value >= 1 && value <= 0xfffe;
}

wxBEGIN_EVENT_TABLE(LptOptionDialog, wxDialog)
    EVT_TEXT(ID_ADDRESS, LptOptionDialog::OnAddressText)
    EVT_SPIN_UP(ID_ADDRESS, LptOptionDialog::OnSpinUp)
    EVT_SPIN_DOWN(ID_ADDRESS, LptOptionDialog::OnSpinDown)
    EVT_BUTTON(wxID_OK, LptOptionDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, LptOptionDialog::OnCancel)
wxEND_EVENT_TABLE()

LptOptionDialog::LptOptionDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("PCMCIA Card I/O Address: ")), 0, wxALIGN_CENTRE | wxALL, 5);

    address = new wxTextCtrl(this, ID_ADDRESS,
                             FormatLptAddress(InitialLptAddress(SettingText(StationKey::LptIOAddress))));
    // Both controls use ID_ADDRESS; the event table tells them apart by event type, a text change
    // against spin up or down.
    spin = new wxSpinButton(this, ID_ADDRESS, wxDefaultPosition, wxDefaultSize,
                            wxSP_VERTICAL | wxSP_ARROW_KEYS | wxSP_WRAP);
    spin->SetRange(-1000, 1000);
    spin->SetValue(kSpinMiddle);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(address, 0, wxALIGN_CENTRE_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTRE_VERTICAL);
    top->Add(row, 0, wxALIGN_CENTRE | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("OK")), 1, wxALIGN_CENTRE | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 1, wxALIGN_CENTRE | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTRE | wxALL, 5);

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

void LptOptionDialog::OnAddressText(wxCommandEvent&)
{
}

void LptOptionDialog::Step(bool up)
{
    // ChangeValue rewrites the text without sending a text event, so a step never reaches
    // OnAddressText.
    address->ChangeValue(FormatLptAddress(StepLptAddress(address->GetValue(), up)));
    // Re-centre after GTK has finished with this click.
    CallAfter([this] { spin->SetValue(kSpinMiddle); });
}

void LptOptionDialog::OnSpinUp(wxSpinEvent&)
{
    Step(true);
}

void LptOptionDialog::OnSpinDown(wxSpinEvent&)
{
    Step(false);
}

void LptOptionDialog::OnOK(wxCommandEvent&)
{
    long value = 0;
    // Unreadable text becomes 0, which LptAddressAccepted rejects, so one message box covers both
    // cases and the dialog stays open.
    if (!ParseLptAddress(address->GetValue(), &value))
        value = 0;
    if (!LptAddressAccepted(value)) {
        wxMessageBox(_("Illegal IO Address. ( 0x0 < ioAddress < 0xffff)"), _("Interface"), wxOK | wxCENTRE, this);
        return;
    }
    // Storage and the interface get the decimal form, so "0x378" is saved as "888", the form
    // InitialLptAddress reads back. Either target may be absent; OK still closes the dialog.
    const wxString decimal = wxString::Format("%ld", value);
    if (theConfig != nullptr) {
        theConfig->setConfig(StationKey::LptIOAddress, decimal);
        theConfig->saveConfig();
    }
    if (theSeatInterface != nullptr)
        theSeatInterface->SetOption("LptIOAddress", decimal);
    EndModal(wxID_OK);
}

void LptOptionDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void ShowLptOptionsDialog(wxWindow* parent)
{
    // The dialog lives on the stack for one modal run. Its result is not read because OnOK has
    // already saved and applied the value.
    LptOptionDialog dialog(parent, wxID_ANY, _("LPT Options"));
    dialog.ShowModal();
}
