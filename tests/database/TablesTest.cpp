// Table operations on games, quiz, bldgroom, statitems and jobs, on a real
// copy of the blank template.
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "BldgInfo.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "Job.h"
#include "Prompt.h"
#include "StatInfo.h"

using namespace dbtest;

namespace {

// Stands in for the operator's message box: each box is kept as "caption|message" and answered
// with wxOK, so a test can see which boxes a call raised without any window.
class RecordingPrompt : public Prompt
{
public:
    // The style is ignored and every box gets the same answer, so the code under test always
    // continues as if OK was pressed.
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(caption + "|" + message);
        return wxOK;
    }
    // Entries are in call order; tests check both that the list stays empty for quiet paths and
    // that it has exactly one entry for reported failures.
    std::vector<wxString> messages;
};

class TablesTest : public ::testing::Test
{
protected:
    // Each test gets its own fresh copy of the blank template, made as the database path and with
    // the recording prompt installed, so rows written by one test never reach the next.
    void SetUp() override
    {
        CreateDatabaseMutex();
        path = FreshCopy("tables");
        wpath = wxString::FromUTF8(path);
        SetDatabasePath(wpath);
        SetPrompt(&prompt);
    }
    // The prompt is a fixture member, so it is uninstalled before the fixture goes away, and the
    // path is cleared so later tests start from nothing.
    void TearDown() override
    {
        SetPrompt(nullptr);
        SetDatabasePath("");
    }
    // Stores one TC event in game 5 for team 1, quizzer 2, with a fixed stamp, inside its own
    // open/close bracket; with failure left null the store is quiet.
    bool Store(int question, int eventNumber, const wxString& name, const wxString& digest,
               RenameFailure* failure = nullptr)
    {
        // If the bracket cannot be opened, nothing is stored and false comes back.
        if (!OpenDatabase(__FILE__, __LINE__))
            return false;
        bool ok = StoreQuizEvent(wpath, 5, question, eventNumber, name, 1, 2, "TC", "p1", "p2",
                                 "2026-03-03-09.05.07.000000", failure, digest);
        // Closed whatever the store returned, so no bracket stays open into the next call.
        CloseDatabase(__FILE__, __LINE__);
        return ok;
    }
    std::string path;
    wxString wpath;
    RecordingPrompt prompt;
};

TEST_F(TablesTest, GamesKeepEveryNameExactly)
{
    // Apostrophes, an injection-shaped text, a doubled quote and a non-ASCII letter must each come
    // back unchanged from both lookups; numbers start at 10, clear of the template's game 1.
    const wxString names[] = {"O'Brien", "x'); drop table quiz;--", "It''s", wxString::FromUTF8("Zoë")};
    int tdrri = 10;
    for (const wxString& n : names) {
        ASSERT_TRUE(InsertGame(wpath, tdrri, n, "Div " + n, "Room", "Round", "N", "key'" + n)) << n;
        wxString t, d, r, rd, ignore, key;
        ASSERT_TRUE(SelectGameByTdrri(wpath, tdrri, t, d, r, rd, ignore, key));
        EXPECT_EQ(t, n);
        EXPECT_EQ(d, "Div " + n);
        EXPECT_EQ(key, "key'" + n);
        EXPECT_EQ(ignore, "N");
        EXPECT_EQ(SelectGameTdrri(wpath, n, "Div " + n, "Room", "Round"), tdrri);
        ++tdrri;
    }
    // The template's game 1 keeps its 26 quiz rows, so none of these inserts touched other rows.
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=1"), "26");
}

TEST_F(TablesTest, HighestGameNumber)
{
    // The template holds only game 1; after games 7 and 3 the highest is 7, and an empty games
    // table gives -1, not 0.
    EXPECT_EQ(SelectHighestTdrri(wpath), 1);
    InsertGame(wpath, 7, "T", "D", "R", "1", "N", "");
    InsertGame(wpath, 3, "T", "D", "R", "2", "N", "");
    EXPECT_EQ(SelectHighestTdrri(wpath), 7);
    Exec(path, "delete from games");
    EXPECT_EQ(SelectHighestTdrri(wpath), -1);
}

