#include "ScheduleDialog.h"

wxBEGIN_EVENT_TABLE(ScheduleDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ScheduleDialog::OnOK)
    EVT_CHAR_HOOK(ScheduleDialog::OnCharHook)
    EVT_INIT_DIALOG(ScheduleDialog::OnInitDialog)
wxEND_EVENT_TABLE()

ScheduleDialog::ScheduleDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    // Without a control to hold the keyboard focus the window itself must
    // take it (see OnInitDialog), or Escape would reach nothing.
    SetCanFocus(true);
}

void ScheduleDialog::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    SetFocus();
}

ScheduleDialog::~ScheduleDialog() = default;

void ScheduleDialog::OnOK(wxCommandEvent&)
{
    EndDialog(wxID_OK);
}

// With no button to press, the toolkit's own Escape handling finds nothing
// to click; Escape must still end the window as a cancel, like the close box.
void ScheduleDialog::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE) {
        EndDialog(wxID_CANCEL);
        return;
    }
    event.Skip();
}

int ShowScheduleDialog(wxWindow* parent)
{
    ScheduleDialog dialog(parent, wxID_ANY, _("Schedule"));
    return dialog.ShowModal();
}
