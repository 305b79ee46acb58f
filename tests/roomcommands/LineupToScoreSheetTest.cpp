// A quiz from start to score sheet as the operator runs it on the room
// window: Line Ups typed and clicked in by hand, questions ruled by keys,
// then the score sheet.  Whatever the canvas shows must agree with the live
// model, with the rows stored in the tournament file and with a fresh
// replay of those rows; the dialogs are shot over the room window at
// 1024x768 and 1920x1080.
#include "../roomwindow/KeyedRoomFixture.h"
#include "../scoresheet/StationFixture.h"

#include "GenericController.h"
#include "LineupDialog.h"
#include "ScoreSheet.h"

#include <map>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace room_test {
namespace {

using Rows = std::vector<std::string>;

constexpr int kNextJump = 6706, kScoreSheetButton = 6709;

// Long names, as leagues type them: they must fit the lineup's fields and
// the sheet's blocks.
const char* const kTeams[3] = {"Pelicans of the Northern Shore", "Herons of the Great Lakes Region",
                               "Sandpipers of Coastal Carolina"};
const char* const kQuizzers[3][5] = {
    {"Bartholomew Richardson", "Christabel Montgomery", "Dmitri Vasquez Allen", "Evangeline Whitaker",
     "Fitzgerald Okonkwo"},
    {"Gwendolyn Harrington", "Hieronymus Castellano", "Isadora Fairweather", "Jebediah Lockhart",
     "Kassandra Villanueva"},
    {"Leopold Brightwater", "Maximilian Abernathy", "Nathaniel Thistlewood", "Octavia Pemberton",
     "Persephone Galloway"},
};

// A message box in this walk-through is a fault (a refused lineup, a failed
// store): it is recorded and answered, so the test fails instead of waiting.
class NoBoxes : public wxModalDialogHook
{
public:
    NoBoxes() { Register(); }
    ~NoBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            ADD_FAILURE() << "unexpected box \"" << box->GetTitle() << "\": " << box->GetMessage();
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

void TypeText(wxComboBox* combo, const char* text)
{
    guitest::PointAt(combo);
    wxUIActionSimulator sim;
    sim.Text(text);
    guitest::Pump(60);
}

class LineupToScoreSheet : public KeyedRoomFixture
{
protected:
    // What the operator sees: the room window with the open dialog drawn
    // over it where it stands on the screen.  Each window is read from its
    // own pixels (a grab of the screen can hold stale pixels).
    void ShootOverRoom(wxDialog& dialog, const wxString& name)
    {
        const wxString path = guitest::SaveScreenshotWithOver(view, &dialog, name);
        EXPECT_FALSE(path.empty()) << name;
        const wxSize size = view->GetSize();
        // The dialog must fit the room window: nothing of it off the screen
        // the operator has.
        const wxRect room(view->GetScreenPosition(), size);
        EXPECT_TRUE(room.Contains(dialog.GetScreenRect())) << name << ": dialog " << dialog.GetScreenRect().width
                                                           << "x" << dialog.GetScreenRect().height;
    }

    // Types every name and clicks the captain (seat 0) and co-captain
    // (seat 1) boxes of each column.
    static void FillByHand(LineupDialog& d)
    {
        for (int c = 0; c < 3; ++c) {
            // The team first: a typed team name blanks quizzers not in its roster.
            TypeText(d.GetTeamCombo(c), kTeams[c]);
            for (int s = 0; s < 5; ++s)
                TypeText(d.GetQuizzerCombo(c, s), kQuizzers[c][s]);
            guitest::ClickWithMouse(d.GetCaptainBox(c, 0));
            guitest::ClickWithMouse(d.GetCoCaptainBox(c, 1));
        }
    }

