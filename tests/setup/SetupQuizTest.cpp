// The quiz-selection and export dialogs against a real tournament file with
// the live model and controller; file dialogs and message boxes scripted.
#include "../scoresheet/StationFixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>

#include "Database.h"
#include "ExportDialog.h"
#include "LoadQuizDialog.h"
#include "QuizChoosers.h"
#include "ZvClock.h"
#include "../common/LocalTime.h"

using namespace station_test;
using zv_test::LocalTime;
using zv_test::LocalZone;

namespace {

void Click(wxWindow* target, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(target->FindWindow(id));
    target->GetEventHandler()->ProcessEvent(click);
}

void AddGame(const std::string& db, int tdrri, const std::string& t, const std::string& d, const std::string& r,
             const std::string& round)
{
    RunSql(db, "insert into games (tournament,division,room,round,tdrri) values ('" + t + "','" + d + "','" + r
                   + "','" + round + "'," + std::to_string(tdrri) + ")");
}

// ---- quiz selection --------------------------------------------------------------

class LoadQuizTest : public StationFixture
{
protected:
    // The station's model has loaded "Practice" (game 1).
    int Run(bool load, const std::function<void(LoadQuizDialog&)>& act)
    {
        LoadQuizDialog d(load, nullptr, wxID_ANY, "Zorvane -- Load another Quiz ");
        d.CallAfter([&d, act] { act(d); });
        const int answer = d.ShowModal();
        tournament = d.GetTournament();
        division = d.GetDivision();
        room = d.GetRoom();
        round = d.GetRound();
        method = d.GetRuleMethod();
        selected = d.GetSelectedTdrri();
        return answer;
    }
    static void Choose(LoadQuizDialog& d, int level, const wxString& text)
    {
        d.GetCombo(level)->SetValue(text);
        wxCommandEvent selectedEvent(wxEVT_COMBOBOX, 6900 + level);
        d.GetEventHandler()->ProcessEvent(selectedEvent);
    }
    wxString tournament, division, room, round, method;
    int selected = -2;
};

TEST_F(LoadQuizTest, ASingleNamePerLevelFillsAndSelectsAllLevels)
{
    AddGame(dbPath, 2, "Spring", "Senior", "Room 1", "3");
    AddGame(dbPath, 3, "Fall", "", "Gym", "Final");
    EXPECT_EQ(Run(true, [](LoadQuizDialog& d) {
                  EXPECT_EQ(d.GetMethodCombo(), nullptr);
                  Choose(d, 0, "spring");
                  EXPECT_EQ(d.GetCombo(1)->GetValue(), "Senior");
                  EXPECT_EQ(d.GetCombo(2)->GetValue(), "Room 1");
                  EXPECT_EQ(d.GetCombo(3)->GetValue(), "3");
                  Click(&d, wxID_OK);
              }),
              wxID_OK);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(tournament, "spring");

    // The empty division is chosen as "(none)" and read back empty.
    Run(true, [](LoadQuizDialog& d) {
        Choose(d, 0, "Fall");
        EXPECT_EQ(d.GetCombo(1)->GetValue(), "(none)");
        Click(&d, wxID_OK);
    });
    EXPECT_EQ(division, "");
    EXPECT_EQ(selected, 3);
}

TEST_F(LoadQuizTest, OpensOnTheModelsQuizAndListsItsLevels)
{
    AddGame(dbPath, 2, "Practice", "Practice", "Practice", "2");
    Run(false, [](LoadQuizDialog& d) {
        ASSERT_NE(d.GetMethodCombo(), nullptr);
        EXPECT_EQ(d.GetMethodCombo()->GetValue(), "Practice");   // the loaded quiz's method
        EXPECT_EQ(d.GetCombo(0)->GetValue(), "Practice");
        EXPECT_EQ(d.GetCombo(3)->GetCount(), 2u);
        Click(&d, wxID_CANCEL);
    });
    EXPECT_EQ(method, "Practice");
    EXPECT_EQ(round, "1");
    EXPECT_EQ(selected, 1);
}

TEST_F(LoadQuizTest, ATournamentDifferingOnlyInCaseIsListedButFillsNothingBelowAtOpening)
{
    RunSql(dbPath, "delete from games");
    AddGame(dbPath, 2, "PRACTICE", "Practice", "Practice", "1");
    Run(true, [](LoadQuizDialog& d) {
        EXPECT_EQ(d.GetCombo(0)->GetCount(), 1u);
        EXPECT_EQ(d.GetCombo(0)->GetString(0), "PRACTICE");
        for (int level = 1; level < 4; ++level)
            EXPECT_EQ(d.GetCombo(level)->GetCount(), 0u) << level;
        Click(&d, wxID_CANCEL);
    });
    // The lookup ignores case, so the model's own names find it.
    EXPECT_EQ(selected, 2);
}

TEST_F(LoadQuizTest, EqualNamesGiveTheLowerGameAndTheLookupIgnoresCase)
{
    AddGame(dbPath, 7, "Spring", "Senior", "Room 1", "3");
    AddGame(dbPath, 4, "Spring", "Senior", "Room 1", "3");
    LoadQuizDialog lookup(false, nullptr, wxID_ANY, "Zorvane -- Create a New Quiz");
    EXPECT_EQ(lookup.FindTdrri("Spring", "Senior", "Room 1", "3"), 4);
    EXPECT_EQ(lookup.FindTdrri("SPRING", "senior", "room 1", "3"), 4);
    EXPECT_EQ(lookup.FindTdrri("Spring", "Senior", "Room 1", "4"), -1);
    // As the lineup's Next Quiz asks it.
    EXPECT_EQ(TheQuizChoosers().FindTdrri(nullptr, "spring", "SENIOR", "Room 1", "3"), 4);
}

TEST_F(LoadQuizTest, BlankNamesKeepTheDialogOpen)
{
    SeenBox seen;
    EXPECT_EQ(Run(true, [&seen](LoadQuizDialog& d) {
                  d.GetCombo(2)->SetValue("");
                  wxTEST_DIALOG(Click(&d, wxID_OK), ExpectBox(seen));
                  EXPECT_TRUE(d.IsModal());
                  SeenBox applied;
                  wxTEST_DIALOG(Click(&d, wxID_APPLY), ExpectBox(applied));
                  EXPECT_EQ(applied.message, seen.message);
                  Click(&d, wxID_CANCEL);
              }),
              wxID_CANCEL);
    EXPECT_EQ(seen.message, "The tournament, round, and room must not be blank.");
    EXPECT_EQ(seen.caption, "New Quiz");
    EXPECT_TRUE(seen.style & wxICON_ERROR);
}

TEST_F(LoadQuizTest, AnEmptyGamesTableAcceptsTypedNamesWithoutAGame)
{
    RunSql(dbPath, "delete from games");
    EXPECT_EQ(Run(true, [](LoadQuizDialog& d) {
                  EXPECT_EQ(d.GetCombo(0)->GetCount(), 0u);
                  d.GetCombo(0)->SetValue("Winter");
                  d.GetCombo(2)->SetValue("Hall");
                  d.GetCombo(3)->SetValue("1");
                  Click(&d, wxID_OK);
              }),
              wxID_OK);
    EXPECT_EQ(selected, -1);
}

TEST_F(LoadQuizTest, TheLineupsChooserHandsBackTheDialogsChoice)
{
    AddGame(dbPath, 2, "Spring", "", "Room 1", "3");
    class Choose : public wxExpectModalBase<LoadQuizDialog>
    {
    protected:
        int OnInvoked(LoadQuizDialog* d) const override
        {
            LoadQuizTest::Choose(*d, 0, "Spring");
            return wxID_OK;
        }
    };
    QuizChoice choice;
    int answer = 0;
    wxTEST_DIALOG(answer = TheQuizChoosers().ChooseQuiz(0, nullptr, "Zorvane -- Create a New Quiz", choice),
                  Choose());
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(choice.tournament, "Spring");
    EXPECT_EQ(choice.division, "");
    EXPECT_EQ(choice.room, "Room 1");
    EXPECT_EQ(choice.round, "3");
    EXPECT_EQ(choice.ruleMethod, "Practice");
    EXPECT_EQ(choice.selectedTdrri, 2);
}

TEST_F(LoadQuizTest, Screenshot)
{
    AddGame(dbPath, 2, "Spring", "Senior", "Room 1", "3");
    LoadQuizDialog d(false, nullptr, wxID_ANY, "Zorvane -- Create a New Quiz");
    d.Show();
    for (const char* size : {"1024x768", "1920x1080"})
        EXPECT_FALSE(guitest::SaveScreenshot(&d, wxString("load-quiz-") + size).empty());
}

// ---- export ----------------------------------------------------------------------

// The export dialog with its file dialog answered by the test.
class ScriptedExport : public ExportDialog
{
public:
    ScriptedExport() : ExportDialog(nullptr, wxID_ANY, "Zorvane Export") {}
    struct Asked { long style; wxString filter, name, folder; };
    std::vector<Asked> asked;
    wxString answer;   // empty: cancelled

protected:
    wxString ChooseFile(long style, const wxString& filter, const wxString& name, const wxString& folder) override
    {
        asked.push_back({style, filter, name, folder});
        return answer;
    }
};

class ExportTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        savedTz = hadTz ? tz : "";
        setenv("TZ", "UTC", 1);
        tzset();
        zv::SetClock(&clock);
    }
    void TearDown() override
    {
        zv::SetClock(nullptr);
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        StationFixture::TearDown();
    }

    // Runs the dialog modally with act inside it; act ends it.  The file
    // dialog answers chosen.
    int Run(const std::function<void(ExportDialog&)>& act, const std::string& chosen = "")
    {
        ScriptedExport d;
        d.answer = wxString::FromUTF8(chosen);
        d.CallAfter([&d, act] { act(d); });
        const int result = d.ShowModal();
        asked = d.asked;
        return result;
    }
    std::vector<ScriptedExport::Asked> asked;

    // Three games played on the last day of February.
    void StoreFebruaryGames()
    {
        for (int game = 2; game <= 4; ++game) {
            AddGame(dbPath, game, "Spring", "Senior", "Room " + std::to_string(game), "1");
            RunSql(dbPath, "insert into quiz (tdrri,question,eventnum,name,team,quizzer,event,parm1,parm2,ts) values ("
                               + std::to_string(game) + ",1,0,'Tournament',0,0,'RM','','',"
                               "'2025-02-28-10.00.00.000000')");
        }
    }

    // One event of game at question, stamped with the local time stamp
    // ("YYYY-MM-DD-hh.mm.ss").
    void StoreEvent(int game, int question, const std::string& stamp)
    {
        RunSql(dbPath, "insert into quiz (tdrri,question,eventnum,name,team,quizzer,event,parm1,parm2,ts) values ("
                           + std::to_string(game) + "," + std::to_string(question) + ",0,'Ann',1,1,'TC','','','"
                           + stamp + ".000000')");
    }

    // Exports the quizzes of the date choice into path (made empty first)
    // through the dialog, both calendars on day when it is given; runs
    // justBefore, when given, right before Export Quizzes is pressed;
    // answers the box that ends the export.
    std::string ExportInto(ExportDates which, const std::string& path, const wxDateTime& day = wxDateTime(),
                           const std::function<void()>& justBefore = {})
    {
        std::ofstream{path};
        SeenBox result;
        Run([&](ExportDialog& d) {
            d.GetDateButton(which)->SetValue(true);
            if (day.IsValid()) {
                d.GetStartDate()->SetDate(day);
                d.GetEndDate()->SetDate(day);
            }
            if (justBefore)
                justBefore();
            wxTEST_DIALOG(Click(&d, 7402), ExpectBox(result));
            Click(&d, wxID_CANCEL);
        }, path);
        return result.message.utf8_string();
    }

    // The rounds of the games an export file holds: each line's fifth field.
    static std::set<std::string> RoundsIn(const std::string& path)
    {
        std::set<std::string> rounds;
        std::istringstream lines(ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            std::size_t at = 0;
            for (int field = 0; field < 4; ++field)
                at = line.find("','", at) + 3;
            rounds.insert(line.substr(at, line.find("'", at) - at));
        }
        return rounds;
    }

    std::string Folder() const { return GetDataFolder().utf8_string(); }

    // A game of one event, its round named by its stamp; answers the stamp.
    std::string StoreStampedGame(const std::string& stamp)
    {
        AddGame(dbPath, nextGame, "Spring", "Senior", "Room 1", stamp);
        StoreEvent(nextGame++, 1, stamp);
        return stamp;
    }
    int nextGame = 2;

    // Today's in the afternoon of the local day, and Yesterday's and a Date
    // Range of the day on the next morning, each copy exactly the games
    // taken (named by their stamps); justBefore runs right before Export
    // Quizzes is pressed.
    void ExpectTheDayChoicesTake(int year, int month, int day, const std::set<std::string>& taken,
                                 const std::string& dayLabel, const std::function<void()>& justBefore = {})
    {
        const std::int64_t afternoon = LocalTime(year, month, day, 15);
        const std::int64_t nextMorning = LocalTime(year, month, day + 1, 9);
        const wxDateTime calendar(static_cast<wxDateTime::wxDateTime_t>(day),
                                  static_cast<wxDateTime::Month>(month - 1), year);
        struct Case { const char* label; ExportDates which; std::int64_t now; wxDateTime calendars; };
        const Case cases[] = {
            {"Today's", ExportDates::Today, afternoon, wxDateTime()},
            {"Yesterday's", ExportDates::Yesterday, nextMorning, wxDateTime()},
            {"Date Range", ExportDates::Range, nextMorning, calendar},
        };
        for (const Case& c : cases) {
            clock.Set(c.now);
            const std::string path = Folder() + "choice" + std::to_string(nextFile++) + ".csv";
            const std::string label = std::string(c.label) + " of " + dayLabel;
            EXPECT_EQ(ExportInto(c.which, path, c.calendars, justBefore),
                      std::to_string(taken.size()) + " quizzes were copied to " + path)
                << label;
            EXPECT_EQ(RoundsIn(path), taken) << label << "\n" << ReadFile(path);
        }
    }
    int nextFile = 0;

    // 2025-03-01 12:00:00 UTC
    zv::ManualClock clock{1740830400};
    bool hadTz = false;
    std::string savedTz;
};

