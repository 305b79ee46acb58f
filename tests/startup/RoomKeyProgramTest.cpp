// Rooms told apart by their keys, with the built program: a tournament
// server and two room stations, each in a data folder of its own on a port
// of its own, without a display, set up as a station's settings are.
//
// - Every copy makes its room key at its first start (48 lower-case
//   hexadecimal digits, the first eight "0"), saves it and keeps it over a
//   restart; no two copies share one.
// - A station's games carry its key, so its Resend brings them to the server
//   under that key, and the server keeps each station's room: both are on
//   its "/tickertape".
// - A restarted station's room resumes its own quiz.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;
using zvtest::RunProgram;
using zvtest::ServerProcess;

const char kKey[] = "qwertyui01234567890123asdfghjklzxcvbnmpoiuy";

std::string Tail(const std::string& out)
{
    return out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
}

// The server's file while it runs.
std::string Sql(const std::string& folder, const std::string& query)
{
    return zvtest::SqliteBeside(folder + "/ZVServer2.sdb", query);
}

// A game the station's room window stored under its key: the rules
// method, three teams and a correct answer.
std::string StationGameSql(const std::string& room, const std::string& key, const std::vector<std::string>& teams)
{
    std::string sql = "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) VALUES ('Day','Junior','" +
                      room + "','1',2,'N','" + key + "');\n";
    auto row = [](int q, int e, const std::string& name, int team, int quizzer, const char* code) {
        return "INSERT INTO quiz VALUES (2," + std::to_string(q) + "," + std::to_string(e) + ",'" + name + "'," +
               std::to_string(team) + "," + std::to_string(quizzer) + ",'" + code +
               "','','','2026-12-13-10.00.0" + std::to_string(e) + ".000000','');\n";
    };
    sql += row(1, 0, "Tournament", 0, 0, "RM");
    for (int t = 0; t < 3; ++t)
        sql += row(1, 1 + t, teams[t], t, t, "TN");
    sql += row(1, 4, teams[0] + " One", 0, 0, "QN");
    sql += row(1, 5, teams[0] + " One", 0, 0, "TC");
    return sql;
}

class RoomKeys : public zvtest::ProgramFixture
{
protected:
    struct Copy {
        std::string appData, folder;
        int port = 0;
        std::unique_ptr<ServerProcess> program;
    };

    // A copy of the program in a data folder of its own: the server, or a
    // station of it (extra settings lines).
    Copy Make(const std::string& name, const std::string& extra)
    {
        Copy copy;
        copy.appData = appData + "/" + name;
        copy.port = zvtest::FreePort();
        copy.folder = zvtest::FreshDataFolder(copy.appData, "/Http/Port=" + std::to_string(copy.port) +
                                                                "\n/Tournament/ScoreEventKey=" + kKey + "\n" + extra);
        return copy;
    }

    static void Start(Copy& copy, const std::string& runtime)
    {
        copy.program = zvtest::StartOnDisplay(std::string(), runtime, copy.appData);
        ASSERT_GT(copy.program->pid(), 0);
        ASSERT_TRUE(copy.program->WaitFor("LoadTournament done", 90s)) << Tail(copy.program->output());
    }

    static void Stop(Copy& copy)
    {
        ASSERT_EQ(::kill(copy.program->pid(), SIGTERM), 0);
        EXPECT_EQ(copy.program->WaitExit(60s), 0) << Tail(copy.program->output());
    }

    // Reads every running copy's output for a moment (they also log to
    // standard output and would stall on a full pipe).
    void Drain(std::vector<Copy*> copies)
    {
        for (Copy* copy : copies)
            if (copy->program)
                copy->program->WaitFor(std::string(1, '\x01'), 100ms);
    }

    template <typename Condition>
    bool Eventually(std::vector<Copy*> copies, Condition condition, std::chrono::seconds limit = 120s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end)
                return condition();
            Drain(copies);
        }
        return true;
    }
};

