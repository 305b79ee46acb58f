// Start to window: the built program started in a data folder of its own
// whose tournament file holds 1,000 or 20,000 games (each with a few score
// events), timed from the fork to its log line "Main window and room window
// shown" on its output, and on to "LoadTournament done".  The window comes
// before the tournament load, so the first figure should barely move with
// the game count; the second shows what the load itself costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "RunProgram.h"
#include "ServerProcess.h"
#include "../common/OwnDisplay.h"

namespace {

using namespace std::chrono_literals;

std::string RuntimeDir()
{
    const char* dir = std::getenv("ZV_RUNTIME_DIR");
    return dir ? dir : ".";
}

// A data folder whose ZVServer2.sdb holds `games` games of five events.
std::string MakeDataFolder(int games)
{
    const std::string appData =
        std::filesystem::temp_directory_path().string() + "/zv-startup-bench-" + std::to_string(::getpid()) + "-" +
        std::to_string(games);
    std::filesystem::remove_all(appData);
    const std::string folder = appData + "/Kestavar/Zorvane";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Zorvane.ini") << "/Http/Port=" << zvtest::FreePort() << "\n";
    const std::string db = folder + "/ZVServer2.sdb";
    std::filesystem::copy_file(RuntimeDir() + "/data/ZorvaneBlank3.sdb", db);

    const std::string sql = appData + "/games.sql";
    {
        std::ofstream out(sql);
        out << "begin;\n";
        for (int t = 2; t < games + 2; ++t) {
            out << "insert into games values('Spring','Div " << t % 7 << "','Room " << t % 40 << "','" << t / 40
                << "'," << t << ",'N','');\n";
            for (int e = 0; e < 5; ++e)
                out << "insert into quiz values(" << t << "," << e << ",0,'Quizzer " << e << "',1," << e
                    << ",'TC','20','','2026-03-10-09.00.00.000000','" << std::string(32, 'a') << "');\n";
        }
        out << "commit;\n";
    }
    int status = -1;
    zvtest::RunProgram({"sh", "-c", "sqlite3 -batch \"$0\" < \"$1\"", db, sql}, &status, true);
    if (status != 0)
        return std::string();
    return appData;
}

void BM_StartToWindow(benchmark::State& state)
{
    const int games = static_cast<int>(state.range(0));
    const std::string appData = MakeDataFolder(games);
    if (appData.empty()) {
        state.SkipWithError("could not write the tournament file");
        return;
    }
    double loadMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        zvtest::ServerProcess server(RuntimeDir() + "/ZVServer", RuntimeDir(), appData);
        if (!server.WaitFor("Main window and room window shown", 120s)) {
            state.SkipWithError("no main window");
            break;
        }
        const auto shown = std::chrono::steady_clock::now();
        if (!server.WaitFor("LoadTournament done", 300s)) {
            state.SkipWithError("no tournament load");
            break;
        }
        const auto loaded = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        loadMs += std::chrono::duration<double, std::milli>(loaded - start).count();
        ::kill(server.pid(), SIGTERM);
        server.WaitExit(60s);
    }
    state.counters["to_load_done_ms"] = loadMs / static_cast<double>(state.iterations());
    std::filesystem::remove_all(appData);
}

BENCHMARK(BM_StartToWindow)->Arg(1000)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!bench_display::EnsureDisplay(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
