// The statistic calculation reusing the replays the audit kept: after each
// kind of change to what a replay reads, and after each write of the
// program, the standings are byte for byte those of a controller that
// replays every game afresh.
#include "StandingsFixture.h"

#include <cstdio>
#include <functional>

#include "Database.h"
#include "TDRRInfo.h"

using namespace standings_test;

namespace {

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
    void Audit()
    {
        const std::vector<int> games = StatInfo::Find(stat)->GetQuizzes();
        for (auto game = games.rbegin(); game != games.rend(); ++game)
            controller->AuditGame(*game);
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
        {"the games row", [this] { RunSql(dbPath, "update games set round='Final' where tdrri=4"); }},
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
        // the same standings.
        const std::size_t hits = controller->KeptReplays().Hits();
        ASSERT_EQ(Standings(*controller), before);
        ASSERT_EQ(controller->KeptReplays().Hits(), hits + 4);

        c.apply();
        const std::string reused = Standings(*controller);
        const std::string fresh = Fresh();
        EXPECT_EQ(reused, fresh);
        // The change reaches the standings, except the games row's names,
        // which the standings take from the game registry.
        EXPECT_EQ(fresh != before, std::string(c.change) != "the games row");
        // After the next audit pass too.
        Audit();
        EXPECT_EQ(Standings(*controller), fresh);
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

    // A game without events is never kept, and its replay keeps the times
    // of the game replayed before it: with the others taken from the store
    // it gets what replaying every game in order gives.
    AddGame(9, "Round 9");
    StatInfo::Find(stat)->AddQuiz(9);
    EXPECT_EQ(Standings(*controller), Fresh());
    EXPECT_EQ(kept.KeptReplays().Size(), 4u);
}

} // namespace