TEST_F(RoomKeys, EachCopyMakesItsKeyOnceAndTheServerKeepsTheStationsRoomsApart)
{
    const std::regex keyForm("00000000[0-9a-f]{40}");
    Copy server = Make("server", "");
    ASSERT_NO_FATAL_FAILURE(Start(server, runtime));
    const std::string serverKey = zvtest::IniSetting(server.folder, "/Tournament/Key4Server");
    EXPECT_TRUE(std::regex_match(serverKey, keyForm)) << serverKey;

    struct Room {
        const char* name = "";
        std::vector<std::string> teams;
        Copy copy;
        std::string key;
    };
    std::vector<Room> rooms(2);
    rooms[0].name = "Room A";
    rooms[0].teams = {"Eagles", "Hawks", "Owls"};
    rooms[1].name = "Room B";
    rooms[1].teams = {"Lions", "Bears", "Wolves"};
    const std::string stationSettings = "/Tournament/UseServer=TRUE\n/Tournament/IpName=127.0.0.1:" +
                                        std::to_string(server.port) + "\n/Tournament/Key=Day\n";
    for (Room& room : rooms) {
        SCOPED_TRACE(room.name);
        room.copy = Make(std::string("station-") + room.name[5],
                         stationSettings + "/Tournament/BldgRoom=Hall " + room.name + "\n");
        // First start: the key is made and saved.
        ASSERT_NO_FATAL_FAILURE(Start(room.copy, runtime));
        room.key = zvtest::IniSetting(room.copy.folder, "/Tournament/Key4Server");
        EXPECT_TRUE(std::regex_match(room.key, keyForm)) << room.key;
        ASSERT_NO_FATAL_FAILURE(Stop(room.copy));
        // The room's quiz, as its room window stores it: under its key.
        const std::string error = RunProgram({"sqlite3", room.copy.folder + "/ZVServer2.sdb",
                                              StationGameSql(room.name, room.key, room.teams)},
                                             nullptr, true);
        ASSERT_EQ(error, "");
        // A restart keeps the key and resumes the room's own quiz.
        ASSERT_NO_FATAL_FAILURE(Start(room.copy, runtime));
        EXPECT_EQ(zvtest::IniSetting(room.copy.folder, "/Tournament/Key4Server"), room.key);
        EXPECT_NE(room.copy.program->output().find("Room quiz: game 2 (this room's newest)"), std::string::npos)
            << Tail(room.copy.program->output());
    }
    EXPECT_NE(rooms[0].key, rooms[1].key);
    EXPECT_NE(rooms[0].key, serverKey);
    EXPECT_NE(rooms[1].key, serverKey);
    std::vector<Copy*> all = {&server, &rooms[0].copy, &rooms[1].copy};

    // Resend on each station's own quiz list.
    for (Room& room : rooms) {
        std::string answer;
        EXPECT_TRUE(Eventually(all, [&] {
            answer = httptest::Get(room.copy.port, "/quizzes?cmd=resend&tdrri=2");
            return answer.find("HTTP/") == 0;
        }));
        EXPECT_NE(answer.find("Quiz 2 resent"), std::string::npos) << answer;
    }
    for (const Room& room : rooms) {
        const std::string where = "from games g join quiz q on q.tdrri = g.tdrri where g.room = '" +
                                  std::string(room.name) + "'";
        EXPECT_TRUE(Eventually(all, [&] { return Sql(server.folder, "select count(*) " + where + ";") == "6\n"; }))
            << Sql(server.folder, "select * from games;") << Tail(room.copy.program->output());
        EXPECT_EQ(Sql(server.folder, "select distinct g.key4server " + where + ";"), room.key + "\n");
    }
    EXPECT_EQ(Sql(server.folder, "select count(*) from games where tdrri > 1;"), "2\n");

    // Both rooms on the server's ticker, each with its own first team.
    std::string ticker;
    EXPECT_TRUE(Eventually(all, [&] {
        ticker = httptest::Get(server.port, "/tickertape");
        return ticker.find("<td>Room A</td>") != std::string::npos && ticker.find("<td>Room B</td>") != std::string::npos;
    })) << ticker;
    EXPECT_NE(ticker.find("<td>Eagles</td>"), std::string::npos) << ticker;
    EXPECT_NE(ticker.find("<td>Lions</td>"), std::string::npos) << ticker;

    for (Copy* copy : all)
        Stop(*copy);
    // No event went out without its room's key.
    for (Room& room : rooms) {
        EXPECT_EQ(room.copy.program->output().find("Bad key4server"), std::string::npos);
        EXPECT_EQ(room.copy.program->output().find("bad key4server"), std::string::npos);
    }
}

} // namespace
