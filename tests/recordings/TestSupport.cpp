/*
 * Implements the shared test helpers: temporary folders, whole-file reads and writes, and sorted
 * listings. It also runs Python to read a wave header and returns the log text written since a
 * mark. The test program's main sets up wxWidgets before running all tests.
 */
#include "TestSupport.h"

#include "RunProgram.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "LogFile.h"

namespace fs = std::filesystem;

namespace zvtest {

std::string MakeTempFolder(const std::string& name)
{
    const char* appdata = std::getenv("APPDATA");
    // With APPDATA set, the folder goes in a tmp folder beside it; otherwise it goes under the
    // system temp folder.
    fs::path base = appdata ? fs::path(appdata).parent_path() / "tmp" : fs::temp_directory_path() / "zv-recordings";
    // The process id keeps concurrent test runs apart. remove_all followed by create gives an
    // empty folder even when one was left over.
    fs::path dir = base / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string ReadFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside the target and renamed over it, so a watcher thread reading
// the file (a mount table, say) sees the old or the new text, never half of it.
void WriteFile(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".writing";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::error_code ec;
    // Errors are ignored, so a failed rename leaves the target unchanged.
    fs::rename(temp, path, ec);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(path, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int Run(const std::vector<std::string>& argv, std::string* out)
{
    // Stays -1 unless RunProgram sets it.
    int status = -1;
    std::string text = RunProgram(argv, &status);
    if (out)
        *out = text;
    return status;
}

std::string PythonWaveInfo(const std::string& path)
{
    static const char* script =
        "import sys, wave\n"
        "try:\n"
        "    w = wave.open(sys.argv[1], 'rb')\n"
        "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), end='')\n"
        "except Exception as e:\n"
        "    print('error', e, end='')\n";
    std::string out;
    Run({"python3", "-c", script, path}, &out);
    return out;
}

std::uintmax_t LogSize()
{
    std::error_code ec;
    auto size = fs::file_size(theLog->currentPath(), ec);
    // A missing log counts as size 0.
    return ec ? 0 : size;
}

std::string LogSince(std::uintmax_t mark)
{
    std::string all = ReadFile(theLog->currentPath());
    // A mark past the end, as after the log starts a new file, gives an empty string.
    return mark < all.size() ? all.substr(mark) : std::string();
}

} // namespace zvtest

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The wxString and event-handler code used by the tests needs wxWidgets initialised; exit code
    // 2 marks that it could not be.
    wxInitializer wx;
    if (!wx.IsOk())
        return 2;
    setLogEcho(false);
    return RUN_ALL_TESTS();
}
