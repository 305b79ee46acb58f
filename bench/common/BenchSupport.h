// Set-up shared by the benchmarks: a temporary data folder with an empty
// settings file, whole files read as bytes, and SQL that must succeed.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "AppValues.h"
#include "Config.h"
#include "LogFile.h"

namespace bench_support {

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs sql on db; a failure ends the benchmark, whose figures would mean
// nothing.
inline void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "?");
        std::exit(1);
    }
}

// A fresh folder made from pattern (mkdtemp's "XXXXXX" form) as the data
// folder (APPDATA), the log quiet on the console, and theConfig on an empty
// "bench.ini" there.  Returns the folder.
inline std::string OpenBenchFolder(std::string pattern)
{
    const char* made = mkdtemp(pattern.data());
    const std::string folder = made ? made : "/tmp";
    setenv("APPDATA", folder.c_str(), 1);
    setLogEcho(false);
    InitAppValues();
    const std::string settings = folder + "/bench.ini";
    std::ofstream(settings) << "";
    loadcfg(settings.c_str());
    theConfig = new Config(wxString(settings));
    return folder;
}

} // namespace bench_support