TEST_F(TablesTest, MissingGamesAreNotFoundQuietly)
{
    LogWatch log;
    wxString t, d, r, rd, ignore, key;
    // A missing game is an ordinary answer: false and -1 come back and nothing containing "Unable"
    // is logged.
    EXPECT_FALSE(SelectGameByTdrri(wpath, 42, t, d, r, rd, ignore, key));
    EXPECT_EQ(SelectGameTdrri(wpath, "No", "Such", "Game", "Here"), -1);
    EXPECT_FALSE(log.Contains("Unable"));
}

TEST_F(TablesTest, SecondGameWithTheSameNumberIsRefusedWithItsReason)
{
    wxString error;
    EXPECT_TRUE(InsertGame(wpath, 2, "T", "D", "R", "1", "N", "", error));
    EXPECT_TRUE(error.empty());
    // The second insert repeats number 2, so it fails and error carries the database's reason,
    // while the first left error empty.
    EXPECT_FALSE(InsertGame(wpath, 2, "T", "D", "R", "2", "N", "", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(TablesTest, PrivateDeletesRemoveAGame)
{
    InsertGame(wpath, 5, "T", "D", "R", "1", "N", "");
    // Store always writes game 5, so both deletes must empty it while game 1's 26 rows stay.
    ASSERT_TRUE(Store(1, 0, "A", ""));
    DeleteQuizEvents(wpath, 5);
    DeleteGame(wpath, 5);
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=5"), "0");
    EXPECT_EQ(QueryOne(path, "select count(*) from games where tdrri=5"), "0");
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=1"), "26");
}

TEST_F(TablesTest, PrivateDeleteInsideTheImportBracketTakesEffect)
{
    // The score-event import holds one bracket for a whole file and deletes
    // a game whose row it could not store.
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    // The insert and the delete run inside one caller-held bracket; the row must still be gone
    // once that bracket closes.
    ASSERT_TRUE(InsertGame(wpath, 6, "T", "D", "R", "1", "N", ""));
    DeleteGame(wpath, 6);
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(QueryOne(path, "select count(*) from games where tdrri=6"), "0");
}

TEST_F(TablesTest, RepeatedEventRewritesTheRowWithTheSameDigest)
{
    ASSERT_TRUE(Store(3, 1, "First", "d1"));
    // Same game, question 3 and event 1 with the same digest d1 rewrites the row in place: the
    // name changes and the count stays 1.
    ASSERT_TRUE(Store(3, 1, "O'Second", "d1"));
    EXPECT_EQ(QueryOne(path, "select name from quiz where tdrri=5 and question=3 and eventnum=1"), "O'Second");
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=5"), "1");
    EXPECT_TRUE(prompt.messages.empty()) << "quiet stores tell nobody";

    // Another digest matches no row: reported stored, the row stays.
    EXPECT_TRUE(Store(3, 1, "Third", "other"));
    EXPECT_EQ(QueryOne(path, "select name from quiz where tdrri=5 and question=3 and eventnum=1"), "O'Second");
}

// The store runs under its caller's bracket: it never asks there, it hands
// the message back for the caller to show once the bracket is closed.
TEST_F(TablesTest, FailedStoreHandsTheMessageBackUnlessQuiet)
{
    ASSERT_TRUE(Store(4, 0, "A", "d"));
    RenameFailure told;
    // Storing the same question 4, event 0 again fails as a write; with a RenameFailure given, the
    // caption and message come back in it instead of a box.
    ASSERT_TRUE(Store(4, 0, "A", "d", &told));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(told.caption, "Writing Scoring Event to Disk");
    EXPECT_TRUE(told.message.StartsWith("Error while writing database.\n")) << told.message;

    // Neither the insert nor the update can run: both are handed back, the last one wins.
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    // Dropping quiz inside the open bracket makes both the insert and the update fail; the
    // update's message, written last, is what lost holds.
    ASSERT_EQ(ExecSql(nullptr, "drop table quiz", {}, UnexpectedRowCallback, nullptr, nullptr), 0);
    RenameFailure lost;
    EXPECT_FALSE(StoreQuizEvent(wpath, 5, 4, 1, "B", 1, 2, "TC", "", "", "2026-03-03-09.05.07.000000", &lost, "d"));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(lost.message.StartsWith("Error while update database.\nno such table: quiz")) << lost.message;
    // With no RenameFailure the failure is dropped: false comes back and no box is raised.
    EXPECT_FALSE(StoreQuizEvent(wpath, 5, 4, 1, "B", 1, 2, "TC", "", "", "2026-03-03-09.05.07.000000", nullptr, "d"));
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_TRUE(prompt.messages.empty()) << "quiet stores tell nobody";
}

TEST_F(TablesTest, RenamesTouchOnlyTheirRows)
{
    // Columns run tdrri, question, eventnum, name, team, quizzer, event, …; game 9 has Ann as team
    // 0's TN, as team 0's quizzer and as team 1's quizzer, and game 8 has an Ann of its own.
    Exec(path, "insert into quiz values (9,1,0,'Ann',0,0,'TN','','','',''),"
               "(9,1,1,'Ann',0,1,'QN','','','',''),(9,1,2,'Ann',1,1,'QN','','','',''),"
               "(8,1,0,'Ann',0,1,'QN','','','','')");
    // Only game 9's QN row for team 0 changes, so the concatenation reads Ann (TN), Ann O'Hara,
    // Ann (team 1), Ann (game 8).
    EXPECT_TRUE(RenameQuizzerInQuizzes(9, 0, "Ann", "Ann O'Hara"));
    EXPECT_EQ(QueryOne(path, "select group_concat(name, '|') from (select name from quiz where tdrri in (8,9) order by tdrri desc, eventnum)"),
              "Ann|Ann O'Hara|Ann|Ann");
    // The team rename reaches only game 9's TN row; the QN row at eventnum 2 keeps Ann.
    EXPECT_TRUE(RenameTeamInQuizzes(9, "Ann", "Team's"));
    EXPECT_EQ(QueryOne(path, "select name from quiz where tdrri=9 and event='TN'"), "Team's");
    EXPECT_EQ(QueryOne(path, "select name from quiz where tdrri=9 and eventnum=2"), "Ann");
}

TEST_F(TablesTest, FailedRenameTellsTheOperator)
{
    Exec(path, "drop table quiz");
    EXPECT_FALSE(RenameTeamInQuizzes(9, "A", "B"));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(prompt.messages[0].StartsWith("Updating team names|Error while update team names.\n"));
}

TEST_F(TablesTest, BuildingsAndRoomsLoadIntoTheRegistry)
{
    // The first row pairs the building with its own name; after loading, rooms are numbered 1
    // "101" and 2 "Chapel's", and room 3 is empty.
    ASSERT_TRUE(InsertBldgRoom("Tables Hall", "Tables Hall"));
    ASSERT_TRUE(InsertBldgRoom("Tables Hall", "101"));
    ASSERT_TRUE(InsertBldgRoom("Tables Hall", "Chapel's"));
    EXPECT_FALSE(InsertBldgRoom("Tables Hall", "101")) << "the unique index refuses a repeated row";
    ASSERT_TRUE(LoadBldgRooms());
    // A second load must not add the rooms again, or room 3 would no longer be empty.
    ASSERT_TRUE(LoadBldgRooms());
    // The lookup ignores case: "tables hall" finds "Tables Hall".
    BldgInfo* hall = BldgInfo::Find("tables hall");
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->GetRoomName(1), "101");
    EXPECT_EQ(hall->GetRoomName(2), "Chapel's");
    EXPECT_EQ(hall->GetRoomName(3), "");

    EXPECT_TRUE(DeleteBldgRoom("Tables Hall", "101"));
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "2");
    // Naming the building itself as the room, in any case, deletes both remaining rows.
    EXPECT_TRUE(DeleteBldgRoom("Tables Hall", "TABLES HALL"));
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "0");
}

