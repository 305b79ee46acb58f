// Replays of stored games over a tournament file that cannot be read (a
// table renamed by another program, a read that fails part-way): every road
// that replays games on its own (audit, statistics, web score sheets, ticker
// tape, score sheets and lookups from the main window) asks nobody, on any
// thread, and the operator's actions end with their one message naming the
// games left out, never under the bracket or the statistics mutex.  Nothing
// of a failed replay is kept or written over a last good result, and each
// failing game is logged once per cause until it is read again.
#include "../website/WebFixture.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "GenericController.h"
#include "GenericModel.h"
#include "ModelLoading.h"
#include "MutexLock.h"
#include "RoomInfo.h"
#include "ZvMutex.h"

using namespace website_test;
using model_test::RunSql;

namespace {

// Remembers every box with what was held when it came up.
class WatchingPrompt : public Prompt
{
public:
    struct Box {
        std::string caption, text;
        bool heldMutex;        // any of our mutexes (bracket, statistics, registry) by the asking thread
        bool bracketOpen;      // the database bracket by any thread
        bool statisticsHeld;   // the statistics mutex by any thread
    };

    int Message(const wxString& message, const wxString& caption, long) override
    {
        zv::RecursiveTimedMutex* stats = TournamentController::StatisticsMutex();
        std::lock_guard<std::mutex> hold(lock);
        boxes.push_back({toNarrow(caption), toNarrow(message), zv::HeldMutexMark() != 0, GetDatabaseDepth() != 0,
                         stats && stats->Owner() != 0});
        return wxOK;
    }
    int ShowScoreSheet(GenericModel&, GenericController&) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++sheets;
        return 5100;
    }
    std::vector<Box> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Box> taken;
        taken.swap(boxes);
        return taken;
    }

    std::mutex lock;
    std::vector<Box> boxes;
    int sheets = 0;
};

// A way the file becomes unreadable, and its undoing.
struct Fault {
    const char* name;
    const char* apply;
    const char* undo;
};

// Table quiz behind a view whose event column fails with an SQL run-time
// error from each game's third event on: a game's read returns its first
// two rows, then fails.  (The view keeps the table's index, so rows come as
// they are read.)
const char* const kQuizFailsPartWay =
    "alter table quiz rename to quiz_rows;"
    "create view quiz as select tdrri, question, eventnum, name, team, quizzer,"
    " case when eventnum < 2 then event else abs(-9223372036854775807 - 1 + 0 * eventnum) end as event,"
    " parm1, parm2, ts, md5digest from quiz_rows;";
const char* const kQuizWhole = "drop view quiz; alter table quiz_rows rename to quiz;";

const std::vector<Fault>& Faults()
{
    static const std::vector<Fault> faults = {
        {"quiz renamed", "alter table quiz rename to quiz_gone", "alter table quiz_gone rename to quiz"},
        {"games renamed", "alter table games rename to games_gone", "alter table games_gone rename to games"},
        {"quiz read failing part-way", kQuizFailsPartWay, kQuizWhole},
    };
    return faults;
}

class ReadFailure : public WebFixture
{
protected:
    const std::string stat = "Open";
    const std::vector<int> games = {2, 3, 4, 5};

    void SetUp() override
    {
        WebFixture::SetUp();
        SetPrompt(&watch);
        RoomInfo::CreateMutex();
        RoomInfo::Clear();
    }

    void TearDown() override
    {
        RoomInfo::Clear();
        SetPrompt(nullptr);
        WebFixture::TearDown();
    }

    // The hand-scored tournament, its statistic calculated, its games
    // audited and their score sheets written, and a room of each game heard
    // just now: everything has a last good result.
    void Tournament()
    {
        MarkerTemplates();
        InstalledTemplates();
        AddTournament();
        Statistic(stat, games);
        controller->CalculateStatistic(stat);
        Audit();
        for (int i = 0; TDRRInfo::At(i); ++i)
            ASSERT_TRUE(controller->WriteScoreSheetPage(i));
        const std::int64_t now = clock.Now().time_since_epoch() / std::chrono::seconds(1);
        for (int tdrri : games) {
            const TDRRInfo::Fields game = TDRRInfo::Find(tdrri)->Snapshot();
            auto* room = new RoomInfo(wxString::Format("key-%d", tdrri), wxString::Format("Room %d", tdrri),
                                      game.tournament, game.division, game.room, game.round, "127.0.0.1");
            room->SetLastContact(now);
            room->SetQuestion(7);
            RoomInfo::Add(room);
        }
        watch.Take();
    }

