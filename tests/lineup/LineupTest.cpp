// The lineup dialog against a real tournament file: its rules, the captain
// boxes, the team-changed step, storing, reading a stored lineup back and
// the quiz navigation.
#include "../scoresheet/StationFixture.h"

#include <thread>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "LineupDialog.h"
#include "QuizChoosers.h"
#include "ScheduleInfo.h"
#include "ZvClock.h"

using namespace station_test;

namespace {

// Quiz chooser, rule options and export as the test sets them up.
class FakeChoosers : public QuizChoosers
{
public:
    // Records each call's mode and title in call order, so a test can read back() to see which
    // chooser a button opened. It copies the preset `choice` into the caller's out parameter and
    // returns `answer`, so nothing waits for the operator.
    int ChooseQuiz(int mode, wxWindow*, const wxString& title, QuizChoice& c) override
    {
        modes.push_back(mode);
        titles.push_back(title);
        c = choice;
        return answer;
    }
    // Runs `onOptions`, if a test set one, while the options window would be open; this is how a
    // test changes a rule between opening and closing it.
    int ShowRuleOptions(wxWindow*, const wxString&) override
    {
        if (onOptions)
            onOptions();
        return 5100;
    }
    // Set by a test before it clicks a chooser button. Its last member is -1 in the new-quiz cases
    // and a stored game's tdrri in the load cases.
    QuizChoice choice;
    int answer = 5100;
    // Filled in call order by ChooseQuiz; `titles` below runs parallel to it.
    std::vector<int> modes;
    std::vector<wxString> titles;
    // Empty by default, so ShowRuleOptions then changes nothing.
    std::function<void()> onOptions;
};

// Fixture for every lineup test: a station from StationFixture with the fake choosers and a held
// clock put in place for the test's whole run.
class LineupTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // From here on, the dialog's quiz and rule choosers go to `choosers`, whose preset answers
        // each test controls.
        SetQuizChoosers(&choosers);
        // The held clock never moves unless a test moves it, so a timed commit logs zero seconds
        // (checked in ColumnsWithoutATeamPassNothingOn).
        zv::SetClock(&clock);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp. Every ScheduleInfo is marked and then purged so that
        // entries added by one test, as NextQuizFollowsTheSchedule does, do not reach the next
        // test.
        zv::SetClock(nullptr);
        SetQuizChoosers(nullptr);
        ScheduleInfo::MarkAll();
        ScheduleInfo::PurgeMarked();
        StationFixture::TearDown();
    }

    // Builds the dialog with no parent, shows it and pumps the event loop so its first layout and
    // handlers have run before a test reads a box. The returned pointer owns the dialog; tests
    // destroy it by resetting the pointer.
    std::unique_ptr<LineupDialog> Open()
    {
        auto d = std::make_unique<LineupDialog>(nullptr, wxID_ANY, "Zorvane Line Ups");
        d->Show();
        guitest::Pump(50);
        return d;
    }

    // Fills a column: team name, quizzers, captain and co-captain seats
    // (-1: none).
    static void Fill(LineupDialog& d, int column, const wxString& team, std::vector<wxString> quizzers,
                     int captain = 0, int coCaptain = 1)
    {
        // ChangeValue sets the text without a text-changed event, so the team-changed step does
        // not run and the seats written next are not blanked against a roster.
        d.GetTeamCombo(column)->ChangeValue(team);
        // All five seats are written: seats past the end of `quizzers` are emptied. A captain or
        // co-captain of -1 leaves every box of that kind clear, since `s` is never -1.
        for (int s = 0; s < 5; ++s) {
            d.GetQuizzerCombo(column, s)->ChangeValue(s < static_cast<int>(quizzers.size()) ? quizzers[s] : "");
            // wxCheckBox::SetValue sends no click event, so the dialog's box rules do not run here
            // and Fill can set any combination of boxes.
            d.GetCaptainBox(column, s)->SetValue(s == captain);
            d.GetCoCaptainBox(column, s)->SetValue(s == coCaptain);
        }
    }

    // Sends a button event with `id` straight to the dialog's handler, with the child of that id
    // as its source. It runs synchronously, so any message box the handler shows must be expected
    // by a surrounding wxTEST_DIALOG.
    static void Click(wxWindow* target, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(target->FindWindow(id));
        target->GetEventHandler()->ProcessEvent(click);
    }

    // The whole current log file, for substring checks.
    std::string Log() const { return ReadFile(theLog->currentPath()); }

    // Every row of game `game`, each as "event|name|team|quizzer", in question then eventnum
    // order. Comparing the list before and after a commit shows exactly which rows the commit
    // added.
    std::vector<std::string> Events(int game)
    {
        return QueryRows(dbPath, "select event,name,team,quizzer from quiz where tdrri=" + std::to_string(game)
                                     + " order by question,eventnum");
    }

    FakeChoosers choosers;
    zv::ManualClock clock{1700000000};
};

// ---- rules --------------------------------------------------------------------------

TEST_F(LineupTest, RulesRefuseOrAcceptAsListed)
{
    // One column of a case: team text, seat texts, captain and co-captain seat (-1: none).
    struct Column { const char* team; std::vector<wxString> quizzers; int captain, coCaptain; };
    struct Case { const char* what; std::vector<Column> columns; bool accepted; };
    // Read against the cases: a co-captain is needed once a team has two quizzers, but one quizzer
    // with only a captain passes. Names in a column whose team box is empty are ignored, even "x"
    // beside "X". The same quizzer in two columns passes, while case-only duplicates within a
    // column or between team names are refused.
    const Case cases[] = {
        {"three full teams", {{"A", {"a1", "a2"}, 0, 1}, {"B", {"b1"}, 0, -1}, {"C", {"c1", "c2", "c3"}, 2, 0}}, true},
        {"team names differ only in case", {{"Eagles", {"a"}, 0, -1}, {"eagles", {"b"}, 0, -1}}, false},
        {"same quizzer in two seats, other case", {{"A", {"Ann", "ann"}, 0, 1}}, false},
        {"same quizzer in two columns", {{"A", {"Ann"}, 0, -1}, {"B", {"Ann"}, 0, -1}}, true},
        {"the separator as a name", {{"A", {"Ann", "-------------------------"}, 0, 1}}, false},
        {"two quizzers, captain, no co-captain", {{"A", {"a1", "a2"}, 0, -1}}, false},
        {"one quizzer with a captain", {{"A", {"a1"}, 0, -1}}, true},
        {"no captain", {{"A", {"a1"}, -1, -1}}, false},
        {"captain on an empty seat only", {{"A", {"a1", "", "a3"}, 1, 2}}, false},
        {"team without quizzers", {{"A", {}, -1, -1}}, false},
        {"no team at all", {{"", {"x", "x"}, -1, -1}}, false},
        {"names in a column without a team", {{"A", {"a1"}, 0, -1}, {"", {"x", "X"}, -1, -1}}, true},
        {"quotes only as a team name", {{"'\"", {"a1"}, 0, -1}}, false},
    };
    // Each case starts from a freshly played quiz and a new dialog, so one case's entries cannot
    // leak into the next.
    for (const Case& c : cases) {
        PlayQuiz();
        auto d = Open();
        for (int col = 0; col < 3; ++col) {
            if (col < static_cast<int>(c.columns.size()))
                Fill(*d, col, c.columns[col].team, c.columns[col].quizzers, c.columns[col].captain,
                     c.columns[col].coCaptain);
            else
                Fill(*d, col, "", {}, -1, -1);
        }
        // CommitLineup returns whether the lineup was taken; the case text names any failing case.
        EXPECT_EQ(d->CommitLineup(), c.accepted) << c.what;
    }
}