TEST_F(TablesTest, StatisticsLoadIntoTheRegistry)
{
    ASSERT_TRUE(InsertStatItem("Finals Tables", 1));
    ASSERT_TRUE(InsertStatItem("Finals Tables", 7));
    // The loaded statistic lists only quiz 7, not the stored 1, and comes out marked dirty.
    ASSERT_TRUE(LoadStatItems());
    StatInfo* finals = StatInfo::Find("FINALS tables");
    ASSERT_NE(finals, nullptr);
    EXPECT_EQ(finals->GetQuizzes(), std::vector<int>{7});
    EXPECT_TRUE(finals->IsDirty());

    ASSERT_TRUE(InsertStatItem("Finals Tables", 0));
    // Deleting item 0 removes just that row, leaving 1 and 7; item -1 then removes every row of
    // the statistic.
    EXPECT_TRUE(DeleteStatItem("Finals Tables", 0));
    EXPECT_EQ(QueryOne(path, "select group_concat(tdrri) from statitems"), "1,7");
    EXPECT_TRUE(DeleteStatItem("Finals Tables", -1));
    EXPECT_EQ(QueryOne(path, "select count(*) from statitems"), "0");
}

// A reader in another connection keeps its read transaction open, so the
// outermost close cannot commit: the write did not happen and must not be
// reported as done.  Once the reader is gone the same writes succeed, which
// also shows that nothing of the failed ones stayed behind.
TEST_F(TablesTest, AWriteWhoseCommitFailsIsReportedAsFailed)
{
    struct Case {
        const char* what;
        std::function<bool()> write;
        // The rows counted by check must be 0 after a failed write and 1 after a successful one.
        const char* check;   // counts the row the write adds
    };
    std::string error;
    const Case cases[] = {
        {"job row",
         [&] {
             return InsertJob(40, "2026-03-03-09.05.07.000000", "A", true, "http", 1, "", "", "http://x/", "", "",
                              "", "", error);
         },
         "select count(*) from jobs where jobkey=40"},
        {"game",
         [&] { return InsertGame(wpath, 41, "Spring", "Jr", "1", "1", "N", "k"); },
         "select count(*) from games where tdrri=41"},
        {"building",
         [&] { return InsertBldgRoom("North", "N1"); },
         "select count(*) from bldgroom where bldg='North'"},
        {"statistic",
         [&] { return InsertStatItem("Finals", 7); },
         "select count(*) from statitems where statname='Finals'"},
    };

    // The short busy timeout makes each blocked commit give up quickly instead of waiting; it is
    // set back to 0 once the reader is gone.
    SetDatabaseBusyTimeoutMs(100);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    // The select inside an open transaction holds a read lock in this second connection until the
    // commit below.
    ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from games;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : cases)
        EXPECT_FALSE(c.write()) << c.what;
    sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    SetDatabaseBusyTimeoutMs(0);

    for (const Case& c : cases) {
        EXPECT_EQ(QueryOne(path, c.check), "0") << c.what;
        EXPECT_TRUE(c.write()) << c.what;
        EXPECT_EQ(QueryOne(path, c.check), "1") << c.what;
    }
}