    void Audit(TournamentController& auditor)
    {
        for (auto game = games.rbegin(); game != games.rend(); ++game)
            auditor.AuditGame(*game);
    }
    void Audit() { Audit(*controller); }

    // What the audit wrote into the game records.
    std::string Records() const
    {
        std::string text;
        for (int tdrri : games)
            if (const TDRRInfo* game = TDRRInfo::Find(tdrri))
                text += std::to_string(tdrri) + " " + std::to_string(game->GetQuestion()) + " "
                        + std::to_string(game->IsDone()) + " " + std::to_string(game->IsDataOk()) + " "
                        + toNarrow(game->GetInformation()) + " " + std::to_string(game->GetQuizTime()) + "\n";
        return text;
    }

    std::string Sheets() const
    {
        std::string text;
        for (int tdrri : games)
            text += Page("scoresheet" + std::to_string(tdrri) + ".html");
        return text;
    }

    // What the log gained since it was made.
    struct LogSinceNow {
        std::string operator()() const { return ReadFile(theLog->currentPath()).substr(start); }
        std::size_t start = ReadFile(theLog->currentPath()).size();
    };

    // The lines of the log that name game tdrri as not read.
    std::size_t NotReadLines(const std::string& log, int tdrri) const
    {
        return Occurrences(log, "Game " + std::to_string(tdrri) + " could not be read: ");
    }

    WatchingPrompt watch;
};

// Each road that replays stored games, run on the controller's own thread
// and on another, under each fault and both rule sets: no box but the
// operator's one closing message, and none while anything is held.
TEST_F(ReadFailure, NoReplayAsksAnybodyAndAnActionEndsWithOneMessageOutsideEveryLock)
{
    struct Road {
        const char* name;
        std::function<void()> run;
        const char* message;   // the one box's caption; null: none at all
    };
    const std::vector<Road> roads = {
        {"audit", [this] { Audit(); }, nullptr},
        {"statistic",
         [this] {
             StatInfo::Find(stat)->SetDirty(true);
             EXPECT_EQ(controller->CalculateStatistic(stat), games);
         },
         nullptr},
        {"standings export",
         [this] {
             EXPECT_TRUE(controller->ExportTeamStats(stat, root + "/team.csv", 0));
             EXPECT_EQ(controller->GamesNotRead(stat), games);
         },
         nullptr},
        {"score-sheet export",
         [this] {
             wxArrayString names;
             names.Add(stat);
             controller->ExportScoreSheets(names, root + "/sheets.csv");
         },
         "Export Scoresheet CSV"},
        {"rename", [this] { controller->RenameTeamOrQuizzer(stat, "Lions", "", "Tigers", ""); },
         "Updating team names"},
        {"web score sheets",
         [this] {
             for (int i = 0; TDRRInfo::At(i); ++i)
                 EXPECT_TRUE(controller->WriteScoreSheetPage(i));
         },
         nullptr},
        {"ticker tape",
         [this] {
             TickerScores scores;
             const std::string page = TickerTapePage(scores, "<table>");
             EXPECT_EQ(Occurrences(page, "<td>7</td></tr>"), games.size()) << page;
         },
         nullptr},
        {"replay model made", [] { GenericModel::CreateReplayModel(); }, nullptr},
        {"score sheet shown",
         [this] {
             for (int tdrri : games)
                 EXPECT_EQ(controller->PrintScoreSheets(tdrri), 5100);
         },
         nullptr},
        {"quiz looked up for a team",
         [this] {
             for (int tdrri : games)
                 EXPECT_FALSE(controller->QuizHasTeamOrQuizzer(tdrri, "Lions", ""));
         },
         nullptr},
    };
    for (const char* rules : {"Nazarene", "Wesleyan"}) {
        for (const Fault& fault : Faults()) {
            for (const bool owner : {true, false}) {
                SCOPED_TRACE(std::string(rules) + ", " + fault.name + (owner ? ", owner thread" : ", other thread"));
                TearDown();
                SetUp();
                WriteSettings(std::string("MainView=") + rules + "\n");
                nextEvent.clear();
                Tournament();
                const std::string records = Records(), sheets = Sheets();
                RunSql(dbPath, fault.apply);
                for (const Road& road : roads) {
                    SCOPED_TRACE(road.name);
                    if (owner) {
                        road.run();
                    } else {
                        std::thread other([&] { road.run(); });
                        other.join();
                    }
                    const std::vector<WatchingPrompt::Box> boxes = watch.Take();
                    ASSERT_EQ(boxes.size(), road.message ? 1u : 0u);
                    for (const WatchingPrompt::Box& box : boxes) {
                        EXPECT_EQ(box.caption, road.message);
                        EXPECT_NE(box.text.find("4 games could not be read (2, 3, 4, 5)"), std::string::npos)
                            << box.text;
                        EXPECT_FALSE(box.heldMutex);
                        EXPECT_FALSE(box.bracketOpen);
                        EXPECT_FALSE(box.statisticsHeld);
                    }
                }
                EXPECT_EQ(watch.sheets, 0);
                // Nothing failed replaced a last good result.
                EXPECT_EQ(Records(), records);
                EXPECT_EQ(Sheets(), sheets);
                EXPECT_TRUE(StatInfo::Find(stat)->IsDirty());
                RunSql(dbPath, fault.undo);
                // Readable again: nothing was renamed in the unread games.
                EXPECT_FALSE(model_test::QueryRows(dbPath, "select 1 from quiz where name='Lions'").empty());
            }
        }
    }
}

