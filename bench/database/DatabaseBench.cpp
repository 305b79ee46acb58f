// Database benchmarks.
//
// StoreEvent_SideBySide: one score event per transaction, through the shared
// connection's bracket (OpenDatabase, StoreQuizEvent, CloseDatabase) and, in
// turns, through the plain sqlite3 API (begin, prepared insert, commit) on a
// copy of the same template with the same (default) pragmas.  Each run
// starts with a warm-up of both ways; five runs give the median.
//
// Registry/*: per-game cost of the game registry's look-ups and of a whole
// schedule reload (MarkAll, one Find per line, PurgeMarked) at 500 and 5,000
// games; the cost per game should not grow with the size.
//
// Registry_ScheduleTeamRounds: every team's rounds for the schedule pages
// from 4,950 rounds of 100 teams, by one search per round (argument 0, the
// earlier way) and from one reading of the schedule (argument 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "Database.h"
#include "LogFile.h"
#include "ScheduleInfo.h"
#include "TDRRInfo.h"
#include "../common/BenchSupport.h"

namespace {

std::string TempFolder()
{
    static std::string folder = [] {
        char pattern[] = "/tmp/zv-dbbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

std::string CopyTemplate(const std::string& name)
{
    std::ifstream in(DatabaseTemplatePath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string path = TempFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.str();
    return path;
}

const char* const stamp = "2026-03-03-09.05.07.000000";

// One event through the bracket: the file's connection, "begin", the bound
// insert and "commit".
void StoreThroughBracket(int n)
{
    OpenDatabase(__FILE__, __LINE__);
    StoreQuizEvent("", 2, 1 + n / 50, n % 50, "O'Brien", 1, 2, "TC", "", "", stamp, nullptr,
                   "0123456789abcdef0123456789abcdef");
    CloseDatabase(__FILE__, __LINE__);
}

// The same row with the plain API: the floor for one event per transaction.
void StorePlain(bench_support::PlainQuizStore& plain, int n)
{
    plain.Store(2, 1 + n / 50, n % 50, "O'Brien", "", stamp, "0123456789abcdef0123456789abcdef");
}


// Both ways in turns within one loop, the one that goes first alternating,
// so that a busy disk slows both alike; the counters give each way's mean
// microseconds per event and their ratio.
void StoreEvent_SideBySide(benchmark::State& state)
{
    std::string path = CopyTemplate("bracket.sdb");
    CreateDatabaseMutex();
    SetDatabasePath(wxString::FromUTF8(path));
    bench_support::PlainQuizStore plain(CopyTemplate("plain.sdb"));
    // Warm-up: both files opened, cached and grown a little before timing.
    int n = 0;
    for (; n < 50; ++n) {
        StoreThroughBracket(n);
        StorePlain(plain, n);
    }
    const int opensBefore = GetDatabaseCounters().opens;
    double bracketSeconds = 0, plainSeconds = 0;
    int timed = 0;
    for (auto _ : state) {
        const bool bracketFirst = n % 2 == 0;
        auto t0 = std::chrono::steady_clock::now();
        if (bracketFirst)
            StoreThroughBracket(n);
        else
            StorePlain(plain, n);
        auto t1 = std::chrono::steady_clock::now();
        if (bracketFirst)
            StorePlain(plain, n);
        else
            StoreThroughBracket(n);
        auto t2 = std::chrono::steady_clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        bracketSeconds += bracketFirst ? first : second;
        plainSeconds += bracketFirst ? second : first;
        ++n;
        ++timed;
    }
    state.counters["bracket_us"] = 1e6 * bracketSeconds / timed;
    state.counters["plain_us"] = 1e6 * plainSeconds / timed;
    state.counters["ratio"] = bracketSeconds / plainSeconds;
    state.counters["file_opens"] = GetDatabaseCounters().opens - opensBefore;
    if (plain.failures > 0)
        state.SkipWithError("plain commits failed");
    SetDatabasePath("");
}

void FillGames(int count)
{
    TDRRInfo::Clear();
    for (int i = 0; i < count; ++i)
        TDRRInfo::Add(new TDRRInfo("Spring Meet", wxString::Format("Div %d", i % 7), wxString::Format("Room %d", i % 40),
                                   wxString::Format("Round %d", i), wxString::Format("key%d", i), i + 2));
}

// Every game found once by number and once by its four names.
void Registry_GameLookups(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FillGames(count);
    std::vector<wxString> rounds;
    for (int i = 0; i < count; ++i)
        rounds.push_back(wxString::Format("ROUND %d", i));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(TDRRInfo::Find(i + 2));
            benchmark::DoNotOptimize(TDRRInfo::FindByTDRR("spring meet", wxString::Format("div %d", i % 7),
                                                          wxString::Format("room %d", i % 40), rounds[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    TDRRInfo::Clear();
}

// A schedule reload: every quiz confirmed but every tenth, which the file no
// longer lists, and as many new ones added.
void Registry_ScheduleReload(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    wxArrayString teams, officials, stats;
    for (const char* n : {"Red", "Blue", "Green"}) {
        teams.Add(n);
        officials.Add(n);
    }
    auto makeQuiz = [&](int64_t time, int room) {
        return new ScheduleInfo(time, "Spring", "Jr", wxString::Format("Room %d", room), "R", teams, officials, stats);
    };
    ScheduleInfo::MarkAll();
    ScheduleInfo::PurgeMarked();
    for (int i = 0; i < count; ++i)
        ScheduleInfo::Add(makeQuiz(1000 + i / 40, i % 40));
    int64_t next = 1000 + count;
    for (auto _ : state) {
        ScheduleInfo::MarkAll();
        for (int i = 0; i < count; ++i) {
            ScheduleInfo* s = ScheduleInfo::At(i);
            if (i % 10 == 0 || !s) {
                ScheduleInfo::Add(makeQuiz(next++, i % 40));
                continue;
            }
            ScheduleInfo* found = ScheduleInfo::Find(s->GetRoundTime(), s->GetRoom());
            if (found) {
                found->SetRound("R");
                found->SetMarked(false);
            }
        }
        ScheduleInfo::PurgeMarked();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void Registry_ScheduleTeamRounds(benchmark::State& state)
{
    const bool oneReading = state.range(0) != 0;
    const int rounds = 4950, teamCount = 100;
    std::vector<wxString> teams;
    for (int t = 0; t < teamCount; ++t)
        teams.push_back(wxString::Format("Team %d", t));
    ScheduleInfo::MarkAll();
    ScheduleInfo::PurgeMarked();
    wxArrayString officials, stats;
    for (const char* n : {"QM", "CJ", "SK"})
        officials.Add(n);
    for (int i = 0; i < rounds; ++i) {
        wxArrayString names;
        for (int k = 0; k < 3; ++k)
            names.Add(teams[static_cast<size_t>((i * 3 + k * 37) % teamCount)]);
        ScheduleInfo::Add(new ScheduleInfo(100000 + 600 * (i / 40), "Spring", "Jr", wxString::Format("Room %d", i % 40),
                                           wxString::Format("%d", i / 40), names, officials, stats));
    }
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        if (oneReading) {
            const ScheduleInfo::TeamRounds rounds = ScheduleInfo::RoundsForTeams(teams);
            for (const auto& list : rounds.teams)
                found += list.size();
        } else {
            for (const wxString& team : teams)
                for (ScheduleInfo* next = ScheduleInfo::FindNextForTeam(0, team); next;
                     next = ScheduleInfo::FindNextForTeam(next->GetRoundTime(), team))
                    ++found;
        }
    }
    state.counters["rounds_listed"] = static_cast<double>(found);
    state.SetLabel(oneReading ? "one reading" : "search per round");
    ScheduleInfo::MarkAll();
    ScheduleInfo::PurgeMarked();
}

} // namespace

BENCHMARK(StoreEvent_SideBySide)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);
BENCHMARK(Registry_GameLookups)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Registry_ScheduleReload)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Registry_ScheduleTeamRounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    _exit(0);
}
