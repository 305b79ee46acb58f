// The room window with the seat-controller box, played by a pseudo-terminal,
// behind it: a seat line reaches the armed window through the seat thread
// and opens the jump dialog in its place below the board; a whole quiz
// played by keys and seat lines keeps board, table quiz and a reloaded
// model in step.
#include "KeyedRoomFixture.h"

#include "../seats/PtyLine.h"
#include "TrellanInterface.h"
#include "ZvSerialEnum.h"

#include <filesystem>
#include <fstream>

namespace room_test {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = "USB Trellan Version 2.1 Millis 5000 BogoLoops 12000\r\n";

// A device tree in the test's folder whose one USB serial port is the
// pseudo-terminal's far end.
struct BoxPort
{
    BoxPort()
    {
        const fs::path base = fs::current_path() / "boxtree";
        fs::remove_all(base);
        const fs::path sys = base / "sys";
        const fs::path device = sys / "devices/usb1/1-1/1-1:1.0/ttyUSB0";
        fs::create_directories(device);
        std::ofstream(sys / "devices/usb1/1-1/idVendor") << "0403\n";
        fs::create_directories(sys / "class/tty/ttyUSB0");
        fs::create_symlink(device, sys / "class/tty/ttyUSB0/device");
        fs::create_directories(base / "dev");
        fs::create_symlink(line.SlavePath(), base / "dev/ttyUSB0");
        ports = std::make_unique<zv::SerialPortSystem>(sys.string(), (base / "dev").string());
    }

    // Waits (pumping the window's events) until the host has sent text.
    bool WaitSent(const std::string& text)
    {
        return guitest::PumpUntil([&] {
            sent += line.Receive(5);
            return sent.find(text) != std::string::npos;
        }, 10000);
    }

    PtyLine line;
    std::unique_ptr<zv::SerialPortSystem> ports;
    std::string sent;
};

class SeatLine : public KeyedRoomFixture
{
protected:
    void SetUp() override
    {
        KeyedRoomFixture::SetUp();
        ASSERT_TRUE(box.line.Ok());
        SeatServices services;
        services.config = theConfig;
        services.appReady = [] { return true; };
        TrellanServices trellan;
        trellan.ports = box.ports.get();
        trellan_ = std::make_unique<TrellanInterface>(services, trellan);
        theSeatInterface = trellan_.get();
        // At the default 600 x 400 the dialog's six buttons need more than
        // the width it is given, and its minimum size wins.
        MakeLinedUpRoom(wxSize(1024, 768));
        theController->RefreshEnabledSeats();

        // Connected once the start-up commands and the first keep-alive
        // went out; only then does the window take seat events, so the
        // connection's report opens no box.
        box.line.Send(kVersion);
        ASSERT_TRUE(box.WaitSent("b\no\ns\nv\n")) << box.sent;
        view->AttachSources();
        SeatMask(kAllUp, ++lineNumber);
        guitest::Pump(50);
    }

    void TearDown() override
    {
        if (view != nullptr)
            view->DetachSources();
        theSeatInterface = nullptr;
        if (trellan_)
            trellan_->Stop(0);
        KeyedRoomFixture::TearDown();
        trellan_.reset();
    }

    // Enter on the room window: armed once every seat is up.
    void Arm()
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(guitest::PumpUntil([&] { return theModel->IsWaitingForJump(); }, 3000));
    }

    static constexpr int kAllUp = 0x7FFF;

    // A seat line; a clear bit is a seat down (bit 5g+s: seat group g, seat s).
    void SeatMask(int mask, int number)
    {
        box.line.Send(wxString::Format("o=%04x %d\r\n", mask, number).ToStdString());
    }

    // Arms by Enter, then the box reports the seat of the team (on its own
    // seat group) down while the operator acts; then every seat up again.
    void SeatJump(int team, int seat, Operator& op)
    {
        Arm();
        op.Begin();
        SeatMask(kAllUp & ~(1 << (theModel->GetTeamSeatSet(team) * 5 + seat)), ++lineNumber);
        EXPECT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 10000)) << "no jump dialog";
        SeatMask(kAllUp, ++lineNumber);
        EXPECT_TRUE(guitest::PumpUntil([&] { return trellan_->Arm(true); }, 3000));
    }

    BoxPort box;
    int lineNumber = 0;
    std::unique_ptr<TrellanInterface> trellan_;
};

TEST_F(SeatLine, SecondJumpFromTheBoxOpensTheJumpDialogBelowTheBoard)
{
    Arm();
    SeatMask(0x7FFE, 2);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !theModel->IsWaitingForJump(); }, 5000))
        << "the seat line did not reach the window";
    EXPECT_TRUE(theModel->IsSeatJumped(0, 0));
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Next& Jump") << "the first jump only resets Next Jump";

    SeatMask(0x7FFF, 3);
    guitest::Pump(100);
    Arm();
    wxPoint at;
    wxSize size;
    Operator op;
    op.Then("Zorvane What a Jump!", [&](wxDialog& d) {
        at = d.GetScreenPosition();
        size = d.GetSize();
        d.EndModal(wxID_CANCEL);
    });
    op.Begin();
    SeatMask(0x7FFE, 4);
    ASSERT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 10000)) << "no jump dialog";
    guitest::Pump(50);

    const wxSize client = view->GetClientSize();
    const wxPoint origin = view->GetScreenPosition() + view->GetClientAreaOrigin();
    EXPECT_EQ(at - origin, wxPoint(client.x / 16, (client.y / 12) * 7));
    EXPECT_EQ(size.x, (client.x / 8) * 7);
    EXPECT_TRUE(theModel->IsSeatJumped(0, 0));
    EXPECT_TRUE(AllCodes().back() != "TC" && AllCodes().back() != "TE") << "Cancel rules nothing";
}