TEST_F(ExportTest, TheDateChoicesGiveTheirRanges)
{
    Run([](ExportDialog& d) {
        EXPECT_TRUE(d.GetDateButton(ExportDates::Today)->GetValue());
        EXPECT_EQ(d.GetRangeStart(), 1740787200);   // 1 March 00:00:00
        EXPECT_EQ(d.GetRangeEnd(), 1740787200);
        d.GetDateButton(ExportDates::Yesterday)->SetValue(true);
        EXPECT_EQ(d.GetRangeStart(), 1740700800);   // 28 February 00:00:00
        EXPECT_EQ(d.GetRangeEnd(), 1740700800);     // the same: the export widens it by a day
        d.GetDateButton(ExportDates::All)->SetValue(true);
        EXPECT_EQ(d.GetRangeStart(), 0);
        EXPECT_EQ(d.GetRangeEnd(), 1740830400);
        d.GetDateButton(ExportDates::Range)->SetValue(true);
        EXPECT_EQ(d.GetRangeStart(), 1740787200);   // both calendars show today
        EXPECT_EQ(d.GetRangeEnd(), 1740787200);
        Click(&d, wxID_CANCEL);
    });
}

TEST_F(ExportTest, ExportToAMissingFileAnsweredYesCopiesTheQuizzes)
{
    StoreFebruaryGames();
    const std::string path = Folder() + "out/Quizzes.csv";
    std::filesystem::create_directories(Folder() + "out");
    std::filesystem::remove(path);
    SeenBox question, result;
    Run([&](ExportDialog& d) {
        d.GetDateButton(ExportDates::Yesterday)->SetValue(true);
        // OK pressed while the export asks does nothing.
        wxTEST_DIALOG(Click(&d, 7402), ExpectBox(question, wxID_YES, [&d] { Click(&d, wxID_OK); }),
                      ExpectBox(result));
        EXPECT_TRUE(d.IsModal());
        EXPECT_FALSE(d.IsBusy());
        Click(&d, wxID_CANCEL);
    }, path);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].style, wxFD_SAVE);
    EXPECT_EQ(asked[0].filter, "Quiz Files (*.csv)|*.csv");
    EXPECT_EQ(asked[0].name, "Quizzes");
    EXPECT_EQ(asked[0].folder, wxGetHomeDir());   // nothing stored yet
    EXPECT_EQ(question.message, path + " doesn't exist. Create?");
    EXPECT_EQ(question.caption, "Export Quizzes");
    EXPECT_TRUE(question.style & wxICON_ERROR);
    EXPECT_EQ(result.message, "3 quizzes were copied to " + path);
    EXPECT_TRUE(result.style & wxICON_ERROR);
    const std::string written = ReadFile(path);
    for (const char* room : {"Room 2", "Room 3", "Room 4"})
        EXPECT_NE(written.find(room), std::string::npos) << room << "\n" << written;
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), Folder() + "out");
    EXPECT_EQ(theConfig->getConfig("/UseImportedNames"), "");   // neither OK nor Cancel stored it
}

