#include "GuiPrompt.h"

#include "LptOptionDialog.h"

#include "GenericMsgDialog.h"
#include "GenericView.h"
#include "NewCaptainDialog.h"

#include <wx/msgdlg.h>

int GuiPrompt::Message(const wxString& message, const wxString& caption, long style)
{
    return wxMessageBox(message, caption, style | wxCENTRE, theGenericView);
}

void GuiPrompt::RoomPopup(const wxString& title, const wxString& text, unsigned long colour)
{
    ShowRoomMessage(title, text, RoomColourToWx(colour));
}

void GuiPrompt::ShowLptOptions()
{
    ShowLptOptionsDialog(nullptr);
}

bool GuiPrompt::NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat)
{
    captainSeat = -1;
    coCaptainSeat = -1;
    NewCaptainDialog dialog(team, theGenericView, wxID_ANY, title);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    captainSeat = dialog.GetCaptain();
    coCaptainSeat = dialog.GetCoCaptain();
    return true;
}
