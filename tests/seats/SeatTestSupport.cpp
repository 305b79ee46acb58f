/*
 * Test program entry and the helpers declared in SeatTestSupport.h: settings files, log reading
 * and fresh folders.
 */
#include "SeatTestSupport.h"

#include "Config.h"
#include "LogFile.h"

#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

std::unique_ptr<Config> MakeSettings(const std::vector<std::string>& lines, const std::string& name)
{
    std::string path = (std::filesystem::current_path() / name).string();
    {
        // Truncates any file left by an earlier test; the inner scope flushes and closes it before
        // Config opens the path.
        std::ofstream out(path, std::ios::trunc);
        for (const auto& line : lines)
            out << line << "\n";
    }
    return std::make_unique<Config>(wxString::FromUTF8(path));
}

std::string LogText()
{
    std::ifstream in(theLog->currentPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FreshFolder(const std::string& name)
{
    auto dir = std::filesystem::current_path() / name;
    // Removing first clears leftovers of earlier runs.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

int main(int argc, char** argv)
{
    wxInitializer wx;
    // Turns log echo off before any test runs.
    setLogEcho(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