// Today's and Yesterday's each copy exactly their day's games, also the
// games stamped a second inside its midnights, and none a second outside.
// The stamps are local times: thirteen hours east the clock's instant is
// 01:00 on 2 March, so there "Yesterday's" is 1 March.
TEST_F(ExportTest, TodayAndYesterdayCopyExactlyTheirDaysGames)
{
    const char* stamps[] = {"2025-02-28-12.00.00", "2025-02-28-23.59.59", "2025-03-01-00.00.01",
                            "2025-03-01-12.00.00", "2025-03-01-23.59.59", "2025-03-02-00.00.01",
                            "2025-03-02-12.00.00"};
    int game = 2;
    for (const char* stamp : stamps) {
        AddGame(dbPath, game, "Spring", "Senior", "Room 1", stamp);   // the round names the stamp
        StoreEvent(game++, 1, stamp);
    }
    const std::set<std::string> feb28 = {stamps[0], stamps[1]};
    const std::set<std::string> mar1 = {stamps[2], stamps[3], stamps[4]};
    const std::set<std::string> mar2 = {stamps[5], stamps[6]};
    struct Case { const char* tz; ExportDates which; std::set<std::string> rounds; };
    const Case cases[] = {
        {"UTC", ExportDates::Today, mar1},
        {"UTC", ExportDates::Yesterday, feb28},
        {"<+13>-13", ExportDates::Today, mar2},
        {"<+13>-13", ExportDates::Yesterday, mar1},
    };
    int n = 0;
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        const std::string path = Folder() + "day" + std::to_string(n++) + ".csv";
        const std::string box = ExportInto(c.which, path);
        const std::string label = std::string(c.tz) + (c.which == ExportDates::Today ? " today" : " yesterday");
        EXPECT_EQ(box, std::to_string(c.rounds.size()) + " quizzes were copied to " + path) << label;
        EXPECT_EQ(RoundsIn(path), c.rounds) << label << "\n" << ReadFile(path);
    }
}

