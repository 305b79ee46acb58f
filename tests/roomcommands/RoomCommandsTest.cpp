// The room window's dialog commands as an operator runs them: keys on the
// room window and in the dialogs (through the toolkit's input simulator),
// what each command stores in table quiz, and screenshots of the dialogs
// over a room window of 1024x768 and 1920x1080.
#include "../roomdialogs/RoomDialogFixture.h"
#include "../roomwindow/RoomFixture.h"

#include "Database.h"
#include "GuiPrompt.h"
#include "NewCaptainDialog.h"
#include "ChallengeAppealFoulDialog.h"
#include "QuestionRecording.h"
#include "SubstitutionDialog.h"
#include "TimeOutDialog.h"
#include "LineupDialog.h"

#include <map>

#include <dlfcn.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace room_test {
namespace {

using roomdialogs_test::Click;
using roomdialogs_test::Operator;
using roomdialogs_test::Pressed;
using Codes = std::vector<std::string>;

// Window ids of the room window and its dialogs; kTeam + n, kQuizzer + n, kCaptainBox + n and
// kCoCaptainBox + n address the nth toggle or box of a row.
enum {
    kSubButton = 6703, kTimerButton = 6708, kScoreSheetButton = 6709, kTeam = 7000, kQuizzer = 7010,
    kCafTeam = 7100, kAccepted = 7200, kCaptainBox = 6850, kCoCaptainBox = 6870, kNewCaptainCaf = 6707,
};

// Message boxes never show: each is recorded and answered OK.  Dialogs
// whose title is listed in answers are answered without showing; every
// other dialog shows as usual.
class DialogHook : public wxModalDialogHook
{
public:
    // One message box as it was raised: its message, caption and style bits, so tests can check
    // for wxICON_ERROR.
    struct Box { wxString text, caption; long style; };
    DialogHook() { Register(); }
    ~DialogHook() override { Unregister(); }

    std::vector<Box> boxes;
    // Dialog title to the id returned in place of showing it; answered lists the titles that were
    // answered this way, in order.
    std::map<wxString, int> answers;
    std::vector<wxString> answered;

protected:
    // wxID_NONE tells wx to show the dialog as usual, so only message boxes and titles listed in
    // answers are kept off the screen.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({box->GetMessage(), box->GetTitle(), box->GetMessageDialogStyle()});
            return wxID_OK;
        }
        // Matched on the exact title, so a dialog whose title changes is no longer answered.
        if (auto it = answers.find(dialog->GetTitle()); it != answers.end()) {
            answered.push_back(dialog->GetTitle());
            return it->second;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// The pointer is moved onto the target first so the simulated key goes to that window; the pump
// then lets its handlers run before the caller checks the result.
void TypeInto(wxWindow* target, int key)
{
    guitest::PointAt(target);
    wxUIActionSimulator sim;
    sim.Char(key);
    guitest::Pump(80);
}

// wxCheckBox::SetValue raises no event, so the box is flipped and the wxEVT_CHECKBOX event,
// carrying the new value in its int, is sent by hand for the dialog's handler to see.
void Check(wxDialog& dialog, int id)
{
    auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

bool Checked(wxDialog& dialog, int id)
{
    auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(id));
    // A box that is not there counts as unchecked.
    return box != nullptr && box->GetValue();
}

wxString LabelOf(wxDialog& dialog, int id)
{
    wxWindow* w = dialog.FindWindow(id);
    return w != nullptr ? w->GetLabel() : wxString("<none>");
}

class RoomCommands : public RoomFixture
{
protected:
    void Open(bool wesleyan = false, wxSize client = wxSize(1024, 768), const char* method = "Tournament")
    {
        MakeRoom(wesleyan, client);
        LineUp(method);
        Tick(0);
        // Keys typed later go to control 6706 of the room window, the one the tests' own messages
        // call Next Jump.
        guitest::PointAt(view->FindWindow(6706));
    }

    // The first two teams of the usual lineup only.
    void OpenWithTwoTeams()
    {
        MakeRoom(false, wxSize(1024, 768));
        GenericController& c = *theController;
        c.StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", "1");
        for (const rules_test::Step& s : rules_test::Lineup("Tournament")) {
            // Every step of team 2 is skipped except its Start, which leaves a quiz of two teams.
            if (s.team == 2 && s.op != rules_test::Op::Start)
                continue;
            if (s.op == rules_test::Op::Team)
                c.SetTeamName(s.team, s.seat, s.text);
            else if (s.op == rules_test::Op::Quizzer)
                c.SetQuizzerName(s.team, s.seat, s.text);
        }
        ASSERT_EQ(theModel->GetNumberOfTeams(), 2);
        view->ReloadNames();
        view->RefreshBoard();
        Tick(0);
        guitest::PointAt(view->FindWindow(6706));
    }

    // A room key that opens a dialog the operator then works through.
    void Command(int key, Operator& op)
    {
        // Begin comes before the key, since the dialog opens modally and the operator's steps must
        // be waiting when it does.
        op.Begin();
        TypeInto(view->FindWindow(6706), key);
        EXPECT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 15000)) << "a dialog never came up";
        guitest::Pump(50);
    }

