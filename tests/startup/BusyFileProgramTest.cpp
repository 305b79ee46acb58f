// The built program meets its tournament file held by another program (the
// sqlite3 shell, a backup), with and without windows:
//
// - At start-up it says so, waits without serving, and once the file is
//   free it serves that very file's games: nothing is set aside, nothing is
//   called corrupted or damaged.  A stop signal while it waits ends it with
//   0 and leaves the file as it was.
// - File -> Open and File -> "(default)" of a held file say that it is in
//   use and keep the file that is open.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include "FileLock.h"
#include "GuiTestSupport.h"
#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

namespace {

using namespace std::chrono_literals;

using zvtest::Eventually;
using zvtest::FileLock;

// The file's digest, taken by another process: a descriptor of this process
// closed on the file would let go of the lock this process holds on it.
std::string Digest(const std::string& path)
{
    return zvtest::RunProgram({"md5sum", path});
}

const char* const kInUse = "is in use by another program";
// Said by each look at the held file.
const char* const kLookedAt = "is in use by another program; it was left as it is";
const char* const kWaitBox = "^Tournament file in use$";

class BusyFile : public zvtest::ProgramFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");
        file = folder + "/ZVServer2.sdb";
        ASSERT_NO_FATAL_FAILURE(TournamentWithAGame(file, "MainHall", "Eagles"));
    }

    // A copy of the blank template at path with a game of room in which
    // team plays.
    void TournamentWithAGame(const std::string& path, const std::string& room, const std::string& team)
    {
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", path);
        auto row = [](int e, const std::string& name, int t, const char* code) {
            return "insert into quiz values (2,1," + std::to_string(e) + ",'" + name + "'," + std::to_string(t) +
                   ",0,'" + code + "','','','2026-03-10-14.00.00.000000','');";
        };
        const std::string sql = "begin;insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                                "values ('Spring','DivA','" + room + "','3',2,'N','station');" +
                                row(0, team, 0, "TN") + row(1, "Hawks", 1, "TN") + row(2, "", 0, "TC") + "commit;";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    void Start(const zvtest::Desktop* desktop)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        server = zvtest::StartOnDisplay(desktop ? desktop->name() : std::string(), runtime, appData);
        ASSERT_GT(server->pid(), 0);
    }

    // The list of quizzes shows the room of the open file's own game.
    bool Serves(const std::string& room)
    {
        return Eventually([&] {
            const std::string list = httptest::Get(port, "/quizzes");
            return list.rfind("HTTP/1.1 200", 0) == 0 && list.find(room) != std::string::npos;
        }, 120s);
    }

    // Nothing in the output judges a held file.
    void ExpectNotJudged(const std::string& path)
    {
        const std::string out = server->output();
        for (const char* judged : {"failed its checks", "corrupted", "damaged"})
            EXPECT_EQ(out.find(judged), std::string::npos) << judged << "\n" << Tail(out);
        EXPECT_FALSE(std::filesystem::exists(path + ".0"));
    }

    static std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

    std::string folder, file;
    std::unique_ptr<zvtest::ServerProcess> server;
};

class HeldAtStart : public BusyFile, public ::testing::WithParamInterface<bool>
{
protected:
    // The program started on its held file, waiting for it: said in the
    // log, and with windows in the box over no splash.
    void StartOnHeldFile(std::unique_ptr<zvtest::Desktop>& desktop)
    {
        if (GetParam()) {
            desktop = std::make_unique<zvtest::Desktop>();
            ASSERT_TRUE(desktop->ok()) << "Xvfb or openbox did not start";
        }
        ASSERT_NO_FATAL_FAILURE(Start(desktop.get()));
        ASSERT_TRUE(server->WaitFor("Tournament file " + file + " " + kInUse, 120s)) << Tail(server->output());
        if (desktop) {
            EXPECT_FALSE(desktop->WaitWindow(kWaitBox).empty()) << Tail(server->output());
            EXPECT_TRUE(desktop->Windows("^Zorvane Server").empty());
        }
        // Nothing is served while it waits.
        EXPECT_EQ(httptest::Get(port, "/quizzes"), "(connect failed)");
    }
};

