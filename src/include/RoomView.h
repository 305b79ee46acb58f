// RoomView: what the quiz engine asks of the quiz-room window.
//
// The engine libraries link no GUI, so the room window is reached only
// through this interface.  The GUI's room window implements it; the server
// and the replay models use no view at all (theRoomView stays null, or a
// NullRoomView answers every call by doing nothing).  Tests plug in a
// recording fake.
//
// Every call happens on the GUI thread.  (The seat threads hand their
// reports to the room window through the seat-event target of the seat
// interface, not through this interface.)
#pragma once

#include <cstdint>

#include <wx/string.h>

// A colour as the room window paints it: 0xRRGGBB.
using RoomColour = std::uint32_t;

class RoomView
{
public:
    virtual ~RoomView() = default;

    // Reload every team and quizzer name on the board from the quiz model
    // (an empty team name shows as "What?") and the seat enables from the
    // seat interface.
    virtual void ReloadNames() = 0;

    // Redraw the whole board: headers, question number, scores, seats.
    virtual void RefreshBoard() = 0;

    // Show the model's question number, or "Done" when the quiz is over.
    virtual void ShowQuestionNumber() = 0;

    // Show a seat's button as pressed or released.
    virtual void ShowSeatState(int team, int seat, bool down) = 0;

    // Show the jump winner in the jump dialog with its answer countdown.
    virtual void ShowJump(int team, int seat) = 0;

    // Put the jump button back to its normal text and colour.
    virtual void ResetJumpButton() = 0;

    // A hardware report of the seat interface (code 1: disconnected,
    // 2: connected).
    virtual void ShowHardwareReport(int code) = 0;

    virtual void SetTournamentLabel(const wxString& text) = 0;
    virtual void SetRoomLabel(const wxString& text) = 0;

    // The colour of a seat set (0..4).
    virtual RoomColour GetTeamColour(int seatSet) = 0;

    // Open the bonus-question dialog (only below question 21).
    virtual void AskBonus() = 0;

    // Redraw the whole window with its background erased.
    virtual void RefreshRoom() = 0;
};

// A view that does nothing: for the server, for replays in a private model
// and wherever a caller wants to call the view without testing for null.
class NullRoomView : public RoomView
{
public:
    void ReloadNames() override {}
    void RefreshBoard() override {}
    void ShowQuestionNumber() override {}
    void ShowSeatState(int, int, bool) override {}
    void ShowJump(int, int) override {}
    void ResetJumpButton() override {}
    void ShowHardwareReport(int) override {}
    void SetTournamentLabel(const wxString&) override {}
    void SetRoomLabel(const wxString&) override {}
    RoomColour GetTeamColour(int) override { return 0xF0F0F0; }
    void AskBonus() override {}
    void RefreshRoom() override {}
};

// The process-wide room window; null while there is none (always on the
// server).  Callers test it before use, or use RoomViewOrNull().
extern RoomView* theRoomView;

// theRoomView when set, else a shared NullRoomView.
RoomView& RoomViewOrNull();
