// Challenge, appeal and foul: one dialog class in six modes (0 choose the
// kind, 1/2 the challenging/appealing team, 3 a foul, 4/5 the rulings).
#pragma once

#include <wx/dialog.h>

class ChallengeAppealFoulDialog : public wxDialog
{
public:
    ChallengeAppealFoulDialog(int mode, int team, wxWindow* parent, wxWindowID id,
                              const wxString& title, const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxDefaultSize,
                              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

private:
    int mode_;
    int team_;
};