// Once the file is readable again, the statistic takes every game in again
// and its standings are those of a controller that never met the fault; the
// audit and the pages follow.
TEST_F(ReadFailure, EverythingResumesOnceTheFileIsReadableAgain)
{
    Tournament();
    const std::string team = dbPath + ".team.csv";
    ASSERT_TRUE(controller->ExportTeamStats(stat, team, 0));
    const std::string before = ReadFile(team);
    const std::string records = Records();
    for (const Fault& fault : Faults()) {
        SCOPED_TRACE(fault.name);
        RunSql(dbPath, fault.apply);
        StatInfo::Find(stat)->SetDirty(true);
        EXPECT_EQ(controller->CalculateStatistic(stat), games);
        ASSERT_TRUE(controller->ExportTeamStats(stat, team, 0));
        EXPECT_NE(ReadFile(team), before);
        EXPECT_TRUE(StatInfo::Find(stat)->IsDirty());

        RunSql(dbPath, fault.undo);
        EXPECT_EQ(controller->CalculateStatistic(stat), std::vector<int>());
        EXPECT_FALSE(StatInfo::Find(stat)->IsDirty());
        EXPECT_EQ(controller->GamesNotRead(stat), std::vector<int>());
        ASSERT_TRUE(controller->ExportTeamStats(stat, team, 0));
        EXPECT_EQ(ReadFile(team), before);
        Audit();
        EXPECT_EQ(Records(), records);
        TickerScores scores;
        EXPECT_NE(TickerTapePage(scores, "<table>").find("<td>Hawks</td><td>20</td>"), std::string::npos);
    }
    EXPECT_TRUE(watch.Take().empty());
}

// A read that fails after some rows keeps nothing, in the audit and in the
// statistic: with the file unchanged, the next pass replays the game again
// instead of taking a replay made from half its rows.
TEST_F(ReadFailure, AQuizReadFailingPartWayKeepsNothingAndIsReplayedAgain)
{
    Tournament();
    // The fault is real: the read gives rows, then fails.
    RunSql(dbPath, kQuizFailsPartWay);
    {
        PrivateDatabase db{wxString(dbPath)};
        model_loading::FetchedRows rows;
        std::string error;
        EXPECT_FALSE(model_loading::FetchRows(db.get(), model_loading::kSelectQuizSql, {SqlInt(2)}, rows, error));
        EXPECT_GT(rows.cells.size(), 0u);
        EXPECT_EQ(error, "integer overflow");
    }
    const ReplayStore& store = controller->KeptReplays();
    const std::string records = Records();
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        const std::size_t hits = store.Hits();
        Audit();
        StatInfo::Find(stat)->SetDirty(true);
        EXPECT_EQ(controller->CalculateStatistic(stat), games);
        EXPECT_EQ(store.Size(), 0u);
        EXPECT_EQ(store.Hits(), hits);
        EXPECT_EQ(Records(), records);
    }
    RunSql(dbPath, kQuizWhole);
    Audit();
    EXPECT_EQ(store.Size(), games.size());
    EXPECT_EQ(Records(), records);
}

