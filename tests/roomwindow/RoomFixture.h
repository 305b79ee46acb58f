// Shared set-up of the room-window tests: the rule tests' tournament file,
// settings and fakes, a live quiz model and rule controller (theModel,
// theController) whose view is the real room window, a manual clock, and
// recorders for the window's sounds and browser.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "../common/GuiTestSupport.h"
#include "../rules/RulesFixture.h"
#include "BrowserLauncher.h"
#include "GenericView.h"
#include "NazareneView.h"
#include "WesleyanView.h"
#include "ZvClock.h"

namespace room_test {

using model_test::QueryRows;
using rules_test::FakePrompt;
using rules_test::FakeSeats;

// Runs act on the next modal dialog the toolkit shows (polled every 20 ms);
// act answers true once it has dealt with it.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<bool(wxDialog*)> act) : act_(std::move(act))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        timer_.Start(20);
    }
    ~ModalWatcher() { timer_.Stop(); }
    bool Done() const { return done_; }

private:
    void Poll()
    {
        if (done_ || busy_)
            return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (dialog != nullptr && dialog->IsModal() && dialog->IsShownOnScreen()) {
                busy_ = true;
                done_ = act_(dialog);
                busy_ = false;
                return;
            }
        }
    }
    std::function<bool(wxDialog*)> act_;
    wxTimer timer_;
    bool done_ = false;
    bool busy_ = false;
};

class RoomFixture : public model_test::ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        zv::SetClock(&clock);
        theSeatInterface = &seats;
        SetPrompt(&prompt);
        GenericView::SetSoundHooks([this](const wxString& path) { sounds.push_back(path.ToStdString()); },
                                   [this](bool kernel) { beeps.push_back(kernel); });
        SetBrowserLauncher(&browser);
    }

    void TearDown() override
    {
        CloseRoom();
        theSeatInterface = nullptr;
        SetPrompt(nullptr);
        GenericView::SetSoundHooks(nullptr, nullptr);
        SetBrowserLauncher(nullptr);
        zv::SetClock(nullptr);
        ModelFixture::TearDown();
    }

    // The room window, the controller and the model gone, as at the end of
    // a run of the program.
    void CloseRoom()
    {
        if (view != nullptr) {
            InstallRoomWindow(nullptr);
            view->Hide();
            view->Destroy();
            view = nullptr;
            guitest::Pump(30);
        }
        delete theController;
        theController = nullptr;
        delete theModel;
        theModel = nullptr;
    }

    // The live model and controller of the rule set, then the room window
    // with the given client size.
    void MakeRoom(bool wesleyan = false, wxSize client = wxSize(600, 400))
    {
        theModel = wesleyan ? static_cast<GenericModel*>(new WesleyanModel)
                            : static_cast<GenericModel*>(new NazareneModel);
        ControllerLinks links;
        links.model = theModel;
        links.registerServlets = false;
        theController = wesleyan ? static_cast<GenericController*>(new WesleyanController(links))
                                 : static_cast<GenericController*>(new NazareneController(links));
        MakeWindow(wesleyan, client);
    }

    void MakeWindow(bool wesleyan, wxSize client)
    {
        // Without a window manager a frame keeps the native size it was
        // first shown with: it is made with the size wanted (there are no
        // decorations, so the client size is the frame's).
        view = wesleyan ? new WesleyanView("Zorvane", 0, 0, client.x, client.y)
                        : new NazareneView("Zorvane", 0, 0, client.x, client.y);
        InstallRoomWindow(view);
        view->Show();
        view->Raise();
        Resize(client);
    }

    // A new room window of the given client size over the same quiz.
    void ReplaceWindow(wxSize client)
    {
        const bool wesleyan = dynamic_cast<WesleyanView*>(view) != nullptr;
        InstallRoomWindow(nullptr);
        // A destroyed frame leaves the screen only at the next idle time.
        view->Hide();
        view->Destroy();
        guitest::Pump(30);
        MakeWindow(wesleyan, client);
        view->ReloadNames();
        view->RefreshBoard();
        Resize(client);
    }

    void Resize(wxSize client)
    {
        view->SetClientSize(client);
        EXPECT_TRUE(guitest::PumpUntil([&] { return view->GetClientSize() == client; }, 3000))
            << view->GetClientSize().x << "x" << view->GetClientSize().y;
        wxSizeEvent size(view->GetSize());
        view->OnSize(size);
        guitest::Pump(30);
    }

    // Three teams of five ("Eagles", "Hawks", "Owls") on seat sets 0..2,
    // captains on seat 0 and co-captains on seat 1.
    void LineUp(const char* method = "Tournament", const char* round = "1")
    {
        GenericController& c = *theController;
        c.StartNewQuiz(method, "Spring", "Senior", "Room 1", round);
        for (const rules_test::Step& s : rules_test::Lineup(method)) {
            if (s.op == rules_test::Op::Team)
                c.SetTeamName(s.team, s.seat, s.text);
            else if (s.op == rules_test::Op::Quizzer)
                c.SetQuizzerName(s.team, s.seat, s.text);
            else if (s.op == rules_test::Op::Captain)
                c.SetCaptain(s.team, s.seat);
            else if (s.op == rules_test::Op::CoCaptain)
                c.SetCoCaptain(s.team, s.seat);
        }
        view->ReloadNames();
        view->RefreshBoard();
        Resize(view->GetClientSize());
    }

    // Event codes stored for one question of the quiz in hand, in order.
    std::vector<std::string> StoredCodes(int question)
    {
        return QueryRows(dbPath, "select event from quiz where tdrri=" + std::to_string(theModel->GetTdrri()) +
                                     " and question=" + std::to_string(question) + " order by eventnum");
    }
    std::vector<std::string> AllCodes()
    {
        return QueryRows(dbPath, "select event from quiz where tdrri=" + std::to_string(theModel->GetTdrri()) +
                                     " order by question, eventnum");
    }

    std::string Log() const { return model_test::ReadFile(theLog->currentPath()); }

    // One 100 ms room-timer event after ms of wall-clock time.
    void Tick(int ms = 100)
    {
        clock.Advance(std::chrono::milliseconds(ms));
        view->OnTimerTick();
    }

    NazareneView* view = nullptr;
    FakeSeats seats;
    FakePrompt prompt;
    zv::ManualClock clock{1700000000};
    std::vector<std::string> sounds;
    std::vector<bool> beeps;
    std::vector<std::string> urls;

private:
    // Records the addresses handed to the browser in urls.
    class RecordingBrowser : public BrowserLauncher
    {
    public:
        explicit RecordingBrowser(std::vector<std::string>& urls) : urls_(urls) {}
        bool Open(const wxString& url) override
        {
            urls_.push_back(url.ToStdString());
            return true;
        }

    private:
        std::vector<std::string>& urls_;
    };
    RecordingBrowser browser{urls};
};

// Every static text under w, in creation order.
inline std::vector<wxString> TextsOf(wxWindow* w)
{
    std::vector<wxString> texts;
    for (wxWindow* child : w->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            texts.push_back(label->GetLabel());
        for (const wxString& t : TextsOf(child))
            texts.push_back(t);
    }
    return texts;
}

}  // namespace room_test
