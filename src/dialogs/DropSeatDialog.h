// Marks physical jump seats as dropped: a broken or missing seat or button
// then produces no jumps.  One check list per seat group of the seat
// interface; a checked item is a dropped seat.  Apply (and OK) hands every
// seat's state to the seat interface, which closes up its input map at once,
// and stores it under "/DropSeat/<group>/<seat>" so that the next interface
// starts with the same drops.  Checking an item alone changes nothing.
#pragma once

#include <vector>

#include <wx/dialog.h>

class wxCheckListBox;

class DropSeatDialog : public wxDialog
{
public:
    // The first argument is kept for the callers' sake and not used.
    DropSeatDialog(int unused, wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE);

    void OnApply(wxCommandEvent& event);

    // The check list of each seat group, in group order.
    const std::vector<wxCheckListBox*>& SeatLists() const { return lists_; }

private:
    void OnOK(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<wxCheckListBox*> lists_;

    wxDECLARE_EVENT_TABLE();
};

// Runs the dialog modally the way the station setup opens it
// ("Drop/Add a Quiz Seat", 400 by 400).
void ShowDropSeatDialog(wxWindow* parent);
