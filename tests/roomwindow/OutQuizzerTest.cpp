// A quizzer out of play never jumps: brought back onto a seat by the
// substitution screen, the seat shows no button and its key opens no jump
// dialog.  Both rule sets, in a "Tournament" quiz.
#include "KeyedRoomFixture.h"

namespace room_test {
namespace {

class OutQuizzer : public KeyedRoomFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        MakeLinedUpRoom(wxSize(1024, 768), GetParam());
    }

    wxWindow* SeatButton(int team, int seat) { return view->FindWindow(6720 + team * 5 + seat); }

    // One ruling of (team, seat) and the end of its question, with no jump
    // marked: an error offers nobody the bonus.
    void Rule(int team, int seat, bool correct)
    {
        theModel->ClearJumpedSeats();
        theController->ScoreAnswer(team, seat, false, correct);
        theController->FinishQuestion();
    }

    // The substitution screen, opened and ruled by keys: the team, the
    // quizzer's letter, Enter.
    void SubstituteByKeys(int teamKey, int quizzerKey)
    {
        Operator op;
        op.Then("Zorvane Substitution", [=](wxDialog& d) { TypeInto(&d, {teamKey, quizzerKey, WXK_RETURN}); });
        Type('s', &op);
        EXPECT_TRUE(op.Done()) << "no substitution screen";
    }

    // The seat key, then the time-out key: the keys are taken in order, so
    // a jump dialog from the seat key would come before the time-out screen.
    // Answers the titles of the dialogs that came up.
    std::vector<std::string> SeatKeyThenTimeOut(int seatKey)
    {
        Operator op;
        op.Then("Zorvane Timeout", [](wxDialog& d) { d.EndModal(wxID_CANCEL); });
        op.Begin();
        TypeInto(view, {seatKey, 't'});
        EXPECT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 20000)) << "no time-out screen";
        const std::string taken = wxString::Format("Key board event %d %c", seatKey, seatKey).ToStdString();
        EXPECT_NE(Log().find(taken), std::string::npos) << "the room window never took the seat key";
        std::vector<std::string> titles;
        for (const wxString& title : op.Seen())
            titles.push_back(title.ToStdString());
        return titles;
    }
};

TEST_P(OutQuizzer, OutQuizzerSubstitutedBackOntoASeatNeverJumps)
{
    struct Out { const char* how; bool correct; int rulings; };
    const Out outs[] = {{"quizzed out", true, 4}, {"errored out", false, 3}};
    for (const Out& out : outs) {
        SCOPED_TRACE(out.how);
        if (&out != outs) {
            TearDown();
            SetUp();
        }
        Type('1');   // the board takes its first jump as the seats settling
        // Dee (team 0, seat 3) goes out; the fifth quizzer Eve takes the seat.
        for (int i = 0; i < out.rulings; ++i)
            Rule(0, 3, out.correct);
        ASSERT_EQ(theModel->GetQuizzerName(0, 3), "Eve");
        ASSERT_EQ(theModel->GetQuizzerName(0, 4), "Dee");

        // s, team 1, quizzer d (seat 3): Dee back onto seat 3.
        SubstituteByKeys('1', 'd');
        ASSERT_EQ(theModel->GetQuizzerName(0, 3), "Dee");
        EXPECT_FALSE(seats.Enabled(0, 3));
        EXPECT_FALSE(SeatButton(0, 3)->IsShown()) << "a seat button for a quizzer out of play";
        EXPECT_TRUE(SeatButton(0, 2)->IsShown());
        EXPECT_EQ(SeatKeyThenTimeOut('3'), std::vector<std::string>{"Zorvane Timeout"});

        // Eve back in: her seat jumps again.
        SubstituteByKeys('1', 'd');
        EXPECT_TRUE(seats.Enabled(0, 3));
        EXPECT_TRUE(SeatButton(0, 3)->IsShown());
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, OutQuizzer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wesleyan" : "Nazarene"; });

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
