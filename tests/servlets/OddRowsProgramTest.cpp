// The server program without windows (the network on), over a tournament
// file holding rows that no replay can use: rows outside the score table's
// limits and rows with an unknown event code.  The idle audit replays every
// game after each new event; such rows are reported at their first replay
// only.  Texts from stations that copy the head of a log entry never start
// a line of the log or of the program's output, also where they come first
// in a message: a refused signature, a tournament name the quiz-data export
// logs.
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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

// The lines of text, split at LF, CR and the UTF-8 forms of U+0085, U+2028
// and U+2029, where viewers of the log break them.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size(); ++at) {
        size_t lineBreak = text[at] == '\n' || text[at] == '\r' ? 1 : 0;
        if (text.compare(at, 2, "\xc2\x85") == 0)
            lineBreak = 2;
        else if (text.compare(at, 3, "\xe2\x80\xa8") == 0 || text.compare(at, 3, "\xe2\x80\xa9") == 0)
            lineBreak = 3;
        if (lineBreak == 0) {
            line += text[at];
            continue;
        }
        lines.push_back(line);
        line.clear();
        at += lineBreak - 1;
    }
    lines.push_back(line);
    return lines;
}

// The lines of text that begin with head.
std::string ForgedLines(const std::string& text, const std::string& head = kHead)
{
    std::string found;
    for (const std::string& line : Lines(text))
        if (line.rfind(head, 0) == 0)
            found += line + "\n";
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
        // The running program may be writing: wait for it as it waits.
        sqlite3_busy_timeout(db, 10000);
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
        sql += MoreSql() + "commit;";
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

    // Further rows for the tournament file, before the program starts.
    virtual std::string MoreSql() const { return {}; }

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
    // The output reaches the test through a pipe: a request logged after the
    // ticker's shows that all the ticker logged has arrived.
    httptest::Get(port, "/pingmsg?key=probe&tn=after-ticker");
    EXPECT_TRUE(program->WaitFor("TN: after-ticker,", 60s));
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

// Texts that copy an entry's head, each also after CR LF, LF or U+2028 (the
// form a viewer reading UTF-8 breaks at) and after other text and a LF.
const std::string kForgedHead = "[2026-12-14:12:00:00.000 -0000]  INFO ScoreEventServlet.cpp 999 forged";
const std::string kCopies[] = {kForgedHead, "\r\n" + kForgedHead, "\n" + kForgedHead,
                               "\xe2\x80\xa8" + kForgedHead, "x\n" + kForgedHead + "\nmore", "\r" + kForgedHead};

// The program whose tournament file holds a game for each copy, the copy
// its tournament name, and has the automatic export due at the first
// minute's work: the quiz-data export logs each game's tournament name
// first in its message.
class ForgedHeadProgram : public OddRowsProgram
{
protected:
    std::string MoreSql() const override
    {
        std::string sql = "insert or replace into propitems values ('/Tournament/AutoExport','true');"
                          "insert or replace into propitems values ('/Tournament/ExportTimer','1');";
        int tdrri = 3;
        for (const std::string& text : kCopies) {
            const std::string n = std::to_string(tdrri);
            sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values ('" + text +
                   "','DivA','Exported','" + n + "'," + n + ",'N','exported" + n + "');";
            ++tdrri;
        }
        return sql;
    }

    // The text as a log line shows it: control characters and the UTF-8
    // line breaks escaped, a blank before a line that would begin with "[".
    static std::string Shown(const std::string& text)
    {
        std::string out;
        for (char c : text)
            out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        for (size_t at = out.find("\xe2\x80\xa8"); at != std::string::npos; at = out.find("\xe2\x80\xa8"))
            out.replace(at, 3, "\\xe2\\x80\\xa8");
        return out[0] == '[' ? " " + out : out;
    }
};

TEST_F(ForgedHeadProgram, TextsCopyingAnEntryHeadNeverBeginALogLine)
{
    int e = 20;
    for (const std::string& text : kCopies) {
        // The signature of a request nobody signed: refused.
        Fields f;
        f.e = std::to_string(e++);
        std::string path = SignedEvent(f);
        path = path.substr(0, path.find("&s1s=")) + "&s1s=" + Encode(text);
        const std::string refused = httptest::Get(port, path);
        EXPECT_EQ(refused.rfind("HTTP/1.1 400", 0), 0u) << refused.substr(0, 200);
        // A quizzer's name and the room, signed: stored.
        Fields name, room;
        name.n = text;
        room.rm = text;
        for (Fields* signed_ : {&name, &room}) {
            signed_->e = std::to_string(e++);
            const std::string answer = SendAndAwaitPass(SignedEvent(*signed_));
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
        }
    }
    // The export logs the games in order; the last one's line ends the wait.
    const std::string lastGame = "\n" + Shown(kCopies[std::size(kCopies) - 1]) + ",DivA,Exported,";
    EXPECT_TRUE(program->WaitFor(lastGame, 180s)) << program->output().substr(0, 2000);
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitExit(30s), 0);

    const std::string out = program->output();
    const std::string log = Log();
    EXPECT_EQ(ForgedLines(out, kForgedHead), "");
    EXPECT_EQ(ForgedLines(log, kForgedHead), "");
    // Every line of the log that begins with "[" is the head of an entry.
    const std::regex head("\\[\\d{4}-\\d{2}-\\d{2}:\\d{2}:\\d{2}:\\d{2}\\.\\d{3} -+\\d{2}00\\]  "
                          "(INFO|WARNING|ERROR|CRITICAL|AUDIT) [A-Za-z0-9_.]+ \\d+");
    for (const std::string& line : Lines(log)) {
        if (!line.empty() && line[0] == '[') {
            EXPECT_TRUE(std::regex_match(line, head)) << line;
        }
    }
    // What came in is still there to read, inside its line.
    for (const std::string& text : kCopies) {
        SCOPED_TRACE(Shown(text));
        const std::string shown = Shown(text);
        const std::string inner = shown[0] == ' ' ? shown.substr(1) : shown;
        EXPECT_NE(log.find(", received " + inner + "\n"), std::string::npos);
        EXPECT_NE(log.find(", Room: " + inner + ", Round: "), std::string::npos);
        EXPECT_NE(log.find("\n" + shown + ",DivA,Exported,"), std::string::npos);
        EXPECT_NE(out.find("\n" + shown + ",DivA,Exported,"), std::string::npos);
    }
    EXPECT_EQ(Count(log, "Invalid shas "), std::size(kCopies));
}

} // namespace
