#include "ChallengeAppealFoulDialog.h"

ChallengeAppealFoulDialog::ChallengeAppealFoulDialog(int mode, int team, wxWindow* parent,
                                                     wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size,
                                                     long style)
    : wxDialog(parent, id, title, pos, size, style), mode_(mode), team_(team)
{
}
