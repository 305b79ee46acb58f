// The empty window behind the main window's scheduled-quiz commands: it
// shows nothing and changes nothing (the schedule comes from its import).
#pragma once

#include <wx/dialog.h>

class ScheduleDialog : public wxDialog
{
public:
    ScheduleDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
    ~ScheduleDialog() override;

    void OnOK(wxCommandEvent& event);

private:
    void OnCharHook(wxKeyEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Opens the window modally over parent; answers the closing id.
int ShowScheduleDialog(wxWindow* parent);