    // Rows "team|quizzer|event" of the quiz in hand, in order.
    Codes Rows()
    {
        return QueryRows(dbPath, "select team, quizzer, event from quiz where tdrri="
                                     + std::to_string(theModel->GetTdrri()) + " order by question, eventnum");
    }
    Codes NewCodes(size_t from)
    {
        const Codes all = AllCodes();
        // The min keeps an index past the end from running off the list; it then gives no codes.
        return Codes(all.begin() + std::min(from, all.size()), all.end());
    }

    DialogHook hook;
};

// ---- time-out ------------------------------------------------------------------

TEST_F(RoomCommands, TimeOutByKeysCountsDownAndStoresOneTimeOutPerTeam)
{
    Open();
    size_t before = AllCodes().size();
    Operator op;
    op.Then("Zorvane Timeout", [&](wxDialog& d) {
        // Key '2' picks the second team, id kTeam + 1.
        TypeInto(d.FindWindow(wxID_OK), '2');
        EXPECT_TRUE(Pressed(d, kTeam + 1));
        EXPECT_FALSE(Pressed(d, kTeam));
        Tick(150);   // the room timer steps once more than 100 ms have passed
        EXPECT_EQ(view->TimerLabel()->GetLabel(), "60");
        for (int i = 0; i < 10; ++i)
            Tick();
        EXPECT_EQ(view->TimerLabel()->GetLabel(), "59") << "the countdown runs while the dialog is open";
        Click(d, wxID_OK);
    });
    Command('t', op);
    EXPECT_EQ(NewCodes(before), Codes{"TO"});
    // A time-out row names the team and quizzer -1.
    EXPECT_EQ(Rows().back(), "1|-1|TO");
    EXPECT_EQ(view->GetCountdown(), -1) << "OK stops the countdown";
    EXPECT_EQ(theModel->GetTeamTimeouts(1), 1);

    // With three teams a team has one time-out.
    before = AllCodes().size();
    Operator again;
    again.Then("Zorvane Timeout", [&](wxDialog& d) {
        TypeInto(d.FindWindow(wxID_OK), '2');
        EXPECT_FALSE(Pressed(d, kTeam + 1)) << "a refused team does not stay picked";
        EXPECT_EQ(view->GetCountdown(), -1);
        Click(d, wxID_OK);
    });
    // Same team a second time, by the capital key: refused with a box and nothing stored.
    Command('T', again);
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(hook.boxes[0].text, "Too many timeouts used.");
    EXPECT_EQ(hook.boxes[0].caption, "Timeout");
    EXPECT_EQ(NewCodes(before), Codes{});
}