TEST_F(LineupTest, ARefusalShowsTheLineupTextAndKeepsEveryEntry)
{
    PlayQuiz();
    auto d = Open();
    Fill(*d, 0, "Eagles", {"Ann", "Ben"}, 0, -1);
    // ExpectBox records the caption, text and style of the box it answers into `seen`.
    SeenBox seen;
    {
        wxTEST_DIALOG(Click(d.get(), wxID_OK), ExpectBox(seen));
    }
    EXPECT_EQ(seen.caption, "Lineup");
    // Here only the co-captain is lacking, yet the text names every rule, including the
    // question-number limit.
    EXPECT_EQ(seen.message,
              "There must be at least one team and at least one quizzer\nper team with a designated captain and "
              "co-captain.\nAlso, check to make sure the quizzer names are unique.\nMake sure the Question # < 21.");
    // After the refusal the dialog stays open with every entry as typed, so the operator can
    // correct it.
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(d->GetTeamCombo(0)->GetValue(), "Eagles");
    EXPECT_EQ(d->GetQuizzerCombo(0, 1)->GetValue(), "Ben");
    EXPECT_TRUE(d->GetCaptainBox(0, 0)->GetValue());
}

// Real mouse clicks through wxUIActionSimulator, so the dialog's own checkbox handlers run, unlike
// the SetValue calls in Fill.
TEST_F(LineupTest, CaptainBoxesClickedWithTheMouse)
{
    PlayQuiz();
    auto d = Open();
    // Moved to a fixed spot and pumped so screen rectangles are settled before click() computes a
    // centre from them.
    d->Move(0, 0);
    guitest::Pump(100);
    wxUIActionSimulator sim;
    // Clicks the centre of `w`'s screen rectangle. It pumps between the move and the click, and
    // again after, so the dialog's handler has run before the next check.
    auto click = [&](wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        guitest::Pump(30);
        sim.MouseClick();
        guitest::Pump(80);
    };
    // Column 1 is Hawks: captain seat 0, co-captain seat 1.
    ASSERT_EQ(d->GetTeamCombo(1)->GetValue(), "Hawks");
    ASSERT_TRUE(d->GetCaptainBox(1, 0)->GetValue());
    // Seat 1 held the co-captain; making it captain clears the old captain box at seat 0 and this
    // seat's own co-captain box, so no seat holds both and a column has one captain.
    click(d->GetCaptainBox(1, 1));        // the co-captain's seat becomes captain
    EXPECT_TRUE(d->GetCaptainBox(1, 1)->GetValue());
    EXPECT_FALSE(d->GetCaptainBox(1, 0)->GetValue());
    EXPECT_FALSE(d->GetCoCaptainBox(1, 1)->GetValue());
    click(d->GetCaptainBox(1, 1));        // clicking it again keeps it
    EXPECT_TRUE(d->GetCaptainBox(1, 1)->GetValue());
    // ChangeValue sends no event, so seat 4 is empty without the dialog reacting to the change.
    d->GetQuizzerCombo(1, 4)->ChangeValue("");
    // A co-captain box beside an empty seat refuses the click and stays clear.
    click(d->GetCoCaptainBox(1, 4));      // no quizzer there
    EXPECT_FALSE(d->GetCoCaptainBox(1, 4)->GetValue());
    // A seat with a quizzer takes the co-captain; the captain chosen above at seat 1 stays put.
    click(d->GetCoCaptainBox(1, 3));
    EXPECT_TRUE(d->GetCoCaptainBox(1, 3)->GetValue());
    EXPECT_TRUE(d->GetCaptainBox(1, 1)->GetValue());   // other column boxes untouched
    EXPECT_TRUE(d->GetCaptainBox(0, 0)->GetValue());
}

// Types the team name key by key, so the dialog sees a text-changed event for each prefix as it is
// typed.
TEST_F(LineupTest, TypingATeamNameBlanksQuizzersNotInItsRoster)
{
    PlayQuiz();
    // Robins' roster is Cal and Zoe, so of the Eagles only Cal would belong to the typed team.
    M().AddToTeamRoster("Robins", "Cal");
    M().AddToTeamRoster("Robins", "Zoe");
    auto d = Open();
    d->Move(0, 0);
    guitest::Pump(100);
    wxComboBox* team = d->GetTeamCombo(0);
    guitest::PointAt(team);
    // Selects the old text "Eagles" so the simulated typing replaces it.
    team->SelectAll();
    wxUIActionSimulator sim;
    sim.Text("Robins");
    guitest::Pump(150);
    EXPECT_EQ(team->GetValue(), "Robins");
    // Every keystroke runs the step: on the way through "R", "Ro", ...
    // every Eagle left the column.
    auto seats = [&] {
        std::vector<wxString> names;
        for (int s = 0; s < 5; ++s)
            names.push_back(d->GetQuizzerCombo(0, s)->GetValue());
        return names;
    };
    // All five seats end blank, Cal included: at "R" no roster knew any Eagle, so each was blanked
    // long before "Robins" was complete.
    EXPECT_EQ(seats(), std::vector<wxString>(5));
    // The seat lists now offer the Robins roster.
    EXPECT_NE(d->GetQuizzerCombo(0, 0)->FindString("Zoe"), wxNOT_FOUND);

    // Choosing the team from the list keeps its own quizzers.
    d->GetQuizzerCombo(0, 0)->ChangeValue("Ann");
    d->GetQuizzerCombo(0, 2)->ChangeValue("cal");
    team->ChangeValue("Eagles");
    wxCommandEvent chosen(wxEVT_COMBOBOX, team->GetId());
    chosen.SetEventObject(team);
    chosen.SetString("Robins");
    team->ChangeValue("Robins");
    team->GetEventHandler()->ProcessEvent(chosen);
    // Ann is blanked and "cal" is kept in its typed case: the roster match ignores case and leaves
    // the text as entered.
    EXPECT_EQ(seats(), (std::vector<wxString>{"", "", "cal", "", ""}));
    // The step only touches the column whose team changed; column 1 still holds Fay.
    EXPECT_EQ(d->GetQuizzerCombo(1, 0)->GetValue(), "Fay");   // other columns untouched
}

// ---- storing --------------------------------------------------------------------------

