// The static web site of a whole tournament, in one temporary data folder:
//
//  - the test tournament's schedule (100 teams of five quizzers, every pair
//    once: 4,950 games), each game stored with a synthetic quiz of sixty
//    events straight into the tournament file;
//  - FirstAuditPass: the first audit pass over every game (AuditStep until
//    it is done), which also joins every game to the statistic its
//    schedule line names: one committed row a game, so its time is mostly
//    the disk's;
//  - AuditPass: the reference, a pass after the statistic's kept replays
//    were dropped (Force Recalculation), so that every game is replayed as
//    in the first pass, but with every join made it writes nothing.  Its
//    commits are counted from the file's change counter: a reference that
//    wrote ends the run with 1, its figures measuring something else;
//  - Build: a full web build (WebBuildStep until it is done): the
//    statistic's recalculation (from the replays the reference kept), its
//    pages, and one score-sheet page a game (a replay a game).  Goal: the
//    build within 3x of the reference pass.  The build's time is split by
//    stage.
//  - Standings: the individual standings page of the statistic's 500
//    quizzers alone, the median of runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

std::string dbPath;
double auditPassMs = 0;
// The reference pass's committed writes; -1 until it was measured.
long long referenceCommits = -1;
// Set when a run could not be measured as it should: the exit status.
bool runFailed = false;

// One audit pass step by step: its milliseconds, and in commits the writes
// committed to the file meanwhile (-1 when the file's header could not be
// read).  A pass that does not end is a failed run.
double AuditPass(benchmark::State& state, long long& commits)
{
    std::uint32_t before = 0, after = 0;
    const bool counted = bench_support::ReadFileChangeCounter(dbPath, before);
    tournament->RequestAudit(false);
    const auto start = Clock::now();
    int steps = 0;
    bool more = true;
    while ((more = tournament->AuditStep()) && steps < 10 * (gameCount + 10))
        ++steps;
    const double ms = Ms(start);
    commits = counted && bench_support::ReadFileChangeCounter(dbPath, after) ? static_cast<long long>(after - before)
                                                                                : -1;
    if (more || commits < 0) {
        runFailed = true;
        state.SkipWithError(more ? "the audit pass did not end" : "the tournament file's header could not be read");
    }
    state.counters["steps"] = steps;
    state.counters["commits"] = static_cast<double>(commits);
    return ms;
}

void BM_FirstAuditPass(benchmark::State& state)
{
    long long commits = 0;
    double ms = 0;
    for (auto _ : state)
        ms = AuditPass(state, commits);
    StatInfo* stat = StatInfo::Find("Prelims");
    state.counters["games"] = gameCount;
    state.counters["events"] = eventCount;
    state.counters["games_in_statistic"] = stat ? static_cast<double>(stat->GetQuizzes().size()) : 0;
    state.counters["first_pass_s"] = ms / 1000;
}

void BM_AuditPass(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        tournament->ForceRecalculation("Prelims");
        state.ResumeTiming();
        auditPassMs = AuditPass(state, referenceCommits);
    }
    if (referenceCommits != 0) {
        std::fprintf(stderr, "The reference audit pass committed %lld writes: it must write nothing\n",
                     referenceCommits);
        runFailed = true;
    }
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
    const std::string what =
        "web build over the reference pass (" + std::to_string(referenceCommits) + " commits in it)";
    bench_support::GoalBoard::Record(what, state.counters["build_over_audit"].value, "x", bench_support::AtMost(3),
                                     referenceCommits == 0 && auditPassMs > 0 && totalMs > 0);
}

void BM_IndividualStandings500(benchmark::State& state)
{
    StatInfo* stat = StatInfo::Find("Prelims");
    for (auto _ : state)
        tournament->WriteIndividualStandingsPage("Prelims");
    state.counters["quizzers"] = stat ? stat->GetQuizzerCount() : 0;
}

BENCHMARK(BM_FirstAuditPass)->Unit(benchmark::kSecond)->Iterations(1);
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
    dbPath = folder + "/tournament.sdb";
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
    gameCount = bench_support::StoreTestGames(dbPath, eventCount);

    bench_support::RunTournamentBenchmarks(argc, argv, tournament);
    std::filesystem::remove_all(folder);
    if (runFailed)
        std::fprintf(stderr, "The run failed: its figures do not count\n");
    return runFailed ? 1 : 0;
}