TEST_F(RoomCommands, TimeOutKeyOfAMissingTeamDoesNothing)
{
    OpenWithTwoTeams();
    const size_t before = AllCodes().size();
    Operator op;
    op.Then("Zorvane Timeout", [&](wxDialog& d) {
        EXPECT_EQ(d.FindWindow(kTeam + 2), nullptr);
        TypeInto(d.FindWindow(wxID_OK), '3');
        EXPECT_FALSE(Pressed(d, kTeam));
        EXPECT_FALSE(Pressed(d, kTeam + 1));
        // The countdown is still -2, so key '3' for the absent team neither started nor stopped
        // one.
        EXPECT_EQ(view->GetCountdown(), -2) << "no countdown started or stopped";
        TypeInto(d.FindWindow(wxID_OK), '1');
        EXPECT_TRUE(Pressed(d, kTeam)) << "the key of a team that is there picks it";
        // 'n' works as Cancel here: the countdown stops (-1) and nothing is stored.
        TypeInto(d.FindWindow(wxID_OK), 'n');
    });
    Command('t', op);
    EXPECT_TRUE(hook.boxes.empty());
    EXPECT_EQ(NewCodes(before), Codes{}) << "Cancel never records";
    EXPECT_EQ(view->GetCountdown(), -1);
}

TEST_F(RoomCommands, TimeOutTimerSteps)
{
    Open();
    TimeOutDialog d(view, wxID_ANY, "Zorvane Timeout");
    // Pairs of countdown before a click on the timer button and after it. Below 130 it goes to
    // 150, from 130 to 279 to 300, from 280 to 429 to 450, from 430 to 579 to 600, and from 580 up
    // it stops at -1; for example 140 gives 300.
    const std::pair<int, int> steps[] = {{-2, 150}, {-1, 150}, {129, 150}, {130, 300}, {140, 300},
                                         {279, 300}, {280, 450}, {429, 450}, {430, 600},
                                         {450, 600}, {579, 600}, {580, -1}, {600, -1}};
    for (const auto& [from, to] : steps) {
        view->SetTimer(from, 7);
        Click(d, kTimerButton);
        EXPECT_EQ(view->GetCountdown(), to) << from;
        // Each click also clears the hold set to 7 by SetTimer.
        EXPECT_EQ(view->GetHold(), 0) << from;
    }
}

TEST_F(RoomCommands, RefusedTeamRaisesTheOtherPickAndCountsOnlyLaterTeams)
{
    Open();
    // Team 1 now has its one time-out, so every pick of team 1 below is refused.
    const int i = theModel->AddQuizzerEvent(1, -1, "TO");
    theController->Rescore(i);
    struct Case { int picked; int countdownAfter; };
    // Team 1 is refused; the team picked before it is raised either way.
    for (const Case& c : {Case{0, -1}, Case{2, 600}}) {
        const size_t before = AllCodes().size();
        Operator op;
        op.Then("Zorvane Timeout", [&](wxDialog& d) {
            Click(d, kTeam + c.picked);
            ASSERT_TRUE(Pressed(d, kTeam + c.picked));
            EXPECT_EQ(view->GetCountdown(), 600);
            // A value no click produces, so the check after the refusal shows whether the refusal
            // touched the countdown.
            view->SetTimer(333, 0);
            Click(d, kTeam + 1);
            EXPECT_FALSE(Pressed(d, kTeam + 1)) << c.picked;
            EXPECT_FALSE(Pressed(d, kTeam + c.picked)) << c.picked;
            EXPECT_EQ(view->GetCountdown(), c.countdownAfter) << c.picked;
            Click(d, wxID_OK);
        });
        op.Begin();
        TimeOutDialog d(view, wxID_ANY, "Zorvane Timeout");
        EXPECT_EQ(d.ShowModal(), wxID_OK);
        EXPECT_TRUE(op.Done());
        // OK with nobody picked records nothing and stops the countdown.
        EXPECT_EQ(AllCodes().size(), before);
        EXPECT_EQ(view->GetCountdown(), -1);
    }
    // One "too many" box from each of the two cases.
    EXPECT_EQ(hook.boxes.size(), 2u);
}