TEST_F(LineupTest, ColumnsWithoutATeamPassNothingOn)
{
    // Column 1 holds names but no team; column 2 puts Wrens on seat set 2, with captain at seat 2
    // and co-captain at seat 0.
    PlayQuiz();
    const int game = M().GetTdrri();
    auto d = Open();
    Fill(*d, 0, "Eagles", {"Ann", "Ben"});
    Fill(*d, 1, "", {"Ghost", "Nobody"}, 0, 1);
    Fill(*d, 2, "Wrens", {"Kim", "Lou", "O'Brien"}, 2, 0);
    ASSERT_TRUE(d->CommitLineup());

    // Only the two named columns become teams. Wrens is the model's team 1 but keeps its column as
    // seat set 2.
    EXPECT_EQ(M().GetNumberOfTeams(), 2);
    EXPECT_EQ(M().GetTeamSeatSet(1), 2);
    // A TN row carries the team index in `team` and the seat set in `quizzer`: Wrens is team 1 on
    // seat set 2, and team slot 2 is stored with an empty name on seat set 0.
    EXPECT_EQ(QueryRows(dbPath, "select name,team,quizzer from quiz where tdrri=" + std::to_string(game)
                                    + " and event='TN' and name in ('Wrens','') order by eventnum"),
              (std::vector<std::string>{"Wrens|1|2", "|2|0"}));
    // Names typed beside an empty team box never reach the file, not even as rows of another game.
    EXPECT_TRUE(QueryRows(dbPath, "select * from quiz where name in ('Ghost','Nobody')").empty());
    // The apostrophe of a typed "O'Brien" is dropped when the name is stored.
    EXPECT_EQ(M().GetQuizzerName(1, 2), "OBrien");
    EXPECT_EQ(M().GetCaptainSeat(1), 2);
    EXPECT_EQ(M().GetCoCaptainSeat(1), 0);

    // The same lineup again stores nothing.
    const size_t rows = Events(game).size();
    auto again = Open();
    ASSERT_TRUE(again->CommitLineup());
    EXPECT_EQ(Events(game).size(), rows);
    // With the held clock the commit took no time.
    EXPECT_NE(Log().find("Lineup Dialog Took 0 seconds"), std::string::npos);
}

TEST_F(LineupTest, TheRunningQuizTakesALineupUpToQuestionTwenty)
{
    PlayQuiz();
    // Question 21 is refused and 20 accepted, so the running quiz takes a lineup change only up to
    // question 20.
    for (auto [question, accepted] : {std::pair{21, false}, {20, true}}) {
        M().SetQuestionNumber(question);
        auto d = Open();
        d->GetQuizzerCombo(0, 4)->ChangeValue(wxString::Format("New%d", question));
        EXPECT_EQ(d->CommitLineup(), accepted) << question;
        // Accepted or refused, no database bracket is left open afterwards.
        EXPECT_EQ(GetDatabaseDepth(), 0);
        // Seat 4 of column 0 held Eve; a refused commit leaves her in place, while an accepted one
        // puts the new name there.
        EXPECT_EQ(M().GetQuizzerName(0, 4), accepted ? wxString::Format("New%d", question) : wxString("Eve"));
    }
}

TEST_F(LineupTest, ANewQuizStartsBeforeAnyNameIsStored)
{
    PlayQuiz();
    const int old = M().GetTdrri();
    auto d = Open();
    choosers.choice = {"Fall", "Junior", "Room 9", "Round 2", "Practice", -1};
    // The create button only asks for the quiz and shows its texts; the header's fourth label
    // shows the chosen round before anything is stored.
    Click(d.get(), 6890);
    EXPECT_EQ(choosers.titles.back(), "Zorvane -- Create a New Quiz");
    EXPECT_EQ(d->GetHeaderLabel(3)->GetLabel(), "Round: Round 2");
    // The new quiz exists only after the commit: a new tdrri, the chosen round and rules method.
    ASSERT_TRUE(d->CommitLineup());
    ASSERT_NE(M().GetTdrri(), old);
    EXPECT_EQ(M().GetRound(), "Round 2");
    EXPECT_EQ(M().GetRulesMethod(), "Practice");
    const auto events = Events(M().GetTdrri());
    ASSERT_FALSE(events.empty());
    // The rules-method row comes first, before any name row of the new quiz.
    EXPECT_EQ(events[0].substr(0, 3), "RM|");
    // Once the first name row is found, the Eagles TN row (team 0, seat set 0) must be among the
    // rows; break keeps the check to one run.
    for (const std::string& e : events)
        if (e.rfind("TN|", 0) == 0 || e.rfind("QN|", 0) == 0) {
            EXPECT_NE(std::find(events.begin(), events.end(), "TN|Eagles|0|0"), events.end());
            break;
        }
}

// ---- read-back ---------------------------------------------------------------------------

TEST_F(LineupTest, ReadBackFillsTheDialogOnlyAndCancelKeepsTheRoomsQuiz)
{
    // A stored game: teams on seat sets 2 and 0, one "DE" row, no "SC" for
    // the second team.
    PlayQuiz();
    const int stored = M().GetTdrri();
    // Gus, Hawks' seat 1, is turned into a "DE" row, so reading back must not show him.
    RunSql(dbPath, "update quiz set event='DE' where tdrri=" + std::to_string(stored) + " and name='Gus'");
    // Eagles (team 0) moves to seat set 2 and Owls (team 2) to seat set 0, so the read-back must
    // place each team in the column of its seat set.
    RunSql(dbPath, "update quiz set quizzer=2 where tdrri=" + std::to_string(stored)
                       + " and event='TN' and team=0");
    RunSql(dbPath, "update quiz set quizzer=0 where tdrri=" + std::to_string(stored)
                       + " and event='TN' and team=2");
    // Without an "SC" row for Owls, the read-back has no captain to set for that column.
    RunSql(dbPath, "delete from quiz where tdrri=" + std::to_string(stored) + " and event='SC' and team=2");

    // The room now plays another quiz.
    Run(Join(Lineup("Tournament"), {{Op::Correct, 0, 0}}));
    const int live = M().GetTdrri();
    const std::string board = Snapshot(M());
    const int liveEvents = M().GetEventCount();

    auto d = Open();
    // Set before the read-back to show which captain boxes the read-back touches.
    d->GetCaptainBox(0, 3)->SetValue(true);
    // The last member names the stored game to read back; the other texts are not compared by this
    // test.
    choosers.choice = {"Spring", "Senior", "Room 1", "9", "", stored};
    Click(d.get(), 6891);
    // Load Quiz opens the chooser in mode 1.
    EXPECT_EQ(choosers.modes.back(), 1);
    EXPECT_EQ(choosers.titles.back(), "Zorvane -- Load another Quiz ");
    EXPECT_EQ(d->GetTeamCombo(2)->GetValue(), "Eagles");
    EXPECT_EQ(d->GetTeamCombo(0)->GetValue(), "Owls");
    EXPECT_EQ(d->GetQuizzerCombo(2, 0)->GetValue(), "Ann");
    EXPECT_TRUE(d->GetCaptainBox(2, 0)->GetValue());
    EXPECT_TRUE(d->GetCoCaptainBox(2, 1)->GetValue());
    EXPECT_EQ(d->GetQuizzerCombo(1, 1)->GetValue(), "");   // its row became "DE"
    EXPECT_TRUE(d->GetCaptainBox(0, 3)->GetValue());       // no "SC" for Owls: box left alone
    // The dialog now targets the stored game, though nothing has been committed.
    EXPECT_EQ(d->GetTargetTdrri(), stored);

    // The room's quiz is untouched, and after Cancel the next ruling is
    // stored as the next event of that quiz.
    EXPECT_EQ(Snapshot(M()), board);
    // Destroying the dialog without a commit leaves the room on its live quiz. The next ruling is
    // that quiz's next event, its only row at question 2.
    d.reset();
    Run({{Op::Correct, 1, 1}});
    EXPECT_EQ(M().GetEventCount(), liveEvents + 1);
    EXPECT_EQ(QueryRows(dbPath, "select count(*) from quiz where tdrri=" + std::to_string(live) + " and question=2"),
              std::vector<std::string>{"1"});
}

