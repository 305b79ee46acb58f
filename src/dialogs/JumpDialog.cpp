#include "JumpDialog.h"

JumpDialog::JumpDialog(bool bonus, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), bonus_(bonus)
{
}

bool JumpDialog::GetResult(int& row, int& team, int& seat, bool& correct)
{
    return false;
}
