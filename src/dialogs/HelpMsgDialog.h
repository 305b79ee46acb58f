// The quiz room's chat with the tournament server: a message typed here goes
// to the server as a help request and into its chat, and the dialog shows
// the chat log the server keeps, fetched every 20th room-timer tick while
// the dialog is shown.
//
// The HTTP exchanges (the chat GET of Send and the poll) run on a worker
// thread, one at a time, so that a server that accepts and never answers
// cannot freeze the room window and its countdown.  The dialog owns the
// worker and joins it when it goes (or when the shutdown sequence ends it
// earlier): an exchange stuck on a silent server gives up at once then.
// The poll counter and the active flag belong to the GUI thread; a reply is
// applied there, and only while the dialog is still active and alive.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

class HelpMsgDialog : public wxDialog
{
public:
    // A chat reply of this many bytes or more is a failed poll.
    static constexpr int kChatBufferSize = 131072;

    HelpMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE);
    ~HelpMsgDialog() override;

    void SetActive(bool flag) { active = flag; }
    bool IsActive() const { return active; }

    // One room-timer tick: polls on every 20th call while active.
    void PollChat();

    // Send button and Enter in the Message field.
    void Send(wxCommandEvent& event);

    wxTextCtrl* GetResponseField() const { return response; }
    wxTextCtrl* GetMessageField() const { return message; }

    // Tests: true while an exchange is queued or running.
    bool IsExchangeBusy() const;

    // Ends the exchange thread for good: what waits is dropped, a running
    // exchange gives up, the thread is joined.  Later sends and polls reach
    // no server.  The destructor does the same; the shutdown sequence calls
    // it while the dialog is still there.
    void StopExchanges();

    // The body of a chat reply, or nothing when the exchange failed, the
    // reply had no length, was shorter than its length or too long for the
    // chat buffer, or stop (when given) was set.  Blocking; any thread.
    static bool FetchChat(const std::string& url, std::string& body, const std::atomic<bool>* stop = nullptr);

    // The chat log as shown: every "<br/>" becomes three blanks and a line
    // end, and what the server escaped shows as typed.
    static wxString ChatLogText(const wxString& received);

private:
    struct Exchanges;

    void OnClose(wxCommandEvent& event);
    void ApplyChat(const std::string& body);

    wxTextCtrl* response = nullptr;
    wxTextCtrl* message = nullptr;
    wxString lastChat;
    int pollCounter = 0;
    bool active = false;
    std::shared_ptr<Exchanges> exchanges;

    wxDECLARE_EVENT_TABLE();
};