TEST_P(HeldAtStart, TheProgramWaitsAndThenServesThatFile)
{
    FileLock lock(file);
    ASSERT_TRUE(lock.held());
    const std::string before = Digest(file);
    std::unique_ptr<zvtest::Desktop> desktop;
    ASSERT_NO_FATAL_FAILURE(StartOnHeldFile(desktop));
    const auto firstSaid = std::chrono::steady_clock::now();
    // Still waiting 10 s later, well after a web server started with the
    // program would listen: it looks at the file again, leaves it as it
    // was, and serves nothing.
    ASSERT_TRUE(Eventually([&] { return std::chrono::steady_clock::now() - firstSaid >= 10s; }, 60s));
    const size_t looks = zvtest::Occurrences(server->output(), kLookedAt);
    ASSERT_TRUE(Eventually([&] { return zvtest::Occurrences(server->output(), kLookedAt) > looks; }, 120s))
        << Tail(server->output());
    EXPECT_EQ(httptest::Get(port, "/quizzes"), "(connect failed)") << "served while the file is held";
    EXPECT_EQ(Digest(file), before);

    lock.Release();
    EXPECT_TRUE(server->WaitFor("LoadTournament done", 120s)) << Tail(server->output());
    EXPECT_TRUE(Serves("MainHall")) << Tail(server->output());
    if (desktop) {
        EXPECT_TRUE(Eventually([&] { return desktop->Windows(kWaitBox).empty(); }, 60s));
        EXPECT_FALSE(desktop->WaitWindow("^Zorvane Server : \\(default\\)$").empty());
    }
    ExpectNotJudged(file);
    EXPECT_NE(server->output().find("Tournament database: " + file + " (verified)"), std::string::npos)
        << Tail(server->output());

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(60s), 0) << Tail(server->output());
}

TEST_P(HeldAtStart, AStopSignalWhileWaitingEndsWithZeroAndLeavesTheFile)
{
    FileLock lock(file);
    ASSERT_TRUE(lock.held());
    const std::string before = Digest(file);
    std::unique_ptr<zvtest::Desktop> desktop;
    ASSERT_NO_FATAL_FAILURE(StartOnHeldFile(desktop));

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(60s), 0) << Tail(server->output());
    lock.Release();
    EXPECT_EQ(Digest(file), before);
    ExpectNotJudged(file);
    EXPECT_EQ(server->output().find("LoadTournament done"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Program, HeldAtStart, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindows" : "WithoutWindows";
                         });

// File -> Open of a held file, then File -> "(default)" while the default
// file is held: each says the file is in use, and the file that was open
// stays open, served as before.
TEST_F(BusyFile, OpeningAHeldFileFromTheMenuKeepsTheOpenFile)
{
    const std::string other = folder + "/Other.sdb";
    ASSERT_NO_FATAL_FAILURE(TournamentWithAGame(other, "SouthWing", "Owls"));
    zvtest::Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    ASSERT_NO_FATAL_FAILURE(Start(&desktop));
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 120s)) << Tail(server->output());
    ASSERT_TRUE(Serves("MainHall")) << Tail(server->output());

    // Says so in a box of its own, which OK closes.
    const auto inUseBox = [&](const std::string& held) {
        const std::string box = desktop.WaitWindow("^Open Quiz Database$");
        EXPECT_FALSE(box.empty()) << Tail(server->output());
        EXPECT_NE(server->output().find("Tournament file " + held + " " + kInUse), std::string::npos)
            << Tail(server->output());
        desktop.Key(box, "Return");
        EXPECT_TRUE(Eventually([&] { return desktop.Windows("^Open Quiz Database$").empty(); }, 30s));
    };

    {
        FileLock lock(other);
        ASSERT_TRUE(lock.held());
        const std::string before = Digest(other);
        ASSERT_EQ(desktop.OpenFileFromMainWindow(other), "");
        inUseBox(other);
        EXPECT_FALSE(desktop.Windows("^Zorvane Server : \\(default\\)$").empty());
        EXPECT_TRUE(Serves("MainHall"));
        EXPECT_EQ(Digest(other), before);
    }
    ExpectNotJudged(other);

    // Free, it opens; then "(default)" while the default file is held.
    ASSERT_EQ(desktop.OpenFileFromMainWindow(other), "");
    ASSERT_FALSE(desktop.WaitWindow("^Zorvane Server : Other$").empty()) << Tail(server->output());
    ASSERT_TRUE(Serves("SouthWing"));
    {
        FileLock lock(file);
        ASSERT_TRUE(lock.held());
        const std::string before = Digest(file);
        const std::string main = desktop.WaitWindow("^Zorvane Server");
        // F10 opens the File menu with nothing selected: New, Open, Close,
        // then "(default)".
        desktop.X({"xdotool", "windowactivate", "--sync", main});
        desktop.X({"xdotool", "key", "--clearmodifiers", "F10"});
        ASSERT_TRUE(Eventually([&] { return !desktop.Windows("^ZVServer$").empty(); }, 30s));
        desktop.X({"xdotool", "key", "--clearmodifiers", "Down", "Down", "Down", "Down", "Return"});
        inUseBox(file);
        EXPECT_FALSE(desktop.Windows("^Zorvane Server : Other$").empty());
        EXPECT_TRUE(Serves("SouthWing"));
        EXPECT_EQ(Digest(file), before);
    }
    ExpectNotJudged(file);

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(60s), 0) << Tail(server->output());
}

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
