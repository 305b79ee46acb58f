// Shared by the benchmarks that run a whole tournament through the
// tournament controller: a score-event uploader for the tournament model
// that sends nothing (replays must not upload), the test tournament's games
// stored straight into the file, elapsed milliseconds, and the run of the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Narrow.h"
#include "ScheduleInfo.h"
#include "ScoreEventUploader.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace bench_support {

class NoUploads : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel&, const ScoreEvent&) override {}
    void SetJobServerHost(const std::string&) override {}
};

// Every scheduled round becomes a stored game (numbers from 2) with a
// finished two-team quiz: names, then one correct answer a question, the
// first team taking two of every three, the quizzers of a team in turn.
// Each game is also added to the game registry.  Returns the number of
// games; eventCount grows by the events stored.
inline int StoreTestGames(const std::string& dbPath, int& eventCount)
{
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* event = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                       "values(?,?,?,?,?,'N','')",
                       -1, &game, nullptr);
    sqlite3_prepare_v2(db, "insert into quiz values(?,?,?,?,?,?,?,'','','2006-06-01-08.00.00.000000','')", -1,
                       &event, nullptr);
    Exec(db, "begin");
    int gameCount = 0;
    for (int i = 0; ScheduleInfo* round = ScheduleInfo::At(i); ++i) {
        const ScheduleInfo::Fields f = round->Snapshot();
        const int tdrri = i + 2;
        const std::string texts[4] = {toNarrow(f.tournament), toNarrow(f.division), toNarrow(f.room),
                                      toNarrow(f.round)};
        for (int k = 0; k < 4; ++k)
            sqlite3_bind_text(game, k + 1, texts[k].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(game, 5, tdrri);
        sqlite3_step(game);
        sqlite3_reset(game);
        TDRRInfo::Add(new TDRRInfo(f.tournament, f.division, f.room, f.round, "", tdrri));

        int number = 0;
        auto add = [&](int question, const std::string& name, int team, int seat, const char* code) {
            sqlite3_bind_int(event, 1, tdrri);
            sqlite3_bind_int(event, 2, question);
            sqlite3_bind_int(event, 3, number++);
            sqlite3_bind_text(event, 4, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(event, 5, team);
            sqlite3_bind_int(event, 6, seat);
            sqlite3_bind_text(event, 7, code, -1, SQLITE_STATIC);
            sqlite3_step(event);
            sqlite3_reset(event);
            ++eventCount;
        };
        for (int t = 0; t < 2; ++t) {
            const std::string team = toNarrow(f.teams[t]);
            add(1, team, t, t, "TN");
            for (int s = 0; s < 5; ++s)
                add(1, "Quizzer " + team.substr(5) + "-" + std::to_string(s), t, s, "QN");
        }
        int seats[2] = {0, 0};
        for (int q = 1; q <= 20; ++q) {
            const int team = q % 3 == 0 ? 1 : 0;
            add(q, "", team, seats[team]++ % 5, "TC");
        }
        ++gameCount;
    }
    Exec(db, "commit");
    sqlite3_finalize(game);
    sqlite3_finalize(event);
    sqlite3_close(db);
    return gameCount;
}

inline double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the registered benchmarks, then ends the controller and the
// tournament model, in that order.  Loading a quiz echoes every row it
// reads on standard output; that text goes to /dev/null (its formatting
// still counts), the report to the original standard output, which C++
// streams keep.
template <class Controller>
void RunTournamentBenchmarks(int& argc, char** argv, std::unique_ptr<Controller>& tournament)
{
    std::fflush(stdout);
    if (FILE* sink = std::fopen("/dev/null", "w"))
        stdout = sink;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    tournament.reset();
    delete theTournamentModel;
    theTournamentModel = nullptr;
}

} // namespace bench_support
