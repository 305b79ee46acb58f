// The server program without windows (the network on), over a tournament
// file holding rows that no replay can use: rows outside the score table's
// limits and rows with an unknown event code.  The idle audit replays every
// game after each new event; such rows are reported at their first replay
// only.  Texts from stations that copy the head of a log entry never start
// a line of the log or of the program's output.
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include "DbTestSupport.h"
#include "HttpTestClient.h"
#include "ScoreEventSigning.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;

const char* const kSecret = "qwertyui01234567890123asdfghjklzxcvbnmpoiuy";
// The head of an entry as the log writes it.
const std::string kHead = "[2026-01-01:00:00:00.000 -0000]  CRITICAL ScoreTable.cpp 240";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The lines of text (split at CR and at LF) that begin with kHead.
std::string ForgedLines(const std::string& text)
{
    std::string found;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(kHead, 0) == 0)
            found += line + "\n";
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return found;
}

// Every byte but letters and digits percent-encoded, NUL included.
std::string Encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Fields {
    std::string tn = "Spring", rm = "MainHall", qn = "2", e = "0", n = "Ann", ec = "TC", p1 = "", p2 = "";
    std::string t = "0", q = "0";   // team and seat
};

// A signed score event of the station "station".
std::string SignedEvent(const Fields& f)
{
    const std::string nonce = "1234567890123456";
    const std::string s1s = ScoreEventSignature(
        nonce, kSecret, {"Hall", "station", "t", f.tn, "DivA", f.rm, "3", f.qn, f.e, f.n, f.t, f.q, f.ec, f.p1, f.p2});
    return "/scoreevent?bldgroom=Hall&key=station&tk=t&tn=" + Encode(f.tn) + "&dn=DivA&rm=" + Encode(f.rm) +
           "&rd=3&qn=" + f.qn + "&e=" + f.e + "&n=" + Encode(f.n) + "&t=" + f.t + "&q=" + f.q + "&ec=" + Encode(f.ec) +
           "&p1=" + Encode(f.p1) + "&p2=" + Encode(f.p2) + "&ts=1&md5=&nonce=" + nonce + "&s1s=" + Encode(s1s);
}

int StoredRows(const std::string& file, const std::string& where)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("select count(*) from quiz where " + where).c_str(), -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

class OddRowsProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runtime = std::getenv("ZV_RUNTIME_DIR");
        ASSERT_NE(runtime, nullptr);
        appData = std::string(std::getenv("APPDATA")) + "/oddrows";
        std::filesystem::remove_all(appData);
        const std::string folder = appData + "/Kestavar/Zorvane";
        std::filesystem::create_directories(folder);
        port = zvtest::FreePort();
        ASSERT_GT(port, 0);
        std::ofstream(folder + "/Zorvane.ini", std::ios::trunc)
            << "/Http/Port=" << port << "\n/Tournament/ScoreEventKey=" << kSecret << "\n";
        file = folder + "/ZVServer2.sdb";
        std::filesystem::copy_file(std::string(runtime) + "/data/ZorvaneBlank3.sdb", file);
        // The station's game: usable rows, two rows outside the table's
        // limits and two with codes no rule knows.
        auto row = [](int q, int e, const char* name, const char* code) {
            return "insert into quiz values (2," + std::to_string(q) + "," + std::to_string(e) + ",'" + name +
                   "',0,0,'" + code + "','','','2026-03-10-14.00.00.000000','');";
        };
        std::string sql = "begin;insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                          "values ('Spring','DivA','MainHall','3',2,'N','station');";
        sql += row(1, 0, "Eagles", "TN") + row(1, 1, "Hawks", "TN") + row(1, 2, "", "TC");
        sql += row(100, 0, "QuestionTooHigh", "TC") + row(1, 1001, "EventTooHigh", "TC");
        sql += row(1, 3, "Unknown1", "ZZ") + row(1, 4, "Unknown2", "Q?");
        sql += "commit;";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        program = std::make_unique<zvtest::ServerProcess>(std::string(runtime) + "/ZVServer", runtime, appData);
        ASSERT_GT(program->pid(), 0);
        ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << program->output();
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (answer.rfind("HTTP/1.1 200", 0) != 0 && std::chrono::steady_clock::now() < end)
            answer = httptest::Get(port, "/pingmsg?key=probe");
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    }

    // Sends the request and waits for the audit pass that follows it.
    std::string SendAndAwaitPass(const std::string& path)
    {
        const size_t passes = Count(program->output(), "In Idle: Auditing Quizzes Done");
        const std::string answer = httptest::Get(port, path);
        if (answer.rfind("HTTP/1.1 200", 0) != 0)
            return answer;   // refused: nothing stored, no pass
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (Count(program->output(), "In Idle: Auditing Quizzes Done") <= passes &&
               std::chrono::steady_clock::now() < end)
            program->WaitFor("\x01", 100ms);
        EXPECT_GT(Count(program->output(), "In Idle: Auditing Quizzes Done"), passes) << path;
        return answer;
    }

    std::string Log() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(appData))
            if (entry.path().filename().string().rfind("ZVServer", 0) == 0)
                all += dbtest::ReadFile(entry.path().string());
        return all;
    }

    const char* runtime = nullptr;
    std::string appData, file;
    int port = 0;
    std::unique_ptr<zvtest::ServerProcess> program;
};