// In New York the clocks go forward on 8 March 2026 (a day of 23 hours) and
// back on 1 November (25 hours).  Today's, Yesterday's and a Date Range of
// the one day each take exactly that calendar day's games there, as on an
// ordinary day: from its midnight up to and including the next one, so a
// game stamped at that midnight goes out with the day before it as well.
TEST_F(ExportTest, ADayChoiceTakesExactlyItsCalendarDayAlsoWhenTheClockChanges)
{
    const LocalZone zone("America/New_York");
    struct Day { int year, month, day; const char* before; const char* date; const char* after; };
    const Day days[] = {
        {2026, 3, 8, "2026-03-07", "2026-03-08", "2026-03-09"},
        {2026, 11, 1, "2026-10-31", "2026-11-01", "2026-11-02"},
        {2026, 6, 16, "2026-06-15", "2026-06-16", "2026-06-17"},
    };
    std::vector<std::set<std::string>> taken;
    for (const Day& d : days) {
        const std::string date = d.date, after = d.after;
        StoreStampedGame(std::string(d.before) + "-23.59.59");
        taken.push_back({StoreStampedGame(date + "-00.00.00"), StoreStampedGame(date + "-12.00.00"),
                         StoreStampedGame(date + "-23.30.00"), StoreStampedGame(date + "-23.59.59"),
                         StoreStampedGame(after + "-00.00.00")});
        StoreStampedGame(after + "-00.30.00");
    }
    for (std::size_t i = 0; i < std::size(days); ++i)
        ExpectTheDayChoicesTake(days[i].year, days[i].month, days[i].day, taken[i], days[i].date);
}

