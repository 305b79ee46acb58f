// The sign-off: the coaches' and officials' initials, each recorded as an
// "SO" score event (team field: the team index for a coach, 97 Quiz
// Master, 98 Content Judge, 99 Score Keeper).
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "ScoreSheet.h"

class wxTextCtrl;

class SignDialog : public wxDialog
{
public:
    SignDialog(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE, ScoreSheetSource source = {});

    // The coach fields in team order, then Quiz Master, Content Judge and
    // Score Keeper.
    const std::vector<wxTextCtrl*>& GetFields() const { return fields; }

    void OnOK(wxCommandEvent& event);

private:
    ScoreSheetSource source;
    int teams = 0;
    std::vector<wxTextCtrl*> fields;
};
