// The built program's orderly stop on SIGTERM, with and without windows:
//
// - While another program holds the tournament file locked, requests wait
//   in their servlets as long as the database lets them.  The stop waits
//   for the request in hand only: no request is served after the web
//   server was told to stop, and the program ends with 0 once the file is
//   let go.
// - During a question's recording (the room window's Next Jump, with a
//   silent sound device as the default), the recorder is stopped in the
//   shutdown sequence and the question's sound is written.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include "FileLock.h"
#include "GuiTestSupport.h"
#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

namespace {

using namespace std::chrono_literals;

using zvtest::Occurrences;

using zvtest::FileLock;

class ProgramStop : public zvtest::ProgramFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");
        file = folder + "/ZVServer2.sdb";
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", file);
    }

    // A game with rows, so that the ticker reads it for its room.
    void StoreAGame()
    {
        auto row = [](int e, const char* name, int team, const char* code) {
            return "insert into quiz values (2,1," + std::to_string(e) + ",'" + name + "'," + std::to_string(team) +
                   ",0,'" + code + "','','','2026-03-10-14.00.00.000000','');";
        };
        const std::string sql = "begin;insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                                "values ('Spring','DivA','MainHall','3',2,'N','station');" +
                                row(0, "Eagles", 0, "TN") + row(1, "Hawks", 1, "TN") + row(2, "", 0, "TC") + "commit;";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The program on the desktop's display, or without any.  home, when
    // given, is the program's HOME.
    void Start(const zvtest::Desktop* desktop, const std::string& home = std::string())
    {
        ::unsetenv("WAYLAND_DISPLAY");
        const char* own = std::getenv("HOME");
        const std::string ownHome = own ? own : "";
        if (!home.empty())
            ::setenv("HOME", home.c_str(), 1);
        server = zvtest::StartOnDisplay(desktop ? desktop->name() : std::string(), runtime, appData);
        if (!home.empty())
            ::setenv("HOME", ownHome.c_str(), 1);
        ASSERT_GT(server->pid(), 0);
        ASSERT_TRUE(server->WaitFor("LoadTournament done", 120s)) << server->output();
    }

    static std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

    std::string folder, file;
    std::unique_ptr<zvtest::ServerProcess> server;
};

class LockedFileStop : public ProgramStop, public ::testing::WithParamInterface<bool>
{};

TEST_P(LockedFileStop, TheStopWaitsOnlyForTheRequestInHand)
{
    const bool windows = GetParam();
    std::unique_ptr<zvtest::Desktop> desktop;
    if (windows) {
        desktop = std::make_unique<zvtest::Desktop>();
        ASSERT_TRUE(desktop->ok());
    }
    ASSERT_NO_FATAL_FAILURE(StoreAGame());
    ASSERT_NO_FATAL_FAILURE(Start(desktop.get()));
    ASSERT_TRUE(zvtest::Eventually(
        [&] { return httptest::Get(port, "/pingmsg?key=probe").rfind("HTTP/1.1 200", 0) == 0; }, 120s))
        << Tail(server->output());

    FileLock lock(file);
    ASSERT_TRUE(lock.held());
    // Spectators' browsers ask for the ticker: the first request waits for
    // the file, the others queue up behind it, requests and all, and are
    // taken one after the other, each waiting in turn.  The second is in
    // hand when the signal comes.
    const size_t asked = Occurrences(server->output(), "GET /tickertape ");
    std::vector<int> browsers;
    auto ask = [&] {
        browsers.push_back(httptest::Connect(port));
        httptest::SendAll(browsers.back(), "GET /tickertape HTTP/1.0\r\n\r\n");
    };
    ask();
    ASSERT_TRUE(zvtest::Eventually([&] { return Occurrences(server->output(), "GET /tickertape ") > asked; }, 120s));
    for (int i = 0; i < 4; ++i)
        ask();
    ASSERT_TRUE(
        zvtest::Eventually([&] { return Occurrences(server->output(), "GET /tickertape ") > asked + 1; }, 120s));

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    // The idle work and the request in hand may each be waiting for the
    // file when the signal comes.
    ASSERT_TRUE(server->WaitFor("Shutting Down Http server", 300s)) << Tail(server->output());
    lock.Release();
    EXPECT_EQ(server->WaitExit(30s), 0) << Tail(server->output());

    const std::string out = server->output();
    const size_t stopAsked = out.find("Shutting Down Http server");
    EXPECT_EQ(Occurrences(out.substr(stopAsked), "GET /tickertape "), 0u) << "served after the stop:\n" << Tail(out);
    EXPECT_NE(out.find("HTTP server stopped", stopAsked), std::string::npos) << Tail(out);
    for (int fd : browsers)
        if (fd >= 0)
            ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Program, LockedFileStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindows" : "WithoutWindows";
                         });

// The room window arms the seats for the next jump and records the
// question (Next Jump, the Enter key); a signal ends the program during the
// recording.
TEST_F(ProgramStop, TheQuestionBeingRecordedIsWrittenBeforeTheExit)
{
    zvtest::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    const std::string home = appData + "/home";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type null }\n";
    ASSERT_NO_FATAL_FAILURE(Start(&desktop, home));
    const std::string room = desktop.WaitWindow("^Zorvane$");
    ASSERT_FALSE(room.empty()) << Tail(server->output());

    // Keys are taken in order: once the seat key that follows Enter shows
    // in the log, the seats are armed and the recording runs.
    const size_t keys = Occurrences(server->output(), "Key board event 49 ");
    desktop.Key(room, "Return");
    desktop.Key(room, "1");
    ASSERT_TRUE(zvtest::Eventually([&] { return Occurrences(server->output(), "Key board event 49 ") > keys; }, 60s))
        << "the room window did not take the keys";

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(60s), 0) << Tail(server->output());
    const std::string out = server->output();
    const size_t saved = out.find("Question recorder stopped: the question's recording is saved");
    ASSERT_NE(saved, std::string::npos) << Tail(out);
    EXPECT_LT(saved, out.find("Alert player and the remaining threads stopped")) << Tail(out);

    std::vector<std::filesystem::path> recordings;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/rcds"))
        recordings.push_back(entry.path());
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].extension(), ".wav");
    const std::string wave = zvtest::FileBytes(recordings[0].string());
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_GT(wave.size(), 44u) << "no sound after the header";
}

} // namespace

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