// In Havana the clocks go back from 01:00 to 00:00 on 1 November 2026, in
// the Azores on 25 October, so that day's midnight comes twice.  The day
// starts at the first: Today's, Yesterday's and a Date Range of the day take
// its games stamped in the repeated hour and at its own midnight, also when
// the C library's last conversion, of the day's noon, left it on the second
// pass; the day before's Today's ends before the repeated hour.
TEST_F(ExportTest, ADayWhoseMidnightComesTwiceTakesItsRepeatedHour)
{
    struct Day { const char* tz; int year, month, day; const char* before; const char* date; const char* after; };
    const Day days[] = {
        {"America/Havana", 2026, 11, 1, "2026-10-31", "2026-11-01", "2026-11-02"},
        {"Atlantic/Azores", 2026, 10, 25, "2026-10-24", "2026-10-25", "2026-10-26"},
    };
    std::vector<std::set<std::string>> taken;
    std::vector<std::string> beforeLast, repeated;
    for (const Day& d : days) {
        const std::string date = d.date, after = d.after;
        beforeLast.push_back(StoreStampedGame(std::string(d.before) + "-23.59.59"));
        repeated.push_back(date + "-00.30.00");
        taken.push_back({StoreStampedGame(date + "-00.00.00"), StoreStampedGame(repeated.back()),
                         StoreStampedGame(date + "-12.00.00"), StoreStampedGame(date + "-23.59.59"),
                         StoreStampedGame(after + "-00.00.00")});
        StoreStampedGame(after + "-00.30.00");
    }
    for (std::size_t i = 0; i < std::size(days); ++i) {
        const Day& d = days[i];
        const LocalZone zone(d.tz);
        const auto convertNoon = [&d] { LocalTime(d.year, d.month, d.day, 12); };
        const std::string label = std::string(d.date) + " in " + d.tz;
        ExpectTheDayChoicesTake(d.year, d.month, d.day, taken[i], label, convertNoon);

        clock.Set(LocalTime(d.year, d.month, d.day - 1, 15));
        const std::string path = Folder() + "before" + std::to_string(i) + ".csv";
        ExportInto(ExportDates::Today, path, wxDateTime(), convertNoon);
        const std::set<std::string> dayBefore = RoundsIn(path);
        EXPECT_TRUE(dayBefore.count(beforeLast[i])) << "Today's of " << d.before << " in " << d.tz << "\n"
                                                    << ReadFile(path);
        EXPECT_FALSE(dayBefore.count(repeated[i])) << "Today's of " << d.before << " in " << d.tz << "\n"
                                                   << ReadFile(path);
    }
}