    // The dialog of the given kind and title that open brings up; act runs
    // on it while it is modal.
    template <class Dialog>
    void Through(const wxString& title, const std::function<void()>& open, const std::function<void(Dialog&)>& act)
    {
        Operator op;
        op.Then(title, [&](wxDialog& d) {
            auto* dialog = dynamic_cast<Dialog*>(&d);
            ASSERT_NE(dialog, nullptr) << title;
            act(*dialog);
        });
        op.Begin(90000);
        open();
        EXPECT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 90000)) << title << " did not come up";
        EXPECT_TRUE(guitest::PumpUntil([&] { return !IsModalShown(); }, 90000)) << title;
        guitest::Pump(50);
    }

    // Line Ups by its key.
    void LineUps(const std::function<void(LineupDialog&)>& act)
    {
        guitest::PointAt(view->FindWindow(kNextJump));
        Through<LineupDialog>("Zorvane Line Ups", [] { wxUIActionSimulator().Char('l'); }, act);
    }

    // Score Sheet by its button (it has no key).
    void ScoreSheet(const std::function<void(ScoreSheetDialog&)>& act)
    {
        Through<ScoreSheetDialog>("Zorvane Score Sheets",
                                  [this] { guitest::ClickWithMouse(view->FindWindow(kScoreSheetButton)); }, act);
    }

    static bool IsModalShown()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal())
                return true;
        return false;
    }

    // A seat key on the room window; ruling are the keys typed into the
    // jump dialog, bonus (when given) those of the bonus dialog.
    void Jump(int key, std::vector<int> ruling, std::vector<int> bonus = {})
    {
        guitest::PointAt(view->FindWindow(kNextJump));
        Operator op;
        op.Then("Zorvane What a Jump!", RuleWith(std::move(ruling)));
        if (!bonus.empty())
            op.Then("Bonus!", RuleWith(std::move(bonus)));
        Type(key, &op);
        EXPECT_TRUE(guitest::PumpUntil([&] { return !IsModalShown(); }, 10000));
    }

    // The team totals printed on a drawing of the canvas's sheet ("%3d" at
    // the foot of each team's block; five rows per block).
    static std::vector<int> SheetTotals(const ScoreSheetCanvas& canvas)
    {
        const station_test::Drawing sheet = station_test::DrawSheet(canvas.GetSource());
        std::vector<int> totals;
        for (int t = 0; t < 3; ++t) {
            const int y = 65 + 250 * t + 99 + 95;
            const auto found = sheet.TextsAt(45 + 930, y, y + 19);
            EXPECT_EQ(found.size(), 1u) << "team " << t;
            totals.push_back(found.empty() ? -9999 : std::stoi(found[0].text));
        }
        return totals;
    }

    Rows Stored(const std::string& columns, const std::string& where)
    {
        return QueryRows(dbPath, "select " + columns + " from quiz where tdrri=" + std::to_string(theModel->GetTdrri())
                                     + " and " + where + " order by question, eventnum");
    }

    NoBoxes noBoxes;
};