// ---- substitution --------------------------------------------------------------

TEST_F(RoomCommands, SubstitutionByKeysSwapsAndSwapsBackWithTheCaptaincy)
{
    Open();
    const size_t before = AllCodes().size();
    Operator op;
    op.Then("Zorvane Substitution", [&](wxDialog& d) {
        EXPECT_TRUE(Pressed(d, kTeam)) << "the first team is picked at the start";
        TypeInto(d.FindWindow(wxID_OK), '2');
        EXPECT_TRUE(Pressed(d, kTeam + 1));
        EXPECT_FALSE(Pressed(d, kTeam));
        EXPECT_EQ(LabelOf(d, kQuizzer), "a - Fay");
        // 'a' picks the first quizzer toggle, which still shows the seat-0 name before Apply.
        TypeInto(d.FindWindow(wxID_OK), 'a');
        EXPECT_TRUE(Pressed(d, kQuizzer));
        Click(d, wxID_APPLY);
        EXPECT_EQ(LabelOf(d, kQuizzer), "a - Jay") << "the toggles show the swapped names";
        EXPECT_FALSE(Pressed(d, kQuizzer));
        TypeInto(d.FindWindow(wxID_OK), 'a');
        Click(d, wxID_APPLY);
        EXPECT_EQ(LabelOf(d, kQuizzer), "a - Fay");
        Click(d, wxID_CANCEL);
    });
    Command('s', op);
    // Fay, the captain, goes out to the last seat and comes back in.
    EXPECT_EQ(NewCodes(before), (Codes{"SB", "QN", "QN", "SC", "SB", "QN", "QN", "SC"}));
    const Codes rows = Rows();
    EXPECT_EQ(Codes(rows.end() - 8, rows.end()),
              (Codes{"1|0|SB", "1|0|QN", "1|4|QN", "1|4|SC", "1|0|SB", "1|0|QN", "1|4|QN", "1|0|SC"}));
    EXPECT_EQ(theModel->GetCaptainSeat(1), 0);
    EXPECT_EQ(theModel->GetQuizzerName(1, 0), "Fay");
    EXPECT_TRUE(hook.boxes.empty());
}

TEST_F(RoomCommands, SubstitutionWithoutAFifthQuizzerShowsTheErrorAndStoresNothing)
{
    Open();
    // Team 2's fifth seat is emptied, so no one is left to bring in.
    theController->SetQuizzerName(2, 4, "");
    const size_t before = AllCodes().size();
    Operator op;
    op.Then("Zorvane Substitution", [&](wxDialog& d) {
        TypeInto(d.FindWindow(wxID_OK), '3');
        TypeInto(d.FindWindow(wxID_OK), 'b');
        EXPECT_TRUE(Pressed(d, kQuizzer + 1));
        Click(d, wxID_OK);
    });
    Command('S', op);
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(hook.boxes[0].text, "Not enough quizzers on this team");
    EXPECT_EQ(hook.boxes[0].caption, "Substitution");
    EXPECT_TRUE(hook.boxes[0].style & wxICON_ERROR);
    EXPECT_EQ(NewCodes(before), Codes{});
}

TEST_F(RoomCommands, SubstitutionKeysOfHiddenTogglesDoNothing)
{
    OpenWithTwoTeams();
    // Seat 2 of team 0 is emptied. With only two teams the third team toggle is a hidden filler.
    theController->SetQuizzerName(0, 2, "");
    Operator op;
    op.Then("Zorvane Substitution", [&](wxDialog& d) {
        EXPECT_FALSE(d.FindWindow(kTeam + 2)->IsShown()) << "the filler";
        EXPECT_FALSE(d.FindWindow(kQuizzer + 2)->IsShown()) << "the empty seat";
        EXPECT_EQ(d.FindWindow(kQuizzer + 4), nullptr) << "no toggle for the last seat";
        // '3' is the absent team's key; 'e', 'c' and 'C' are keys of hidden or missing quizzer
        // toggles.
        for (int key : {'3', 'e', 'c', 'C'})
            TypeInto(d.FindWindow(wxID_OK), key);
        EXPECT_TRUE(Pressed(d, kTeam));
        // The unary plus turns the enum into int, so the braced list deduces as a list of int like
        // kTeam + 1 and the others.
        for (int id : {kTeam + 1, kTeam + 2, +kQuizzer, kQuizzer + 1, kQuizzer + 2, kQuizzer + 3})
            EXPECT_FALSE(Pressed(d, id)) << id;
        // A click on the picked team keeps it picked.
        Click(d, kTeam);
        EXPECT_TRUE(Pressed(d, kTeam));
        Click(d, wxID_CANCEL);
    });
    Command('s', op);
}

