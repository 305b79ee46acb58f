// Costs of the quiz model: recording one ruling as the table grows (digest,
// dump and database insert apart), a full replay of a long quiz, and the
// registration of every stored game for 500 and 5,000 games.
//
// Everything runs against real SQLite files in a temporary data folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "../common/BenchSupport.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "NazareneModel.h"
#include "PropItems.h"
#include "ScoreTable.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace {

using bench_support::Exec;
using bench_support::ReadText;

std::string folder;

// A blank tournament file from the schema text, with games stored games of
// eventsPerGame events each (game numbers 2..games+1).
std::string MakeDatabase(const std::string& name, int games, int eventsPerGame)
{
    const std::string path = folder + "/" + name;
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const char* source = std::getenv("ZV_SOURCE_DIR");
    Exec(db, ReadText(std::string(source ? source : "..") + "/data/ZorvaneBlank3.sql"));
    Exec(db, "begin");
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "insert into games (tournament,division,room,round,tdrri,key4server) values(?,?,?,?,?,'')",
                       -1, &game, nullptr);
    sqlite3_prepare_v2(db, "insert into quiz values(?,?,?,?,?,?,?,'','','2024-05-01-10.00.00.000000','')", -1,
                       &row, nullptr);
    for (int g = 2; g < games + 2; ++g) {
        const std::string division = "Div " + std::to_string(g % 7);
        const std::string room = "Room " + std::to_string(g % 40);
        const std::string round = std::to_string(g);
        sqlite3_bind_text(game, 1, "Spring", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(game, 2, division.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(game, 3, room.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(game, 4, round.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(game, 5, g);
        sqlite3_step(game);
        sqlite3_reset(game);
        for (int e = 0; e < eventsPerGame; ++e) {
            sqlite3_bind_int(row, 1, g);
            sqlite3_bind_int(row, 2, 1 + e / 3);
            sqlite3_bind_int(row, 3, e % 3);
            sqlite3_bind_text(row, 4, "Quizzer Name", -1, SQLITE_STATIC);
            sqlite3_bind_int(row, 5, e % 3);
            sqlite3_bind_int(row, 6, e % 5);
            sqlite3_bind_text(row, 7, e % 3 == 0 ? "TC" : "XX", -1, SQLITE_STATIC);
            sqlite3_step(row);
            sqlite3_reset(row);
        }
    }
    sqlite3_finalize(game);
    sqlite3_finalize(row);
    Exec(db, "commit");
    sqlite3_close(db);
    return path;
}

// A model whose table holds `count` events in order (one quiz).
void FillTable(GenericModel& model, int count)
{
    model.ClearScoreTable();
    for (int i = 0; i < count; ++i)
        model.AddStoredEvent(1 + i / 10, i % 10, "Quizzer Name", i % 3, i % 5, i % 10 == 0 ? "TC" : "XX", "", "",
                             1700000000 + i, "");
}

// Digest: adding one ruling in order to a table of n-1 events (the table
// computes the digest of the whole table with the new event in its slot).
void BM_RecordDigest(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GenericModel model;
    for (auto _ : state) {
        state.PauseTiming();
        FillTable(model, n - 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.GetScoreTable().AddNewEvent(1 + (n - 1) / 10, "Quizzer Name", 0, 1, "TC"));
    }
}

void BM_RecordDump(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GenericModel model;
    FillTable(model, n);
    for (auto _ : state)
        model.GetScoreTable().Dump();
}

void BM_RecordInsert(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    SetDatabasePath(wxString(MakeDatabase("insert.sdb", 0, 0)));
    GenericModel model;
    model.SetTdrri(2);
    FillTable(model, n);
    int number = 0;
    for (auto _ : state) {
        ScoreEvent event(99, number++ % 1000, "Quizzer Name", 0, 1, "TC", "", "", 1700000000, "");
        if (number % 1000 == 0)
            model.SetTdrri(model.GetTdrri() + 1);
        benchmark::DoNotOptimize(model.InsertEventRow(event));
    }
}

// The whole recording of one ruling: number, digest, dump, insert.
void BM_RecordRuling(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    SetDatabasePath(wxString(MakeDatabase("ruling.sdb", 0, 0)));
    auto model = std::make_unique<GenericModel>();
    int game = 2;
    for (auto _ : state) {
        state.PauseTiming();
        model->SetTdrri(game++);
        FillTable(*model, n - 1);
        model->SetQuestionNumber(1 + (n - 1) / 10);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->AddQuizzerEvent(0, 1, "TC"));
    }
}

// A full replay of a quiz of state.range(0) events through the rule
// controller of a private replay model.
void BM_FullReplay(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto model = GenericModel::CreateReplayModel();
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(*model));
    model->ClearScoreTable();
    int e = 0;
    int64_t ts = 1700000000;
    model->AddStoredEvent(1, e++, "Tournament", 0, 0, "RM", "", "", ts++, "");
    for (int team = 0; team < 3; ++team) {
        model->AddStoredEvent(1, e++, wxString::Format("Team %d", team), team, team, "TN", "", "", ts++, "");
        for (int seat = 0; seat < 4; ++seat)
            model->AddStoredEvent(1, e++, wxString::Format("Q %d %d", team, seat), team, seat, "QN", "", "", ts++,
                                  "");
    }
    // Toss-ups spread over the questions, numbered within each question.
    int question = 1;
    while (model->GetEventCount() < n) {
        const int team = question % 3;
        const int seat = (question / 3) % 4;
        model->AddStoredEvent(question, e++, "", team, seat, question % 4 == 0 ? "TE" : "TC", "", "", ts++, "");
        if (e >= 40) {
            ++question;
            e = 0;
            if (question > 99)
                break;
        }
    }
    state.counters["events"] = model->GetEventCount();
    for (auto _ : state)
        controller->Rescore(0);
    state.SetComplexityN(n);
}

void BM_LoadAllQuizzes(benchmark::State& state)
{
    const int games = static_cast<int>(state.range(0));
    const std::string path = MakeDatabase("games" + std::to_string(games) + ".sdb", games, 60);
    SetDatabasePath(wxString(path));
    TDRRInfo::CreateMutex();
    TournamentModel settings(std::make_unique<PropItems>(wxString(path)));
    for (auto _ : state) {
        state.PauseTiming();
        TDRRInfo::Clear();
        state.ResumeTiming();
        settings.LoadAllQuizzes();
    }
    state.counters["per_game_us"] =
        benchmark::Counter(games * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// The table is rebuilt (untimed) before every timed add, so these run a
// fixed number of iterations.
BENCHMARK(BM_RecordDigest)->Arg(10)->Arg(300)->Arg(990)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_RecordDump)->Arg(10)->Arg(300)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordInsert)->Arg(10)->Arg(300)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordRuling)->Arg(10)->Arg(300)->Arg(990)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FullReplay)->Arg(250)->Arg(500)->Arg(990)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_LoadAllQuizzes)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/zv-model-bench-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("APPDATA", folder.c_str(), 1);
    setLogEcho(false);
    InitAppValues();
    unloadConfig();
    theConfig = new Config(wxString(folder + "/zorvane.ini"));
    CreateDatabaseMutex();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
