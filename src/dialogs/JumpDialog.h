// The modal dialog in which the operator rules on a jump, a tie jump or a
// bonus question.
#pragma once

#include <wx/dialog.h>

class JumpDialog : public wxDialog
{
public:
    // size: the room window's client size; it also sizes the name labels.
    JumpDialog(bool bonus, wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE);

    // Called after ShowModal with row set to 0 first: each call answers the
    // next ruled row (team, seat, correct) and true, false when none is left.
    bool GetResult(int& row, int& team, int& seat, bool& correct);

private:
    bool bonus_;
};