// "All" runs up to a day past the time it is chosen, as the export always
// took it: also on a day when the clock changes, it takes a game stamped
// tomorrow at noon.
TEST_F(ExportTest, AllOnADayWhenTheClockChangesTakesTomorrowsNoonGame)
{
    const LocalZone zone("America/New_York");
    struct Case { int month, day; const char* noon; const char* tomorrowNoon; };
    const Case cases[] = {
        {3, 8, "2026-03-08-12.00.00", "2026-03-09-12.00.00"},
        {11, 1, "2026-11-01-12.00.00", "2026-11-02-12.00.00"},
    };
    int game = 2;
    std::set<std::string> stored;
    for (const Case& c : cases) {
        for (const char* stamp : {c.noon, c.tomorrowNoon}) {
            AddGame(dbPath, game, "Spring", "Senior", "Room 1", stamp);
            StoreEvent(game++, 1, stamp);
        }
        stored.insert({c.noon, c.tomorrowNoon});
        clock.Set(LocalTime(2026, c.month, c.day, 15));
        const std::string path = Folder() + "all" + std::to_string(c.month) + ".csv";
        EXPECT_EQ(ExportInto(ExportDates::All, path), std::to_string(stored.size()) + " quizzes were copied to " + path)
            << c.noon;
        EXPECT_EQ(RoundsIn(path), stored) << c.noon << "\n" << ReadFile(path);
    }
}

