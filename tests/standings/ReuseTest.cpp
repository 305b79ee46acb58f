// The statistic calculation reusing the replays the audit kept: after each
// kind of change to what a replay reads, and after each write of the
// program, the standings are byte for byte those of a controller that
// replays every game afresh.
#include "StandingsFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../common/RunProgram.h"
#include "../common/WaitUntil.h"
#include "Database.h"
#include "TDRRInfo.h"

using namespace standings_test;

namespace {

struct stat FileStatus(const std::string& path)
{
    struct stat file {};
    ::stat(path.c_str(), &file);
    return file;
}

// Waits until a file written now gets another time of change than path's
// last write (the file system's clock moves in coarse steps).
bool NextTimeOfChange(const std::string& path)
{
    const struct stat before = FileStatus(path);
    const std::string probe = path + ".probe";
    const bool moved = zv_test::WaitUntil([&] {
        std::ofstream(probe, std::ios::trunc) << "x";
        const struct stat now = FileStatus(probe);
        return now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    });
    std::remove(probe.c_str());
    return moved;
}

// Writes bytes over the file at path in place: same inode, no rename.
void OverwriteInPlace(const std::string& path, const std::string& bytes)
{
    const ino_t inode = FileStatus(path).st_ino;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ASSERT_EQ(FileStatus(path).st_ino, inode);
}

class Reuse : public StandingsFixture
{
protected:
    const std::string stat = "Reuse";

    // Calculates the statistic with that controller and returns the three
    // standings files and the quiz time of each game record.
    std::string Standings(TournamentController& calculator)
    {
        StatInfo::Find(stat)->SetDirty(true);
        calculator.CalculateStatistic(stat);
        std::string text;
        const std::string path = dbPath + ".out.csv";
        for (auto writer : {&TournamentController::ExportIndividualStats,
                            &TournamentController::ExportIndividualStatsByRound, &TournamentController::ExportTeamStats}) {
            EXPECT_TRUE((calculator.*writer)(stat, path, 0));
            text += ReadFile(path) + "--\n";
        }
        std::remove(path.c_str());
        for (int tdrri : StatInfo::Find(stat)->GetQuizzes())
            if (const TDRRInfo* game = TDRRInfo::Find(tdrri))
                text += std::to_string(tdrri) + " " + std::to_string(game->GetQuizTime()) + "\n";
        return text;
    }

    // A new tournament controller makes its own rule controller in the
    // process-wide slot: the fixture's is put back once the fresh one is done.
    std::string Fresh()
    {
        GenericController* const before = theController;
        std::string text;
        {
            TournamentController fresh;
            text = Standings(fresh);
        }
        if (theController != before) {
            delete theController;
            theController = before;
        }
        return text;
    }

    // The audit pass over the statistic's games, downward as the idle calls
    // make it: each replay follows another game than in the calculation.
    void Audit(TournamentController& auditor)
    {
        const std::vector<int> games = StatInfo::Find(stat)->GetQuizzes();
        for (auto game = games.rbegin(); game != games.rend(); ++game)
            auditor.AuditGame(*game);
    }
    void Audit() { Audit(*controller); }

    // What the audit wrote into the statistic's game records.
    std::string Audited()
    {
        std::string text;
        for (int tdrri : StatInfo::Find(stat)->GetQuizzes())
            if (const TDRRInfo* game = TDRRInfo::Find(tdrri))
                text += std::to_string(tdrri) + " " + std::to_string(game->GetQuestion()) + " "
                        + std::to_string(game->IsDone()) + " " + std::to_string(game->IsDataOk()) + " "
                        + toNarrow(game->GetInformation()) + "\n";
        return text;
    }

