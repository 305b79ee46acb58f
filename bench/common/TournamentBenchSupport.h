// Shared by the benchmarks that run a whole tournament through the
// tournament controller: a score-event uploader for the tournament model
// that sends nothing (replays must not upload), the test tournament's games
// stored straight into the file, the file's count of committed writes,
// elapsed milliseconds, and the run of the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "EventCodes.h"
#include "GenericModel.h"
#include "Goals.h"
#include "Narrow.h"
#include "ScheduleInfo.h"
#include "ScoreEventUploader.h"
#include "ScoreTable.h"
#include "StatInfo.h"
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
// finished two-team quiz of 60 events: the rules method, each team's name,
// five quizzers, captain and co-captain, then twenty questions (every fifth
// answered correctly, the others a toss-up error followed by the other
// team's bonus), a time-out for each team and the five sign-offs.  The
// teams take the questions in turn and their quizzers too, so each quizzer
// answers two toss-ups and none errs out.  Events are numbered within
// their question and carry the digest chain a station gives them, so every
// quiz validates.  Each game is also added to the game registry.  Returns
// the number of games; eventCount grows by the events stored.
inline int StoreTestGames(const std::string& dbPath, int& eventCount)
{
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* event = nullptr;
    Prepare(db,
            "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
            "values(?,?,?,?,?,'N','')",
            &game);
    const char* const stamp = "2006-06-01-08.00.00.000000";
    const int64_t stampSeconds = GenericModel::ParseTimestamp(stamp);
    Prepare(db, "insert into quiz values(?,?,?,?,?,?,?,'','',?,?)", &event);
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
        Step(db, game);
        TDRRInfo::Add(new TDRRInfo(f.tournament, f.division, f.room, f.round, "", tdrri));

        // The events in order in a score table of their own, which numbers
        // them within their question and gives each its digest; then stored.
        ScoreTable table;
        int next[ScoreTable::Questions] = {};
        auto add = [&](int question, const std::string& name, int team, int seat, const char* code) {
            table.AddEvent(new ScoreEvent(question, next[question]++, fromNarrow(name), team, seat, code, "", "",
                                          stampSeconds, ""));
        };
        add(1, "Nazarene", 0, 0, "RM");
        for (int t = 0; t < 2; ++t) {
            const std::string team = toNarrow(f.teams[t]);
            add(1, team, t, t, "TN");
            for (int s = 0; s < 5; ++s)
                add(1, "Quizzer " + team.substr(5) + "-" + std::to_string(s), t, s, "QN");
            add(1, "", t, 0, "SC");
            add(1, "", t, 1, "SS");
        }
        int seats[2] = {0, 0};
        for (int q = 1; q <= 20; ++q) {
            if (q == 10) {
                add(q, "", 0, 0, "TO");
                add(q, "", 1, 0, "TO");
            }
            const int team = q % 2;
            const int seat = seats[team]++ % 5;
            if (q % 5 == 1) {
                add(q, "", team, seat, "TC");
            } else {
                add(q, "", team, seat, "TE");
                add(q, "", 1 - team, seat, q % 2 ? "BE" : "BC");
            }
        }
        add(20, "AB", 0, 0, "SO");
        add(20, "CD", 1, 0, "SO");
        for (const int row : {kQuizMasterRow, kContentJudgeRow, kScoreKeeperRow})
            add(20, "EF", row, 0, "SO");
        for (int slot = 0; slot < table.GetCount(); ++slot) {
            const ScoreEvent* e = table.GetEvent(slot);
            const std::string name = toNarrow(e->GetName()), code = toNarrow(e->GetEventCode()),
                              digest = toNarrow(e->GetDigest());
            sqlite3_bind_int(event, 1, tdrri);
            sqlite3_bind_int(event, 2, e->GetQuestion());
            sqlite3_bind_int(event, 3, e->GetEventNumber());
            sqlite3_bind_text(event, 4, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(event, 5, e->GetTeam());
            sqlite3_bind_int(event, 6, e->GetQuizzer());
            sqlite3_bind_text(event, 7, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(event, 8, stamp, -1, SQLITE_STATIC);
            sqlite3_bind_text(event, 9, digest.c_str(), -1, SQLITE_TRANSIENT);
            Step(db, event);
            ++eventCount;
        }
        ++gameCount;
    }
    Exec(db, "commit");
    sqlite3_finalize(game);
    sqlite3_finalize(event);
    sqlite3_close(db);
    return gameCount;
}

// The file change counter in the header of the SQLite file at path (bytes
// 24 to 27, big-endian).  In SQLite's default rollback-journal mode, which
// the program keeps, every transaction that wrote to the file raises it by
// one, whichever connection or process committed it; read-only brackets
// leave it as it is.  False when the header cannot be read.
inline bool ReadFileChangeCounter(const std::string& path, std::uint32_t& counter)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[4];
    if (!file.seekg(24) || !file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    counter = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
    return true;
}

inline double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `sqlite3` reading what an audit pass reads: the games, then every event
// in the order a load reads them, its output thrown away.  Seconds; 0 when
// it failed.
inline double Sqlite3Reads(const std::string& dbPath)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The descriptor itself: a benchmark may have pointed C's stdout
        // stream elsewhere, which the program started here never sees.
        const int sink = open("/dev/null", O_WRONLY);
        if (sink >= 0)
            dup2(sink, STDOUT_FILENO);
        execlp("sqlite3", "sqlite3", dbPath.c_str(),
               "select * from games order by tdrri; select * from quiz order by tdrri,question,eventnum;",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return Ms(start) / 1000;
}

// A full audit pass step by step, then the statistic "Prelims" and its
// three standings CSVs (written into folder); seconds.
template <class Controller>
double StandingsWork(Controller& tournament, const std::string& folder)
{
    const auto start = std::chrono::steady_clock::now();
    tournament.RequestAudit(false);
    while (tournament.AuditStep()) {}
    if (StatInfo* stat = StatInfo::Find("Prelims"))
        stat->SetDirty(true);
    tournament.CalculateStatistic("Prelims");
    tournament.ExportTeamStats("Prelims", fromNarrow(folder + "/team.csv"), 0);
    tournament.ExportIndividualStats("Prelims", fromNarrow(folder + "/individual.csv"), 0);
    tournament.ExportIndividualStatsByRound("Prelims", fromNarrow(folder + "/byround.csv"), 0);
    return Ms(start) / 1000;
}

// Runs the registered benchmarks and prints the goals they recorded, then
// ends the controller and the tournament model, in that order.  Loading a
// quiz echoes every row it reads on standard output; that text goes to
// /dev/null (its formatting still counts), the report and the goals to the
// original standard output, which C++ streams keep.
template <class Controller>
void RunTournamentBenchmarks(int& argc, char** argv, std::unique_ptr<Controller>& tournament)
{
    std::fflush(stdout);
    if (FILE* sink = std::fopen("/dev/null", "w"))
        stdout = sink;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    GoalBoard::Print();
    ::benchmark::Shutdown();
    tournament.reset();
    delete theTournamentModel;
    theTournamentModel = nullptr;
}

} // namespace bench_support
