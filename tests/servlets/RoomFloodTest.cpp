// The server program against strangers on loopback: a flood of unsigned
// heartbeats under new keys from one address, and a stored game holding
// events outside the score table's limits.  The program runs in a data
// folder of its own, without windows (what it serves does not depend on
// them); what it keeps is read back through "/tickertape" and its output.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Database.h"
#include "DbTestSupport.h"
#include "HttpTestClient.h"
#include "ScoreEventSigning.h"
#include "ServerProcess.h"
#include "UrlCodec.h"

namespace {

const char* const kSecret = "qwertyui01234567890123asdfghjklzxcvbnmpoiuy";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One request from a loopback source address; the whole answer.
std::string GetFrom(int port, const char* source, const std::string& path)
{
    const int fd = httptest::ConnectFrom(port, source);
    if (fd < 0)
        return "(connect failed)";
    httptest::SendAll(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer = httptest::ReadAll(fd, 30000);
    close(fd);
    return answer;
}

std::string Ping(const std::string& key, const std::string& room, const std::string& names)
{
    return "/pingmsg?bldgroom=" + room + "&key=" + key + "&tk=t&" + names + "&qn=1&zvv=9&ts=1&jp=0";
}

// A signed score event of the station (the signature is right): the same
// event as the odd game's first stored row, so storing it (network on)
// changes nothing the ticker shows.
std::string SignedEvent(const std::string& key)
{
    const std::string nonce = "1234567890123456";
    const std::string s1s = ScoreEventSignature(
        nonce, kSecret, {"Hall", key, "t", "Spring", "DivA", "MainHall", "3", "1", "0", "Team One", "0", "0", "TN", "", ""});
    return "/scoreevent?bldgroom=Hall&key=" + key +
           "&tk=t&tn=Spring&dn=DivA&rm=MainHall&rd=3&qn=1&e=0&n=Team%20One&t=0&q=0&ec=TN&p1=&p2=&ts=1&md5=&nonce=" + nonce +
           "&s1s=" + UrlEncode(s1s);
}

// The program's tournament file: one game whose rows reach past every limit
// of the score table: 995 rows within them (991 fit), then a question past
// 99, an event number past 1000 and a negative one: 7 refused at each
// replay.
std::string OddGameSql()
{
    auto row = [](int q, int e, const std::string& name, const char* code) {
        return "INSERT INTO quiz VALUES (2," + std::to_string(q) + "," + std::to_string(e) + ",'" + name + "',0,0,'" +
               code + "','','','2026-03-10-14.00.00.000000','');\n";
    };
    std::string sql = "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
                      "VALUES ('Spring','DivA','MainHall','3',2,'N','station');\n"
                      "INSERT INTO bldgroom VALUES ('Chapel','Listed');\n";
    sql += row(1, 0, "Team One", "TN");
    for (int i = 1; i < 995; ++i)
        sql += row(1 + i / 11, i % 11, "Row" + std::to_string(i), "QN");
    sql += row(100, 0, "QuestionTooHigh", "QN");
    sql += row(5, 1001, "EventTooHigh", "QN");
    sql += row(5, -1, "EventNegative", "QN");
    return sql;
}

class RoomFloodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runtime = std::getenv("ZV_RUNTIME_DIR");
        source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(runtime, nullptr);
        ASSERT_NE(source, nullptr);
        appData = std::string(std::getenv("APPDATA")) + "/roomflood";
        std::filesystem::remove_all(appData);
        const std::string folder = appData + "/Kestavar/Zorvane";
        std::filesystem::create_directories(folder);
        port = zvtest::FreePort();
        ASSERT_GT(port, 0);
        {
            std::ofstream ini(folder + "/Zorvane.ini", std::ios::trunc);
            ini << "/Http/Port=" << port << "\n/Tournament/ScoreEventKey=" << kSecret << "\n";
        }
        const std::string sql = dbtest::ReadFile(std::string(source) + "/data/ZorvaneBlank3.sql") + OddGameSql();
        PrivateDatabase db(wxString::FromUTF8((folder + "/ZVServer2.sdb").c_str()));
        ASSERT_TRUE(db.ok());
        std::string error;
        ASSERT_EQ(ExecSql(db.get(), sql, {}, nullptr, nullptr, &error), 0) << error;
    }

    const char* runtime = nullptr;
    const char* source = nullptr;
    std::string appData;
    int port = 0;
};

} // namespace

