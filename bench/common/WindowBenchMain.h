// The main of a benchmark that opens windows: without a display it runs
// again on one of its own, as the window tests do; then one wx application
// over a fresh data folder (see OpenBenchFolder) with a tournament file
// path in it, every benchmark, and the folder removed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "BenchSupport.h"
#include "OwnDisplay.h"
#include "Database.h"

namespace bench_support {

// A blank tournament file at dbPath, made the program's database.
inline void FreshTournamentFile(const std::string& dbPath)
{
    std::remove(dbPath.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    const char* source = std::getenv("ZV_SOURCE_DIR");
    Exec(db, ReadText(std::string(source ? source : ".") + "/data/ZorvaneBlank3.sql"));
    sqlite3_close(db);
    SetDatabasePath(dbPath);
}

// pattern: the data folder's mkdtemp pattern; folder and dbPath receive the
// folder and "<folder>/bench.sdb" before the first benchmark runs.
inline int RunWindowBenchmarks(int argc, char** argv, const std::string& pattern, std::string& folder,
                               std::string& dbPath)
{
    if (!bench_display::EnsureDisplay(argc, argv))
        return 1;
    folder = OpenBenchFolder(pattern);
    dbPath = folder + "/bench.sdb";
    CreateDatabaseMutex();
    // The benchmark's own flags are taken out before the toolkit reads the rest.
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

} // namespace bench_support
