// The prompt of the program with windows: message boxes over the room
// window, the room's large coloured pop-ups, the new-captain dialog,
// progress windows and the score-sheet window.  Start-up installs it with
// SetPrompt once the room window exists; other threads are answered
// without windows (see ThePrompt).  While one of its modal windows is up
// the idle work rests (see PromptWindowShowing).
#pragma once

#include "Prompt.h"

#include <chrono>
#include <vector>

class wxGenericProgressDialog;

class GuiPrompt : public Prompt
{
public:
    ~GuiPrompt() override;

    bool ShowsWindows() const override { return true; }

    int Message(const wxString& message, const wxString& caption, long style = wxOK) override;
    void RoomPopup(const wxString& title, const wxString& text, unsigned long colour) override;
    void ShowLptOptions() override;
    bool NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat) override;

    // A progress window started inside another one's work stands above it;
    // updates and the end go to the newest.
    void ProgressStart(const wxString& title, const wxString& message, int maximum,
                       const ProgressLook& look) override;
    bool ProgressUpdate(int value, const wxString& message) override;
    void ProgressEnd() override;

    int ShowScoreSheet(GenericModel& model, GenericController& controller) override;

private:
    struct Progress
    {
        wxGenericProgressDialog* window = nullptr;
        int maximum = 1;
        bool cancelled = false;
        std::chrono::steady_clock::time_point lastShown{};
    };
    std::vector<Progress> progress;
};
