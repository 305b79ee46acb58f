// The prompt of the program with windows: message boxes over the room
// window, the room's large coloured pop-ups and the new-captain dialog.  Start-up installs it with
// SetPrompt once the room window exists.
#pragma once

#include "Prompt.h"

class GuiPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style = wxOK) override;
    void RoomPopup(const wxString& title, const wxString& text, unsigned long colour) override;
    void ShowLptOptions() override;
    bool NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat) override;
};
