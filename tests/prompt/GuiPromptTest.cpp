// The program's prompt as windows: each progress window stands where its
// work asks, keeps the rest of the program out while the work holds a lock,
// tells the idle work that it is up, survives values outside its range and
// reports Cancel back.  Asked on another thread than the one that installed
// it, the prompt opens no window and answers what does nothing; while one
// of its modal windows is up, the idle events of that window's own loop
// find the idle work told to rest.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <dlfcn.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenericController.h"
#include "GenericModel.h"
#include "GenericView.h"
#include "GuiPrompt.h"
#include "GuiTestSupport.h"
#include "LogFile.h"
#include "WaitUntil.h"

namespace {

// The progress window on screen (the only dialog of this binary).
wxGenericProgressDialog* ShownProgress()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<wxGenericProgressDialog*>(w); p && p->IsShown())
            return p;
    return nullptr;
}

class GuiPromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wxSetAssertHandler(guitest::FailOnAssert);
        frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(50, 50), wxSize(400, 300));
        frame->Show();
        guitest::Pump(100);
    }
    void TearDown() override
    {
        frame->Destroy();
        guitest::Pump(50);
    }

    // Past the window's update interval, so the next update reaches it.
    static void NextUpdateShows() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

    wxFrame* frame = nullptr;
    GuiPrompt gui;
    Prompt& prompt = gui;   // as the program's code asks it
};

