// A whole quiz resent by the server program to another tournament server:
// the program runs in a data folder of its own with a stored 40-event game
// and "/Tournament/IpName" naming a receiver in this process (the score-event
// servlets on their own loopback server and data folder).  "/quizzes"
// asked from loopback queues the events; the receiver must get them all,
// in event order, signed, and store them.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "ServletTestEnv.h"
#include "ServerProcess.h"

using namespace servlet_test;

namespace {

std::string EventName(int question, int eventNumber)
{
    if (question == 1 && eventNumber == 1)
        return "O'Brien & Co";
    return "Q" + std::to_string(question) + "E" + std::to_string(eventNumber);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Reads the program's output for ms: it logs to standard output too, and
// would stall on a full pipe.
void Drain(zvtest::ServerProcess& program, int ms)
{
    program.WaitFor(std::string(1, '\x01'), std::chrono::milliseconds(ms));
}

} // namespace

class ResendTest : public ServletEnv
{
};

TEST_F(ResendTest, FortyEventQuizReachesTheReceiverInOrder)
{
    UseSecret();
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const char* source = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(source, nullptr);

    // The sending server's data folder: settings and a tournament file
    // holding game 2 with 40 events (8 questions of 5).
    const std::string senderAppData = std::string(std::getenv("APPDATA")) + "/sender";
    std::filesystem::remove_all(senderAppData);
    const std::string senderFolder = senderAppData + "/Kestavar/Zorvane";
    std::filesystem::create_directories(senderFolder);
    const int senderPort = zvtest::FreePort();
    ASSERT_GT(senderPort, 0);
    {
        std::ofstream ini(senderFolder + "/Zorvane.ini", std::ios::trunc);
        ini << "/Http/Port=" << senderPort << "\n/Tournament/IpName=127.0.0.1:" << port
            << "\n/Tournament/ScoreEventKey=" << Secret() << "\n";
    }
    const std::string senderDb = senderFolder + "/ZVServer2.sdb";
    std::string sql = dbtest::ReadFile(std::string(source) + "/data/ZorvaneBlank3.sql");
    sql += "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Div A','Main Hall','3',2,'N','00000000abcdef0123456789');\n";
    for (int q = 1; q <= 8; ++q)
        for (int e = 0; e < 5; ++e) {
            std::string name = EventName(q, e);
            std::string quoted;
            for (char c : name)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            sql += "INSERT INTO quiz VALUES (2," + std::to_string(q) + "," + std::to_string(e) + ",'" + quoted +
                   "',0," + std::to_string(e) + ",'" + (e == 1 ? "TN" : "QN") + "','','','2026-03-10-14.0" +
                   std::to_string(q) + ".0" + std::to_string(e) + ".000000','');\n";
        }
    {
        PrivateDatabase db(wxString::FromUTF8(senderDb.c_str()));
        ASSERT_TRUE(db.ok());
        std::string error;
        ASSERT_EQ(ExecSql(db.get(), sql, {}, nullptr, nullptr, &error), 0) << error;
    }

    zvtest::ServerProcess sender(std::string(runtime) + "/ZVServer", runtime, senderAppData);
    ASSERT_GT(sender.pid(), 0);
    ASSERT_TRUE(sender.WaitFor("Job handler", std::chrono::seconds(60))) << sender.output();

    // The HTTP server takes its first request a little after start-up (a
    // loaded machine, or a sanitizer build, stretches it).
    std::string answer;
    const auto listening = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (answer.find("HTTP/") != 0 && std::chrono::steady_clock::now() < listening) {
        answer = httptest::Get(senderPort, "/quizzes?cmd=resend&tdrri=2");
        if (answer.find("HTTP/") != 0)
            Drain(sender, 200);
    }
    ASSERT_NE(answer.find("Quiz 2 resent"), std::string::npos) << answer << "\n" << sender.output();

    // Bounded wait for the 40 rows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Counted inside the database bracket, so never against a write under way.
    auto stored = [] {
        size_t rows = 0;
        if (!OpenDatabase(__FILE__, __LINE__))
            return rows;
        ExecSql(nullptr, "select name from quiz where tdrri > 1", {},
                [](void* n, int, char**, char**) { return ++*static_cast<size_t*>(n), 0; }, &rows);
        CloseDatabase(__FILE__, __LINE__);
        return rows;
    };
    while (stored() < 40 && std::chrono::steady_clock::now() < deadline)
        Drain(sender, 100);
    ASSERT_EQ(stored(), 40u) << sender.output();

    // Arrival order is event order, each event once, each accepted.
    const std::vector<std::string> arrivals = EventLogLines();
    ASSERT_EQ(arrivals.size(), 40u);
    size_t i = 0;
    for (int q = 1; q <= 8; ++q)
        for (int e = 0; e < 5; ++e, ++i) {
            const std::string position = "'3','" + std::to_string(q) + "','" + std::to_string(e) + "',";
            EXPECT_NE(arrivals[i].find(position), std::string::npos) << i << ": " << arrivals[i];
        }
    const std::string log = dbtest::ReadFile(theLog->currentPath());
    EXPECT_EQ(Count(log, "Invalid shas"), 0u);
    EXPECT_NE(log.find("n=O%27Brien+%26+Co&"), std::string::npos);
    EXPECT_EQ(Sqlite("select count(*) from quiz where name = 'OBrien & Co' and event = 'TN';"), "1\n");
    EXPECT_EQ(Sqlite("select question || '/' || eventnum from quiz q join games g on q.tdrri = g.tdrri "
                     "where g.tournament = 'Spring' and g.room = 'Main Hall' order by question desc, eventnum desc "
                     "limit 1;"),
              "8/4\n");

    ASSERT_EQ(::kill(sender.pid(), SIGTERM), 0);
    EXPECT_EQ(sender.WaitExit(std::chrono::seconds(30)), 0) << sender.output();
}