TEST_F(RoomCommands, WesleyanSubButtonAndKeyOpenTheSubstitution)
{
    Open(true);
    wxWindow* sub = view->FindWindow(kSubButton);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetLabel(), "&Sub");
    EXPECT_EQ(view->FindWindow(6712), nullptr) << "no Msg button";
    Operator byButton;
    byButton.Then("Zorvane Substitution", [&](wxDialog& d) { Click(d, wxID_CANCEL); });
    byButton.Begin();
    {
        guitest::PointAt(sub);
        wxUIActionSimulator sim;
        // A real mouse click, so the button's own handler opens the dialog.
        sim.MouseClick();
        EXPECT_TRUE(guitest::PumpUntil([&] { return byButton.Done(); }, 15000));
    }
    Operator byKey;
    byKey.Then("Zorvane Substitution", [&](wxDialog& d) { Click(d, wxID_CANCEL); });
    Command('S', byKey);
    EXPECT_TRUE(view->FindWindow(6706)->HasFocus()) << "focus back on Next Jump";
}

// ---- challenge, appeal and foul ------------------------------------------------

TEST_F(RoomCommands, AcceptedChallengeFromTheRoomWindowReversesTheRuling)
{
    Open();
    const int q = theModel->GetQuestionNumber();
    // Team 0 seat 2 answers wrong, stored as TE, and the question is closed before the challenge.
    theController->ScoreAnswer(0, 2, false, false);
    theController->FinishQuestion();
    ASSERT_EQ(StoredCodes(q).back(), "TE");
    Operator op;
    // 'c' with the pointer on control 7097 of the first dialog opens the challenge dialog. That
    // dialog comes up twice: first to pick the team, then to rule.
    op.Then("Zorvane Challenge/Appeal/Foul", [&](wxDialog& d) { TypeInto(d.FindWindow(7097), 'c'); })
        .Then("Zorvane Challenge", [&](wxDialog& d) { Click(d, kCafTeam); })
        .Then("Zorvane Challenge", [&](wxDialog& d) { Click(d, kAccepted); });
    Command('c', op);
    const Codes q1 = StoredCodes(q);
    EXPECT_NE(std::find(q1.begin(), q1.end(), "DE"), q1.end());
    EXPECT_EQ(std::find(q1.begin(), q1.end(), "TE"), q1.end()) << "the challenged ruling is re-coded";
    EXPECT_EQ(q1.back(), "TC") << "the reversed ruling";
    // The reversal is worth 20 to team 0.
    EXPECT_EQ(theModel->GetTeamScore(0), 20);
}