TEST_F(LineupTest, AChangedLineupReadsBackAsStored)
{
    // Three teams stored, then the lineup changed: a team dropped, or a
    // team kept under its name but moved to another column.
    struct Case { const char* what; const char* columns[3]; };
    const Case cases[] = {
        {"third team dropped", {"Eagles", "Hawks", ""}},
        {"second team moved to column 2", {"Eagles", "", "Hawks"}},
        {"first team dropped", {"", "Hawks", "Owls"}},
    };
    // Owls' last quizzer is given as "OBrien", the form a typed name is stored in, so the typed
    // and read-back texts can be compared directly.
    const std::vector<wxString> rosters[3] = {{"Ann", "Ben", "Cal", "Dee", "Eve"},
                                              {"Fay", "Gus", "Hal", "Ida", "Jay"},
                                              {"Kim", "Lou", "Max", "Ned", "OBrien"}};
    auto rosterOf = [&](const wxString& team) {
        return team == "Eagles" ? rosters[0] : team == "Hawks" ? rosters[1] : rosters[2];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayQuiz();
        const int game = M().GetTdrri();
        {
            auto d = Open();
            for (int col = 0; col < 3; ++col)
                Fill(*d, col, c.columns[col], *c.columns[col] ? rosterOf(c.columns[col]) : std::vector<wxString>{});
            ASSERT_TRUE(d->CommitLineup());
        }
        auto back = Open();
        // ReloadLineup reads game `game` from its rows into the dialog, replacing what Open
        // showed.
        back->ReloadLineup(game);
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(back->GetTeamCombo(col)->GetValue(), wxString(c.columns[col])) << "column " << col;
            const std::vector<wxString> roster =
                *c.columns[col] ? rosterOf(c.columns[col]) : std::vector<wxString>(5, wxString());
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ(back->GetQuizzerCombo(col, s)->GetValue(), roster[s]) << "column " << col << " seat " << s;
        }
        // The dialog is destroyed before TearDown, then SetUp gives the next case a fresh fixture.
        back.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(LineupTest, ChoosingTheQuizAlreadyShownChangesNothing)
{
    PlayQuiz();
    auto d = Open();
    d->GetQuizzerCombo(0, 0)->ChangeValue("Typed");
    // Same quiz as shown, with texts differing only in case and the same tdrri.
    choosers.choice = {"SPRING", "senior", "room 1", "1", "Practice", M().GetTdrri()};
    Click(d.get(), 6891);
    // Choosing the quiz already shown does no read-back, so the typed text survives.
    EXPECT_EQ(d->GetQuizzerCombo(0, 0)->GetValue(), "Typed");
    // The dialog takes the tournament in its stored form, "Spring", not the chosen "SPRING".
    EXPECT_EQ(d->GetTournament(), "Spring");
    // Create compares the rules method too: the same texts with another
    // method read the stored lineup back and take the method.
    Click(d.get(), 6890);
    // The rules method the create button compares differed, so the stored lineup replaced "Typed"
    // and the dialog took "Practice". The target stays on the room's game rather than -1.
    EXPECT_EQ(d->GetQuizzerCombo(0, 0)->GetValue(), "Ann");
    EXPECT_EQ(d->GetRulesMethod(), "Practice");
    EXPECT_EQ(d->GetTargetTdrri(), M().GetTdrri());
}

TEST_F(LineupTest, AFailingReadShowsItsBoxOnlyAfterTheBracketIsClosed)
{
    PlayQuiz();
    auto d = Open();
    RunSql(dbPath, "alter table quiz rename to quiz_away");
    bool otherThreadGotIn = false;
    SeenBox seen;
    {
        // While the error box is up, a second thread tries to open the database. It can only get
        // in if the reading code closed its database bracket before showing the box; join keeps
        // the box up until that thread is done.
        wxTEST_DIALOG(d->ReloadLineup(2), ExpectBox(seen, wxID_OK, [&] {
            std::thread other([&] {
                otherThreadGotIn = OpenDatabase(__FILE__, __LINE__);
                if (otherThreadGotIn)
                    CloseDatabase(__FILE__, __LINE__);
            });
            other.join();
        }));
    }
    RunSql(dbPath, "alter table quiz_away rename to quiz");
    EXPECT_EQ(seen.caption, "Lineup");
    EXPECT_EQ(seen.message, "Error while reading database.\nno such table: quiz");
    EXPECT_TRUE(seen.style & wxICON_ERROR);
    // Depth recorded by ExpectBox while the box showed: no bracket was open then.
    EXPECT_EQ(seen.databaseDepth, 0);
    EXPECT_TRUE(otherThreadGotIn);
    // The failed query is logged with the tdrri asked for, here 2.
    EXPECT_NE(Log().find("Unable to read db select * from quiz where tdrri = 2"), std::string::npos);
}

// ---- navigation --------------------------------------------------------------------------

TEST_F(LineupTest, NextQuizCountsTheRoundOnOrRefuses)
{
    struct Case { const char* round; const char* next; };
    // The number in the round goes up by one and any text after it is dropped: "Round 3b" gives
    // "Round 4", "7" gives "8". A round with no number, or "Round 0", is refused.
    const Case cases[] = {{"Round 9", "Round 10"}, {"Round 3b", "Round 4"}, {"7", "8"},
                          {"Final", nullptr}, {"Round 0", nullptr}};
    PlayQuiz();
    for (const Case& c : cases) {
        // The round is set both in the games table and in the model, so the dialog reads the same
        // round from either.
        RunSql(dbPath, "update games set round='" + std::string(c.round) + "' where tdrri="
                           + std::to_string(M().GetTdrri()));
        M().SetRound(c.round);
        auto d = Open();
        SeenBox unfinished, error;
        if (c.next != nullptr) {
            // The quiz is not done, so a Yes/No question comes first; answered Yes, the round
            // advances.
            wxTEST_DIALOG(Click(d.get(), 6892), ExpectBox(unfinished, wxID_YES));
            EXPECT_EQ(d->GetRound(), c.next) << c.round;
            // A next quiz is a new quiz (target -1): captain boxes are cleared but team names are
            // kept.
            EXPECT_EQ(d->GetTargetTdrri(), -1);
            EXPECT_FALSE(d->GetCaptainBox(0, 0)->GetValue());
            EXPECT_EQ(d->GetTeamCombo(0)->GetValue(), "Eagles");
        } else {
            // Refused: after the Yes comes an error box, and round and boxes stay as they were.
            wxTEST_DIALOG(Click(d.get(), 6892), ExpectBox(unfinished, wxID_YES), ExpectBox(error));
            EXPECT_EQ(error.message,
                      "Unable to determine what the next round # should be.\nPlease use the New Quiz Button.");
            EXPECT_EQ(d->GetRound(), c.round);
            EXPECT_TRUE(d->GetCaptainBox(0, 0)->GetValue());
        }
        EXPECT_EQ(unfinished.message,
                  "The current quiz isn't done.  Are you sure you want to go to the next quiz?");
        // No is the default button of the question.
        EXPECT_TRUE(unfinished.style & wxNO_DEFAULT);
    }
    // No: nothing changes.
    auto d = Open();
    SeenBox seen;
    wxTEST_DIALOG(Click(d.get(), 6892), ExpectBox(seen, wxID_NO));
    EXPECT_EQ(d->GetRound(), "Round 0");
}

TEST_F(LineupTest, NextQuizFollowsTheSchedule)
{
    PlayQuiz();
    const int first = M().GetTdrri();
    // UseImportedNames turns on following the schedule; the mutex is created before any entry is
    // added.
    WriteSettings("/UseImportedNames=TRUE\n");
    ScheduleInfo::CreateMutex();
    const wxArrayString officials(3, &wxEmptyString);
    auto teams = [](const char* a, const char* b, const char* c) {
        wxArrayString t;
        t.Add(a);
        t.Add(b);
        t.Add(c);
        return t;
    };
    // Three entries: rounds "1" and "Semi" in "Room 1", and round "2" of another room.
    ScheduleInfo::Add(new ScheduleInfo(1000, "Spring", "Senior", "Room 1", "1", teams("Eagles", "Hawks", "Owls"),
                                       officials, wxArrayString()));
    ScheduleInfo::Add(new ScheduleInfo(3000, "Spring", "Senior", "Room 1", "Semi", teams("Kites", "Hawks", "Rooks"),
                                       officials, wxArrayString()));
    ScheduleInfo::Add(new ScheduleInfo(2000, "Spring", "Senior", "room 2", "2", teams("X", "Y", "Z"), officials,
                                       wxArrayString()));
    // Kites' roster knows only Kay, so no Eagle stays in the column Kites takes.
    M().AddToTeamRoster("Kites", "Kay");

    auto d = Open();
    SeenBox unfinished;
    {
        wxTEST_DIALOG(Click(d.get(), 6892), ExpectBox(unfinished, wxID_YES));
    }
    // From round 1 of Room 1, Next Quiz takes the Semi entry of the same room, not the room 2
    // entry, with that entry's teams and a target of -1.
    EXPECT_EQ(d->GetRound(), "Semi");
    EXPECT_EQ(d->GetRoom(), "Room 1");
    EXPECT_EQ(d->GetTargetTdrri(), -1);
    EXPECT_EQ(d->GetTeamCombo(0)->GetValue(), "Kites");
    EXPECT_EQ(d->GetTeamCombo(2)->GetValue(), "Rooks");
    EXPECT_EQ(d->GetQuizzerCombo(0, 0)->GetValue(), "");   // Ann is no Kite
    // Hawks stay in column 1 under both entries, so Fay keeps her seat.
    EXPECT_EQ(d->GetQuizzerCombo(1, 0)->GetValue(), "Fay");

    // From the last round of the room: asked whether to go on anyway.
    M().SetRound("Semi");
    auto last = Open();
    SeenBox noNext;
    {
        wxTEST_DIALOG(Click(last.get(), 6892), ExpectBox(unfinished, wxID_YES), ExpectBox(noNext, wxID_NO));
    }
    EXPECT_EQ(noNext.message, "The server hasn't given us a next Quiz? Continue anyways?");
    EXPECT_EQ(last->GetRound(), "Semi");
    EXPECT_NE(first, -1);
}

TEST_F(LineupTest, OptionsTurnsRedAfterARuleChange)
{
    PlayQuiz();
    auto d = Open();
    const wxColour normal = d->GetOptionsButton()->GetBackgroundColour();
    EXPECT_NE(normal, wxColour(255, 0, 0));
    // Runs while the options window is open: the quiz-out number changes to 5, after which the
    // options button must be red.
    choosers.onOptions = [this] { M().SetQuizOut(5); };
    Click(d.get(), 6802);
    EXPECT_EQ(d->GetOptionsButton()->GetBackgroundColour(), wxColour(255, 0, 0));
    // Setting the number to 4 afterwards returns the button to the dialog's own colour.
    choosers.onOptions = [this] { M().SetQuizOut(4); };
    Click(d.get(), 6802);
    EXPECT_EQ(d->GetOptionsButton()->GetBackgroundColour(), d->GetBackgroundColour());
}

TEST_F(LineupTest, PlayedQuizTotalsAgreeWithTheScoreSheet)
{
    PlayQuiz();
    auto d = Open();
    // Long team and quizzer names, so the screenshots show how the dialog lays them out.
    Fill(*d, 0, "Pelicans of the Northern Shore", {"Bartholomew Richardson", "Christabel Montgomery", "Dmitri",
                                                   "Evangeline", "Fitzgerald"});
    Fill(*d, 1, "Herons of the Great Lakes Region", {"Gwendolyn", "Hieronymus", "Isadora", "Jebediah", "Kassandra"});
    Fill(*d, 2, "Sandpipers", {"Leopold", "Maximilian", "Nathaniel", "Octavia", "Persephone"});
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        d->Move(0, 0);
        guitest::Pump(100);
        // SaveScreenshot returns the saved path, which must not be empty for either size name.
        EXPECT_FALSE(guitest::SaveScreenshot(d.get(), wxString::Format("lineup-%dx%d", size.x, size.y)).empty());
    }
    ASSERT_TRUE(d->CommitLineup());
    // Team 0 answers correctly twice (seats 0 and 1), team 1 errs once, team 2 answers correctly
    // once.
    Run({{Op::Correct, 0, 0}, {Op::Error, 1, 2}, {Op::Correct, 2, 4}, {Op::Correct, 0, 1}, {Op::NoJump}});

    const Drawing sheet = DrawSheet(ScoreSheetSource{});
    const int totals[3] = {M().GetTeamScore(0), M().GetTeamScore(1), M().GetTeamScore(2)};
    for (int t = 0; t < 3; ++t) {
        // Row of team t's total on the drawn sheet, e.g. t = 1 gives 65 + 250 + 99 + 95 = 509.
        // Exactly one text must lie between y and y + 19 at x 975.
        const int y = 65 + 250 * t + 99 + 95;
        const auto found = sheet.TextsAt(45 + 930, y, y + 19);
        ASSERT_EQ(found.size(), 1u) << t;
        // The sheet prints the total right-aligned in three places, so 40 shows as " 40".
        EXPECT_EQ(found[0].text, wxString::Format("%3d", totals[t]).ToStdString());
    }
    EXPECT_EQ(totals[0], 40);
    // Each replay of the stored rows must agree with the live room.
    ExpectReplaysAgree();
}

