// The quiz-room window: a top-level frame showing the running quiz's board.
// The engine reaches it through RoomView (theRoomView); the room dialogs
// reach the window's own operations (timer, jump button, colours) through
// theGenericView.
#pragma once

#include "RoomView.h"

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/frame.h>

class GenericView : public wxFrame, public RoomView
{
public:
    GenericView() = default;
    GenericView(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos, const wxSize& size);

    // RoomView: every operation does nothing on the bare window.
    void ReloadNames() override {}
    void RefreshBoard() override {}
    void ShowQuestionNumber() override {}
    void ShowSeatState(int team, int seat, bool down) override {}
    void ShowJump(int team, int seat) override {}
    void ResetJumpButton() override {}
    void ShowHardwareReport(int code) override {}
    void SetTournamentLabel(const wxString& text) override {}
    void SetRoomLabel(const wxString& text) override {}
    RoomColour GetTeamColour(int seatSet) override { return RoomColour(); }
    void AskBonus() override {}
    void RefreshRoom() override {}

    // The room timer, counted in tenths of a second.
    virtual void SetTimer(int countdown, int hold) {}
    virtual int GetCountdown() { return 0; }
    virtual int GetHold() { return 0; }
    virtual void OnResetTimer(wxCommandEvent& event) {}
    virtual void CycleTimer(wxCommandEvent& event) {}
    virtual void OnHold(wxCommandEvent& event) {}
    virtual void FocusJumpButton() {}
};

// The room window as a window, for the dialogs; set and cleared together
// with theRoomView.
extern GenericView* theGenericView;