// One question as the operator plays it.
struct Question
{
    char how;                    // 'k': seat key, 's': seat line, 'n': no jump
    int team, seat;
    char ruling;                 // 'c' or 'e' in the jump dialog
    std::vector<int> bonusKeys;  // the bonus dialog's keys; none: no bonus
};

// Teams 0 and 1 score alike through question 20 (the same rulings, bonuses
// and third-quizzer bonus), so question 21 is overtime.  No quizzer quizzes
// or errors out.  Seat keys reach team 0 and team 1 seats 1-4 only; the
// fifth quizzer sits out, so the box ignores seat 4.
const std::vector<Question> kQuiz = {
    {'k', 0, 1, 'c', {}},         {'k', 1, 1, 'c', {}},         {'s', 2, 0, 'e', {'c', 'c'}},
    {'n', 0, 0, 0, {}},           {'s', 0, 0, 'c', {}},         {'s', 1, 0, 'c', {}},
    {'k', 0, 2, 'c', {}},         {'k', 1, 2, 'c', {}},         {'s', 2, 1, 'c', {}},
    {'n', 0, 0, 0, {}},           {'s', 2, 2, 'e', {'e', 'e'}}, {'k', 0, 3, 'e', {'c', 'e'}},
    {'k', 1, 3, 'e', {'c', 'e'}}, {'s', 0, 0, 'c', {}},         {'s', 1, 0, 'c', {}},
    {'s', 2, 3, 'c', {}},         {'n', 0, 0, 0, {}},           {'k', 0, 1, 'c', {}},
    {'s', 1, 1, 'c', {}},         {'n', 0, 0, 0, {}},           {'s', 0, 2, 'c', {}},
};

TEST_F(SeatLine, WholeQuizByKeysAndSeatLinesKeepsBoardTableAndReloadInStep)
{
    Type('1');   // the window's first jump only resets Next Jump
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < kQuiz.size(); ++i) {
        const Question& q = kQuiz[i];
        const int number = static_cast<int>(i) + 1;
        SCOPED_TRACE("question " + std::to_string(number));
        ASSERT_EQ(theModel->GetQuestionNumber(), number);
        if (q.how == 'n') {
            Arm();
            Type(WXK_RETURN);   // no jump: held 5 seconds, then recorded
            for (int k = 0; k < 60; ++k)
                Tick(100);
            expected.push_back(std::to_string(number) + "|NJ|0|0");
        } else {
            Operator op;
            op.Then("Zorvane What a Jump!", RuleWith({q.ruling}));
            if (!q.bonusKeys.empty())
                op.Then("Bonus!", RuleWith(q.bonusKeys));
            if (q.how == 'k')
                Type('0' + q.team * 5 + q.seat, &op);
            else
                SeatJump(q.team, q.seat, op);
            const std::string at = std::to_string(number) + "|";
            const std::string seat = "|" + std::to_string(q.seat);
            expected.push_back(at + (q.ruling == 'c' ? "TC|" : "TE|") + std::to_string(q.team) + seat);
            // The bonus goes to the other teams' quizzers on the same seat.
            int bonusTeam = 0;
            for (int key : q.bonusKeys) {
                bonusTeam += bonusTeam == q.team;
                expected.push_back(at + (key == 'c' ? "BC|" : "BE|") + std::to_string(bonusTeam++) + seat);
            }
        }
        guitest::Pump(30);
        EXPECT_EQ(Rulings("question, event, team, quizzer"), expected);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(view->TeamScoreLabel(t)->GetLabel(), wxString::Format("%d", theModel->GetTeamScore(t)))
                << "team " << t;
        if (number == 20) {
            ASSERT_EQ(theModel->GetTeamScore(0), theModel->GetTeamScore(1)) << "the script must end tied";
        }
    }
    EXPECT_EQ(theModel->GetQuestionNumber(), 22);
    // Overtime breaks the tie without changing the scores.
    EXPECT_TRUE(theController->IsQuizDone());
    EXPECT_EQ(view->QuestionLabel()->GetLabel(), "Done");

    // Another station loading the stored quiz reaches the same state.
    NazareneModel fresh;
    rules_test::FakeView otherView;
    FakeSeats otherSeats;
    FakePrompt otherPrompt;
    ControllerLinks links;
    links.model = &fresh;
    links.live = false;
    links.view = &otherView;
    links.seats = &otherSeats;
    links.prompt = &otherPrompt;
    links.registerServlets = false;
    NazareneController loaded(links);
    EXPECT_EQ(rules_test::Snapshot(fresh), rules_test::Snapshot(*theModel));
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
