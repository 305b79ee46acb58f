// The static web site of a whole tournament, in one temporary data folder:
//
//  - the test tournament's schedule (100 teams of five quizzers, every pair
//    once: 4,950 games), each game stored with a synthetic quiz of about
//    forty events straight into the tournament file;
//  - Audit: one audit pass over every game (AuditStep until it is done),
//    which also joins every game to the statistic its schedule line names;
//  - Build: a full web build (WebBuildStep until it is done): the
//    statistic's recalculation (one replay a game), its pages, and one
//    score-sheet page a game (a second replay a game).  Goal: the build
//    within 3x of the audit pass.  The build's time is split by stage.
//  - Standings: the individual standings page of the statistic's 500
//    quizzers alone, the median of runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/init.h>

#include "../common/BenchSupport.h"
#include "../common/TournamentBenchSupport.h"
#include "Database.h"
#include "Narrow.h"
#include "ScheduleInfo.h"
#include "ScoreEventUploader.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"

namespace {

using bench_support::Exec;
using bench_support::Ms;
using Clock = std::chrono::steady_clock;

std::string folder;
std::string webRoot;
int gameCount = 0;
int eventCount = 0;
// The controller, with the build's progress record readable: the
// statistics sub-stage a step found tells which writer it ran.
class BenchController : public TournamentController
{
public:
    int StepSubStage() const { return webSubStage_.load(); }
};
std::unique_ptr<BenchController> tournament;

// The replays upload nothing; the tournament model only needs one.
bench_support::NoUploads uploads;

// Every scheduled round becomes a stored game (numbers from 2) with a
// finished two-team quiz: names, then one correct answer a question, the
// first team taking two of every three, the quizzers of a team in turn.
void StoreGames(const std::string& dbPath)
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
}

double auditPassMs = 0;

void BM_AuditPass(benchmark::State& state)
{
    for (auto _ : state) {
        tournament->RequestAudit(false);
        const auto start = Clock::now();
        int steps = 0;
        while (tournament->AuditStep() && steps < 10 * (gameCount + 10))
            ++steps;
        auditPassMs = Ms(start);
        state.counters["steps"] = steps;
    }
    StatInfo* stat = StatInfo::Find("Prelims");
    state.counters["games"] = gameCount;
    state.counters["events"] = eventCount;
    state.counters["games_in_statistic"] = stat ? static_cast<double>(stat->GetQuizzes().size()) : 0;
    state.counters["audit_pass_s"] = auditPassMs / 1000;
}

void BM_WebBuild(benchmark::State& state)
{
    double totalMs = 0;
    double byStage[6] = {};
    double bySubStage[6] = {};
    int steps = 0;
    for (auto _ : state) {
        // Every build recalculates: the audit left the statistic dirty once.
        if (StatInfo* stat = StatInfo::Find("Prelims"))
            stat->SetDirty(true);
        tournament->RequestWebUpdate();
        steps = 0;
        const auto start = Clock::now();
        for (;;) {
            const int stage = tournament->WebStage();
            const auto stepStart = Clock::now();
            if (!tournament->WebBuildStep())
                break;
            const double ms = Ms(stepStart);
            byStage[std::clamp(stage, 0, 5)] += ms;
            if (stage == 2)
                bySubStage[std::clamp(tournament->StepSubStage(), 0, 5)] += ms;
            ++steps;
        }
        totalMs = Ms(start);
    }
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(webRoot))
        pages += entry.path().extension() == ".html";
    state.counters["steps"] = steps;
    state.counters["pages"] = pages;
    state.counters["build_s"] = totalMs / 1000;
    state.counters["statistics_stage_s"] = byStage[2] / 1000;
    state.counters["calculate_s"] = (bySubStage[0] + bySubStage[1]) / 1000;
    state.counters["standings_pages_ms"] = (bySubStage[2] + bySubStage[3] + bySubStage[4]);
    state.counters["schedule_pages_s"] = bySubStage[5] / 1000;
    state.counters["scoresheet_stage_s"] = byStage[3] / 1000;
    state.counters["audit_pass_s"] = auditPassMs / 1000;
    state.counters["build_over_audit"] = auditPassMs > 0 ? totalMs / auditPassMs : 0;
}

void BM_IndividualStandings500(benchmark::State& state)
{
    StatInfo* stat = StatInfo::Find("Prelims");
    for (auto _ : state)
        tournament->WriteIndividualStandingsPage("Prelims");
    state.counters["quizzers"] = stat ? stat->GetQuizzerCount() : 0;
}

BENCHMARK(BM_AuditPass)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WebBuild)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IndividualStandings500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    folder = bench_support::OpenBenchFolder("/tmp/zv-website-bench-XXXXXX");
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const std::string sourceDir = source ? source : ZV_SOURCE_DEFAULT;
    TDRRInfo::CreateMutex();
    ScheduleInfo::CreateMutex();
    StatInfo::CreateMutex();
    std::filesystem::create_directories(toNarrow(GetDataFolder()));
    const std::string dbPath = folder + "/tournament.sdb";
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        Exec(db, bench_support::ReadText(sourceDir + "/data/ZorvaneBlank3.sql"));
        sqlite3_close(db);
    }
    SetDatabasePath(dbPath);
    theTournamentModel = new TournamentModel(uploads);
    webRoot = folder + "/web";
    std::filesystem::create_directories(webRoot + "/templates");
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir + "/web/templates"))
        std::filesystem::copy_file(entry.path(), webRoot + "/templates/" + entry.path().filename().string());
    theTournamentModel->SetWebRoot(webRoot);
    tournament = std::make_unique<BenchController>();

    tournament->GenerateTestTournament();
    tournament->LoadSchedules(fromNarrow(toNarrow(GetDataFolder()) + "namesched.src"));
    StatInfo::Add(new StatInfo("Prelims"));
    InsertStatItem("Prelims", -1);
    StoreGames(dbPath);

    bench_support::RunTournamentBenchmarks(argc, argv, tournament);
    std::filesystem::remove_all(folder);
    return 0;
}
