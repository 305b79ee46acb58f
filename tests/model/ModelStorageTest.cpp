// Storing quizzes through the model and loading them back, in this process
// and in a fresh one.
#include <sys/wait.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Database.h"
#include "GenericController.h"
#include "ModelFixture.h"
#include "NazareneModel.h"
#include "Prompt.h"
#include "Utilities.h"
#include "WesleyanModel.h"

using namespace model_test;

namespace {

// Everything a loaded model shows of its quiz, as one text.
std::string Snapshot(GenericModel& model)
{
    std::string text = toNarrow(model.GetTournament() + "|" + model.GetDivision() + "|" + model.GetRoom() + "|" +
                                model.GetRound()) +
                       "|" + std::to_string(model.GetTdrri()) + "|" + std::to_string(model.GetLastTdrri()) + "|" +
                       std::to_string(model.GetQuizOut()) + std::to_string(model.GetErrorOut()) +
                       std::to_string(model.GetFoulOut()) + std::to_string(model.GetQuizzerDeduct()) +
                       std::to_string(model.GetTeamDeduct()) + "\n";
    for (int i = 0; i < model.GetEventCount(); ++i) {
        ScoreEvent* e = model.GetEvent(i);
        text += toNarrow(e->ToString()) + " D: " + toNarrow(e->GetDigest()) + "\n";
    }
    return text;
}

// The scores, counts, marks and names a rule controller derives by
// replaying the model's events.
std::string Scored(GenericModel& model)
{
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(model));
    controller->Rescore(0);
    std::string text;
    for (int team = 0; team < 3; ++team) {
        text += toNarrow(model.GetTeamName(team)) + " score " + std::to_string(model.GetTeamScore(team)) +
                " correct " + std::to_string(model.GetTeamCorrect(team)) + " errors " +
                std::to_string(model.GetTeamErrors(team)) + " set " + std::to_string(model.GetTeamSeatSet(team)) +
                "\n running";
        for (int q = 1; q <= 20; ++q)
            text += " " + toNarrow(model.GetTeamRunningScore(team, q));
        text += "\n";
        for (int seat = 0; seat < 5; ++seat) {
            text += "  " + toNarrow(model.GetQuizzerName(team, seat)) + " " +
                    std::to_string(model.GetQuizzerCorrect(team, seat)) + "/" +
                    std::to_string(model.GetQuizzerErrors(team, seat)) + " " +
                    std::to_string(model.GetQuizzerPoints(team, seat)) + " marks";
            for (int q = 1; q <= 20; ++q)
                text += " " + toNarrow(model.GetQuizzerMark(team, seat, q));
            text += "\n";
        }
    }
    text += "question " + std::to_string(model.GetQuestionNumber()) + " options " +
            std::to_string(model.GetQuizOut()) + std::to_string(model.GetErrorOut()) + "\n";
    return text;
}

// Runs body in a child process and returns what it printed to the pipe.
std::string InChildProcess(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text = body();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

// Remembers every message box as "caption: text" instead of showing it.
struct RecordingPrompt : Prompt {
    int Message(const wxString& message, const wxString& caption, long) override
    {
        texts.push_back(caption + ": " + message);
        return wxOK;
    }
    std::vector<wxString> texts;
};

class Storage : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        SetPrompt(&silent);
    }
    void TearDown() override
    {
        SetDatabaseBusyTimeoutMs(0);
        SetPrompt(nullptr);
        ModelFixture::TearDown();
    }
    // A short quiz with names that need care in SQL.
    void RecordQuiz(GenericModel& model, const char* round)
    {
        model.RestoreErrorOut(2);
        model.StartNewQuiz("Tournament", "Spring 'Open'", "Senior", "Room 1", round);
        model.RestoreErrorOut(3);
        model.SetTeamName(0, "St. Mark's");
        model.AddEvent("St. Mark's", 0, 0, "TN");
        model.SetQuizzerName(0, 1, "Pat O'Brien");
        model.AddEvent("Pat O'Brien", 0, 1, "QN");
        model.AddQuizzerEvent(0, 1, "TC");
        model.SetQuestionNumber(2);
        model.AddQuizzerEvent(0, 1, "TE");
        model.AddEvent("No Jump", 0, 0, "NJ");
    }
    // Another connection that keeps the file in the state its statements
    // leave (an open read or write transaction); this process's writes give
    // up waiting after a tenth of a second.
    sqlite3* HoldFile(const char* sql)
    {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        SetDatabaseBusyTimeoutMs(100);
        return other;
    }
    static void ReleaseFile(sqlite3* other)
    {
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    std::vector<std::string> QuizRows() const
    {
        return QueryRows(dbPath, "select * from quiz order by tdrri,question,eventnum");
    }
    Prompt silent;
};