TEST_F(TablesTest, JobRowsAreStoredAndLoadedBack)
{
    JobQueue queue;
    SetCurrentJobQueue(&queue);
    std::string error;
    const std::string secret = "http://hooks.example/T0/B0/secret";
    LogWatch log;
    // Job 4 is stored ordered, with a body holding an apostrophe and a URL shaped like a secret
    // that must never reach the log.
    ASSERT_TRUE(InsertJob(4, "2026-03-03-09.05.07.000000", "A", true, "http", 1, "", "body's", secret, "proof", "",
                          "", "", error));
    EXPECT_FALSE(InsertJob(4, "2026-03-03-09.05.07.000000", "A", false, "http", 1, "", "", "http://x/", "", "", "",
                           "", error))
        << "a repeated key must fail so that the queue retries with another";
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(log.Contains(secret)) << "job parameters are never logged";
    // The overload taking the database path stores job 17 in state "c", which LoadJobs treats as
    // already run.
    ASSERT_TRUE(InsertJob(wpath, 17, "2026-03-03-09.05.07.000000", "c", false, "http", 300, "", "", "http://x/",
                          "", "", "", ""));
    ASSERT_TRUE(InsertJob(9, "2026-03-03-09.05.07.000000", "A", false, "http", 1, "", "", "http://y/", "", "", "",
                          "", error));
    // ordered true is stored as "Y", read here joined to the body.
    EXPECT_EQ(QueryOne(path, "select ordered || contents from jobs where jobkey=4"), "Ybody's");

    int rows = 0, made = 0;
    ASSERT_TRUE(LoadJobs(wpath, &rows, &made));
    // Three rows are read, jobs 4, 17 and 9; only 4 and 9 become jobs, and the next key is 18, one
    // past the highest stored key, 17.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(made, 2) << "the row in state c has run";
    EXPECT_EQ(queue.PeekNextKey(), 18);
    std::vector<std::string> urls;
    queue.WithJobs([&](std::list<Job*>& jobs) {
        for (Job* j : jobs)
            urls.push_back(j->GetParm(0) + (j->IsOrdered() ? " ordered" : ""));
    });
    EXPECT_EQ(urls, (std::vector<std::string>{secret + " ordered", "http://y/"}));
    SetCurrentJobQueue(nullptr);
}

} // namespace
