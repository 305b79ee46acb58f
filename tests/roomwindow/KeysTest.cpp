// The room window driven as an operator drives it: keys through the
// toolkit's input simulator, seat reports from another thread, the jump and
// bonus dialogs ruled by keys, and the boxes it asks.
#include "KeyedRoomFixture.h"

#include "GenericMsgDialog.h"

#include <thread>

#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace room_test {
namespace {

class Keys : public KeyedRoomFixture
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        MakeLinedUpRoom(wxSize(600, 400));
    }
};

TEST_F(Keys, EnterArmsOnceThenStartsTheNoJumpCountdown)
{
    Type(WXK_RETURN);
    EXPECT_EQ(seats.arms, std::vector<bool>{true});
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Waiting for Jump");
    EXPECT_EQ(view->FindWindow(6706)->GetBackgroundColour(), wxColour(255, 153, 0));
    Type(WXK_RETURN);
    EXPECT_EQ(seats.arms, std::vector<bool>{true}) << "a second Enter does not arm again";
    EXPECT_EQ(view->FindWindow(6705)->GetLabel(), "&Hold");
    for (int i = 0; i < 60; ++i)
        Tick(100);
    EXPECT_EQ(theModel->GetQuestionNumber(), 2) << "one no-jump recorded";
    EXPECT_FALSE(view->IsHoldForJump());
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Next& Jump");
}

class ExitBox : public wxExpectModal<wxMessageDialog>
{
public:
    explicit ExitBox(int answer) : wxExpectModal<wxMessageDialog>(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), "Do you really want to exit?");
        EXPECT_EQ(box->GetTitle(), "Quit?");
        EXPECT_TRUE(box->GetMessageDialogStyle() & wxNO_DEFAULT);
        return wxExpectModal<wxMessageDialog>::OnInvoked(box);
    }
};

TEST_F(Keys, EscapeAsksBeforeExiting)
{
    int shutdowns = 0;
    GenericController::SetShutdownHandler([&](int) { ++shutdowns; });
    wxTEST_DIALOG(Type(WXK_ESCAPE), ExitBox(wxID_NO));
    EXPECT_EQ(shutdowns, 0);
    EXPECT_TRUE(view->IsShown());
    wxTEST_DIALOG(Type(WXK_ESCAPE), ExitBox(wxID_YES));
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(seats.stops, std::vector<int>{-1});
    GenericController::SetShutdownHandler(nullptr);
}

class RoomMessage : public wxExpectModalBase<GenericMsgDialog, RoomMessage>
{
public:
    explicit RoomMessage(wxString title) : title_(std::move(title)) {}

protected:
    int OnInvoked(GenericMsgDialog* box) const override
    {
        EXPECT_EQ(box->GetTitle(), title_);
        return wxID_OK;
    }

private:
    wxString title_;
};

TEST_F(Keys, RoundZeroWarnsThenRefusesFromQuestionSix)
{
    theController->StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", " 0 ");
    view->RefreshBoard();
    guitest::PointAt(view->FindWindow(6706));
    wxTEST_DIALOG(Type(WXK_RETURN), RoomMessage("Zorvane!"));
    EXPECT_EQ(seats.arms, std::vector<bool>{true}) << "a warning up to question 5";
    theController->ArmSeats(false);
    for (int q = 1; q <= 5; ++q)
        theController->ScoreNoJump();
    ASSERT_EQ(theModel->GetQuestionNumber(), 6);
    seats.arms.clear();
    wxTEST_DIALOG(Type(WXK_RETURN), RoomMessage("Zorvane!"));
    EXPECT_TRUE(seats.arms.empty()) << "refused from question 6";
}

TEST_F(Keys, ReportsFromAnotherThreadReachTheWindow)
{
    view->AttachSources();
    std::thread([] { PostSeatEvent(HardwareReport(1)); }).join();
    wxTEST_DIALOG(guitest::Pump(200), RoomMessage("Hardware Event!"));
    view->DetachSources();
    EXPECT_FALSE(PostSeatEvent(HardwareReport(2))) << "no target once detached";
}

TEST_F(Keys, InfoOpensTheServerPage)
{
    theModel->SetServerHost("quiz.example.org");
    wxCommandEvent info(wxEVT_BUTTON, 7416);
    view->ProcessWindowEvent(info);
    EXPECT_EQ(urls, std::vector<std::string>{"http://quiz.example.org"});
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
