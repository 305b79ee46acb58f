#include "HelpMsgDialog.h"

#include "GenericController.h"
#include "GenericModel.h"
#include "HttpFile.h"
#include "LogFile.h"
#include "Narrow.h"
#include "TextReading.h"
#include "UrlCodec.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "ZvThread.h"

namespace {

enum : int { kIdSend = 6713, kIdMessage = 6714 };

// Every 20th room-timer tick (100 ms) is a poll: one every two seconds.
constexpr int kPollEvery = 20;

} // namespace

// The exchanges waiting for the worker, and the worker.  The dialog owns
// them and ends the worker (Stop) before it goes; the worker keeps no
// reference of its own.  A reply reaches the dialog through the
// application's event queue and a weak reference to this object, so a
// reply still queued when the dialog goes finds nothing; owner is read and
// cleared on the GUI thread only.
struct HelpMsgDialog::Exchanges : std::enable_shared_from_this<HelpMsgDialog::Exchanges>
{
    // One exchange; stop is set when the worker is being ended, and every
    // wait of the exchange gives up on it.
    using Task = std::function<void(const std::atomic<bool>& stop)>;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool running = false;       // a task is being run
    bool pollPending = false;
    std::atomic<bool> stopping{false};
    HelpMsgDialog* owner = nullptr;
    zv::WorkerThread worker;    // started with the first exchange

    void Post(Task task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            queue.push_back(std::move(task));
            if (!worker.Joinable() && !worker.Start("zv-helpchat", [this] { Run(); })) {
                queue.clear();
                return;
            }
        }
        wake.notify_one();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            Task task = std::move(queue.front());
            queue.pop_front();
            running = true;
            lock.unlock();
            task(stopping);
            lock.lock();
            running = false;
        }
    }

    bool Busy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return running || !queue.empty();
    }

    // Drops what waits, ends the exchange running (its wait gives up within
    // a fraction of a second) and joins the worker.  For good: later
    // exchanges are dropped.  GUI thread.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            queue.clear();
        }
        wake.notify_all();
        worker.Join();
    }
};

wxBEGIN_EVENT_TABLE(HelpMsgDialog, wxDialog)
    EVT_TEXT_ENTER(kIdMessage, HelpMsgDialog::Send)
    EVT_BUTTON(kIdSend, HelpMsgDialog::Send)
    EVT_BUTTON(wxID_OK, HelpMsgDialog::OnClose)
    EVT_BUTTON(wxID_CANCEL, HelpMsgDialog::OnClose)
wxEND_EVENT_TABLE()