TEST_F(Storage, TimestampTextIsLocalTime)
{
    // 300 days later the zones with daylight saving are an hour behind.
    struct Case {
        const char* zone;
        const char* winter;
    } cases[] = {{"UTC0", "2012-01-28-09.05.59.000000"},
                 {"EST5EDT,M3.2.0,M11.1.0", "2012-01-28-08.05.59.000000"},
                 {"CET-1CEST,M3.5.0,M10.5.0/3", "2012-01-28-08.05.59.000000"}};
    for (const Case& c : cases) {
        const char* zone = c.zone;
        setenv("TZ", zone, 1);
        tzset();
        std::tm local{};
        local.tm_year = 2011 - 1900;
        local.tm_mon = 3;
        local.tm_mday = 3;
        local.tm_hour = 9;
        local.tm_min = 5;
        local.tm_isdst = -1;
        const int64_t t = std::mktime(&local);
        EXPECT_EQ(GenericModel::FormatTimestamp(t), "2011-04-03-09.05.00.000000") << zone;
        EXPECT_EQ(GenericModel::ParseTimestamp("2011-04-03-09.05.00.000000"), t) << zone;
        EXPECT_EQ(GenericModel::FormatTimestamp(t + 3600 * 24 * 300 + 59), c.winter) << zone;
        EXPECT_EQ(GenericModel::ParseTimestamp(c.winter), t + 3600 * 24 * 300 + 59) << zone;
    }
    unsetenv("TZ");
    tzset();
}

// Stored stamps come from imports and stations as any text: both readers
// read each field saturated at int's limits and let mktime carry the rest,
// answering -1 where the C library holds no such time or its year could not
// be written back; nothing overflows (the sanitizer tree stops on it).
// A year of more than four digits is read on into the month, day and time,
// whose places lie inside its digits.  Expected times are UTC, counted by
// the civil calendar.
TEST_F(Storage, OutOfRangeStampsReadSaturatedByBothReaders)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    const int64_t blank = -62169984000;   // fields all 0: 30 November of year -1
    const struct {
        const char* text;
        int64_t time;
    } cases[] = {
        {"2026-03-10-14.05.07.000000", 1773151507},
        {"-2147483648-01-01-09.00.00.000000", -1},   // year - 1900 beyond int
        {"-2147483649-01-01-09.00.00.000000", -1},
        {"2147483647-01-01-09.00.00.000000", -1},    // month 83647 carries it beyond int
        {"99999999999-01-01-09.00.00.000000", -1},
        {"2147478000-01-01-09.00.00.000000", -1},    // carried to the year 2147484499, beyond int
        {"2026--2147483648-09.00.00.000000", -1},    // month - 1 beyond int
        {"2026-03-10-99999999999.00.00", 7738714329939},   // hour read as int's limit, minute and second inside its digits
        {"", blank},
        {"next Tuesday at noon", blank},
        {"2026", 1764460800},   // month 0, day 0: 30 November 2025
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GenericModel::ParseTimestamp(c.text), c.time) << c.text;
        EXPECT_EQ(ReadLocalTime(c.text), c.time) << c.text;
    }
    unsetenv("TZ");
    tzset();
}