TEST_F(RoomFloodTest, StrangersHoldTheirCapAndOddEventsReplayQuietly)
{
    zvtest::ServerProcess program(std::string(runtime) + "/ZVServer", runtime, appData, zvtest::kNoDisplay);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.WaitFor("Job handler", std::chrono::seconds(60))) << program.output();
    // Reads the program's output meanwhile: it logs to standard output too,
    // and would stall on a full pipe.
    auto drain = [&program](int ms) { program.WaitFor(std::string(1, '\x01'), std::chrono::milliseconds(ms)); };
    auto whileDraining = [&drain](const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done.load())
            drain(50);
        worker.join();
    };
    std::string answer;
    const auto listening = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (answer.find("HTTP/") != 0 && std::chrono::steady_clock::now() < listening) {
        answer = GetFrom(port, "127.0.0.1", "/pingmsg?key=probe");
        if (answer.find("HTTP/") != 0)
            drain(200);
    }
    ASSERT_EQ(answer.find("HTTP/1.1 200"), 0u) << answer;

    // With windows the program starts with its network off (400, the key
    // heard signing all the same); without a display it switches the
    // network on itself and says so before its job handler starts.
    const bool networkOn = program.output().find("Network switched on: no windows") != std::string::npos;
    const char* const refusedUnlessOn = networkOn ? "HTTP/1.1 200" : "HTTP/1.1 400";

    // A station that signs, on the flood's own address; a help message from
    // another address.
    std::string signedAnswer, stationPing, helpAnswer;
    whileDraining([&] {
        signedAnswer = GetFrom(port, "127.0.0.1", SignedEvent("station"));
        stationPing = GetFrom(port, "127.0.0.1", Ping("station", "Hall", "tn=Spring&dn=DivA&rm=MainHall&rd=3"));
        helpAnswer = GetFrom(port, "127.0.0.2",
                             "/helpmsg?bldgroom=Annex&key=helper&tk=t&tn=Spring&dn=DivA&rm=Annex&rd=3&qn=2&msg=Help&ts=1");
    });
    EXPECT_EQ(signedAnswer.find(refusedUnlessOn), 0u) << signedAnswer;
    EXPECT_EQ(stationPing.find("HTTP/1.1 200"), 0u) << stationPing;
    EXPECT_EQ(helpAnswer.find(refusedUnlessOn), 0u) << helpAnswer;

    // 20,000 unsigned heartbeats under new keys from 127.0.0.1, each naming
    // its own room.
    constexpr int kFlood = 20000;
    int answered = 0;
    whileDraining([&] {
        for (int i = 0; i < kFlood; ++i) {
            const std::string n = std::to_string(i);
            if (GetFrom(port, "127.0.0.1", Ping("fake" + n, "Fake" + n, "tn=Spring&dn=DivA&rm=Fake" + n + "&rd=3"))
                    .find("HTTP/1.1 200") == 0)
                ++answered;
        }
    });
    EXPECT_EQ(answered, kFlood);

    // New keys naming a room the building lists, from 127.0.0.3: its first
    // record stays besides the address's cap.
    constexpr int kListed = 100;
    int listedAnswered = 0;
    whileDraining([&] {
        for (int i = 0; i < kListed; ++i) {
            const std::string ping = Ping("listed" + std::to_string(i), "Chapel", "tn=Spring&dn=DivA&rm=Listed&rd=3");
            if (GetFrom(port, "127.0.0.3", ping).find("HTTP/1.1 200") == 0)
                ++listedAnswered;
        }
    });
    EXPECT_EQ(listedAnswered, kListed);

    // The ticker lists every room heard in the last hour: the address's cap
    // of strangers (the latest ones), the signed station with its replayed
    // game, the help message's room, and the listed room's records.
    std::string page;
    whileDraining([&] { page = GetFrom(port, "127.0.0.1", "/tickertape"); });
    ASSERT_EQ(page.find("HTTP/1.1 200"), 0u) << page.substr(0, 300);
    EXPECT_EQ(Count(page, "<td>Fake"), 16u);
    EXPECT_NE(page.find("<td>Fake" + std::to_string(kFlood - 1) + "</td>"), std::string::npos);
    EXPECT_EQ(page.find("<td>Fake0</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>Annex</td>"), std::string::npos);
    EXPECT_EQ(Count(page, "<td>Listed</td>"), 17u);
    EXPECT_NE(page.find("<td>MainHall</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>Team One</td>"), std::string::npos) << "the station's game was replayed";

    // The odd game is replayed at start-up, by audits and by the ticker: its
    // first replay logged its seven refused rows on a line each and dumped
    // the table once; the later ones, nothing of them.
    drain(500);
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitExit(std::chrono::seconds(60)), 0);
    const std::string out = program.output();
    const size_t replays = Count(out, "stored events outside the score table's limits");
    EXPECT_EQ(replays, 1u);
    EXPECT_EQ(Count(out, "Ignoring stored event outside the table's limits"), 7 * replays);
    EXPECT_EQ(Count(out, "Ignoring event to add Illegal"), 0u) << "a refused row reported with a dump of its own";
    EXPECT_LE(Count(out, "Scoring Event Table Dump:"), 34 * replays);
}