TEST_F(OddRowsProgram, OddRowsAreReportedAtTheFirstPassOnly)
{
    const std::string first = program->output();
    EXPECT_EQ(Count(first, "Ignoring stored event outside the table's limits"), 2u);
    EXPECT_EQ(Count(first, "Illegal scoring event"), 2u);

    const size_t before = program->output().size();
    for (int e = 3; e < 6; ++e) {
        Fields f;
        f.e = std::to_string(e);
        const std::string answer = SendAndAwaitPass(SignedEvent(f));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find("sha1sum="), std::string::npos) << answer;
    }
    for (int i = 0; i < 2; ++i) {
        const std::string page = httptest::Get(port, "/tickertape");
        EXPECT_NE(page.find("<td>MainHall</td>"), std::string::npos) << page.substr(0, 300);
    }
    const std::string later = program->output().substr(before);
    EXPECT_EQ(Count(later, "Ignoring stored event"), 0u);
    EXPECT_EQ(Count(later, "Illegal scoring event"), 0u);
    EXPECT_EQ(Count(later, "Scoring Event Table Dump:"), 0u);
    EXPECT_EQ(Count(later, "Tickertape:\n"), 1u);
    EXPECT_EQ(StoredRows(file, "tdrri=2 and (question=100 or eventnum=1001 or event in ('ZZ','Q?'))"), 4);
    EXPECT_EQ(StoredRows(file, "tdrri=2 and question=2"), 3);
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitExit(30s), 0);
}

// A spectator's browser polls the ticker while the station moves to a new
// game: the game's teams and score show once it is stored, although the
// page had read the stored games before.
TEST_F(OddRowsProgram, TheTickerShowsANewGameWithItsScore)
{
    Fields heard;
    heard.e = "3";
    ASSERT_EQ(SendAndAwaitPass(SignedEvent(heard)).rfind("HTTP/1.1 200", 0), 0u);
    const std::string before = httptest::Get(port, "/tickertape");
    ASSERT_NE(before.find("<td>MainHall</td>"), std::string::npos) << before.substr(0, 400);

    struct Event {
        const char* e;
        const char* n;
        const char* t;
        const char* q;
        const char* ec;
    };
    const Event game[] = {
        {"0", "Owls", "0", "0", "TN"}, {"1", "Olive", "0", "0", "QN"}, {"2", "Crows", "1", "1", "TN"},
        {"3", "Cora", "1", "0", "QN"}, {"4", "", "0", "0", "TC"},
    };
    for (const Event& event : game) {
        Fields f;
        f.rm = "SideHall";
        f.qn = "1";
        f.e = event.e;
        f.n = event.n;
        f.t = event.t;
        f.q = event.q;
        f.ec = event.ec;
        const std::string answer = httptest::Get(port, SignedEvent(f));
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    }
    const std::string row = "<td>SideHall</td><td>3</td><td>1</td><td>Owls</td><td>20</td><td>Crows</td><td>0</td>";
    std::string page;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (page.find(row) == std::string::npos && std::chrono::steady_clock::now() < end) {
        page = httptest::Get(port, "/tickertape");
        program->WaitFor("\x01", 50ms);
    }
    EXPECT_NE(page.find(row), std::string::npos) << page;
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitExit(30s), 0);
}

TEST_F(OddRowsProgram, StationTextsCannotStartALogLine)
{
    const std::string forged[] = {"x\r\n" + kHead, "x\n" + kHead + "\nforged", "x\r" + kHead,
                                  std::string("x\0\n", 3) + kHead};
    int e = 10;
    for (const std::string& text : forged) {
        // Name (on a row outside the limits: the replay dumps the table),
        // event code (an unknown code), parameters, tournament and room.
        Fields name, code, parms, place;
        name.qn = "100";
        name.n = text;
        code.ec = text;
        parms.p1 = text;
        parms.p2 = text;
        place.tn = "T" + text;
        place.rm = "R" + text;
        for (Fields* f : {&name, &code, &parms, &place}) {
            f->e = std::to_string(e++);
            const std::string answer = SendAndAwaitPass(SignedEvent(*f));
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200) << " for " << SignedEvent(*f);
        }
        const std::string encoded = Encode(text);
        httptest::Get(port, "/helpmsg?bldgroom=Annex&key=helper&tk=t&tn=" + encoded + "&dn=DivA&rm=" + encoded +
                                "&rd=3&qn=2&msg=" + encoded + "&ts=1");
        httptest::Get(port, "/pingmsg?bldgroom=" + encoded + "&key=pinger&tk=t&tn=" + encoded + "&dn=" + encoded +
                                "&rm=" + encoded + "&rd=3&qn=1&zvv=9&ts=1&jp=0");
    }
    httptest::Get(port, "/tickertape");
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitExit(30s), 0);
    const std::string out = program->output();
    EXPECT_GE(Count(out, "Scoring Event Table Dump:"), 1u);
    EXPECT_GE(Count(out, "Illegal scoring event"), 3u);
    EXPECT_EQ(ForgedLines(out), "");
    const std::string log = Log();
    EXPECT_NE(log.find("Illegal scoring event"), std::string::npos);
    EXPECT_EQ(ForgedLines(log), "");
}

} // namespace