// Start-up pins an unset TZ to the zone file the C library would read for
// it, so that a quiz load no longer looks at that file for every stored
// time stamp.  Stamps around both daylight-saving changes of two zones
// (the hour that is skipped and the hour that comes twice among them) come
// out as the zone's own mktime gives them, and as the zone data says where
// the stamp is unambiguous (0: no anchor).
TEST_F(Storage, PinnedZoneConvertsStampsAsMktimeAcrossDaylightSaving)
{
    struct Stamp {
        const char* text;
        std::int64_t utc;
    };
    struct Zone {
        const char* name;
        std::vector<Stamp> stamps;
    } zones[] = {
        {"America/New_York",
         {{"2026-01-15-12.00.00.000000", 1768496400}, {"2026-03-08-01.59.59.000000", 1772953199},
          {"2026-03-08-02.30.00.000000", 0}, {"2026-03-08-03.00.00.000000", 1772953200},
          {"2026-07-01-12.00.00.000000", 1782921600}, {"2026-11-01-00.59.59.000000", 1793509199},
          {"2026-11-01-01.30.00.000000", 0}, {"2026-11-01-02.00.00.000000", 1793516400}}},
        {"Europe/Berlin",
         {{"2026-01-15-12.00.00.000000", 1768474800}, {"2026-03-29-01.59.59.000000", 1774745999},
          {"2026-03-29-02.30.00.000000", 0}, {"2026-03-29-03.00.00.000000", 1774746000},
          {"2026-07-01-12.00.00.000000", 1782900000}, {"2026-10-25-01.59.59.000000", 1792886399},
          {"2026-10-25-02.30.00.000000", 0}, {"2026-10-25-03.00.00.000000", 1792893600}}},
    };
    auto byMktime = [](const char* text) {
        std::tm local{};
        std::sscanf(text, "%d-%d-%d-%d.%d.%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                    &local.tm_min, &local.tm_sec);
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        local.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&local));
    };
    for (const Zone& zone : zones) {
        const std::string file = std::string("/usr/share/zoneinfo/") + zone.name;
        if (access(file.c_str(), R_OK) != 0)
            GTEST_SKIP() << "no zone data: " << file;
        setenv("TZ", zone.name, 1);
        tzset();
        std::vector<std::int64_t> expected;
        for (const Stamp& stamp : zone.stamps)
            expected.push_back(byMktime(stamp.text));

        unsetenv("TZ");
        pinLocalTimeZone(file.c_str());
        ASSERT_NE(std::getenv("TZ"), nullptr);
        EXPECT_EQ(std::string(std::getenv("TZ")), ":" + file);
        for (size_t i = 0; i < zone.stamps.size(); ++i) {
            const Stamp& stamp = zone.stamps[i];
            EXPECT_EQ(GenericModel::ParseTimestamp(stamp.text), expected[i]) << zone.name << " " << stamp.text;
            if (stamp.utc != 0) {
                EXPECT_EQ(expected[i], stamp.utc) << zone.name << " " << stamp.text;
            }
        }
    }
    // A zone the user set, even the empty one (UTC), is left as it is.
    for (const char* given : {"UTC0", ""}) {
        setenv("TZ", given, 1);
        pinLocalTimeZone("/usr/share/zoneinfo/Europe/Berlin");
        EXPECT_EQ(std::string(std::getenv("TZ")), given);
    }
    unsetenv("TZ");
    tzset();
}

TEST_F(Storage, QuizLoadsIntoAFreshProcessUnchanged)
{
    std::string stored;
    {
        NazareneModel model;
        RecordQuiz(model, "4");
        stored = Snapshot(model);
    }
    const std::string nazarene = InChildProcess([] {
        NazareneModel fresh;
        return Snapshot(fresh);
    });
    EXPECT_EQ(nazarene, stored);
    const std::string wesleyan = InChildProcess([] {
        WesleyanModel fresh;
        return Snapshot(fresh);
    });
    EXPECT_EQ(wesleyan, stored);
    EXPECT_NE(stored.find("Nm: Pat O'Brien"), std::string::npos);
    EXPECT_NE(stored.find("Spring 'Open'"), std::string::npos);
}

TEST_F(Storage, ScoresOfAStoredQuizAreTheSameInAFreshProcess)
{
    std::string expected;
    {
        NazareneModel model;
        model.RestoreQuizOut(3);
        model.StartNewQuiz("Tournament", "Fall", "Open", "Room 9", "2");
        const char* teams[] = {"Eagles", "O'Hara Hawks", "Lions"};
        for (int team = 0; team < 3; ++team) {
            model.SetTeamName(team, teams[team]);
            model.AddEvent(teams[team], team, 2 - team, "TN");
            for (int seat = 0; seat < 4; ++seat) {
                const wxString name = wxString::Format("%s %d", teams[team], seat);
                model.SetQuizzerName(team, seat, name);
                model.AddEvent(toNarrow(name), team, seat, "QN");
            }
        }
        const char* script[] = {"0 0 TC", "1 1 TE", "0 0 TC", "2 3 TC", "1 1 TE", "1 1 TE", "0 2 TC",
                                "0 0 TC", "2 0 TE", "1 2 TC", "0 1 TC", "2 2 TE", "1 0 TC", "0 3 TC"};
        int question = 1;
        for (const char* line : script) {
            int team = 0, seat = 0;
            char code[3] = {};
            std::sscanf(line, "%d %d %2s", &team, &seat, code);
            model.SetQuestionNumber(question++);
            model.AddQuizzerEvent(team, seat, code);
        }
        expected = Scored(model);
    }
    ASSERT_NE(expected.find("Eagles score"), std::string::npos) << expected;
    EXPECT_EQ(InChildProcess([] {
                  NazareneModel fresh;
                  return Scored(fresh);
              }),
              expected);
}

