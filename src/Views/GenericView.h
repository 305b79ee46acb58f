// The quiz-room window: a top-level frame showing the running quiz's board.
// The engine reaches it through RoomView (theRoomView); the room dialogs
// reach the window's own operations (timer, jump button, colours) through
// theGenericView.
#pragma once

#include "RoomView.h"

#include <atomic>
#include <functional>
#include <memory>

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/frame.h>

class JumpReport;
class HardwareReport;
class DriveArrivalWatch;

// 1 when the start-up showed no splash (a few fixed station names); the room
// window then always uses the kernel beep.  0 until start-up sets it.
extern std::atomic<unsigned char> splashSuppressed;

// Whether the operating system counts as "version 6.1 or later" for the
// speaker-beep rule.  Linux always does; tests replace the answer
// (nullptr restores the default).
void SetOsVersionAtLeast61(std::function<bool()> predicate);
bool OsVersionAtLeast61();

class GenericView : public wxFrame, public RoomView
{
public:
    GenericView();
    GenericView(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos, const wxSize& size);
    ~GenericView() override;

    // The room window of the rule set the settings name ("MainView"), titled
    // "Zorvane" at (10, 10), 600 x 400.  The caller keeps it in theRoomView.
    GenericView* CreateRoomView();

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
    void RefreshRoom() override;

    // The rest of the room-view interface, for the window and its dialogs.
    virtual void OnSize(wxSizeEvent& event) {}
    virtual void ReservedHook(int) {}
    virtual void ShowTieJump() {}
    virtual void SetDemoMode(bool on) { demoMode = on; }
    // The room timer, counted in tenths of a second.
    virtual void SetTimer(int countdown, int hold) {}
    virtual int GetCountdown() { return 0; }
    virtual int GetHold() { return 0; }
    virtual void OnResetTimer(wxCommandEvent& event) {}
    virtual void CycleTimer(wxCommandEvent& event) {}
    virtual void OnHold(wxCommandEvent& event) {}
    virtual void ShowTeamScore(int team) {}
    virtual void ShowSeat(int team, int seat) {}
    virtual void FocusJumpButton() {}

    bool IsDemoMode() const { return demoMode; }
    bool GetSystemSpeakerBeep();
    // Sets the flag and stores "/UseSystemSpeakerBeep" ("true"/"false").
    void SetSystemSpeakerBeep(bool on);

    // Seat events from the seat thread, handed to the rule controller.
    void OnJumpReport(JumpReport& report);
    void OnHardwareReport(HardwareReport& report);

    // Registers the window as the target of seat events and starts watching
    // for removable volumes ("Drive %s: arrived", then the controller's
    // OnDriveArrived).  DetachSources undoes both and ends every other
    // thread that posts to the window (a view adds its own); the destructor
    // and the shutdown sequence call it.
    void AttachSources();
    virtual void DetachSources();

    // The station setup (6701, "Setup"): until the setup dialogs exist the
    // default logs the request and answers wxID_CANCEL.
    using SetupOpener = std::function<int(wxWindow* parent)>;
    static void SetSetupOpener(SetupOpener opener);

    // Where the window's sounds go: a sound file (relative to the working
    // folder) played asynchronously, and the beep (kernel: the PC speaker,
    // else the beep sound).  Tests plug in recorders; nullptr: the default.
    using SoundPlayer = std::function<void(const wxString& path)>;
    using Beeper = std::function<void(bool kernelBeep)>;
    static void SetSoundHooks(SoundPlayer player, Beeper beeper);

protected:
    int RunSetup();
    void PlaySound(const wxString& path);
    void KernelOrFileBeep(bool kernel);

    bool demoMode = false;
    bool speakerBeep = false;

private:
    std::unique_ptr<DriveArrivalWatch> driveWatch;
};

// The room window as a window, for the dialogs; set and cleared together
// with theRoomView.
extern GenericView* theGenericView;

// Makes the window the process's room window (theRoomView, theGenericView),
// or clears both for nullptr.
void InstallRoomWindow(GenericView* view);
