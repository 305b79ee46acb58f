// One short message in very large letters of a given colour on black, with
// a single OK button, readable across the room.
#pragma once

#include <wx/dialog.h>

class wxStaticText;

class GenericMsgDialog : public wxDialog
{
public:
    // size: the room window's outer size; it also sizes the message label,
    // (width / 8) * 7 by height / 12, whose font fills it up to 200 points.
    GenericMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxString& message, const wxColour& colour,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE);

    wxStaticText* GetMessageLabel() const { return label_; }

private:
    void OnOK(wxCommandEvent& event);

    wxStaticText* label_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Shows a message over the room window the way every opener does (parent
// and size of the room window, themed border without caption) and destroys
// the dialog when OK closes it.  Without a room window the message is sized
// to half the screen's width and height.
void ShowRoomMessage(const wxString& title, const wxString& message, const wxColour& colour);

// The room window's 0xRRGGBB colours as a toolkit colour.
wxColour RoomColourToWx(unsigned long rgb);
