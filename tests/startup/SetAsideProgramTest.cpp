// The built program meets a tournament file whose practice game no longer
// reads: the file is set aside byte for byte, the log says so with the file
// and its backup, and a box on the screen tells the operator what happened
// and how to get the other games back.  Whole screens of 1024 x 768 and
// 1920 x 1080, for a person to look at the box.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "WaitUntil.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

namespace {

using namespace std::chrono_literals;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Sqlite(const std::string& file, const std::string& sql, int* status = nullptr)
{
    return zvtest::RunProgram({"sqlite3", file, sql}, status, true);
}

// The log entry whose message line holds what: its head line (stamp,
// level, source) and that line; "" when there is none.
std::string EntryWith(const std::string& text, const std::string& what)
{
    std::istringstream lines(text);
    std::string head;
    for (std::string line; std::getline(lines, line); head = line)
        if (line.find(what) != std::string::npos)
            return head + "\n" + line;
    return std::string();
}

class SetAside : public zvtest::ProgramFixture, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(SetAside, ADamagedPracticeGameIsSetAsideLoggedAndShown)
{
    const auto [width, height] = GetParam();
    const std::string folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");

    // A tournament with a second game, then the page that holds the
    // practice game's rows (the template's, stored first) overwritten.
    const std::string file = folder + "/ZVServer2.sdb";
    std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", file);
    int status = -1;
    Sqlite(file,
           "insert into games (tournament,division,room,round,tdrri) values ('Spring','Jr','1','1',2);"
           "with recursive n(i) as (select 1 union all select i+1 from n where i<300) "
           "insert into quiz select 2,i,1,'Quizzer '||i,0,0,'TC','','','2026-03-03-09.05.07.000000','' from n;",
           &status);
    ASSERT_EQ(status, 0);
    const std::string page =
        Sqlite(file, "select pageno from dbstat where name='quiz' and pagetype='leaf' order by path limit 1");
    const int lost =
        std::stoi(Sqlite(file, "select ncell from dbstat where name='quiz' and pageno=" + page)) - 26;
    ASSERT_GT(lost, 0);
    std::string bytes = ReadBytes(file);
    const size_t at = (std::stoul(page) - 1) * 4096;
    ASSERT_LE(at + 4096, bytes.size());
    bytes.replace(at, 4096, std::string(4096, '\x5a'));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    Sqlite(file, "select * from quiz where tdrri=1", &status);
    ASSERT_NE(status, 0) << "the practice game still reads";

    zvtest::OwnDisplay display(width, height);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay(display.name(), runtime, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << server->output();

    // The box comes once the windows and the servers are up.
    const auto x = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display.name()});
        return zvtest::RunProgram(args);
    };
    std::string box;
    ASSERT_TRUE(zv_test::WaitUntil([&] {
        std::istringstream ids(x({"xdotool", "search", "--onlyvisible", "--name", "Tournament file set aside"}));
        return static_cast<bool>(ids >> box);
    }, 60000)) << server->output();
    const wxImage shot = zvtest::SettledScreen(display.name(), 10s);
    EXPECT_FALSE(zvtest::MostlyOneColour(shot));
    EXPECT_TRUE(shot.SaveFile(guitest::ScreenshotDir() +
                                  wxString::Format("/set_aside_box_%dx%d.png", width, height),
                              wxBITMAP_TYPE_PNG));

    // OK closes it (keys go to the window under the pointer).
    x({"xdotool", "mousemove", "--window", box, "20", "20"});
    x({"xdotool", "key", "Return"});
    EXPECT_TRUE(zv_test::WaitUntil([&] {
        return x({"xdotool", "search", "--onlyvisible", "--name", "Tournament file set aside"}).empty();
    }, 30000));

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(30s), 0) << server->output();

    EXPECT_EQ(ReadBytes(file + ".0"), bytes) << "the damaged file is kept byte for byte";
    EXPECT_EQ(Sqlite(file, "select count(*) from games where tdrri=2"), "0\n") << "a blank tournament in its place";

    // The log file: an ERROR naming the file and its backup, and the
    // start-up line saying what became of the file.
    const std::string log = ReadBytes(appData + "/ZVServer.1");
    const std::string error = EntryWith(log, "was set aside as " + file + ".0");
    EXPECT_NE(error.find(" ERROR Schema.cpp"), std::string::npos) << log;
    EXPECT_NE(error.find("Tournament file " + file + " failed its checks"), std::string::npos) << error;
    EXPECT_NE(EntryWith(log, "Tournament database: " + file + " (failed its checks: kept as backup .0"), "") << log;

    // The command the log gives gets the other game back from the backup.
    const std::string marker = "with the program stopped: ";
    const size_t command = error.find(marker);
    ASSERT_NE(command, std::string::npos) << error;
    zvtest::RunProgram({"sh", "-c", error.substr(command + marker.size())}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Sqlite(folder + "/recovered.sdb", "select count(*) from quiz where tdrri=2"),
              std::to_string(300 - lost) + "\n")
        << "every row on a page that reads";
}

INSTANTIATE_TEST_SUITE_P(Screens, SetAside, zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
