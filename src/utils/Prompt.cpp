/*
 * Keeps the process's one installed Prompt and hands it out. A prompt that shows windows goes only
 * to the thread that installed it. Every other thread gets an object that logs each question and
 * gives the answer that does nothing. Counters for the progress window and for open modal prompts
 * let other code ask whether any prompt window is up.
 */
#include "Prompt.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "LogFile.h"
#include "Narrow.h"
#include "Secrets.h"

namespace {

// Installed at start and again after SetPrompt(nullptr).
Prompt silentPrompt;

// The prompt and the thread that installed it, changed together.
std::mutex installedLock;
Prompt* installedPrompt = &silentPrompt;
// Compared with the calling thread in ThePrompt and set by each SetPrompt.
std::thread::id installingThread;

std::atomic<bool> progressShowing{false};
std::atomic<int> modalsShowing{0};

std::string Logged(const wxString& text)
{
    return EscapeLogText(toNarrow(text));
}

// What a prompt with windows is asked on a thread other than its own: the
// toolkit may not be called there, and a box nobody can see would hold the
// thread (the HTTP server, a worker) for good.  Every question is logged
// and gets the answer that does nothing.
class OffThreadPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        // Cancel wins when it is offered, then No, else OK: a Yes/No/Cancel box answers Cancel and
        // a Yes/No box answers No.
        const int answer = (style & wxCANCEL) ? wxCANCEL : (style & wxYES_NO) ? wxNO : wxOK;
        const char* said = answer == wxCANCEL ? "Cancel" : answer == wxNO ? "No" : "OK";
        Report("box", caption, message, said);
        return answer;
    }

    int Choose(const wxString& message, const wxString& caption, const wxArrayString&, int) override
    {
        Report("choice", caption, message, "Cancel");
        return -1;
    }

    void ProgressStart(const wxString& title, const wxString& message, int, const ProgressLook&) override
    {
        Report("progress window", title, message, "nothing");
    }
    bool ProgressUpdate(int, const wxString&) override { return true; }
    void ProgressEnd() override {}

    void ShowLptOptions() override { Report("dialog", "LPT Options", "", "nothing"); }

    void RoomPopup(const wxString& title, const wxString& text, unsigned long) override
    {
        Report("pop-up", title, text, "nothing");
    }

    bool NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat) override
    {
        captainSeat = -1;
        coCaptainSeat = -1;
        // The team is logged counted from 1, so team 0 appears as "team 1".
        Report("dialog", title, wxString::Format("team %d", team + 1), "no seat chosen");
        return true;
    }

    int ShowScoreSheet(GenericModel&, GenericController&) override
    {
        Report("score sheet", "Zorvane Score Sheets", "", "Done");
        return 5101;
    }

private:
    static void Report(const char* what, const wxString& caption, const wxString& message, const char* answer)
    {
        logWarning(ZV_HERE, "A %s asked for off the GUI thread was not shown (answered %s): %s%s%s", what, answer,
                   Logged(caption).c_str(), message.empty() ? "" : ": ", Logged(message).c_str());
    }
};

OffThreadPrompt offThreadPrompt;

} // namespace

Prompt& ThePrompt()
{
    std::lock_guard<std::mutex> hold(installedLock);
    // The prompt and its thread are read under one lock, so a SetPrompt on another thread cannot
    // pair the new prompt with the old thread.
    if (installedPrompt->ShowsWindows() && std::this_thread::get_id() != installingThread)
        return offThreadPrompt;
    return *installedPrompt;
}

void SetPrompt(Prompt* prompt)
{
    std::lock_guard<std::mutex> hold(installedLock);
    // Null reinstalls the silent prompt, and the calling thread becomes the only one given a
    // window-showing prompt.
    installedPrompt = prompt ? prompt : &silentPrompt;
    installingThread = std::this_thread::get_id();
}

bool ProgressWindowShowing()
{
    return progressShowing.load();
}

void SetProgressWindowShowing(bool showing)
{
    progressShowing.store(showing);
}

ModalPromptShowing::ModalPromptShowing()
{
    // A count rather than a flag, so nested modal prompts keep PromptWindowShowing true until the
    // outer one ends.
    ++modalsShowing;
}

ModalPromptShowing::~ModalPromptShowing()
{
    --modalsShowing;
}

bool PromptWindowShowing()
{
    return progressShowing.load() || modalsShowing.load() > 0;
}