TEST_F(GuiPromptTest, WorkUnderALockShutsTheOtherWindowsUntilItEnds)
{
    prompt.ProgressStart("Importing Quizzes", "Importing Quizzes from csv file", 10, {.applicationModal = true});
    wxGenericProgressDialog* window = ShownProgress();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Importing Quizzes");
    EXPECT_TRUE(ProgressWindowShowing());
    EXPECT_FALSE(frame->IsEnabled());
    NextUpdateShows();
    EXPECT_TRUE(prompt.ProgressUpdate(4, "Importing Quizzes from a.csv (4/10)"));
    EXPECT_EQ(window->GetValue(), 4);
    prompt.ProgressEnd();
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_FALSE(ProgressWindowShowing());
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(GuiPromptTest, ExportStandsOnItsOwnAboveEveryWindow)
{
    prompt.ProgressStart("Exporting Quizzes", "Exporting Quizzes", 5, {.ownWindow = true, .applicationModal = true});
    wxGenericProgressDialog* window = ShownProgress();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_TRUE(window->HasFlag(wxSTAY_ON_TOP));
    prompt.ProgressEnd();
}

TEST_F(GuiPromptTest, ValuesOutsideTheRangeAndAnEmptyRangeAreShownWithoutComplaint)
{
    // An empty file: range 0.  The toolkit would assert on a value above
    // its maximum; FailOnAssert turns that into a failure here.
    prompt.ProgressStart("Loading Schedules", "Loading Schedules", 0);
    ASSERT_NE(ShownProgress(), nullptr);
    NextUpdateShows();
    EXPECT_TRUE(prompt.ProgressUpdate(7, "Loading Schedules"));
    EXPECT_TRUE(prompt.ProgressUpdate(-3, "Loading Schedules"));
    prompt.ProgressEnd();
    prompt.ProgressEnd();   // one end too many changes nothing
    EXPECT_FALSE(ProgressWindowShowing());
}

TEST_F(GuiPromptTest, CancelIsReportedAtTheNextUpdateAndStays)
{
    prompt.ProgressStart("Importing Quizzes", "Importing Quizzes from csv file", 100, {.applicationModal = true});
    wxGenericProgressDialog* window = ShownProgress();
    ASSERT_NE(window, nullptr);
    auto* cancel = dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    guitest::ClickWithMouse(cancel);
    ASSERT_TRUE(guitest::PumpUntil([window] { return window->WasCancelled(); }, 30000));
    NextUpdateShows();
    EXPECT_FALSE(prompt.ProgressUpdate(1, "Importing Quizzes from a.csv (1/100)"));
    EXPECT_FALSE(prompt.ProgressUpdate(2, "Importing Quizzes from a.csv (2/100)"));
    prompt.ProgressEnd();
}

// Diagnose and Check in with Server run from the setup dialog while it is
// up modally, which has shut the room window already.  Their progress
// window, over the room window, must leave it shut when it ends, and keeps
// the dialog itself from starting the work a second time meanwhile.
TEST_F(GuiPromptTest, WorkFromAModalDialogLeavesTheRoomWindowShut)
{
    auto* room = new GenericView(nullptr, wxID_ANY, "Room", wxPoint(80, 80), wxSize(400, 300));
    room->Show();
    theGenericView = room;
    wxDialog setup(nullptr, wxID_ANY, "Setup", wxPoint(120, 120), wxSize(300, 200));
    setup.Show();
    guitest::Pump(100);
    {
        wxWindowDisabler modal(&setup);   // what its ShowModal does
        ASSERT_FALSE(room->IsEnabled());
        prompt.ProgressStart("Diagnosing", "Diagnosing", 60, {.elapsedAndEstimated = false});
        ASSERT_NE(ShownProgress(), nullptr);
        EXPECT_FALSE(setup.IsEnabled()) << "the dialog could start the work again";
        NextUpdateShows();
        EXPECT_TRUE(prompt.ProgressUpdate(3, "Diagnosing"));
        prompt.ProgressEnd();
        EXPECT_FALSE(room->IsEnabled()) << "the room window takes input under the modal dialog";
        EXPECT_FALSE(frame->IsEnabled());
        EXPECT_TRUE(setup.IsEnabled());
    }
    EXPECT_TRUE(room->IsEnabled());
    theGenericView = nullptr;
    setup.Hide();
    room->Destroy();
}

// ---- the prompt on other threads ----------------------------------------------------

// The modal windows the toolkit was asked to show, answered Cancel without
// being shown.  A call from another thread would be recorded here too.
class ModalWindowsAsked : public wxModalDialogHook
{
public:
    ModalWindowsAsked() { Register(); }
    ~ModalWindowsAsked() override { Unregister(); }

    size_t Count() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return titles.size();
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        std::lock_guard<std::mutex> hold(lock);
        titles.push_back(dialog->GetTitle());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    mutable std::mutex lock;
    std::vector<wxString> titles;
};

std::string LogText()
{
    std::ifstream in(theLog->currentPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A prompt installed on the GUI thread is the window prompt there; any
// other thread's questions get the answer that does nothing, open no
// window and are logged with their text escaped (a station's text in a
// message must not start a log line of its own).
TEST_F(GuiPromptTest, OtherThreadsAreAnsweredWithoutAWindow)
{
    GenericModel model;
    const std::unique_ptr<GenericController> replay = GenericController::CreateFor(ControllerLinks::Replay(model));
    const wxString forged = "Unable to read game 3\r\n[2026-01-01:00:00:00.000 -0000]  CRITICAL x.cpp 1";
    struct Call
    {
        const char* what;
        std::function<std::string(Prompt&)> ask;
        std::string offThread;   // the answer on another thread
        std::string logged;      // in the log after that answer
        bool window;             // the installing thread gets a modal window
    } calls[] = {
        {"notice", [&](Prompt& p) { return std::to_string(p.Message(forged, "Lineup", wxOK | wxICON_ERROR)); },
         std::to_string(wxOK),
         "(answered OK): Lineup: Unable to read game 3\\r\\n[2026-01-01:00:00:00.000 -0000]  CRITICAL x.cpp 1", true},
        {"question",
         [](Prompt& p) { return std::to_string(p.Message("Do you really want to exit?", "Quit?", wxYES_NO)); },
         std::to_string(wxNO), "(answered No): Quit?: Do you really want to exit?", true},
        {"question with Cancel",
         [](Prompt& p) { return std::to_string(p.Message("Save first?", "Save", wxYES_NO | wxCANCEL)); },
         std::to_string(wxCANCEL), "(answered Cancel): Save: Save first?", true},
        {"OK or Cancel", [](Prompt& p) { return std::to_string(p.Message("Go on?", "Import", wxOK | wxCANCEL)); },
         std::to_string(wxCANCEL), "(answered Cancel): Import: Go on?", true},
        {"choice",
         [](Prompt& p) {
             wxArrayString quizzes;
             quizzes.Add("Round 1");
             quizzes.Add("Round 2");
             return std::to_string(p.Choose("Which quiz?", "Load Quiz", quizzes, 1));
         },
         "-1", "(answered Cancel): Load Quiz: Which quiz?", false},
        {"progress",
         [](Prompt& p) {
             p.ProgressStart("Importing Quizzes", "Importing Quizzes from csv file", 10, {.applicationModal = true});
             const bool shown = ShownProgress() != nullptr && ProgressWindowShowing();
             const bool goOn = p.ProgressUpdate(10, "Importing Quizzes from a.csv (10/10)");
             p.ProgressEnd();
             return std::string(shown ? "shown" : "not shown") + (goOn ? ", go on" : ", stop");
         },
         "not shown, go on", "(answered nothing): Importing Quizzes: Importing Quizzes from csv file", false},
        {"LPT options",
         [](Prompt& p) {
             p.ShowLptOptions();
             return std::string("done");
         },
         "done", "(answered nothing): LPT Options", true},
        {"room pop-up",
         [](Prompt& p) {
             p.RoomPopup("Quiz Out!", "Ann quizzed out", 0x00ff00);
             return std::string("done");
         },
         "done", "(answered nothing): Quiz Out!: Ann quizzed out", true},
        {"new captain",
         [](Prompt& p) {
             int captain = 7, coCaptain = 7;
             const bool chosen = p.NewCaptain(1, "Select a new Captain", captain, coCaptain);
             return std::to_string(chosen) + " " + std::to_string(captain) + " " + std::to_string(coCaptain);
         },
         "1 -1 -1", "(answered no seat chosen): Select a new Captain: team 2", true},
        {"score sheet", [&](Prompt& p) { return std::to_string(p.ShowScoreSheet(model, *replay)); }, "5101",
         "(answered Done): Zorvane Score Sheets", true},
    };
    // The new-captain dialog reads the live quiz.
    GenericModel* liveModel = theModel;
    GenericController* liveController = theController;
    theModel = &model;
    theController = replay.get();
    SetPrompt(&gui);
    for (const Call& c : calls) {
        ModalWindowsAsked asked;
        const size_t windowsBefore = wxTopLevelWindows.size();
        std::string answer;
        std::thread worker([&] { answer = c.ask(ThePrompt()); });
        worker.join();
        EXPECT_EQ(answer, c.offThread) << c.what;
        EXPECT_EQ(asked.Count(), 0u) << c.what;
        EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore) << c.what;
        EXPECT_FALSE(PromptWindowShowing()) << c.what;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.what << ": " << c.logged;

        // The installing thread still gets the windows.
        const std::string here = c.ask(ThePrompt());
        EXPECT_EQ(asked.Count(), c.window ? 1u : 0u) << c.what;
        if (std::string(c.what) == "progress") {
            EXPECT_EQ(here, "shown, go on");
        }
        guitest::Pump(20);
    }
    EXPECT_EQ(LogText().find("\n[2026-01-01:00:00:00.000 -0000]  CRITICAL x.cpp 1"), std::string::npos)
        << "the message started a log entry of its own";
    SetPrompt(nullptr);
    theModel = liveModel;
    theController = liveController;
}

// ---- the idle work under the prompt's modal windows --------------------------------

// Whether the toolkit shows the window (GTK's own flag).
bool OnScreen(wxWindow* window)
{
    using Visible = int (*)(void*);
    static auto visible = reinterpret_cast<Visible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    return visible != nullptr && window->GetHandle() != nullptr && visible(window->GetHandle()) != 0;
}

// Ends a modal window from inside its own loop: the native message box
// through the toolkit's answer, any other dialog by ending its modal run.
void Dismiss(wxDialog* dialog)
{
    if (dynamic_cast<wxMessageDialog*>(dialog) != nullptr) {
        using Respond = void (*)(void*, int);
        static auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        ASSERT_NE(respond, nullptr);
        respond(dialog->GetHandle(), -6);   // GTK_RESPONSE_CANCEL
    } else {
        dialog->EndModal(wxID_CANCEL);
    }
}

// The first idle event that arrives while a modal window is on the screen
// (delivered by that window's own loop): whether the idle work was told to
// rest then.  The window is dismissed from that event.
class IdleInsideAModalWindow : public wxModalDialogHook
{
public:
    IdleInsideAModalWindow()
    {
        Register();
        wxTheApp->Bind(wxEVT_IDLE, &IdleInsideAModalWindow::OnIdle, this);
    }
    ~IdleInsideAModalWindow() override
    {
        wxTheApp->Unbind(wxEVT_IDLE, &IdleInsideAModalWindow::OnIdle, this);
        Unregister();
    }

    std::vector<bool> resting;   // one entry per window seen

protected:
    int Enter(wxDialog* d) override
    {
        dialog = d;
        wxWakeUpIdle();
        return wxID_NONE;   // shown for real
    }
    void Exit(wxDialog*) override { dialog = nullptr; }

private:
    void OnIdle(wxIdleEvent& event)
    {
        event.Skip();
        if (dialog == nullptr)
            return;
        if (!OnScreen(dialog)) {
            event.RequestMore();
            return;
        }
        resting.push_back(PromptWindowShowing());
        wxDialog* shown = dialog;
        dialog = nullptr;
        Dismiss(shown);
    }

    wxDialog* dialog = nullptr;
};

// A modal window runs an event loop of its own, which delivers idle events
// while the call that asked (an idle step's replay, an import holding the
// database bracket) has not returned: in each, the idle work is told to
// rest, and once the window is gone it goes on.
TEST_F(GuiPromptTest, IdleWorkRestsWhileAModalWindowIsUp)
{
    GenericModel model;
    const std::unique_ptr<GenericController> replay = GenericController::CreateFor(ControllerLinks::Replay(model));
    GenericModel* liveModel = theModel;
    GenericController* liveController = theController;
    theModel = &model;
    theController = replay.get();
    struct Case
    {
        const char* what;
        std::function<void()> show;
    } cases[] = {
        {"message box", [&] { prompt.Message("Unable to read game 3", "Lineup", wxOK | wxICON_ERROR); }},
        {"question", [&] { prompt.Message("Do you really want to exit?", "Quit?", wxYES_NO); }},
        {"room pop-up", [&] { prompt.RoomPopup("Quiz Out!", "Ann quizzed out", 0x00ff00); }},
        {"LPT options", [&] { prompt.ShowLptOptions(); }},
        {"new captain",
         [&] {
             int captain = -1, coCaptain = -1;
             prompt.NewCaptain(0, "Select a new Captain", captain, coCaptain);
         }},
        {"score sheet", [&] { prompt.ShowScoreSheet(model, *replay); }},
    };
    for (const Case& c : cases) {
        IdleInsideAModalWindow inside;
        ASSERT_FALSE(PromptWindowShowing()) << c.what;
        {
            zv_test::HangGuard guard(std::string("the ") + c.what + " shown by the prompt");
            c.show();
        }
        EXPECT_EQ(inside.resting, std::vector<bool>{true}) << c.what;
        EXPECT_FALSE(PromptWindowShowing()) << c.what;
        guitest::Pump(20);
    }
    theModel = liveModel;
    theController = liveController;
}

} // namespace

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
