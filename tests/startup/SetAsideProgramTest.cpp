// The built program meets a tournament file whose practice game no longer
// reads: the file is set aside byte for byte, the log says so with the file
// and its backup, and a box on the screen tells the operator what happened
// and how to get the other games back.  A file whose room quiz alone does
// not read is kept, and the room quiz's "Lineup" box comes once the windows
// are up.  Whole screens of 1024 x 768 and 1920 x 1080, for a person to
// look at the boxes.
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
#include "Desktop.h"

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
protected:
    // A fresh data folder whose settings add moreSettings, with a blank
    // tournament file; answers the file.
    std::string BlankTournament(const std::string& moreSettings = std::string())
    {
        const std::string folder =
            zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n" + moreSettings);
        const std::string file = folder + "/ZVServer2.sdb";
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", file);
        return file;
    }
};

TEST_P(SetAside, ADamagedPracticeGameIsSetAsideLoggedAndShown)
{
    const auto [width, height] = GetParam();

    // A tournament with a second game, then the page that holds the
    // practice game's rows (the template's, stored first) overwritten.
    const std::string file = BlankTournament();
    const std::string folder = std::filesystem::path(file).parent_path().string();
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

// The room's own quiz no longer reads while the games table and the
// practice game do, so the file passes start-up's checks: the "Lineup" box
// its load at start-up holds comes up once the main and room windows are,
// on a screen under a window manager.  The quiz table stands behind a view
// of the same name whose rows of the room's game end the read with an
// error (abs() of the smallest integer), as a damaged row would.
TEST_P(SetAside, ARoomQuizThatDoesNotReadShowsItsLineupBoxOnceTheWindowsAreUp)
{
    const auto [width, height] = GetParam();
    const std::string file = BlankTournament("/Tournament/Key4Server=ROOM-KEY\n");
    int status = -1;
    Sqlite(file,
           "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
           "values ('Day','Senior','Room 1','Round 1',2,'N','ROOM-KEY');"
           "insert into quiz values (2,1,0,'Tournament',0,0,'RM','','','2026-12-13-09.00.00.000000','');"
           "alter table quiz rename to quiz_rows;"
           "create view quiz as select tdrri, question, case when tdrri = 2 then abs(tdrri - 9223372036854775807 - 3) "
           "else eventnum end as eventnum, name, team, quizzer, event, parm1, parm2, ts, md5digest from quiz_rows;",
           &status);
    ASSERT_EQ(status, 0);
    Sqlite(file, "select * from quiz where tdrri = 1", &status);
    ASSERT_EQ(status, 0) << "the practice game does not read";
    Sqlite(file, "select * from quiz where tdrri = 2", &status);
    ASSERT_NE(status, 0) << "the room's game still reads";

    zvtest::Desktop desktop(width, height);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay(desktop.name(), runtime, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("Main window and room window shown", 90s)) << server->output();

    const std::string box = desktop.WaitWindow("^Lineup$", 60s);
    ASSERT_FALSE(box.empty()) << "no Lineup box\n" << server->output();
    EXPECT_FALSE(desktop.Windows("^Zorvane Server").empty());
    EXPECT_FALSE(desktop.Windows("^Zorvane$").empty());
    const std::string out = server->output();
    EXPECT_NE(out.find("Tournament database: " + file + " (verified)"), std::string::npos) << out;
    EXPECT_NE(out.find("Room quiz: game 2 (this room's newest)"), std::string::npos) << out;
    const size_t failed = out.find("Unable to read db");
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_NE(out.find("integer overflow", failed), std::string::npos) << out;
    // The screenshot once the room window behind the box has been drawn.
    const zvtest::Desktop::Box room = desktop.Geometry(desktop.WaitWindow("^Zorvane$"));
    wxImage shot;
    EXPECT_TRUE(zvtest::Eventually([&] {
        shot = zvtest::SettledScreen(desktop.name(), 10s);
        const wxRect drawn = wxRect(room.x, room.y, room.width, room.height).Intersect(wxRect(shot.GetSize()));
        return !drawn.IsEmpty() && !zvtest::MostlyOneColour(shot.GetSubImage(drawn), 0.9);
    }, 60s));
    EXPECT_TRUE(shot.SaveFile(guitest::ScreenshotDir() +
                                  wxString::Format("/room_quiz_lineup_box_%dx%d.png", width, height),
                              wxBITMAP_TYPE_PNG));

    // OK closes it; the program goes on and stops with 0.
    desktop.X({"xdotool", "windowactivate", "--sync", box});
    desktop.X({"xdotool", "key", "--clearmodifiers", "Return"});
    EXPECT_TRUE(zvtest::Eventually([&] { return desktop.Windows("^Lineup$").empty(); }, 30s));
    EXPECT_TRUE(server->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << server->output();
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(30s), 0) << server->output();
    EXPECT_EQ(server->output().find("Gtk-CRITICAL"), std::string::npos) << server->output();
}

INSTANTIATE_TEST_SUITE_P(Screens, SetAside, zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
