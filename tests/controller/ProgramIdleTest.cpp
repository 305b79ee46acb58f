// The server program without windows, over a tournament file of its own
// with stored games: its main loop runs the start-up audit pass to its end,
// the pass replays every game without echoing the rows it reads, the load
// of the live quiz still echoes its rows, and the network is on for the
// stations.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include "HttpTestClient.h"
#include "ServerProcess.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using zvtest::FreePort;
using zvtest::ServerProcess;

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ProgramIdle, HeadlessPassRunsToItsEndAndOnlyTheLiveQuizEchoesItsRows)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(appData, nullptr);
    const std::string dataFolder = std::string(appData) + "/Kestavar/Zorvane";
    std::filesystem::remove_all(appData);
    std::filesystem::create_directories(dataFolder);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    std::ofstream(dataFolder + "/Zorvane.ini", std::ios::trunc) << "/Http/Port=" << port << "\n";

    // Thirty games of three events each.
    const std::string file = dataFolder + "/ZVServer2.sdb";
    std::filesystem::copy_file(std::string(runtime) + "/data/ZorvaneBlank3.sdb", file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "begin;";
    const int games = 30;
    for (int tdrri = 2; tdrri < 2 + games; ++tdrri) {
        const std::string n = std::to_string(tdrri);
        sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values ('Spring','Jr','Room "
               + n + "','1'," + n + ",'N','k" + n + "');";
        sql += "insert into quiz values (" + n + ",1,0,'Eagles" + n + "',0,0,'TN','','','2026-03-09-14.05.07.000000','');";
        sql += "insert into quiz values (" + n + ",1,1,'Hawks" + n + "',1,1,'TN','','','2026-03-09-14.05.07.000000','');";
        sql += "insert into quiz values (" + n + ",1,2,'',0,0,'TC','','','2026-03-09-14.06.07.000000','');";
    }
    sql += "commit;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // The window tests' display is not for this program.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ServerProcess server(std::string(runtime) + "/ZVServer", runtime, appData);
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("LoadTournament done", 120s)) << server.output();
    ASSERT_TRUE(server.WaitFor("In Idle: Auditing Quizzes Done", 120s)) << server.output();
    const std::string out = server.output();
    EXPECT_NE(out.find("Network switched on: no windows"), std::string::npos);

    // The live quiz (the room window's) was loaded, echoing its rows: the
    // practice quiz, since none of the games carries this program's room
    // key.
    const size_t loaded = out.find("LoadTournament done");
    EXPECT_NE(out.rfind("Column = tdrri, Value = 1\n", loaded), std::string::npos) << out.substr(0, loaded);
    EXPECT_NE(out.rfind("Column = name, Value = Red\n", loaded), std::string::npos);

    // The pass audited every game and echoed none of the rows it read.
    const size_t passStart = out.find("In Idle: Auditing Quizzes\n");
    ASSERT_NE(passStart, std::string::npos) << out;
    const size_t passEnd = out.find("In Idle: Auditing Quizzes Done", passStart);
    const std::string pass = out.substr(passStart, passEnd - passStart);
    EXPECT_EQ(Occurrences(pass, "In Idle: Auditing Quizzes ("), static_cast<size_t>(games));
    EXPECT_NE(pass.find("(30/30)"), std::string::npos);
    EXPECT_EQ(pass.find("Column = "), std::string::npos) << pass.substr(0, 3000);

    // A page of the ticker replays the rooms' games: nothing echoed either.
    const size_t before = server.output().size();
    // The HTTP server binds its port a few seconds after the start.
    std::string answer;
    EXPECT_TRUE(zv_test::WaitUntil(
        [&] {
            answer = httptest::Get(port, "/tickertape");
            return answer.rfind("HTTP/1.1 200", 0) == 0;
        },
        60000))
        << answer;
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Column = ", before), std::string::npos);
}

} // namespace
