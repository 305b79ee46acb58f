#include "GuiPrompt.h"

#include "LptOptionDialog.h"

#include "GenericMsgDialog.h"
#include "GenericView.h"
#include "NewCaptainDialog.h"
#include "ScoreSheet.h"
#include "TournamentView.h"

#include <algorithm>
#include <chrono>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

namespace {

// The window grows to its message: a long one (an import names its file
// with the whole path) is shortened in the middle, so the window and its
// Cancel stay on the screen.
wxString OnScreen(wxWindow& window, const wxString& message)
{
    if (message.empty())
        return message;
    wxClientDC dc(&window);
    dc.SetFont(window.GetFont());
    return wxControl::Ellipsize(message, dc, wxELLIPSIZE_MIDDLE, wxGetClientDisplayRect().width * 2 / 3);
}

} // namespace

GuiPrompt::~GuiPrompt()
{
    while (!progress.empty())
        ProgressEnd();
}

int GuiPrompt::Message(const wxString& message, const wxString& caption, long style)
{
    ModalPromptShowing up;
    return wxMessageBox(message, caption, style | wxCENTRE, theGenericView);
}

void GuiPrompt::RoomPopup(const wxString& title, const wxString& text, unsigned long colour)
{
    ModalPromptShowing up;
    ShowRoomMessage(title, text, RoomColourToWx(colour));
}

void GuiPrompt::ShowLptOptions()
{
    ModalPromptShowing up;
    ShowLptOptionsDialog(nullptr);
}

bool GuiPrompt::NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat)
{
    captainSeat = -1;
    coCaptainSeat = -1;
    NewCaptainDialog dialog(team, theGenericView, wxID_ANY, title);
    ModalPromptShowing up;
    if (dialog.ShowModal() != wxID_OK)
        return false;
    captainSeat = dialog.GetCaptain();
    coCaptainSeat = dialog.GetCoCaptain();
    return true;
}

void GuiPrompt::ProgressStart(const wxString& title, const wxString& message, int maximum, const ProgressLook& look)
{
    // Auto-hide: at its maximum the window goes without waiting for a click.
    int style = wxPD_CAN_ABORT | wxPD_AUTO_HIDE;
    if (look.elapsedAndEstimated)
        style |= wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME;
    if (look.remaining)
        style |= wxPD_REMAINING_TIME;
    wxWindow* parent = theGenericView;
    // Work started from a dialog that is up modally (the setup dialog's
    // Diagnose, Check in with Server) finds the room window shut already.
    // A window modal to the room window alone would open it again at its
    // end, under that dialog, and leave the dialog itself taking clicks
    // meanwhile; shutting every other window instead opens again exactly
    // the windows it shut.
    const bool parentShut = parent != nullptr && !wxGetTopLevelParent(parent)->IsEnabled();
    if (look.applicationModal || (parentShut && !look.ownWindow))
        style |= wxPD_APP_MODAL;
    // Work with nothing to do (an empty file) still gets a range the gauge
    // accepts.
    const int range = std::max(maximum, 1);
    auto* window = new wxGenericProgressDialog();
    if (look.ownWindow) {
        // Without this the toolkit would pick the top window as the owner.
        window->SetWindowStyleFlag(wxDIALOG_NO_PARENT);
        parent = nullptr;
    }
    window->Create(title, message, range, parent, style);
    if (look.ownWindow)
        window->SetWindowStyleFlag(window->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    progress.push_back({window, range});
    SetProgressWindowShowing(true);
}

bool GuiPrompt::ProgressUpdate(int value, const wxString& message)
{
    if (progress.empty())
        return true;
    Progress& p = progress.back();
    // The toolkit repaints the window at every update; a few a second are
    // enough to watch, and Cancel is seen at the next of them.  The last
    // step is always shown: it hides the window.
    const auto now = std::chrono::steady_clock::now();
    const int shown = std::clamp(value, 0, p.maximum);
    if (!p.cancelled && (shown == p.maximum || now - p.lastShown >= std::chrono::milliseconds(100))) {
        p.lastShown = now;
        p.cancelled = !p.window->Update(shown, OnScreen(*p.window, message));
    }
    return !p.cancelled;
}

void GuiPrompt::ProgressEnd()
{
    if (progress.empty())
        return;
    // Deleted now, not at the next idle time: the windows it disabled take
    // input again before the work's caller shows its result.
    delete progress.back().window;
    progress.pop_back();
    SetProgressWindowShowing(!progress.empty());
}

int GuiPrompt::ShowScoreSheet(GenericModel& model, GenericController& controller)
{
    // Over the main window and of its size; the sheet shows the quiz that
    // model holds.
    wxWindow* parent = theMainFrame;
    const wxSize size = parent != nullptr ? parent->GetSize() : wxSize(1000, 800);
    ScoreSheetDialog sheet(parent, wxID_ANY, _("Zorvane Score Sheets"), wxDefaultPosition, size,
                           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, ScoreSheetSource{&model, &controller});
    ModalPromptShowing up;
    return sheet.ShowModal() == wxID_OK ? 5100 : 5101;
}
