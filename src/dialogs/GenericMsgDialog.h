// One short message in very large letters of a given colour on black, with
// a single OK button, readable across the room.
#pragma once

#include <wx/dialog.h>

class GenericMsgDialog : public wxDialog
{
public:
    // size: the room window's outer size; it also sizes the message label.
    GenericMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxString& message, const wxColour& colour,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE);
};