TEST_F(RoomCommands, FoulOutFromTheCommandSubstitutesInTournamentAndDarkensInPractice)
{
    struct Case { const char* method; bool substituted; };
    for (const Case& c : {Case{"Tournament", true}, Case{"Practice", false}}) {
        SCOPED_TRACE(c.method);
        // The first pass builds the room; the second lines up the same room again with the other
        // method.
        if (view == nullptr)
            Open(false, wxSize(1024, 768), c.method);
        else
            LineUp(c.method);
        // With SetFoulOut(1), the one foul given below brings up Foul Out!
        theModel->SetFoulOut(1);
        // Seat 2 of team 1 starts enabled, so the Practice pass can show it darkened.
        seats.enabledSeats[{1, 2}] = true;
        const size_t before = AllCodes().size();
        wxString announced;
        Operator op;
        op.Then("Zorvane Challenge/Appeal/Foul", [&](wxDialog& d) { TypeInto(d.FindWindow(7099), 'f'); })
            .Then("Zorvane Foul", [&](wxDialog& d) {
                Click(d, kCafTeam + 1);
                Click(d, kQuizzer + 2);
                Click(d, wxID_OK);
            })
            .Then("Foul Out!", [&](wxDialog& d) {
                announced = d.GetTitle();
                Click(d, wxID_OK);
            });
        Command('f', op);
        EXPECT_EQ(announced, "Foul Out!");
        const Codes codes = NewCodes(before);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), "F-");
        if (c.substituted) {
            // In Tournament the foul-out brings in the fifth quizzer, Jay, at seat 2 with SB and
            // two QN after the foul.
            EXPECT_EQ(Codes(codes.begin() + 1, codes.end()), (Codes{"SB", "QN", "QN"}));
            EXPECT_EQ(theModel->GetQuizzerName(1, 2), "Jay");
        } else {
            EXPECT_EQ(codes.size(), 1u);
            EXPECT_EQ(theModel->GetQuizzerName(1, 2), "Hal");
            EXPECT_FALSE(seats.Enabled(1, 2));
        }
        // In either pass no foul-out is left waiting once the dialogs close.
        EXPECT_FALSE(theController->IsFoulOutPending());
    }
}

// ---- new captain ---------------------------------------------------------------

class NewCaptain : public RoomCommands
{
protected:
    void SetUp() override
    {
        RoomCommands::SetUp();
        Open();
        // Team 0 plays without a fifth quizzer, so a quiz-out darkens the
        // seat instead of bringing someone in.
        theController->SetQuizzerName(0, 4, "");
        theModel->SetQuizOut(1);
    }

    // The captain (seat 0) and the co-captain (seat 1) quiz out; the second
    // question's end asks for a new captain through the window prompt.
    void QuizOutBothCaptains(Operator& op)
    {
        // The prompt is set only after the first quiz-out and Begin only before the second, so the
        // dialog the operator meets is the one the second question's end raises.
        Answer(0, 0);
        SetPrompt(&gui);
        op.Begin();
        Answer(0, 1);
        EXPECT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 15000));
    }

    void Answer(int team, int seat)
    {
        theController->ScoreAnswer(team, seat, false, true);
        theController->FinishQuestion();
    }

    // The window prompt's new-captain dialog; the quiz-out pop-ups are
    // left out, they are not what these tests look at.
    struct CaptainPrompt : GuiPrompt
    {
        // The quiz-out pop-ups are dropped so they neither block nor show.
        void RoomPopup(const wxString&, const wxString&, unsigned long) override {}
    } gui;
};