// The finishing box counts the games the range cut after some of their
// events; a game it left out whole is not among them.
TEST_F(ExportTest, TheBoxCountsTheGamesTheRangeCut)
{
    struct Row { int game; const char* stamp; };
    const Row rows[] = {
        {2, "2025-03-01-09.00.00"},                              // today, whole
        {3, "2025-03-01-09.00.00"}, {3, "2025-03-02-09.00.00"},  // cut after one event
        {4, "2025-03-01-09.00.00"}, {4, "2025-03-01-09.10.00"},
        {4, "2025-02-28-09.00.00"},                              // cut after two
        {5, "2025-02-28-09.00.00"},                              // yesterday, whole
        {6, "2025-02-28-09.00.00"}, {6, "2025-03-01-09.00.00"},  // yesterday, cut; left out today
    };
    for (int game = 2; game <= 6; ++game)
        AddGame(dbPath, game, "Spring", "Senior", "Room " + std::to_string(game), "1");
    int question = 1;
    for (const Row& row : rows)
        StoreEvent(row.game, question++, row.stamp);
    struct Case { ExportDates which; std::string box; };
    const Case cases[] = {
        {ExportDates::Today, "; 2 more were cut by the date range and copied only in part"},
        {ExportDates::Yesterday, "; 1 more was cut by the date range and copied only in part"},
    };
    for (const Case& c : cases) {
        const std::string path = Folder() + (c.which == ExportDates::Today ? "today.csv" : "yesterday.csv");
        EXPECT_EQ(ExportInto(c.which, path), "1 quizzes were copied to " + path + c.box);
    }
}

TEST_F(ExportTest, TheChosenFolderIsStoredEvenWhenTheOperatorAnswersNo)
{
    const std::string path = Folder() + "missing.csv";
    std::filesystem::remove(path);
    SeenBox question;
    Run([&](ExportDialog& d) {
        wxTEST_DIALOG(Click(&d, 7402), ExpectBox(question, wxID_NO));
        Click(&d, wxID_CANCEL);
    }, path);
    EXPECT_FALSE(wxFileExists(path));
    EXPECT_EQ(theConfig->getConfig("/DefaultDir") + "/", Folder());
}