// ---- stored names that cleaning would change ------------------------------------------

// Names as the score-event import, an older file or a station brings them
// into the tournament file: apostrophes, a double quote, blanks at an edge.
const char* const kStoredTeams[3] = {"St. Mary's", "Hawks", " Owls"};
// D'Arcy is the Eagles' seat 0 here, with a quoted nickname at seat 1 and blanks at the edge of
// "Eli " and " Lou".
const char* const kStoredQuizzers[3][5] = {
    {"D'Arcy", "Jo \"Jet\" Lee", "Eli ", "Cal", "Dee"},
    {"Fay", "Gus", "Hal", "Ida", "Jay"},
    {"Kim", " Lou", "Max", "Ned", "O'Brien"},
};

// `name` labels the test instance; `wesleyan` picks which kind of station MakeStation builds.
struct RuleSet
{
    const char* name;
    bool wesleyan;
};

// Lets googletest print a RuleSet as its name in failure messages.
void PrintTo(const RuleSet& ruleSet, std::ostream* out)
{
    *out << ruleSet.name;
}

// Under each rule set: a stored quiz holding those names, in which D'Arcy
// has three correct answers, one short of quizzing out.
class StoredNamesTest : public LineupTest, public ::testing::WithParamInterface<RuleSet>
{
protected:
    // The base SetUp builds one station; Restart builds it again for this instance's rule set.
    void SetUp() override
    {
        LineupTest::SetUp();
        Restart();
    }