TEST_F(NewCaptain, ChoiceIsRecordedAndSurvivesAFullReplay)
{
    Operator op;
    int question = 0;
    op.Then("Select a new Captain", [&](wxDialog& d) {
        EXPECT_TRUE(Checked(d, kCaptainBox) && !d.FindWindow(kCaptainBox)->IsEnabled())
            << "the old captain shows checked and cannot be chosen";
        EXPECT_TRUE(Checked(d, kCoCaptainBox + 1) && !d.FindWindow(kCoCaptainBox + 1)->IsEnabled());
        EXPECT_FALSE(d.FindWindow(kCaptainBox + 4)->IsEnabled()) << "an empty seat";
        // OK with nobody chosen must raise exactly one box and keep the dialog modal.
        const size_t boxes = hook.boxes.size();
        Click(d, wxID_OK);
        EXPECT_EQ(hook.boxes.size(), boxes + 1);
        EXPECT_EQ(hook.boxes.back().text, "A new captain must be selected.");
        EXPECT_EQ(hook.boxes.back().caption, "New Captain");
        EXPECT_TRUE(d.IsModal()) << "the dialog stays open";
        // Checking co-captain on seat 2 clears its captain box; checking captain again clears the
        // co-captain. Seat 3 then becomes co-captain.
        Check(d, kCaptainBox + 2);
        Check(d, kCoCaptainBox + 2);
        EXPECT_FALSE(Checked(d, kCaptainBox + 2)) << "a seat is captain or co-captain, not both";
        Check(d, kCaptainBox + 2);
        EXPECT_FALSE(Checked(d, kCoCaptainBox + 2));
        Check(d, kCoCaptainBox + 3);
        question = theModel->GetQuestionNumber();
        EXPECT_EQ(theModel->GetCaptainSeat(0), 0) << "the dialog leaves the model alone";
        d.Close();   // the close box does what OK does
    });
    QuizOutBothCaptains(op);
    // The choice is stored as SC for the captain and SS, on seat 3, for the co-captain.
    EXPECT_EQ(StoredCodes(question), (Codes{"SC", "SS"}));
    EXPECT_EQ(Rows().back(), "0|3|SS");
    EXPECT_EQ(theModel->GetCaptainSeat(0), 2);
    EXPECT_EQ(theModel->GetCoCaptainSeat(0), 3);

    // A later foul replays the whole quiz; the captain stays and nobody is
    // asked again.
    hook.answers["Select a new Captain"] = wxID_OK;
    const int i = theModel->AddQuizzerEvent(1, 3, "F-");
    theController->Rescore(i);
    // Rescore from event 0 replays the whole quiz.
    theController->Rescore(0);
    Answer(1, 0);
    EXPECT_TRUE(hook.answered.empty());
    EXPECT_EQ(theModel->GetCaptainSeat(0), 2);
    EXPECT_EQ(theController->GetActingCaptain(0), 2);
}

// Whether the toolkit shows the window.  wx's own flag is not enough here:
// on a loaded display the map notice of a dialog just shown can arrive after
// it was hidden again, and wx then takes the window for shown.
bool VisibleOnScreen(wxWindow* window)
{
    using Visible = int (*)(void*);
    // The GTK function is looked up at run time, once for the process, and called on the native
    // handle.
    static auto visible = reinterpret_cast<Visible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    EXPECT_NE(visible, nullptr);
    return visible != nullptr && visible(window->GetHandle()) != 0;
}

TEST_F(NewCaptain, ChallengeButtonEndsWithCancelAfterTheChallengeCloses)
{
    Answer(0, 0);
    // No prompt is set here, so nothing picks a new captain.
    Answer(0, 1);   // the fake prompt chose nobody
    Operator op;
    // The new-captain dialog's challenge button opens the challenge dialog over it; cancelling
    // that ends the new-captain dialog with wxID_CANCEL and no captain (-1).
    op.Then("Select a new Captain", [&](wxDialog& d) { Click(d, kNewCaptainCaf); })
        .Then("Zorvane Challenge/Appeal/Foul", [&](wxDialog& d) {
            EXPECT_FALSE(VisibleOnScreen(d.GetParent())) << "the new-captain dialog is hidden meanwhile";
            Click(d, wxID_CANCEL);
        });
    op.Begin();
    NewCaptainDialog d(0, view, wxID_ANY, "Select a new Captain");
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.Done());
    EXPECT_EQ(d.GetCaptain(), -1);

    // Through the prompt: Cancel asks again after a full replay.
    Operator twice;
    // After the cancel, the prompt asks again, and the second time seat 3 is chosen with OK.
    twice.Then("Select a new Captain", [&](wxDialog& dd) { Click(dd, kNewCaptainCaf); })
        .Then("Zorvane Challenge/Appeal/Foul", [&](wxDialog& dd) { Click(dd, wxID_CANCEL); })
        .Then("Select a new Captain", [&](wxDialog& dd) {
            Check(dd, kCaptainBox + 3);
            Click(dd, wxID_OK);
        });
    SetPrompt(&gui);
    twice.Begin();
    Answer(2, 0);
    EXPECT_TRUE(twice.Done());
    EXPECT_EQ(theModel->GetCaptainSeat(0), 3);
    EXPECT_EQ(theModel->GetCoCaptainSeat(0), 1) << "no co-captain chosen: the old one stays";
}

