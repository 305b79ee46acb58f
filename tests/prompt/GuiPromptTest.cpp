// The program's prompt as windows: each progress window stands where its
// work asks, keeps the rest of the program out while the work holds a lock,
// tells the idle work that it is up, survives values outside its range and
// reports Cancel back.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include <chrono>
#include <thread>

#include "GenericView.h"
#include "GuiPrompt.h"
#include "GuiTestSupport.h"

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

} // namespace

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