TEST_F(Storage, LoadingOneQuizAfterAnotherEqualsLoadingItAlone)
{
    NazareneModel recorder;
    RecordQuiz(recorder, "A");
    const int gameA = recorder.GetTdrri();
    recorder.RestoreQuizOut(6);
    recorder.StartNewQuiz("Practice", "Spring", "Junior", "Room 2", "B");
    recorder.AddEvent("Red", 1, 0, "TN");
    const int gameB = recorder.GetTdrri();

    auto load = [](GenericModel& model, int game) {
        model.SetTdrri(game);
        model.LoadGame();
        model.LoadQuizEvents(game);
    };
    NazareneModel afterA;
    load(afterA, gameA);
    afterA.RestoreFoulOut(1);  // as a replay of A's options would leave them
    afterA.SetSeatJumped(0, 1, true);
    load(afterA, gameB);
    NazareneModel alone;
    load(alone, gameB);
    EXPECT_EQ(Snapshot(afterA), Snapshot(alone));
    EXPECT_EQ(afterA.CountJumpedSeats(0), 0);
    EXPECT_EQ(afterA.GetEventCount(), alone.GetEventCount());
}

TEST_F(Storage, LoadGamesPicksTheHighestGame)
{
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values('t','d','r','two',2);"
                   "insert into games (tournament,division,room,round,tdrri) values('t','d','r','five',5)");
    NazareneModel model;
    EXPECT_EQ(model.GetTdrri(), 5);
    EXPECT_EQ(model.GetLastTdrri(), 5);
    EXPECT_EQ(model.GetRound(), "five");
    WesleyanModel wesleyan;
    EXPECT_EQ(wesleyan.GetTdrri(), 5);
    EXPECT_EQ(wesleyan.GetLastTdrri(), 5);

    RunSql(dbPath, "delete from games");
    NazareneModel empty;
    EXPECT_EQ(empty.GetTdrri(), 0);
    EXPECT_EQ(empty.GetLastTdrri(), 0);
}

TEST_F(Storage, RowsOfQuestionZeroAreNotLoaded)
{
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values('t','d','r','x',9);"
                   "insert into quiz values(9,0,0,'pre',0,0,'XX','','','2011-04-03-09.05.00.000000','');"
                   "insert into quiz values(9,-1,0,'neg',0,0,'XX','','','2011-04-03-09.05.00.000000','');"
                   "insert into quiz values(9,1,0,'Tournament',0,0,'RM','','','2011-04-03-09.05.00.000000','abc');"
                   "insert into quiz values(9,1,1,NULL,NULL,NULL,'QT',NULL,NULL,'2011-04-03-09.05.01.000000',NULL)");
    NazareneModel model;
    ASSERT_EQ(model.GetEventCount(), 2);
    EXPECT_EQ(model.GetEvent(0)->GetName(), "Tournament");
    EXPECT_EQ(model.GetEvent(0)->GetDigest(), "abc");  // the first event keeps its stored digest
    EXPECT_EQ(model.GetEvent(1)->GetName(), "");
    EXPECT_EQ(model.GetEvent(1)->GetTeam(), 0);
    EXPECT_EQ(model.GetEvent(1)->GetDigest(), model.GetScoreTable().ComputeDigest());
}

