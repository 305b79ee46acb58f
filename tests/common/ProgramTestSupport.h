// What the tests that drive the built server program from outside share: a
// fresh data folder with its Zorvane.ini, the program started on a display
// chosen for it, a fixture with the folders and port such a test needs,
// and the two screen sizes its windows are looked at on.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <cstdlib>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "ServerProcess.h"

namespace zvtest {

// The program's data folder under appData, emptied of anything an earlier
// run left there, with ini as its Zorvane.ini; answers the folder.
inline std::string FreshDataFolder(const std::string& appData, const std::string& ini)
{
    std::filesystem::remove_all(appData);
    const std::string folder = appData + "/Kestavar/Zorvane";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Zorvane.ini", std::ios::trunc) << ini;
    return folder;
}

// The value of a line of folder's Zorvane.ini ("" when it has none).
inline std::string IniSetting(const std::string& folder, const std::string& key)
{
    std::ifstream ini(folder + "/Zorvane.ini");
    for (std::string line; std::getline(ini, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

// A file's bytes as they are ("" when it cannot be read).
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often what occurs in text (a line in the program's output, say).
inline size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What the sqlite3 shell prints for sql on file (its errors too when
// withErrors), where a running program may hold the file: the shell waits
// for the program's lock as the program waits for others', instead of
// answering "database is locked" at once.
inline std::string SqliteBeside(const std::string& file, const std::string& sql, bool withErrors = false)
{
    return RunProgram({"sqlite3", "-cmd", ".timeout 10000", file, sql}, nullptr, withErrors);
}

// runtime's ZVServer in appData's data folder, on display alone (none at
// all when display is empty); this process's own DISPLAY stays as it is.
inline std::unique_ptr<ServerProcess> StartOnDisplay(const std::string& display, const std::string& runtime,
                                                     const std::string& appData)
{
    return std::make_unique<ServerProcess>(runtime + "/ZVServer", runtime, appData, display);
}

// A fixture for a test of the running program: the folder of the built
// programs, an APPDATA folder named after the running test under the one
// ctest gives, and a free port for the program's web server.
class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
        const char* appDataDir = std::getenv("APPDATA");
        ASSERT_NE(runtimeDir, nullptr);
        ASSERT_NE(appDataDir, nullptr);
        runtime = runtimeDir;
        appData = std::string(appDataDir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        port = FreePort();
        ASSERT_GT(port, 0);
    }

    std::string runtime;
    std::string appData;
    int port = 0;
};

// The screen sizes a window test looks at, width x height, as the values
// of a parameterised test and the name of each.
inline auto ScreenSizes() { return ::testing::Values(std::make_pair(1024, 768), std::make_pair(1920, 1080)); }

inline std::string ScreenSizeName(const ::testing::TestParamInfo<std::pair<int, int>>& info)
{
    return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

} // namespace zvtest