// The log names a failing game once per cause, escaped, until a read of the
// game succeeds; then its next failure is logged again.
TEST_F(ReadFailure, EachFailingGameIsLoggedOncePerCauseUntilItIsReadAgain)
{
    Tournament();
    const LogSinceNow logged;
    const struct {
        const char* step;
        const char* sql;
        std::size_t lines;   // for game 3, so far
    } steps[] = {
        {"quiz renamed", "alter table quiz rename to quiz_gone", 1},
        {"the same cause again", "", 1},
        {"another cause", "alter table quiz_gone rename to quiz; alter table games rename to games_gone", 2},
        {"read again", "alter table games_gone rename to games", 2},
        {"the first cause after a good read", "alter table quiz rename to quiz_gone", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (*step.sql)
            RunSql(dbPath, step.sql);
        Audit();
        StatInfo::Find(stat)->SetDirty(true);
        controller->CalculateStatistic(stat);
        TickerScores scores;
        TickerTapePage(scores, "<table>");
        EXPECT_EQ(NotReadLines(logged(), 3), step.lines);
    }
    EXPECT_NE(logged().find("Game 3 could not be read: Unable to read db select * from quiz where tdrri = 3 "
                            "order by question asc,eventnum asc\nno such table: quiz"),
              std::string::npos);
    EXPECT_EQ(toNarrow(TheHeadlessTournamentStatus().StatusText(model_loading::kReadFailureStatusField)),
              "Game 5: no table");
    EXPECT_TRUE(watch.Take().empty());
}

// The ticker tape reads the games and each game's rows before it replays
// one: a failure there is logged the same way, once per game and cause,
// and the page still lists the rooms.
TEST_F(ReadFailure, TheTickerTapeNamesWhatItCouldNotReadOnce)
{
    Tournament();
    const LogSinceNow logged;
    const struct {
        const char* fault;
        const char* undo;
        const char* line;     // the log's line, once
        const char* status;   // the status field's
    } faults[] = {
        {"alter table quiz rename to quiz_gone", "alter table quiz_gone rename to quiz",
         "Game 3 could not be read: Unable to read db select * from quiz where tdrri = 3\nno such table: quiz",
         "Game 5: no table"},
        {"alter table games rename to games_gone", "alter table games_gone rename to games",
         "The games table could not be read: Unable to read db select tdrri, tournament, division, room, round "
         "from games\nno such table: games",
         "Games: no table"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.fault);
        RunSql(dbPath, fault.fault);
        TickerScores scores;
        for (int page = 0; page < 3; ++page) {
            const std::string text = TickerTapePage(scores, "<table>");
            EXPECT_EQ(Occurrences(text, "<tr>"), games.size()) << text;
            EXPECT_EQ(text.find("<td>Hawks</td>"), std::string::npos);
            clock.Advance(std::chrono::seconds(2));
        }
        EXPECT_EQ(Occurrences(logged(), fault.line), 1u) << logged();
        EXPECT_EQ(toNarrow(TheHeadlessTournamentStatus().StatusText(model_loading::kReadFailureStatusField)),
                  fault.status);
        RunSql(dbPath, fault.undo);
        EXPECT_NE(TickerTapePage(scores, "<table>").find("<td>Hawks</td>"), std::string::npos);
    }
    EXPECT_TRUE(watch.Take().empty());
}

// The replay store belongs to the thread that made the controller: an
// audit or a calculation on any other thread replays every game and keeps
// nothing, even where the toolkit was never started.
TEST_F(ReadFailure, ReplaysOnAnotherThreadThanTheOwnersKeepAndReuseNothing)
{
    MarkerTemplates();
    AddTournament();
    Statistic(stat, games);
    const ReplayStore& store = controller->KeptReplays();
    std::thread other([&] {
        for (int pass = 0; pass < 2; ++pass) {
            StatInfo::Find(stat)->SetDirty(true);
            controller->CalculateStatistic(stat);
            Audit();
        }
    });
    other.join();
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Hits(), 0u);
    // On the owner's thread they are kept, and stand in the next time.
    Audit();
    EXPECT_EQ(store.Size(), games.size());
    StatInfo::Find(stat)->SetDirty(true);
    controller->CalculateStatistic(stat);
    EXPECT_EQ(store.Hits(), games.size());
}

// Loading the tournament again (File -> Open of a file, or a new one) lets
// go of the replays kept for the file before, and the log names a game of
// the loaded file that cannot be read even if a game of that number could
// not be read before.
TEST_F(ReadFailure, LoadingTheTournamentDropsTheKeptReplays)
{
    AddTournament();
    Statistic(stat, games);
    controller->CalculateStatistic(stat);
    Audit();
    ASSERT_EQ(controller->KeptReplays().Size(), games.size());
    controller->LoadTournament();
    EXPECT_EQ(controller->KeptReplays().Size(), 0u);

    const LogSinceNow logged;
    RunSql(dbPath, "alter table quiz rename to quiz_gone");
    Audit();
    Audit();
    EXPECT_EQ(NotReadLines(logged(), 3), 1u);
    EXPECT_TRUE(watch.Take().empty());
    controller->LoadTournament();
    // Only the room's own load of its quiz may say so, outside every lock.
    for (const auto& box : watch.Take()) {
        EXPECT_EQ(box.caption, "Lineup");
        EXPECT_FALSE(box.heldMutex || box.bracketOpen || box.statisticsHeld);
    }
    Audit();
    EXPECT_EQ(NotReadLines(logged(), 3), 2u);
    EXPECT_TRUE(watch.Take().empty());
}

