// Costs of the rule controllers against real SQLite files in a temporary
// data folder:
//  - a whole scripted quiz (lineup, 20 questions with errors, bonuses and a
//    quiz-out, then overtime) driven through the controller's operations:
//    the time of one ruling (arm, jump, ruling, end of question), each of
//    which records its events, writes their rows and replays;
//  - an audit's worth of replays: 1,000 stored quizzes loaded and replayed
//    one after the other in a private replay model;
//  - the full replay alone of one quiz already in memory.
// Rates are by the wall clock: a replay waits for the disk as an audit
// does, and that time is part of what an operator waits for.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <wx/init.h>

#include "../common/BenchSupport.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "NazareneController.h"
#include "NazareneModel.h"
#include "SeatEvents.h"

namespace {

using bench_support::ReadText;

std::string folder;
constexpr int kStoredQuizzes = 1000;

void Exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "?");
        std::exit(1);
    }
    sqlite3_close(db);
}

std::string FreshDatabase(const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::remove(path.c_str());
    const char* source = std::getenv("ZV_SOURCE_DIR");
    Exec(path, ReadText(std::string(source ? source : ZV_SOURCE_DEFAULT) + "/data/ZorvaneBlank3.sql"));
    SetDatabasePath(path);
    return path;
}

// One quiz: returns the number of rulings given.
int PlayQuiz(GenericController& c, GenericModel& m)
{
    static const char* const teams[3] = {"Eagles", "Hawks", "Owls"};
    c.StartNewQuiz("Practice", "Spring", "Senior", "Room 1", "1");
    for (int t = 0; t < 3; ++t) {
        c.SetTeamName(t, t, teams[t]);
        for (int s = 0; s < 5; ++s)
            c.SetQuizzerName(t, s, wxString::Format("%s %d", teams[t], s + 1));
        c.SetCaptain(t, 0);
        c.SetCoCaptain(t, 1);
    }
    int rulings = 0;
    auto ruling = [&](int team, int seat, bool correct) {
        c.ArmSeats(true);
        JumpReport report(m.GetTeamSeatSet(team), seat, 1, SeatTime{}, false);
        c.OnJumpReport(report);
        c.ScoreAnswer(team, seat, false, correct);
        if (!correct)
            c.ScoreBonusAnswer((team + 1) % 3, seat, false, true);
        c.FinishQuestion();
        ++rulings;
    };
    // Twenty questions: team 0 scores 120 with a quiz-out, team 1 100, team 2 90 and errors.
    const int script[20][3] = {
        {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {0, 0, 1}, {1, 2, 1}, {2, 2, 1},
        {0, 0, 1}, {1, 3, 0}, {2, 3, 1}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {0, 2, 0}, {1, 1, 1}, {2, 1, 1},
        {0, 3, 1}, {1, 2, 0},
    };
    for (const auto& q : script)
        ruling(q[0], q[1], q[2] != 0);
    // Overtime: three more questions.
    ruling(0, 1, false);
    ruling(1, 3, true);
    ruling(2, 2, true);
    return rulings;
}

struct Station
{
    NazareneModel model;
    std::unique_ptr<NazareneController> controller;
    Station()
    {
        ControllerLinks links;
        links.model = &model;
        links.live = false;
        links.registerServlets = false;
        controller = std::make_unique<NazareneController>(links);
    }
};

void BM_ScriptedQuizRulings(benchmark::State& state)
{
    FreshDatabase("live.sdb");
    Station station;
    long rulings = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rulings += PlayQuiz(*station.controller, station.model);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The lineup's events are part of each quiz's time, so this is an upper
    // bound of one ruling's cost.
    state.counters["us_per_ruling"] = seconds * 1e6 / static_cast<double>(rulings);
    state.counters["events_per_quiz"] = station.model.GetEventCount();
}

// kStoredQuizzes copies of one played quiz, game numbers 2..kStoredQuizzes+1.
void StoreQuizzes(const std::string& path)
{
    {
        Station station;
        PlayQuiz(*station.controller, station.model);
    }
    std::string sql = "begin;";
    for (int g = 3; g < kStoredQuizzes + 2; ++g) {
        sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) select tournament,division,"
               "room,'" + std::to_string(g) + "'," + std::to_string(g) + ",ignore,key4server from games where tdrri=2;";
        sql += "insert into quiz select " + std::to_string(g)
            + ",question,eventnum,name,team,quizzer,event,parm1,parm2,ts,md5digest from quiz where tdrri=2;";
    }
    sql += "commit;";
    Exec(path, sql);
}

void BM_ReplayStoredQuizzes(benchmark::State& state)
{
    StoreQuizzes(FreshDatabase("audit.sdb"));
    auto model = GenericModel::CreateReplayModel();
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(*model));
    long replays = 0;
    int checksum = 0;
    for (auto _ : state) {
        for (int g = 2; g < kStoredQuizzes + 2; ++g) {
            controller->LoadQuiz(g, false);
            checksum += model->GetTeamScore(0);
            ++replays;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["replays_per_s"] = benchmark::Counter(static_cast<double>(replays), benchmark::Counter::kIsRate);
    state.counters["events_per_quiz"] = model->GetEventCount();
}

void BM_FullReplayInMemory(benchmark::State& state)
{
    FreshDatabase("memory.sdb");
    Station station;
    PlayQuiz(*station.controller, station.model);
    long replays = 0;
    for (auto _ : state) {
        station.controller->ReplayEvents(0, false);
        ++replays;
    }
    state.counters["replays_per_s"] = benchmark::Counter(static_cast<double>(replays), benchmark::Counter::kIsRate);
    state.counters["events"] = station.model.GetEventCount();
}

BENCHMARK(BM_ScriptedQuizRulings)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReplayStoredQuizzes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullReplayInMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    folder = bench_support::OpenBenchFolder("/tmp/zv-rules-bench-XXXXXX");
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
