// The help chat of the room window against chat_server.py on loopback: what
// Send and the close buttons send, when polls go out, how a chat log is
// shown and which replies are refused, and that a stalled server neither
// holds up the room window nor changes the dialog with its late reply.
#include "../roomwindow/RoomFixture.h"

#include "HelpMsgDialog.h"
#include "HttpFile.h"

#include <algorithm>
#include <memory>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "ThreadNames.h"
#include "ZvSocket.h"

#include "PythonPeer.h"

namespace room_test {
namespace {

constexpr int kIdMsg = 6712, kIdSend = 6713;

// chat_server.py answering from a folder, for the life of the object.
class ChatServer
{
public:
    explicit ChatServer(std::string folder) : folder_(std::move(folder))
    {
        wxFileName::Mkdir(folder_, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        Set("mode", "ok");
        Set("chat.txt", "");
        std::remove((folder_ + "/requests.log").c_str());
        std::remove((folder_ + "/release").c_str());
        peer_ = std::make_unique<zvtest::PythonPeer>("tests/roomtools/chat_server.py", folder_);
    }
    void Set(const std::string& name, const std::string& content) const
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
    }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(folder_ + "/requests.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(peer_->Port()); }

private:
    std::string folder_;
    std::unique_ptr<zvtest::PythonPeer> peer_;
};

class HelpChat : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        ASSERT_FALSE(chat.Host().ends_with(":0"));
        MakeRoom(WesleyanRoom());
        LineUp();
        theModel->SetServerHost(chat.Host());
        Tick(0);
    }
    void TearDown() override
    {
        chat.Set("release", "");
        RoomFixture::TearDown();
    }

    virtual bool WesleyanRoom() const { return false; }

    // Waits until no exchange is left and the replies have been applied.
    void Settle(HelpMsgDialog& dialog)
    {
        EXPECT_TRUE(guitest::PumpUntil([&] { return !dialog.IsExchangeBusy(); }, 10000));
        guitest::Pump(50);
    }

    static void Press(wxWindow& w, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        w.FindWindow(id) ? w.FindWindow(id)->GetEventHandler()->ProcessEvent(event)
                         : w.GetEventHandler()->ProcessEvent(event);
    }

    // Jobs queued so far for the server page ("/helpmsg?", "/pingmsg?") whose
    // address holds what.
    std::size_t Jobs(const std::string& page, const std::string& what = "")
    {
        std::size_t n = 0;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (line.find("Job Parm: 0->") != std::string::npos && line.find(page) != std::string::npos
                && line.find(what) != std::string::npos)
                ++n;
        return n;
    }
    std::size_t HelpJobs(const std::string& what) { return Jobs("/helpmsg?", what); }

    ChatServer chat{"chatpeer"};
};

TEST_F(HelpChat, SendTrimsQueuesTheHelpAndPostsToTheChatDoneSendsAnEmptyHelp)
{
    const std::size_t helpBefore = HelpJobs(""), wordsBefore = HelpJobs("&msg=need+water&ts="),
                      emptyBefore = HelpJobs("&msg=&ts=");
    ModalWatcher watcher([&](wxDialog* d) {
        if (d->GetTitle() != "Zorvane Send Message")
            return false;
        auto* dialog = static_cast<HelpMsgDialog*>(d);
        dialog->GetMessageField()->SetValue("  need water ");
        Press(*dialog, kIdSend);
        EXPECT_EQ(dialog->GetMessageField()->GetValue(), "");
        EXPECT_TRUE(guitest::PumpUntil([&] { return !chat.Requests().empty(); }, 5000));
        Press(*dialog, wxID_OK);
        return true;
    });
    Press(*view, kIdMsg);
    ASSERT_TRUE(watcher.Done());
    HelpMsgDialog* dialog = view->GetHelpDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsActive());
    Settle(*dialog);

    const std::vector<std::string> requests = chat.Requests();
    ASSERT_FALSE(requests.empty());
    // The room timer may poll the chat while the dialog is up: the Send is
    // one request among them.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/chat_handler?room=Room+1&msg=need+water"), 1)
        << requests.size() << " requests";
    EXPECT_EQ(HelpJobs("") - helpBefore, 2u);
    EXPECT_EQ(HelpJobs("&msg=need+water&ts=") - wordsBefore, 1u);
    EXPECT_EQ(HelpJobs("&msg=&ts=") - emptyBefore, 1u);

