#include "GenericMsgDialog.h"

GenericMsgDialog::GenericMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxString& message, const wxColour& colour,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
}