HelpMsgDialog::HelpMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), exchanges(std::make_shared<Exchanges>())
{
    exchanges->owner = this;

    // Each label has a fifth of the Response field's share of the height;
    // it sits at the foot of its share, right over the field it names (at
    // the top of a taller share, "Message:" would read as part of the
    // Response field above it).
    auto* fields = new wxBoxSizer(wxVERTICAL);
    const auto addLabel = [this, fields](const wxString& text) {
        auto* share = new wxBoxSizer(wxVERTICAL);
        share->AddStretchSpacer();
        share->Add(new wxStaticText(this, wxID_ANY, text));
        fields->Add(share, 1, wxALL | wxEXPAND, 5);
    };
    addLabel(wxGetTranslation("Response:"));
    response = new wxTextCtrl(this, wxID_ANY, wxGetTranslation("<none>"), wxDefaultPosition,
                              wxSize(400, 200), wxTE_MULTILINE | wxTE_READONLY);
    fields->Add(response, 5, wxALL | wxEXPAND, 5);
    addLabel(wxGetTranslation("Message:"));
    message = new wxTextCtrl(this, kIdMessage, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER);
    fields->Add(message, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* sendButton = new wxButton(this, kIdSend, wxGetTranslation("Send"));
    buttons->Add(sendButton, 0, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_OK, wxGetTranslation("Done")), 0, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel")), 0,
                 wxALIGN_CENTER | wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(fields, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    sendButton->SetFocus();
    Centre(wxBOTH);
}

HelpMsgDialog::~HelpMsgDialog()
{
    // An exchange still waiting on a server gives up; a reply already
    // queued for the GUI thread then finds no owner.
    exchanges->Stop();
    exchanges->owner = nullptr;
}

void HelpMsgDialog::StopExchanges()
{
    exchanges->Stop();
}

bool HelpMsgDialog::IsExchangeBusy() const
{
    return exchanges->Busy();
}

void HelpMsgDialog::Send(wxCommandEvent&)
{
    wxString text = message->GetValue();
    text.Trim(true).Trim(false);
    if (theController)
        theController->SendHelpMessage(text);
    message->SetValue(wxString());

    const std::string host = theModel ? toNarrow(theModel->GetServerHost()) : std::string();
    const std::string room = theModel ? toNarrow(theModel->GetRoom()) : std::string();
    const std::string url = "http://" + host + "/chat_handler?room=" + UrlEncode(room)
                            + "&msg=" + UrlEncode(toNarrow(text));
    exchanges->Post([url](const std::atomic<bool>& stop) {
        HttpFile file;
        file.SetStop(&stop);
        if (file.Open(url) != 0 && !stop)
            logError(ZV_HERE, "Unable to open url %s", url.c_str());
        file.Close();
    });
}

void HelpMsgDialog::OnClose(wxCommandEvent&)
{
    if (theController)
        theController->SendHelpMessage(wxString());
    EndModal(wxID_OK);
}

bool HelpMsgDialog::FetchChat(const std::string& url, std::string& body, const std::atomic<bool>* stop)
{
    HttpFile file;
    file.SetStop(stop);
    if (file.Open(url) != 0) {
        if (stop == nullptr || !stop->load())
            logError(ZV_HERE, "Unable to open url %s", url.c_str());
        file.Close();
        return false;
    }
    const int expected = file.GetContentLength();
    // A reply that would not fit the chat buffer with its terminating zero
    // is refused before anything of it is read.
    if (!file.HasContentLength() || expected < 0 || expected >= kChatBufferSize) {
        file.Close();
        return false;
    }
    std::string buffer(kChatBufferSize, '\0');
    int got = 0;
    while (got < expected) {
        const int n = file.Read(buffer.data() + got, expected - got + 1);
        if (n < 1)
            break;
        got += n;
    }
    file.Close();
    if (got != expected)
        return false;
    body.assign(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

wxString HelpMsgDialog::ChatLogText(const wxString& received)
{
    wxString shown = received;
    shown.Replace("<br/>", "   \r\n");
    // The server escapes what people typed, so that only it starts a line;
    // the field shows the text as typed ("&amp;" last, so "&amp;lt;" stays
    // "&lt;").
    shown.Replace("&lt;", "<");
    shown.Replace("&gt;", ">");
    shown.Replace("&quot;", "\"");
    shown.Replace("&#39;", "'");
    shown.Replace("&amp;", "&");
    return shown;
}

void HelpMsgDialog::PollChat()
{
    const int c = pollCounter++;
    if (c % kPollEvery != 0 || !active)
        return;
    {
        // One poll at a time: while the last one still waits on the
        // server, this tick's poll is skipped rather than queued.
        std::lock_guard<std::mutex> lock(exchanges->mutex);
        if (exchanges->pollPending)
            return;
        exchanges->pollPending = true;
    }
    const std::string host = theModel ? toNarrow(theModel->GetServerHost()) : std::string();
    const std::string url = "http://" + host + "/chat_handler";
    Exchanges* shared = exchanges.get();
    exchanges->Post([shared, url](const std::atomic<bool>& stop) {
        std::string body;
        const bool ok = FetchChat(url, body, &stop);
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->pollPending = false;
        }
        // The application outlives the worker: the dialog that owns it is
        // a window of the application, and the shutdown sequence ends it.
        if (!ok || stop || wxTheApp == nullptr)
            return;
        wxTheApp->CallAfter([weak = shared->weak_from_this(), body] {
            const std::shared_ptr<Exchanges> alive = weak.lock();
            if (alive && alive->owner != nullptr)
                alive->owner->ApplyChat(body);
        });
    });
}

void HelpMsgDialog::ApplyChat(const std::string& body)
{
    // A reply that arrives after the dialog was put away changes nothing.
    if (!active)
        return;
    // The server answers UTF-8; an older one answered narrow text.
    const wxString text = DecodeText(body);
    if (text.CmpNoCase(lastChat) == 0)
        return;
    lastChat = text;
    response->SetValue(ChatLogText(text));
    response->SetInsertionPointEnd();
}