    // The same dialog comes back; Cancel also answers 5100 and sends an
    // empty help message.
    ModalWatcher again([&](wxDialog* d) {
        Press(*d, wxID_CANCEL);
        return true;
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    EXPECT_EQ(HelpJobs("&msg=&ts=") - emptyBefore, 2u);
    ModalWatcher third([&](wxDialog* d) {
        Press(*d, wxID_CANCEL);
        return true;
    });
    Press(*view, kIdMsg);
    EXPECT_TRUE(third.Done());
    EXPECT_EQ(view->GetHelpDialog(), dialog);
}

TEST_F(HelpChat, PollsOnEveryTwentiethCallOnlyWhileActive)
{
    auto* dialog = new HelpMsgDialog(view, wxID_ANY, "Chat");
    for (int i = 0; i < 40; ++i)
        dialog->PollChat();
    Settle(*dialog);
    EXPECT_TRUE(chat.Requests().empty()) << "polled while inactive";

    dialog->SetActive(true);
    for (int i = 0; i < 20; ++i) {   // calls 40..59: only the 40th polls
        dialog->PollChat();
        Settle(*dialog);
    }
    EXPECT_EQ(chat.Requests(), std::vector<std::string>{"/chat_handler"});
    dialog->PollChat();               // the 60th
    Settle(*dialog);
    EXPECT_EQ(chat.Requests().size(), 2u);
    dialog->Destroy();
}

TEST_F(HelpChat, ChatLogShownWithLineBreaksAndBadRepliesKeepTheField)
{
    auto* dialog = new HelpMsgDialog(view, wxID_ANY, "Chat");
    dialog->SetActive(true);
    wxTextCtrl* field = dialog->GetResponseField();
    EXPECT_EQ(field->GetValue(), "<none>");

    const wxString shown = HelpMsgDialog::ChatLogText("a<br/>b");
    EXPECT_EQ(shown, "a   \r\nb");
    // What people typed comes escaped; the room sees it as typed.
    EXPECT_EQ(HelpMsgDialog::ChatLogText("<br/>Room &lt;3&gt; (9:00): Q&amp;A isn&#39;t &quot;done&quot; &amp;lt;br/&amp;gt;"),
              "   \r\nRoom <3> (9:00): Q&A isn't \"done\" &lt;br/&gt;");

    struct Case { std::string mode, body; bool replaces; wxString shown = wxString(); };
    // The largest reply the chat buffer holds, in short lines (one line that
    // long takes the text field a minute to lay out).
    std::string justFits;
    while (justFits.size() + 40 < HelpMsgDialog::kChatBufferSize)
        justFits += "a line of the chat log, and the next<br/>";
    justFits.resize(HelpMsgDialog::kChatBufferSize - 1, 'y');
    const Case cases[] = {
        {"ok", "a<br/>b", true},
        {"ok", "A<br/>B", false},                                    // letter case only
        {"ok", std::string(HelpMsgDialog::kChatBufferSize, 'x'), false},   // too long
        {"short", "c<br/>d", false},                                 // short of its length
        {"ok", justFits, true},
        // The server answers UTF-8; an older one answered Windows-1252.
        {"ok", "Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9<br/>", true, wxString::FromUTF8("Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9   \r\n")},
        {"ok", "Zo\xEB<br/>", true, wxString::FromUTF8("Zo\xC3\xAB   \r\n")},
    };
    wxString expected = "<none>";
    for (const Case& c : cases) {
        chat.Set("mode", c.mode);
        chat.Set("chat.txt", c.body);
        for (int i = 0; i < 20; ++i)
            dialog->PollChat();
        Settle(*dialog);
        if (c.replaces)
            expected = c.shown.empty() ? HelpMsgDialog::ChatLogText(c.body) : c.shown;
        EXPECT_TRUE(field->GetValue() == expected) << c.mode << " " << c.body.substr(0, 20);
    }
    EXPECT_EQ(chat.Requests().size(), std::size(cases));
    dialog->Destroy();
}

TEST_F(HelpChat, StalledServerKeepsTheCountdownMovingAndItsLateReplyIsIgnored)
{
    chat.Set("mode", "stall");
    chat.Set("chat.txt", "late<br/>reply");
    ModalWatcher watcher([&](wxDialog* d) {
        if (d->GetTitle() != "Zorvane Send Message")
            return false;
        // The room's own timer polls while the dialog is shown.
        EXPECT_TRUE(guitest::PumpUntil([&] { return !chat.Requests().empty(); }, 5000));
        view->SetTimer(300, 0);
        Tick(1000);
        const wxString before = view->TimerLabel()->GetLabel();
        Tick(1000);
        EXPECT_NE(view->TimerLabel()->GetLabel(), before);
        Press(*d, wxID_OK);
        return true;
    });
    Press(*view, kIdMsg);
    ASSERT_TRUE(watcher.Done());
    HelpMsgDialog* dialog = view->GetHelpDialog();
    ASSERT_NE(dialog, nullptr);
    chat.Set("release", "");
    Settle(*dialog);
    EXPECT_EQ(dialog->GetResponseField()->GetValue(), "<none>");
}

// A server that takes the chat's request and never answers: a listening
// socket the test reads.  The exchange then sits in its two-minute wait.
class SilentServer
{
public:
    SilentServer()
    {
        const char* stage = nullptr;
        listener_ = zv::OpenTcpListener("127.0.0.1", 0, 4, &stage);
    }
    ~SilentServer()
    {
        if (peer_ >= 0)
            ::close(peer_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(zv::LocalPort(listener_)); }
    // Takes the next request whole, keeping the room window's events
    // flowing (its timer may be what sends it).
    bool TakeRequest()
    {
        if (!guitest::PumpUntil([&] { return zv::WaitReadable(listener_, 0) == 1; }, 30000))
            return false;
        peer_ = ::accept(listener_, nullptr, nullptr);
        std::string request;
        char chunk[1024];
        while (peer_ >= 0 && request.find("\r\n\r\n") == std::string::npos) {
            if (!guitest::PumpUntil([&] { return zv::WaitReadable(peer_, 0) == 1; }, 30000))
                return false;
            const ssize_t n = ::recv(peer_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            request.append(chunk, static_cast<size_t>(n));
        }
        return peer_ >= 0;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
};

// The chat's worker belongs to the dialog.  While an exchange waits on a
// silent server, whoever ends the worker (the dialog going, or the shutdown
// sequence detaching the room window's sources while the dialog stays)
// waits for it a fraction of a second, not the two minutes of its wait, and
// no worker thread is left behind.
TEST_F(HelpChat, EndingTheWorkerJoinsAnExchangeStuckOnASilentServer)
{
    for (const bool viaShutdown : {false, true}) {
        SCOPED_TRACE(viaShutdown ? "room window's sources detached" : "dialog destroyed");
        SilentServer silent;
        theModel->SetServerHost(silent.Host());
        HelpMsgDialog* dialog = nullptr;
        if (viaShutdown) {
            // The room's own timer polls while the dialog is shown.
            ModalWatcher watcher([&](wxDialog* d) {
                if (d->GetTitle() != "Zorvane Send Message")
                    return false;
                EXPECT_TRUE(silent.TakeRequest());
                Press(*d, wxID_OK);
                return true;
            });
            Press(*view, kIdMsg);
            ASSERT_TRUE(watcher.Done());
            dialog = view->GetHelpDialog();
        } else {
            dialog = new HelpMsgDialog(view, wxID_ANY, "Chat");
            dialog->SetActive(true);
            dialog->PollChat();
            ASSERT_TRUE(silent.TakeRequest());
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->IsExchangeBusy());
        EXPECT_EQ(zv_test::ThreadsNamed("zv-helpchat"), 1u);

        const auto ending = std::chrono::steady_clock::now();
        if (viaShutdown)
            view->DetachSources();
        else
            delete dialog;
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
        EXPECT_TRUE(zv_test::ThreadsNamedBecome("zv-helpchat", 0)) << zv_test::ThreadsNamed("zv-helpchat");
        if (viaShutdown) {
            EXPECT_FALSE(dialog->IsExchangeBusy());
            // Ended for good: a later poll reaches no server.
            dialog->SetActive(true);
            for (int i = 0; i < 40; ++i)
                dialog->PollChat();
            EXPECT_FALSE(dialog->IsExchangeBusy());
            EXPECT_EQ(zv_test::ThreadsNamed("zv-helpchat"), 0u);
            dialog->SetActive(false);
        }
    }
}

// The help chat as the operator sees it: the help dialog with a chat log
// (several exchanged lines, one longer than the field, the server's line
// breaks) over room windows of 1024x768 and 1920x1080, the Msg button shown.
// The dialog is also saved on its own.
TEST_F(HelpChat, Screenshots)
{
    chat.Set("chat.txt",
             "Room 1: need water<br/>"
             "Head table: On its way, about two minutes.<br/>"
             "Room 1: The seat lights of the second team stay dark after every jump, even after we "
             "unplugged the box and plugged it in again; can someone from the tech desk come over "
             "before round 3 starts?<br/>"
             "Head table: Sending Pat now. Carry on with the paper score sheet meanwhile.<br/>"
             "Room 1: Thanks!");
    theController->SetUseServer(true);
    for (const wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        ReplaceWindow(size);
        ASSERT_TRUE(view->FindWindow(kIdMsg)->IsShown());
        const wxString tag = wxString::Format("-%dx%d", size.x, size.y);
        ModalWatcher watcher([&](wxDialog* d) {
            if (d->GetTitle() != "Zorvane Send Message")
                return false;
            auto* dialog = static_cast<HelpMsgDialog*>(d);
            // The room's own timer fetches the log.
            EXPECT_TRUE(guitest::PumpUntil(
                [&] { return dialog->GetResponseField()->GetValue() != "<none>"; }, 10000));
            EXPECT_TRUE(dialog->GetResponseField()->GetValue().Contains("   \r\nHead table: On its way"));
            dialog->GetMessageField()->SetValue("Pat is here, thank you");
            EXPECT_FALSE(guitest::SaveScreenshot(dialog, "helpchat" + tag).empty());
            EXPECT_FALSE(guitest::SaveScreenshotWithOver(view, dialog, "helpchat-room" + tag).empty());
            Press(*dialog, wxID_CANCEL);
            return true;
        });
        Press(*view, kIdMsg);
        EXPECT_TRUE(watcher.Done());
    }
}

// With a server configured, what the Msg command and the room timer send.
// The Nazarene window chats, so the test sees its requests; the Wesleyan
// window has no server features: whatever reaches it as the Msg command and
// however long its timer runs, no chat request, help message or heartbeat
// leaves it.
struct RuleSet
{
    bool wesleyan;
    bool chats;
};

void PrintTo(const RuleSet& r, std::ostream* out)
{
    *out << (r.wesleyan ? "Wesleyan" : "Nazarene");
}

const RuleSet kRuleSets[] = {
    {false, true},
    {true, false},
};

class ChatByRuleSet : public HelpChat, public ::testing::WithParamInterface<RuleSet>
{
protected:
    bool WesleyanRoom() const override { return GetParam().wesleyan; }

    // 700 room-timer ticks (35 poll intervals, past the first heartbeat),
    // each poll finished before the next interval.
    void RunRoomTimer()
    {
        for (int i = 1; i <= 700; ++i) {
            Tick();
            HelpMsgDialog* dialog = view->GetHelpDialog();
            if (i % 20 == 0 && dialog != nullptr && dialog->IsActive())
                Settle(*dialog);
        }
    }
};

TEST_P(ChatByRuleSet, OnlyTheNazareneWindowTalksToTheServer)
{
    const bool chats = GetParam().chats;
    theController->SetUseServer(true);
    Resize(view->GetClientSize());
    wxWindow* msg = view->FindWindow(kIdMsg);
    EXPECT_EQ(msg != nullptr && msg->IsShown(), chats);
    const std::size_t helpBefore = Jobs("/helpmsg?"), pingsBefore = Jobs("/pingmsg?");

    // The Msg command arrives as the button's event and as a menu command.
    int opened = 0;
    for (const wxEventType type : {wxEVT_BUTTON, wxEVT_MENU}) {
        ModalWatcher watcher([&](wxDialog* d) {
            if (d->GetTitle() != "Zorvane Send Message")
                return false;
            ++opened;
            auto* dialog = static_cast<HelpMsgDialog*>(d);
            RunRoomTimer();
            dialog->GetMessageField()->SetValue("need water");
            Press(*dialog, kIdSend);
            Settle(*dialog);
            Press(*dialog, wxID_OK);
            return true;
        });
        wxCommandEvent command(type, kIdMsg);
        view->GetEventHandler()->ProcessEvent(command);
        guitest::Pump(100);
        RunRoomTimer();
    }
    guitest::Pump(300);

    const std::vector<std::string> requests = chat.Requests();
    const auto polls = std::count(requests.begin(), requests.end(), "/chat_handler");
    const auto sends = std::count(requests.begin(), requests.end(), "/chat_handler?room=Room+1&msg=need+water");
    if (chats) {
        EXPECT_EQ(opened, 2);
        EXPECT_GE(polls, 2);
        EXPECT_EQ(sends, 2);
        EXPECT_EQ(Jobs("/helpmsg?") - helpBefore, 4u) << "two messages, two empty ones from Done";
        EXPECT_GE(Jobs("/pingmsg?") - pingsBefore, 1u);
    } else {
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(view->GetHelpDialog(), nullptr);
        EXPECT_TRUE(requests.empty()) << requests.size() << " requests, the first " << (requests.empty() ? "" : requests.front());
        EXPECT_EQ(Jobs("/helpmsg?"), helpBefore);
        EXPECT_EQ(Jobs("/pingmsg?"), pingsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ChatByRuleSet, ::testing::ValuesIn(kRuleSets),
                         [](const auto& info) { return info.param.wesleyan ? "Wesleyan" : "Nazarene"; });

} // namespace
} // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
