// The prompt of the program with windows: message boxes over the room
// window and the room's large coloured pop-ups.  Start-up installs it with
// SetPrompt once the room window exists.
#pragma once

#include "Prompt.h"

class GuiPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style = wxOK) override;
    void RoomPopup(const wxString& title, const wxString& text, unsigned long colour) override;
    void ShowLptOptions() override;
};