    // The records audit passes write that replay every game: one pass per
    // entry of passes (the game numbers, the statistic's then), each by a
    // controller of its own, which has kept nothing it could reuse.
    std::string AuditedAfresh(const std::vector<std::vector<int>>& passes)
    {
        GenericController* const before = theController;
        for (const std::vector<int>& games : passes) {
            TournamentController fresh;
            StatInfo::Find(stat)->SetDirty(true);
            for (auto game = games.rbegin(); game != games.rend(); ++game)
                fresh.AuditGame(*game);
            EXPECT_EQ(fresh.KeptReplays().Hits(), 0u);
            if (theController != before) {
                delete theController;
                theController = before;
            }
        }
        return Audited();
    }
};

TEST_F(Reuse, EveryChangeOfWhatAReplayReadsShowsAsInAFreshReplay)
{
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::string otherFile = dbPath + ".other.sdb";
    const std::vector<Case> cases = {
        {"a quiz row re-coded by another process",
         [this] { RunSql(dbPath, "update quiz set event='TE' where tdrri=2 and question=2"); }},
        {"a quizzer's name in one row",
         [this] { RunSql(dbPath, "update quiz set name='Leo Lion' where tdrri=3 and name='Leo Lamb'"); }},
        {"only an event's time",
         [this] { RunSql(dbPath, "update quiz set ts='2026-03-10-09.00.00.000000' where tdrri=4"); }},
        {"a new event row",
         [this] { AddEvent(5, 20, "", 0, 0, "NJ"); }},
        {"the last event removed",
         [this] { RunSql(dbPath, "delete from quiz where tdrri=3 and question=20"); }},
        {"two rows swapped in replay order",
         [this] {
             RunSql(dbPath, "update quiz set question=-question where tdrri=4 and question in (1,6);"
                              "update quiz set question=6 where tdrri=4 and question=-1;"
                              "update quiz set question=1 where tdrri=4 and question=-6");
         }},
        {"a quiz row re-coded by a sqlite3 process",
         [this] {
             int status = -1;
             zvtest::RunProgram({"sqlite3", dbPath, "update quiz set event='TE' where tdrri=4 and question=3"},
                                 &status, true);
             ASSERT_EQ(status, 0);
         }},
        {"a quiz row re-coded by a writer that puts the file's time back",
         [this] {
             const struct stat before = FileStatus(dbPath);
             RunSql(dbPath, "update quiz set event='TE' where tdrri=3 and question=2");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, dbPath.c_str(), times, 0), 0);
             ASSERT_EQ(FileStatus(dbPath).st_size, before.st_size);
         }},
        {"the games row", [this] { RunSql(dbPath, "update games set round='Final' where tdrri=4"); }},
        {"the file replaced by another renamed over it",
         [this, otherFile] {
             std::remove(otherFile.c_str());
             RunSql(dbPath, "vacuum into " + Sql(otherFile));
             RunSql(otherFile, "update quiz set event='TE' where tdrri=2 and question=2");
             ASSERT_EQ(std::rename(otherFile.c_str(), dbPath.c_str()), 0);
         }},
        {"the file overwritten in place by another tournament file",
         [this, otherFile] {
             std::remove(otherFile.c_str());
             RunSql(dbPath, "vacuum into " + Sql(otherFile));
             RunSql(otherFile, "update quiz set event='TE' where tdrri=3 and question=1");
             OverwriteInPlace(dbPath, ReadFile(otherFile));
         }},
        {"the file overwritten in place by a copy whose header SQLite compares is the live file's",
         [this, otherFile] {
             // A byte copy changed in place keeps its page count; with the
             // change counter (and the number that vouches for the page
             // count) put back, SQLite cannot tell it from the live file.
             std::filesystem::copy_file(dbPath, otherFile, std::filesystem::copy_options::overwrite_existing);
             RunSql(otherFile, "update quiz set event='TE' where tdrri=2 and question=2");
             const std::string live = ReadFile(dbPath);
             std::string copy = ReadFile(otherFile);
             ASSERT_EQ(copy.size(), live.size());
             std::copy(live.begin() + 24, live.begin() + 40, copy.begin() + 24);
             std::copy(live.begin() + 92, live.begin() + 100, copy.begin() + 92);
             ASSERT_NE(copy, live);
             ASSERT_TRUE(NextTimeOfChange(dbPath));
             OverwriteInPlace(dbPath, copy);
         }},
        {"a score event stored on the server's thread",
         [this] {
             const int number = nextEvent[2]++;
             std::thread server([this, number] {
                 ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
                 EXPECT_TRUE(StoreQuizEvent(wxString(dbPath), 2, 12, number, "", 0, 0, "TC", "", "",
                                            "2026-03-09-14.06.00.000000", nullptr, ""));
                 CloseDatabase(__FILE__, __LINE__);
             });
             server.join();
         }},
        {"an event re-coded by the program",
         [this] {
             // Game 3's first ruling (question 1, after the names) stored
             // again under its number as a deleted event.
             ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
             EXPECT_TRUE(StoreQuizEvent(wxString(dbPath), 3, 1, 5, "", 0, 0, "DE", "", "",
                                        "2026-03-09-14.05.07.000000", nullptr, ""));
             CloseDatabase(__FILE__, __LINE__);
         }},
        {"a quiz-export line imported",
         [this] {
             int games = 0, highest = 5, stored = 0;
             ASSERT_TRUE(controller->ImportScoreEventLine(
                 "'','Spring Meet','Open','Room 1','Round 3','13','40','',1,0,'TC','','','2026-03-09-14.06.00.000000'",
                 games, highest, wxString(dbPath), stored));
             EXPECT_EQ(stored, 1);
         }},
        {"the rule set", [this] { WriteSettings("MainView=Wesleyan\n"); }},
        {"another tournament file",
         [this, otherFile] {
             std::remove(otherFile.c_str());
             RunSql(dbPath, "vacuum into " + Sql(otherFile));
             RunSql(otherFile, "update quiz set team=0 where tdrri=2 and question=7");
             SetDatabasePath(otherFile);
         }},
        {"a team renamed by the program",
         [this] { controller->RenameTeamOrQuizzer(wxString(stat), "Lions", "", "Tigers", ""); }},
        {"a quizzer renamed by the program",
         [this] {
             controller->RenameTeamOrQuizzer(wxString(stat), "Hawks", "Hank Hill", "Hawks", "Hal Hill");
         }},
        {"a quiz deleted and its number taken by a new game",
         [this] {
             controller->DeleteQuiz("Spring Meet", "Open", "Room 1", "Round 2");
             nextEvent.erase(3);
             AddQuiz(3, "Round 2b", {{"Lions", {"Leo Lamb"}}, {"Eagles", {"Quizzer Two"}}},
                       {"1 0 TC", "1 0 TC", "0 0 TC"});
             StatInfo::Find(stat)->AddQuiz(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TearDown();
        SetUp();
        nextEvent.clear();
        AddTournament();
        Statistic(stat, {2, 3, 4, 5});
        const std::string before = Standings(*controller);
        Audit();
        ASSERT_EQ(controller->KeptReplays().Size(), 4u);
        // Unchanged, the kept replays stand in for all four replays and give
        // the same standings; with nothing written since the audit read
        // them, their rows are not read again.
        const std::size_t hits = controller->KeptReplays().Hits();
        const std::size_t compared = controller->KeptReplays().Compared();
        ASSERT_EQ(Standings(*controller), before);
        ASSERT_EQ(controller->KeptReplays().Hits(), hits + 4);
        ASSERT_EQ(controller->KeptReplays().Compared(), compared);

        c.apply();
        const std::string reused = Standings(*controller);
        const std::string fresh = Fresh();
        EXPECT_EQ(reused, fresh);
        // The change reaches the standings, except the games row's names,
        // which the standings take from the game registry.
        EXPECT_EQ(fresh != before, std::string(c.change) != "the games row");
        // After the next audit pass too, whose records are a fresh audit's.
        Audit();
        EXPECT_EQ(Standings(*controller), fresh);
        // (The audit's model keeps the rule set it was made for, with or
        // without kept replays, where a fresh one takes the new one.)
        const std::string audited = Audited();
        if (std::string(c.change) != "the rule set") {
            EXPECT_EQ(AuditedAfresh({StatInfo::Find(stat)->GetQuizzes()}), audited);
        }
        SetDatabasePath(dbPath);
    }
    std::remove(otherFile.c_str());
}

TEST_F(Reuse, ForceRecalculationDropsKeptReplaysAndAGameWithoutEventsGetsAnInOrderReplay)
{
    AddTournament();
    Statistic(stat, {2, 3, 4, 5});
    Standings(*controller);
    Audit();
    // Force Recalculation drops the statistic's kept replays: its games are
    // replayed, and kept again.
    const std::string fresh = Fresh();
    const TournamentController& kept = *controller;
    ASSERT_EQ(kept.KeptReplays().Size(), 4u);
    controller->ForceRecalculation(stat);
    EXPECT_EQ(kept.KeptReplays().Size(), 0u);
    EXPECT_EQ(Standings(*controller), fresh);
    EXPECT_EQ(kept.KeptReplays().Size(), 4u);

    // A game without events is never kept, and its replay takes nothing
    // of the game replayed before it: with the others taken from the store
    // it gets what replaying every game afresh gives.
    AddGame(9, "Round 9");
    StatInfo::Find(stat)->AddQuiz(9);
    EXPECT_EQ(Standings(*controller), Fresh());
    EXPECT_EQ(kept.KeptReplays().Size(), 4u);

    // The same for the audit: game 9 follows game 2, whose kept replay
    // stood in for a new one, and gets what replaying afresh gives.
    const std::vector<int> four = {2, 3, 4, 5};
    Audit();
    const std::string audited = Audited();
    EXPECT_EQ(AuditedAfresh({four, StatInfo::Find(stat)->GetQuizzes()}), audited);
}

} // namespace