TEST_F(Storage, UpdatesRewriteTheRowWithTheTablesDigest)
{
    NazareneModel model;
    RecordQuiz(model, "1");
    const int game = model.GetTdrri();
    ScoreEvent changed(*model.GetEvent(4));
    changed.SetEventCode("DE");
    changed.SetDigest("old");
    EXPECT_TRUE(model.UpdateEventRow(changed));
    EXPECT_EQ(changed.GetDigest(), model.GetScoreTable().ComputeDigest());
    EXPECT_EQ(QueryRows(dbPath, "select event,md5digest from quiz where tdrri=" + std::to_string(game) +
                                    " and question=1 and eventnum=4"),
              std::vector<std::string>{"DE|" + toNarrow(changed.GetDigest())});

    // A row of another game keeps its own digest: the table in hand says
    // nothing about that game.
    RunSql(dbPath, "insert into quiz values(77,1,0,'x',0,0,'TC','','','2011-04-03-09.05.00.000000','d77')");
    ScoreEvent other(1, 0, "y", 0, 0, "TE", "", "", 0, "d77");
    EXPECT_TRUE(model.UpdateQuizRow(77, other, false));
    EXPECT_EQ(QueryRows(dbPath, "select name,event,md5digest from quiz where tdrri=77"),
              std::vector<std::string>{"y|TE|d77"});

    // An update of a row that does not exist succeeds and changes nothing.
    const auto before = QueryRows(dbPath, "select * from quiz order by tdrri,question,eventnum");
    ScoreEvent missing(20, 9, "n", 0, 0, "TC", "", "", 0, "");
    EXPECT_TRUE(model.UpdateQuizRowFor(game, missing));
    EXPECT_EQ(QueryRows(dbPath, "select * from quiz order by tdrri,question,eventnum"), before);
}

// A write whose statement runs but whose transaction cannot be committed
// (another connection keeps reading the file) leaves no row behind: the
// write must be reported as failed, never as stored.
TEST_F(Storage, WriteLostAtCommitIsReportedAsFailed)
{
    RecordingPrompt prompt;
    SetPrompt(&prompt);
    NazareneModel model;
    RecordQuiz(model, "1");
    const int game = model.GetTdrri();
    const auto rowsBefore = QuizRows();
    const auto gamesBefore = QueryRows(dbPath, "select * from games order by tdrri");

    // A reader holding its read transaction open keeps every commit waiting.
    sqlite3* reader = HoldFile("begin; select count(*) from quiz;");

    ScoreEvent fresh(9, 0, "Ann", 0, 1, "TC", "", "", 1300000000, "");
    EXPECT_FALSE(model.InsertQuizRow(game, fresh, false));
    ScoreEvent changed(*model.GetEvent(4));
    changed.SetEventCode("DE");
    EXPECT_FALSE(model.UpdateQuizRow(game, changed, false));
    EXPECT_TRUE(prompt.texts.empty());
    EXPECT_FALSE(model.InsertEventRow(fresh));
    EXPECT_FALSE(model.UpdateEventRow(changed));
    model.SetTdrri(40);
    model.InsertGameRow();
    EXPECT_EQ(model.GetTdrri(), -1);
    EXPECT_EQ(prompt.texts, (std::vector<wxString>{"Writing Scoring Event to Disk: Error while writing database.",
                                                   "Writing Scoring Event to Disk: Error while updating database.",
                                                   "Writing Scoring Event to Disk: Error while writing database."}));

    ReleaseFile(reader);
    EXPECT_EQ(QuizRows(), rowsBefore);
    EXPECT_EQ(QueryRows(dbPath, "select * from games order by tdrri"), gamesBefore);

    // Once the reader is gone the same writes go through.
    model.SetTdrri(game);
    EXPECT_TRUE(model.InsertEventRow(fresh));
    EXPECT_TRUE(model.UpdateEventRow(changed));
    SetPrompt(&silent);
}