// ---- line-ups ------------------------------------------------------------------

TEST_F(RoomCommands, LineUpsStopsTheRecordingAndTheBoardShowsTheStoredLineup)
{
    Open();
    // 0 means the recording started.
    ASSERT_EQ(theController->StartRecording(300000), 0);
    const wxString recording = QuestionRecorder::RecordingFile(GetDataFolder(), theModel->GetQuestionNumber());
    Operator op;
    op.Then("Zorvane Line Ups", [&](wxDialog& d) {
        EXPECT_TRUE(wxFileName::FileExists(recording)) << "the recording was stopped and saved first";
        auto* lineup = dynamic_cast<LineupDialog*>(&d);
        ASSERT_NE(lineup, nullptr);
        // ChangeValue raises no text event, so only OK's handler takes the name from the field.
        lineup->GetTeamCombo(0)->ChangeValue("Falcons");
        Click(d, wxID_OK);
    });
    Command('l', op);
    EXPECT_EQ(theModel->GetTeamName(0), "Falcons");
    EXPECT_EQ(view->TeamNameLabel(0)->GetLabel(), "Falcons");
    EXPECT_TRUE(view->FindWindow(6706)->HasFocus());
}

// ---- how the dialogs look ------------------------------------------------------

TEST_F(RoomCommands, Screenshots)
{
    for (const wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        // The first size opens the room; the second replaces the window at the new size with the
        // same quiz.
        if (view == nullptr)
            Open(false, size);
        else
            ReplaceWindow(size);
        const wxString tag = wxString::Format("-%dx%d", size.x, size.y);

        Operator sub;
        sub.Then("Zorvane Substitution", [&](wxDialog& d) {
            Click(d, kTeam + 2);
            Click(d, kQuizzer + 1);
            roomdialogs_test::SaveWindowShot(&d, "substitution" + tag);
            Click(d, wxID_CANCEL);
        });
        Command('s', sub);

        Operator timeOut;
        timeOut.Then("Zorvane Timeout", [&](wxDialog& d) {
            Click(d, kTeam + 2);
            Tick(150);
            // After Tick(150), 35 more ticks bring the timer label to 57.
            for (int i = 0; i < 35; ++i)
                Tick();
            roomdialogs_test::SaveWindowShot(&d, "timeout-running" + tag);
            roomdialogs_test::SaveWindowShot(view, "timeout-room" + tag);
            EXPECT_EQ(view->TimerLabel()->GetLabel(), "57");
            Click(d, wxID_CANCEL);
        });
        Command('t', timeOut);

        Operator challenge;
        challenge.Then("Zorvane Challenge/Appeal/Foul", [&](wxDialog& d) { Click(d, 7097); })
            .Then("Zorvane Challenge", [&](wxDialog& d) { Click(d, kCafTeam + 1); })
            .Then("Zorvane Challenge", [&](wxDialog& d) {
                roomdialogs_test::SaveWindowShot(&d, "challenge-ruling" + tag);
                Click(d, wxID_CANCEL);
            });
        Command('c', challenge);

        Operator captain;
        captain.Then("Select a new Captain", [&](wxDialog& d) {
            Check(d, kCaptainBox + 2);
            roomdialogs_test::SaveWindowShot(&d, "new-captain" + tag);
            Click(d, wxID_OK);
        });
        // Begin comes before ShowModal, since ShowModal does not return until the operator has
        // pressed OK.
        captain.Begin();
        NewCaptainDialog d(1, view, wxID_ANY, "Select a new Captain");
        d.ShowModal();
        EXPECT_TRUE(captain.Done());
    }
}

} // namespace
} // namespace room_test
