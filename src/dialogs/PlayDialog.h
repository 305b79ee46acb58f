// Plays back the recorded question (or the one before it) to the room.
#pragma once

#include <wx/dialog.h>

class PlayDialog : public wxDialog
{
public:
    PlayDialog(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE);
};