// Another writer holding the file: an insert fails quietly (its writer will
// be done soon and the event is still in the table), an update says so.
TEST_F(Storage, LockedDatabaseFailsAnInsertWithoutABox)
{
    RecordingPrompt prompt;
    SetPrompt(&prompt);
    NazareneModel model;
    RecordQuiz(model, "1");
    const auto rowsBefore = QuizRows();
    sqlite3* writer = HoldFile("begin immediate");

    ScoreEvent fresh(9, 0, "Ann", 0, 1, "TC", "", "", 1300000000, "");
    EXPECT_FALSE(model.InsertEventRow(fresh));
    EXPECT_TRUE(prompt.texts.empty());
    ScoreEvent changed(*model.GetEvent(4));
    changed.SetEventCode("DE");
    EXPECT_FALSE(model.UpdateEventRow(changed));
    EXPECT_EQ(prompt.texts, std::vector<wxString>{
                                "Writing Scoring Event to Disk: Error while updating database.\ndatabase is locked"});
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Unable to write db insert into quiz values("), std::string::npos);

    ReleaseFile(writer);
    EXPECT_EQ(QuizRows(), rowsBefore);
}

// Remembers each box together with whether the database bracket was still
// held when it came up.
struct BracketWatchingPrompt : Prompt {
    int Message(const wxString& message, const wxString& caption, long) override
    {
        texts.push_back(caption + ": " + message);
        heldAtBox.push_back(DatabaseHeldByThisThread() || GetDatabaseDepth() != 0);
        return wxOK;
    }
    std::vector<wxString> texts;
    std::vector<bool> heldAtBox;
};

// A failed statement's box comes up only once the write's bracket is closed:
// a box held open under the bracket would stall every other user of the file.
TEST_F(Storage, FailedWriteAsksOnlyAfterTheBracketIsClosed)
{
    NazareneModel model;
    RecordQuiz(model, "1");
    const int game = model.GetTdrri();
    ScoreEvent fresh(9, 0, "Ann", 0, 1, "TC", "", "", 1300000000, "");
    ScoreEvent changed(*model.GetEvent(4));
    changed.SetEventCode("DE");
    const struct {
        const char* name;
        const char* trigger;
        std::function<bool()> write;
        const char* box;
    } cases[] = {
        {"insert", "before insert on quiz", [&] { return model.InsertEventRow(fresh); },
         "Writing Scoring Event to Disk: Error while writing database.\nfull"},
        {"update", "before update on quiz", [&] { return model.UpdateEventRow(changed); },
         "Writing Scoring Event to Disk: Error while updating database.\nfull"},
        {"game", "before insert on games",
         [&] {
             model.SetTdrri(40);
             model.InsertGameRow();
             return model.GetTdrri() != -1;
         },
         "Writing Scoring Event to Disk: Error while writing database.\nfull"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetTdrri(game);
        RunSql(dbPath, std::string("create trigger full ") + c.trigger + " begin select raise(abort,'full'); end;");
        const auto rowsBefore = QuizRows();
        BracketWatchingPrompt prompt;
        SetPrompt(&prompt);
        EXPECT_FALSE(c.write());
        SetPrompt(&silent);
        EXPECT_EQ(prompt.texts, std::vector<wxString>{c.box});
        EXPECT_EQ(prompt.heldAtBox, std::vector<bool>{false});
        EXPECT_EQ(GetDatabaseDepth(), 0);
        EXPECT_EQ(QuizRows(), rowsBefore);
        RunSql(dbPath, "drop trigger full;");
    }
}

// A stored quiz loaded in one bracket (the games row and the events copied
// under it and taken in once it is closed) is what the two reads of its own
// gave, the rows a replay keeps included; a failed read is reported as
// each read reported it, in the same order, but only once the bracket is
// closed.  So is a model made to start on the newest quiz, while a replay
// model is made without reading anything.
TEST_F(Storage, QuizLoadedInOneBracketEqualsItsTwoReads)
{
    NazareneModel recorder;
    RecordQuiz(recorder, "1");
    const int game = recorder.GetTdrri();
    RunSql(dbPath, "update quiz set parm2=NULL where question=1 and eventnum=1");
    {
        // The stored game's case loads something worth comparing.
        NazareneModel model(NoScoreEventUpload(), GenericModel::StartLoad::Nothing);
        model.SetTdrri(game);
        model.LoadStoredQuiz(game, nullptr);
        EXPECT_EQ(model.GetEventCount(), recorder.GetEventCount());
        EXPECT_EQ(model.GetTournament(), "Spring 'Open'");
    }
    const struct {
        const char* name;
        const char* before;   // run on the file before both loads
        const char* after;    // and after them
        int tdrri;
        int boxes;
    } cases[] = {
        {"stored game", "", "", game, 0},
        {"no such game", "", "", 77, 0},
        {"games unreadable", "alter table games rename to games_away", "alter table games_away rename to games", game,
         1},
        {"quiz unreadable", "alter table quiz rename to quiz_away", "alter table quiz_away rename to quiz", game, 1},
        {"both unreadable", "alter table games rename to games_away; alter table quiz rename to quiz_away",
         "alter table games_away rename to games; alter table quiz_away rename to quiz", game, 2},
        {"games row missing", "delete from games", "", game, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.before)
            RunSql(dbPath, c.before);
        struct Load {
            std::string snapshot, kept;
            std::vector<wxString> boxes;
            std::vector<bool> heldAtBox;
            int brackets = 0;
        };
        auto load = [&](bool oneBracket) {
            NazareneModel model(NoScoreEventUpload(), GenericModel::StartLoad::Nothing);
            model.RestoreFoulOut(1);   // as the previous quiz's replay may leave it
            model.SetSeatJumped(0, 1, true);
            Load out;
            model.KeepInputText(&out.kept);
            BracketWatchingPrompt prompt;
            SetPrompt(&prompt);
            const int begins = GetDatabaseCounters().begins;
            model.SetTdrri(c.tdrri);
            auto between = [&model] {
                model.ClearScoreTable();
                model.ClearJumpedSeats();
            };
            if (oneBracket) {
                model.LoadStoredQuiz(c.tdrri, between);
            } else {
                model.LoadGame();
                between();
                model.LoadQuizEvents(c.tdrri);
            }
            out.brackets = GetDatabaseCounters().begins - begins;
            SetPrompt(&silent);
            model.KeepInputText(nullptr);
            out.snapshot = Snapshot(model) + "jumped " + std::to_string(model.CountJumpedSeats(0));
            out.boxes = prompt.texts;
            out.heldAtBox = prompt.heldAtBox;
            return out;
        };
        const Load two = load(false);
        const Load one = load(true);
        // A model made to start on the newest stored quiz reads the games,
        // then that quiz, each in its own bracket, and reports a failed read
        // as the loads above do.
        Load made;
        {
            BracketWatchingPrompt prompt;
            SetPrompt(&prompt);
            const int begins = GetDatabaseCounters().begins;
            NazareneModel model(NoScoreEventUpload(), GenericModel::StartLoad::NewestQuiz);
            made.brackets = GetDatabaseCounters().begins - begins;
            SetPrompt(&silent);
            made.boxes = prompt.texts;
            made.heldAtBox = prompt.heldAtBox;
        }
        // A replay model is made empty: it reads nothing until asked.
        Load replay;
        {
            BracketWatchingPrompt prompt;
            SetPrompt(&prompt);
            const int begins = GetDatabaseCounters().begins;
            const std::unique_ptr<GenericModel> model = GenericModel::CreateReplayModel();
            replay.brackets = GetDatabaseCounters().begins - begins;
            SetPrompt(&silent);
            replay.boxes = prompt.texts;
            EXPECT_EQ(model->GetEventCount(), 0);
            EXPECT_TRUE(model->IsPrivate());
        }
        if (*c.after)
            RunSql(dbPath, c.after);
        EXPECT_EQ(one.snapshot, two.snapshot);
        EXPECT_EQ(one.kept, two.kept);
        EXPECT_EQ(one.boxes, two.boxes);
        EXPECT_EQ(one.boxes.size(), static_cast<std::size_t>(c.boxes));
        EXPECT_EQ(one.heldAtBox, std::vector<bool>(one.boxes.size(), false));
        EXPECT_EQ(two.brackets, 2);
        EXPECT_EQ(one.brackets, 1);
        EXPECT_EQ(made.boxes.size(), static_cast<std::size_t>(c.boxes));
        EXPECT_EQ(made.heldAtBox, std::vector<bool>(made.boxes.size(), false));
        EXPECT_EQ(made.brackets, 2);
        EXPECT_EQ(replay.boxes, std::vector<wxString>());
        EXPECT_EQ(replay.brackets, 0);
        EXPECT_EQ(GetDatabaseDepth(), 0);
    }
}

TEST_F(Storage, InsertFailureShowsTheErrorUnlessQuiet)
{
    RecordingPrompt prompt;
    SetPrompt(&prompt);
    NazareneModel model;
    ScoreEvent event(1, 0, "a", 0, 0, "TC", "", "", 0, "");
    EXPECT_TRUE(model.InsertQuizRow(50, event, true));
    EXPECT_FALSE(model.InsertQuizRow(50, event, false));  // duplicate key, quiet
    EXPECT_TRUE(prompt.texts.empty());
    EXPECT_FALSE(model.InsertQuizRowFor(50, event));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_TRUE(prompt.texts[0].StartsWith("Writing Scoring Event to Disk: Error while writing database.\n"));
    const std::string log = ReadFile(theLog->currentPath());
    EXPECT_NE(log.find("Unable to write db"), std::string::npos);
    EXPECT_NE(log.find("Write SQL: insert into quiz values("), std::string::npos);
    SetPrompt(&silent);
}

}  // namespace