// A game whose events are all deleted (or, under the Nazarene rules, all
// quiz-type markers) applies none: its audited question is what a fresh
// controller's pass gives, also after the game audited before it changed.
TEST_F(ReadFailure, AGameThatAppliesNoEventGetsTheQuestionOfAFreshPass)
{
    for (const char* code : {"DE", "QT"}) {
        SCOPED_TRACE(code);
        TearDown();
        SetUp();
        nextEvent.clear();
        AddTournament();
        // Game 2 follows game 3 in the audit's downward pass.
        RunSql(dbPath, std::string("update quiz set event='") + code + "' where tdrri=2");
        Statistic(stat, games);
        controller->CalculateStatistic(stat);
        const auto fresh = [this] {
            GenericController* const before = theController;
            std::string records;
            {
                TournamentController afresh;
                Audit(afresh);
                records = Records();
            }
            if (theController != before) {
                delete theController;
                theController = before;
            }
            return records;
        };
        Audit();
        const std::string first = Records();
        EXPECT_EQ(first, fresh());
        // Game 3 now ends at its sixth question, not in the placing.
        RunSql(dbPath, "delete from quiz where tdrri=3 and question=20");
        Audit();
        const std::string second = Records();
        EXPECT_EQ(second, fresh());
        EXPECT_NE(second, first);
        EXPECT_EQ(TDRRInfo::Find(2)->GetQuestion(), 0);
    }
}

// The room window's own load of its quiz keeps its "Lineup" box, shown once
// neither the bracket nor the live model's lock is held.
TEST_F(ReadFailure, TheRoomsOwnLoadShowsItsLineupBoxOnceTheBracketAndItsLockAreFree)
{
    AddTournament();
    RunSql(dbPath, "update games set key4server='ROOMKEY' where tdrri=4");
    theModel->SetKey4Server("ROOMKEY");
    RunSql(dbPath, "alter table quiz rename to quiz_gone");
    bool lockFree = false;
    struct LockProbe : WatchingPrompt {
        std::function<void()> probe;
        int Message(const wxString& message, const wxString& caption, long style) override
        {
            probe();
            return WatchingPrompt::Message(message, caption, style);
        }
    } prompt;
    prompt.probe = [&] {
        std::thread other([&] {
            std::unique_lock<std::recursive_mutex> hold(theModel->OperationLock(), std::try_to_lock);
            lockFree = hold.owns_lock();
        });
        other.join();
    };
    SetPrompt(&prompt);
    controller->LoadRoomQuiz();
    const std::vector<WatchingPrompt::Box> boxes = prompt.Take();
    SetPrompt(&watch);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Lineup");
    EXPECT_EQ(boxes[0].text, "Error while reading database.\nno such table: quiz");
    EXPECT_FALSE(boxes[0].heldMutex);
    EXPECT_FALSE(boxes[0].bracketOpen);
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(theModel->GetTdrri(), 4);
}

// Start-up loads the room's quiz before its prompt can show a box: inside a
// NoticesKept the load's "Lineup" box stays held past the load's own hold,
// and comes once, whole, when start-up shows what was held.
TEST_F(ReadFailure, TheRoomsLoadInsideNoticesKeptHoldsItsLineupBoxUntilShown)
{
    AddTournament();
    RunSql(dbPath, "update games set key4server='ROOMKEY' where tdrri=4");
    theModel->SetKey4Server("ROOMKEY");
    RunSql(dbPath, "alter table quiz rename to quiz_gone");
    {
        GenericModel::NoticesKept kept;
        controller->LoadRoomQuiz();
        EXPECT_TRUE(watch.Take().empty());
    }
    EXPECT_TRUE(watch.Take().empty());
    theModel->ShowHeldNotices();
    const std::vector<WatchingPrompt::Box> boxes = watch.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Lineup");
    EXPECT_EQ(boxes[0].text, "Error while reading database.\nno such table: quiz");
    EXPECT_FALSE(boxes[0].heldMutex || boxes[0].bracketOpen || boxes[0].statisticsHeld);
    theModel->ShowHeldNotices();
    EXPECT_TRUE(watch.Take().empty());
}

} // namespace