TEST_F(LineupToScoreSheet, LinedUpByHandPlayedByKeysTotalsAgreeEverywhere)
{
    MakeRoom(false, wxSize(1024, 768));
    theController->StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", "1");
    view->ReloadNames();
    view->RefreshBoard();
    Tick(0);
    const int game = theModel->GetTdrri();

    LineUps([&](LineupDialog& d) {
        FillByHand(d);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(d.GetTeamCombo(c)->GetValue(), kTeams[c]);
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ(d.GetQuizzerCombo(c, s)->GetValue(), kQuizzers[c][s]) << c << "," << s;
        }
        ShootOverRoom(d, "room-lineup-1024x768");
        guitest::ClickWithMouse(d.FindWindow(wxID_OK));
    });

    ASSERT_EQ(theModel->GetTdrri(), game) << "the running quiz took the lineup";
    ASSERT_EQ(theModel->GetNumberOfTeams(), 3);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(theModel->GetTeamName(t), kTeams[t]);
        EXPECT_EQ(view->TeamNameLabel(t)->GetLabel(), kTeams[t]) << "the board shows the new lineup";
        EXPECT_EQ(theModel->GetCaptainSeat(t), 0);
        EXPECT_EQ(theModel->GetCoCaptainSeat(t), 1);
    }
    EXPECT_EQ(Stored("name, team, quizzer", "event='TN'"),
              (Rows{std::string(kTeams[0]) + "|0|0", std::string(kTeams[1]) + "|1|1",
                    std::string(kTeams[2]) + "|2|2"}));
    EXPECT_EQ(Stored("name", "event='QN' and team=2 and quizzer=4"), Rows{kQuizzers[2][4]});
    lineUpRows = AllCodes().size();

    // The first seat key of a room only wakes the board.
    Type('1');
    ASSERT_TRUE(Rulings().empty());
    Jump('1', {'c'});                  // team 0 seat 1 correct
    Jump('6', {'e'}, {'c', 'e'});      // team 1 seat 1 errs; bonus: team 0 right, team 2 wrong
    Jump('8', {'c'});                  // team 1 seat 3 correct
    Jump('2', {'c'});                  // team 0 seat 2 correct
    EXPECT_EQ(Rulings("team || '/' || quizzer || ' ' || event"),
              (Rows{"0/1 TC", "1/1 TE", "0/1 BC", "2/1 BE", "1/3 TC", "0/2 TC"}));
    EXPECT_EQ(theModel->GetQuestionNumber(), 5);

    // What the stored rows are worth: this early in a quiz a first error and
    // a missed bonus cost nothing.
    const std::map<std::string, int> worth = {{"TC", 20}, {"BC", 10}, {"TE", 0}, {"BE", 0}};
    std::vector<int> fromRows(3, 0);
    for (const std::string& row : Rulings("team || ' ' || event"))
        fromRows[std::stoi(row)] += worth.at(row.substr(row.find(' ') + 1));

    std::vector<int> live;
    for (int t = 0; t < 3; ++t)
        live.push_back(theModel->GetTeamScore(t));
    EXPECT_EQ(live, (std::vector<int>{50, 20, 0}));
    EXPECT_EQ(live, fromRows);

    // A replay of the stored rows in a model of its own, as the officials'
    // pages make one.
    std::unique_ptr<GenericModel> fresh = GenericModel::CreateReplayModel();
    std::unique_ptr<GenericController> replay = GenericController::CreateFor(ControllerLinks::Replay(*fresh));
    fresh->ClearScoreTable();
    fresh->ResetRuleOptions();
    replay->LoadQuiz(game, false);
    std::vector<int> replayed;
    for (int t = 0; t < 3; ++t)
        replayed.push_back(fresh->GetTeamScore(t));
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(rules_test::Snapshot(*fresh), rules_test::Snapshot(*theModel));

    const std::string before = rules_test::Snapshot(*theModel);
    ScoreSheet([&](ScoreSheetDialog& d) {
        EXPECT_TRUE(d.GetCanvas()->IsShownOnScreen());
        EXPECT_EQ(d.GetCanvas()->GetSource().Model(), theModel) << "the room's sheet is the live quiz's";
        EXPECT_EQ(SheetTotals(*d.GetCanvas()), live);
        ShootOverRoom(d, "room-scoresheet-1024x768");
        guitest::ClickWithMouse(d.FindWindow(wxID_CANCEL));   // Done
    });
    EXPECT_EQ(rules_test::Snapshot(*theModel), before) << "looking at the sheet changes nothing";
    EXPECT_EQ(AllCodes().size(), lineUpRows + 6);

    // The same dialogs over a full-HD room window.
    ReplaceWindow(wxSize(1920, 1080));
    LineUps([&](LineupDialog& d) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(d.GetQuizzerCombo(c, 4)->GetValue(), kQuizzers[c][4]);
        ShootOverRoom(d, "room-lineup-1920x1080");
        guitest::ClickWithMouse(d.FindWindow(wxID_CANCEL));
    });
    ScoreSheet([&](ScoreSheetDialog& d) {
        EXPECT_EQ(SheetTotals(*d.GetCanvas()), live);
        ShootOverRoom(d, "room-scoresheet-1920x1080");
        guitest::ClickWithMouse(d.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(AllCodes().size(), lineUpRows + 6) << "Cancel and Done store nothing";
}

}  // namespace
}  // namespace room_test