    // A station of the rule set that loads the newest stored quiz from the
    // file, as the program does when it starts.
    void Restart()
    {
        // The new station owns `model` and `controller`; the two globals are pointed at them so
        // code using theModel and theController reaches this station.
        MakeStation(GetParam().wesleyan);
        theModel = model.get();
        theController = controller.get();
    }

    // A quiz of round `round` stored with the given names, then the
    // questions played.
    int Store(const char* round, const char* const (&teams)[3], const char* const (&quizzers)[3][5],
              const std::vector<Step>& questions)
    {
        // The new quiz must start; then the named lineup is stored and the questions played, and
        // the quiz's tdrri is returned.
        EXPECT_TRUE(C().StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", round));
        Run(Join(NamedLineup(teams, quizzers), questions));
        return M().GetTdrri();
    }

    int StoreDArcyOneShortOfOut()
    {
        // Three correct answers from team 0 seat 0, D'Arcy.
        const int game = Store("1", kStoredTeams, kStoredQuizzers, Repeat({Op::Correct, 0, 0}, 3));
        // The rows hold the names exactly as they came.
        EXPECT_EQ(QueryRows(dbPath, "select distinct name from quiz where tdrri=" + std::to_string(game)
                                        + " and (name like '% ' or name like ' %' or name glob '*[''\"]*')"
                                          " order by name"),
                  (std::vector<std::string>{" Lou", " Owls", "D'Arcy", "Eli ", "Jo \"Jet\" Lee", "O'Brien",
                                            "St. Mary's"}));
        return game;
    }

    // D'Arcy's fourth correct answer, from the seat he holds, quizzes him
    // out, on the team's tally kept under his stored name.
    void ExpectTheFourthCorrectAnswerQuizzesDArcyOut(int game, int team = 0, int seat = 0)
    {
        // The room must be on `game`, with D'Arcy at the given seat holding three correct answers,
        // before the fourth is asked.
        ASSERT_EQ(M().GetTdrri(), game);
        EXPECT_EQ(M().GetQuizzerName(team, seat).ToStdString(), "D'Arcy");
        EXPECT_EQ(M().GetQuizzerCorrect(team, seat), 3);
        prompt.popups.clear();
        // Questions 1 to 3 were D'Arcy's; this correct answer is question 4 and must raise exactly
        // one popup.
        Run({{Op::Correct, team, seat}});
        ASSERT_EQ(prompt.popups.size(), 1u);
        EXPECT_EQ(prompt.popups[0].title, "Quiz Out!");
        // The QO row names D'Arcy as stored, apostrophe included.
        EXPECT_EQ(QueryRows(dbPath, "select name from quiz where tdrri=" + std::to_string(game)
                                        + " and question=4 and event='QO'"),
                  std::vector<std::string>{"D'Arcy"});
        EXPECT_EQ(MisnamedRows(), "");
        // The stored rows replay to the live room.
        auto fresh = StationAfresh();
        fresh->controller->LoadQuiz(game, false);
        EXPECT_EQ(Snapshot(*fresh->model), Snapshot(M())) << "the stored quiz (expected) differs from the live room";
    }

    // Line Ups -> Load Quiz of the stored quiz of round 1.
    void LoadQuiz(LineupDialog& d, int game)
    {
        // Loads round 1's stored game by its tdrri through the dialog's load button.
        choosers.choice = {"Spring", "Senior", "Room 1", "1", "", game};
        Click(&d, 6891);
    }

    std::vector<std::string> NameRows(int game)
    {
        // Only team and quizzer name rows, in the order they were stored, so a commit's additions
        // appear at the end.
        return QueryRows(dbPath, "select event,name,team,quizzer from quiz where tdrri=" + std::to_string(game)
                                     + " and event in ('TN','QN') order by question,eventnum");
    }

    // A text put into a box of the dialog (seat -1: the column's team box)
    // as the operator puts it there: typed, which the box reports as its
    // text changing, or chosen from the box's list.
    struct Entry
    {
        // seat -1 selects the column's team box.
        int column, seat;
        const char* text;   // UTF-8
        // false: typed; true: picked from the box's list.
        bool chosen = false;
    };
    static void Enter(LineupDialog& d, const Entry& e)
    {
        // SetValue on a combo box raises a text-changed event, so typed entries run the
        // team-changed step as the keyboard would.
        wxComboBox* box = e.seat < 0 ? d.GetTeamCombo(e.column) : d.GetQuizzerCombo(e.column, e.seat);
        const wxString text = wxString::FromUTF8(e.text);
        if (!e.chosen) {
            box->SetValue(text);
            return;
        }
        // The exact, case-sensitive list item.
        const int item = box->FindString(text, true);
        ASSERT_NE(item, wxNOT_FOUND) << e.text << " is not in the list of box " << e.column << "/" << e.seat;
        // SetSelection raises no event, so the selection event the list would send is built and
        // processed by hand, with the item's index and text.
        box->SetSelection(item);
        wxCommandEvent chosen(wxEVT_COMBOBOX, box->GetId());
        chosen.SetEventObject(box);
        chosen.SetInt(item);
        chosen.SetString(box->GetString(item));
        box->GetEventHandler()->ProcessEvent(chosen);
    }
};

TEST_P(StoredNamesTest, AnUnchangedLineupStoresNoRowAndKeepsTheTallies)
{
    struct Case { const char* what; bool loadFirst; };
    // Either the room still holds the stored quiz at restart, or another quiz was stored after it
    // and the stored one is brought back through Load Quiz.
    const Case cases[] = {{"Line Ups, OK", false}, {"Load Quiz of another stored game, OK", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int game = StoreDArcyOneShortOfOut();
        if (c.loadFirst) {
            // The room plays another quiz now.
            Store("2", kLineupTeams, kLineupQuizzers, {{Op::Correct, 1, 1}});
            ASSERT_NE(M().GetTdrri(), game);
        }
        // Restart loads the newest stored quiz, which is `game` in the first case and the round 2
        // quiz in the second.
        Restart();
        const std::vector<std::string> rows = Events(game);
        auto d = Open();
        if (c.loadFirst)
            LoadQuiz(*d, game);
        // The dialog shows names exactly as stored, apostrophes included.
        ASSERT_EQ(d->GetTeamCombo(0)->GetValue(), "St. Mary's");
        ASSERT_EQ(d->GetQuizzerCombo(0, 0)->GetValue(), "D'Arcy");
        ASSERT_TRUE(d->CommitLineup());
        d.reset();
        // An unchanged lineup adds no row to the stored game.
        EXPECT_EQ(Events(game), rows);
        EXPECT_EQ(M().GetTeamName(0).ToStdString(), "St. Mary's");
        // The model shows team 2 as "Owls", without the stored leading blank, while quizzer names
        // keep their edge blanks.
        EXPECT_EQ(M().GetTeamName(2).ToStdString(), "Owls");
        EXPECT_EQ(M().GetQuizzerName(0, 1).ToStdString(), "Jo \"Jet\" Lee");
        EXPECT_EQ(M().GetQuizzerName(0, 2).ToStdString(), "Eli ");
        EXPECT_EQ(M().GetQuizzerName(2, 1).ToStdString(), " Lou");
        ExpectTheFourthCorrectAnswerQuizzesDArcyOut(game);
        TearDown();
        SetUp();
    }
}

TEST_P(StoredNamesTest, ANameTheOperatorEditsIsStoredCleaned)
{
    const int game = StoreDArcyOneShortOfOut();
    Restart();
    const std::vector<std::string> names = NameRows(game);
    auto d = Open();
    // Only these two boxes change. Their names are stored cleaned, quotes and apostrophe dropped
    // and the trailing blank trimmed, while the untouched names keep their stored form.
    d->GetQuizzerCombo(0, 1)->ChangeValue("Jo \"JJ\" Lee ");
    d->GetQuizzerCombo(2, 4)->ChangeValue("O'Brian");
    ASSERT_TRUE(d->CommitLineup());
    d.reset();
    std::vector<std::string> expected = names;
    // Each edited box adds one QN row after the existing ones.
    expected.push_back("QN|Jo JJ Lee|0|1");
    expected.push_back("QN|OBrian|2|4");
    EXPECT_EQ(NameRows(game), expected);
    // D'Arcy's seat was not edited, so his stored name and tally still hold.
    ExpectTheFourthCorrectAnswerQuizzesDArcyOut(game);
}

TEST_P(StoredNamesTest, NamesStoredApartPassTheUniquenessCheckAsStored)
{
    // "DArcy" beside "D'Arcy": apart as stored, the same once cleaned.
    const char* const quizzers[3][5] = {{"D'Arcy", "DArcy", "Eli ", "Cal", "Dee"},
                                        {"Fay", "Gus", "Hal", "Ida", "Jay"},
                                        {"Kim", " Lou", "Max", "Ned", "O'Brien"}};
    // "D'Arcy" and "DArcy" are stored side by side with no questions.
    const int game = Store("1", kStoredTeams, quizzers, {});
    Restart();
    const std::vector<std::string> rows = Events(game);
    {
        auto d = Open();
        // Committed unchanged, the pair passes as stored and no row is added.
        EXPECT_TRUE(d->CommitLineup());
    }
    EXPECT_EQ(Events(game), rows);
    // A name the operator types is checked as it will be stored.
    for (const char* typed : {"D'Arcy", "d'arcy", "DArcy"}) {
        auto d = Open();
        d->GetQuizzerCombo(0, 2)->ChangeValue(typed);
        EXPECT_FALSE(d->CommitLineup()) << typed;
    }
    EXPECT_EQ(Events(game), rows);
}

TEST_P(StoredNamesTest, AStoredNameGivenBackInAnotherBoxStaysAsStored)
{
    // D'Arcy leaves the first seat for the fourth (Cal's) and stays
    // captain there; or his team moves to the second column, the Hawks to
    // the third, the Owls leave.
    const std::vector<Entry> reseat = {{0, 0, ""}, {0, 3, "D'Arcy"}};
    // A team typed into a column: its name, then its quizzers as shown
    // (a team name typed empties the quizzers its roster does not know).
    auto typed = [](int column, const char* team, const char* const (&quizzers)[5]) {
        std::vector<Entry> entries = {{column, -1, team}};
        for (int s = 0; s < 5; ++s)
            entries.push_back({column, s, quizzers[s]});
        return entries;
    };
    // Column 0 is emptied, St. Mary's is typed into column 1 with its names, Hawks into column 2;
    // Owls are left out.
    std::vector<Entry> moved = {{0, -1, ""}};
    for (const std::vector<Entry>& column : {typed(1, "St. Mary's", kStoredQuizzers[0]),
                                             typed(2, "Hawks", kStoredQuizzers[1])})
        moved.insert(moved.end(), column.begin(), column.end());
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        int captain;   // the first column's captain seat
        int seat;      // D'Arcy's seat afterwards
        std::vector<std::string> rows;   // the name rows OK adds
        bool loaded = false;   // read back by Load Quiz while the room plays another quiz
    };
    // A stored name given back in any case or way of entry is stored with its stored text, so
    // "d'arcy" adds the row "D'Arcy". A moved team gets new TN seat sets, and the dropped team
    // slot gets a blank name on seat set 0 with five blank seats. Retyping the team in another
    // case adds no row.
    const Case cases[] = {
        {"D'Arcy chosen from the fourth seat's list", {{0, 0, ""}, {0, 3, "D'Arcy", true}}, 3, 3,
         {"QN||0|0", "QN|D'Arcy|0|3"}},
        {"D'Arcy typed into the fourth seat as shown", reseat, 3, 3, {"QN||0|0", "QN|D'Arcy|0|3"}},
        {"d'arcy typed into the fourth seat", {{0, 0, ""}, {0, 3, "d'arcy"}}, 3, 3, {"QN||0|0", "QN|D'Arcy|0|3"}},
        {"D'Arcy typed into the fourth seat of the quiz loaded", reseat, 3, 3, {"QN||0|0", "QN|D'Arcy|0|3"}, true},
        {"team name retyped in another case", typed(0, "st. mary's", kStoredQuizzers[0]), 0, 0, {}},
        {"team moved, its names typed as shown", moved, 0, 0,
         {"TN|St. Mary's|0|1", "TN|Hawks|1|2", "TN||2|0", "QN||2|0", "QN||2|1", "QN||2|2", "QN||2|3", "QN||2|4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int game = StoreDArcyOneShortOfOut();
        // Stores a round 2 quiz after the first, so Restart loads that one and the case must load
        // the first through the dialog.
        if (c.loaded)
            Store("2", kLineupTeams, kLineupQuizzers, {});
        Restart();
        const std::vector<std::string> names = NameRows(game);
        auto d = Open();
        if (c.loaded)
            LoadQuiz(*d, game);
        // Whichever way it was reached, the dialog must target the stored game before any entry.
        ASSERT_EQ(d->GetTargetTdrri(), game);
        for (const Entry& e : c.entries)
            Enter(*d, e);
        // Set with SetValue, so only the chosen seat is captain and no click rule moves the other
        // boxes.
        for (int s = 0; s < 5; ++s)
            d->GetCaptainBox(0, s)->SetValue(s == c.captain);
        ASSERT_TRUE(d->CommitLineup());
        d.reset();
        std::vector<std::string> expected = names;
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(NameRows(game), expected);
        EXPECT_EQ(M().GetTeamName(0).ToStdString(), "St. Mary's");
        EXPECT_EQ(M().GetQuizzerName(0, 1).ToStdString(), "Jo \"Jet\" Lee");
        EXPECT_EQ(M().GetQuizzerName(0, 2).ToStdString(), "Eli ");
        // D'Arcy's tally follows him to his new seat, so his fourth correct answer from there
        // quizzes him out.
        ExpectTheFourthCorrectAnswerQuizzesDArcyOut(game, 0, c.seat);
        TearDown();
        SetUp();
    }
}

TEST_P(StoredNamesTest, NamesTheQuizWouldStoreAsOneAreRefused)
{
    // Line Ups reads the stored quiz back from its rows (Load Quiz: the
    // room plays another quiz), then each text goes beside a name of the
    // line-up, for that quiz or a new one.
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        bool newQuiz;
        bool accepted;
    };
    // Refused where cleaning or comparison makes two names in the quiz one: a quoted "Hawks"
    // beside Hawks, "Owls" beside " Owls", "'Bob" beside "Bob'". The Łukasz pair is refused too.
    // "'Ned" and "Ted'" stay apart and are taken as Ned and Ted.
    const Case cases[] = {
        {"\"Hawks\" beside Hawks", {{2, -1, "\"Hawks\""}, {2, 0, "Pat"}, {2, 1, "Quin"}}, false, false},
        {"\"Hawks\" beside Hawks in a new quiz", {{2, -1, "\"Hawks\""}, {2, 0, "Pat"}, {2, 1, "Quin"}}, true, false},
        {"Owls beside the stored ' Owls'", {{1, -1, "Owls"}, {1, 0, "Pat"}, {1, 1, "Quin"}}, false, false},
        {"'Bob beside Bob'", {{0, 3, "'Bob"}, {0, 4, "Bob'"}}, false, false},
        {"Łukasz beside Ľukasz, one name in the narrow form", {{0, 3, "Łukasz"}, {0, 4, "Ľukasz"}}, false, false},
        {"'Ned beside Ted'", {{0, 3, "'Ned"}, {0, 4, "Ted'"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int game = StoreDArcyOneShortOfOut();
        const int live = Store("2", kLineupTeams, kLineupQuizzers, {});
        Restart();
        const std::vector<std::string> rows = Events(game), liveRows = Events(live);
        auto d = Open();
        LoadQuiz(*d, game);
        // Column 2 reads back " Owls" with its stored leading blank.
        ASSERT_EQ(d->GetTeamCombo(2)->GetValue(), " Owls");
        if (c.newQuiz) {
            // In the new-quiz cases the create button retargets the dialog to a new quiz (-1)
            // before the entries are made.
            choosers.choice = {"Spring", "Senior", "Room 1", "Semi", "Tournament", -1};
            Click(d.get(), 6890);
            ASSERT_EQ(d->GetTargetTdrri(), -1);
        }
        for (const Entry& e : c.entries)
            Enter(*d, e);
        EXPECT_EQ(d->CommitLineup(), c.accepted);
        if (c.accepted) {
            // Accepted: the room switches to the loaded game and stores the cleaned names.
            EXPECT_EQ(M().GetTdrri(), game);
            EXPECT_EQ(M().GetQuizzerName(0, 3).ToStdString(), "Ned");
            EXPECT_EQ(M().GetQuizzerName(0, 4).ToStdString(), "Ted");
        } else {
            // Refused: the room stays on its live quiz, and neither quiz gains a row.
            EXPECT_EQ(M().GetTdrri(), live);
            EXPECT_EQ(Events(game), rows);
            EXPECT_EQ(Events(live), liveRows);
        }
        d.reset();
        TearDown();
        SetUp();
    }
}

TEST_P(StoredNamesTest, ANewQuizTakesTheNamesCleaned)
{
    // The stored names stay in the boxes on the way to a new quiz: Create
    // new Quiz, or Next Quiz to a round not stored yet.
    struct Case { const char* what; int button; const char* round; };
    // Create new Quiz goes to round "Semi"; Next Quiz goes from round 1 to round "2", which is not
    // stored yet.
    const Case cases[] = {{"Create new Quiz", 6890, "Semi"}, {"Next Quiz", 6892, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int old = StoreDArcyOneShortOfOut();
        Restart();
        auto d = Open();
        choosers.choice = {"Spring", "Senior", "Room 1", c.round, "Tournament", -1};
        // Next Quiz asks first only when the quiz isn't done; D'Arcy's three answers leave it not
        // done here, so the question is answered Yes.
        if (c.button == 6892 && !C().IsQuizDone()) {
            // Asked whether to leave a quiz not done: the operator goes on.
            SeenBox unfinished;
            wxTEST_DIALOG(Click(d.get(), c.button), ExpectBox(unfinished, wxID_YES));
        } else {
            Click(d.get(), c.button);
        }
        ASSERT_EQ(d->GetRound(), c.round);
        ASSERT_EQ(d->GetTargetTdrri(), -1);
        // The stored names stay in the boxes through the move to a new quiz.
        ASSERT_EQ(d->GetQuizzerCombo(0, 0)->GetValue(), "D'Arcy");
        // Captain and co-captain boxes are set again in each column, since a next quiz clears the
        // captain boxes.
        for (int col = 0; col < 3; ++col) {
            d->GetCaptainBox(col, 0)->SetValue(true);
            d->GetCoCaptainBox(col, 1)->SetValue(true);
        }
        ASSERT_TRUE(d->CommitLineup());
        d.reset();
        const int game = M().GetTdrri();
        ASSERT_NE(game, old);
        std::vector<std::string> expected;
        const char* const teams[3] = {"St. Marys", "Hawks", "Owls"};
        // Every name reaches the new quiz cleaned: apostrophes and quotes dropped, edge blanks
        // trimmed.
        const char* const quizzers[3][5] = {{"DArcy", "Jo Jet Lee", "Eli", "Cal", "Dee"},
                                            {"Fay", "Gus", "Hal", "Ida", "Jay"},
                                            {"Kim", "Lou", "Max", "Ned", "OBrien"}};
        // Per team: a TN row with seat set equal to team index, then five QN rows by seat.
        for (int t = 0; t < 3; ++t) {
            expected.push_back("TN|" + std::string(teams[t]) + "|" + std::to_string(t) + "|" + std::to_string(t));
            for (int s = 0; s < 5; ++s)
                expected.push_back("QN|" + std::string(quizzers[t][s]) + "|" + std::to_string(t) + "|"
                                   + std::to_string(s));
        }
        EXPECT_EQ(NameRows(game), expected);
        TearDown();
        SetUp();
    }
}

// Each StoredNamesTest runs once per rule set, with the set's name as the instance name.
INSTANTIATE_TEST_SUITE_P(RuleSets, StoredNamesTest,
                         ::testing::Values(RuleSet{"Nazarene", false}, RuleSet{"Wesleyan", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// RunStationTests runs every test of this file.
int main(int argc, char** argv)
{
    return RunStationTests(argc, argv);
}
