// Prompt: the modal questions and progress that code without a window asks
// the operator (message boxes, choices, progress).  The GUI installs an
// implementation that shows real dialogs; without one every call answers
// with its default, so the engine, the database layer and the seat threads
// run in tests and on the server without a display.
//
// Add new questions as virtual functions with a default body; never change
// the meaning of an existing one.
//
// A prompt that shows windows may only be asked on the thread that
// installed it (the GUI thread): ThePrompt() on any other thread answers
// for it without a window, see there.
#pragma once

#include <wx/defs.h>
#include <wx/string.h>
#include <wx/arrstr.h>

class GenericModel;
class GenericController;

// How a progress window stands: over the room window (the default) or
// on its own above every window, which times it shows, and whether the
// rest of the program waits while it is up.  Every progress window has
// Cancel and goes away by itself at its maximum: it waits for nobody.
struct ProgressLook
{
    bool ownWindow = false;          // no parent, kept above all windows
    bool elapsedAndEstimated = true; // the elapsed and the estimated time
    bool remaining = true;           // the remaining time
    // No other window takes input while it is up: the work holds the
    // database bracket or the statistics mutex, or must not run twice.
    bool applicationModal = false;
};

class Prompt
{
public:
    virtual ~Prompt() = default;

    // True for a prompt whose questions open windows of the toolkit.  A
    // prompt that only passes questions on answers as the one it passes
    // them to does.
    virtual bool ShowsWindows() const { return false; }

    // A message box.  style uses the wx flags (wxOK, wxYES_NO, wxCANCEL,
    // wxICON_*); the answer is wxOK, wxYES, wxNO or wxCANCEL.
    virtual int Message(const wxString& message, const wxString& caption, long style = wxOK)
    {
        return (style & wxYES_NO) ? wxYES : wxOK;
    }

    // A single choice among texts; -1 means cancelled.
    virtual int Choose(const wxString& message, const wxString& caption,
                       const wxArrayString& choices, int initial = 0)
    {
        return choices.empty() ? -1 : initial;
    }

    // Progress of a long piece of work.  Update returns false when the
    // operator asked to stop.
    virtual void ProgressStart(const wxString& title, const wxString& message, int maximum,
                               const ProgressLook& look = ProgressLook())
    {
    }
    virtual bool ProgressUpdate(int value, const wxString& message = wxString()) { return true; }
    virtual void ProgressEnd() {}

    // The parallel-port option dialog ("LPT Options"), shown modally.  On OK
    // it stores the new address under "/LptIOAddress", saves the settings and
    // hands the address to theSeatInterface with SetOption.
    virtual void ShowLptOptions() {}

    // The room's large coloured pop-up with one OK button ("Quiz Out!",
    // "Error Out!", "Bonus Points!"), sized to the room window.  colour is
    // 0xRRGGBB.  Returns when the operator closed it.
    virtual void RoomPopup(const wxString& title, const wxString& text, unsigned long colour) {}

    // "Select a new Captain" for a team that has no acting captain.  false:
    // the operator cancelled.  true: captainSeat and coCaptainSeat hold the
    // seats chosen (-1: none chosen).  The asker records the choice; the
    // answer never changes the quiz model itself.
    virtual bool NewCaptain(int team, const wxString& title, int& captainSeat, int& coCaptainSeat)
    {
        captainSeat = -1;
        coCaptainSeat = -1;
        return true;
    }

    // The score sheet of the quiz model holds ("Zorvane Score Sheets"),
    // shown modally over the main window so the operator can view or print
    // it.  5101: the operator ended the series (Done, or closed); 5100: go
    // on with the next sheet.  controller is the one that replayed the quiz
    // into model; the sheet's Fix rewinds through it.
    virtual int ShowScoreSheet(GenericModel& model, GenericController& controller) { return 5100; }
};

// True while a progress window of the installed prompt is up.  The work that
// shows it runs on the GUI thread and the window lets events through, so the
// idle work asks this and does nothing in the meantime.
bool ProgressWindowShowing();
void SetProgressWindowShowing(bool showing);

// A modal window of the installed prompt (a message box, the new-captain
// dialog, a room pop-up, the LPT options, a score sheet) is up for the
// lifetime of this object.  Such a window runs an event loop of its own,
// which delivers idle events while the call that asked has not returned.
class ModalPromptShowing
{
public:
    ModalPromptShowing();
    ~ModalPromptShowing();
    ModalPromptShowing(const ModalPromptShowing&) = delete;
    ModalPromptShowing& operator=(const ModalPromptShowing&) = delete;
};

// True while a progress window or a modal window of the installed prompt is
// up.  The idle work does nothing meanwhile: the work that asked is still in
// its call on the GUI thread (it may hold the database bracket, or be a
// replay the idle work would start again inside it).
bool PromptWindowShowing();

// The process-wide prompt.  Never null: a silent default answers when no
// implementation is installed.  SetPrompt(nullptr) restores the default.
//
// A prompt that shows windows answers only on the thread that installed
// it.  Asked on any other thread, ThePrompt() is a stand-in that opens no
// window, logs what it was asked (escaped) and gives the answer that does
// nothing:
//   Message         wxOK for a notice; wxCANCEL when the box has Cancel,
//                   else wxNO for a question
//   Choose          -1 (cancelled)
//   Progress...     nothing shown, never cancelled (nobody could press
//                   Cancel on a window that is not there)
//   ShowLptOptions  nothing changed
//   RoomPopup       nothing shown
//   NewCaptain      true with no seat chosen, as without windows (a refusal
//                   makes the asker replay and ask again)
//   ShowScoreSheet  5101, the series ends
// A prompt without windows (the silent default, a test's recording prompt)
// answers on every thread.
Prompt& ThePrompt();
// Installs the process-wide prompt.  A prompt with windows answers on the
// calling thread only (see ThePrompt).
void SetPrompt(Prompt* prompt);