TEST_F(ExportTest, AMissingNameFileLeavesTheCurrentListAlone)
{
    const std::string current = Folder() + "namelist.0";
    std::ofstream(current, std::ios::binary) << "Spring,Senior\r\n";
    const std::string missing = Folder() + "nosuch/names.csv";
    SeenBox seen;
    Run([&](ExportDialog& d) {
        wxTEST_DIALOG(Click(&d, 7405), ExpectBox(seen));
        Click(&d, wxID_CANCEL);
    }, missing);
    EXPECT_EQ(seen.message, missing + " doesn't exist.");
    EXPECT_EQ(seen.caption, "Import Names");
    EXPECT_EQ(ReadFile(current), "Spring,Senior\r\n");
    EXPECT_EQ(theConfig->getConfig("/DefaultDir") + "/", Folder() + "nosuch/");

    // A present file becomes the current list.
    const std::string names = Folder() + "names.csv";
    std::ofstream(names, std::ios::binary) << "Fall,Junior\r\n";
    Run([&](ExportDialog& d) {
        wxTEST_DIALOG(Click(&d, 7405), ExpectBox(seen));
        Click(&d, wxID_CANCEL);
    }, names);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].style, wxFD_OPEN);
    EXPECT_EQ(asked[0].filter, "Name Files (*.csv)|*.csv|All Files (*.*)|*.*");
    EXPECT_EQ(asked[0].folder + "/", Folder() + "nosuch/");   // the folder stored by the first import
    EXPECT_EQ(seen.message, "Name/Schedule file was imported in 0 seconds");
    EXPECT_EQ(ReadFile(current), "Fall,Junior\r\n");
}

TEST_F(ExportTest, CancellingAFileDialogChangesNothingAndTheOtherTwoOnlyLog)
{
    theConfig->setConfig("/DefaultDir", "/srv/quiz");
    Run([](ExportDialog& d) {
        for (int id : {7402, 7403, 7404, 7405})
            Click(&d, id);
        EXPECT_FALSE(d.IsBusy());
        Click(&d, wxID_CANCEL);
    });
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].folder, "/srv/quiz");
    EXPECT_EQ(asked[1].folder, wxGetHomeDir());
    EXPECT_EQ(asked[2].filter, "Quiz Files (*.sdb)|*.sdb");
    EXPECT_EQ(asked[2].folder, wxGetHomeDir());
    EXPECT_EQ(asked[3].folder, "/srv/quiz");
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), "/srv/quiz");

    const std::string names = Folder() + "names-out.csv";
    Run([](ExportDialog& d) {
        Click(&d, 7403);
        Click(&d, 7404);
        Click(&d, wxID_CANCEL);
    }, names);
    EXPECT_FALSE(wxFileExists(names));
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), "/srv/quiz");
    const std::string log = ReadFile(theLog->currentPath());
    EXPECT_NE(log.find("Exporting Names: " + names), std::string::npos);
    EXPECT_NE(log.find("Importing Quizzes: " + names), std::string::npos);
}

TEST_F(ExportTest, OkStoresUseImportedNamesAndCancelStoresNothing)
{
    C().SetUseImportedNames(false);
    EXPECT_EQ(Run([](ExportDialog& d) {
                  d.GetUseImportedNames()->SetValue(true);
                  Click(&d, wxID_CANCEL);
              }),
              wxID_CANCEL);
    EXPECT_EQ(theConfig->getConfig("/UseImportedNames"), "");
    EXPECT_FALSE(C().GetUseImportedNames());

    EXPECT_EQ(Run([](ExportDialog& d) {
                  d.GetUseImportedNames()->SetValue(true);
                  Click(&d, wxID_OK);
              }),
              wxID_OK);
    EXPECT_EQ(theConfig->getConfig("/UseImportedNames"), "TRUE");
    EXPECT_TRUE(C().GetUseImportedNames());
    EXPECT_NE(Settings().find("/UseImportedNames=TRUE"), std::string::npos);

    // The stored flag checks the box at opening.
    Run([](ExportDialog& d) {
        EXPECT_TRUE(d.GetUseImportedNames()->GetValue());
        Click(&d, wxID_CANCEL);
    });
}

TEST_F(ExportTest, Screenshot)
{
    ScriptedExport d;
    d.Show();
    for (const char* size : {"1024x768", "1920x1080"})
        EXPECT_FALSE(guitest::SaveScreenshot(&d, wxString("export-") + size).empty());
}

} // namespace

int main(int argc, char** argv)
{
    return RunStationTests(argc, argv);
}
