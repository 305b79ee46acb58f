// Score events from a station written from the request rules (a Python
// script that signs, encodes and sends them), checked afterwards with the
// sqlite3 shell, the event log file and the server's records.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "DisplayQuizzesServlet.h"
#include "PropItems.h"
#include "ScoreEventSigning.h"
#include "ServletTestEnv.h"
#include "StationUtils.h"
#include "WaitUntil.h"

using namespace servlet_test;

namespace {

using Fields = std::map<std::string, std::string>;

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct StationRequest {
    Fields fields;
    std::string method = "GET";
    std::string nonce;     // empty: the station draws one
    bool tamper = false;
    bool expectProof = true;
};

std::string RequestsJson(const std::vector<StationRequest>& requests)
{
    std::string out = "[";
    for (const StationRequest& r : requests) {
        if (out.size() > 1)
            out += ",";
        out += "{\"fields\": {";
        bool first = true;
        for (const auto& [name, value] : r.fields) {
            out += (first ? "" : ", ") + JsonText(name) + ": " + JsonText(value);
            first = false;
        }
        out += "}, \"method\": " + JsonText(r.method);
        if (!r.nonce.empty())
            out += ", \"nonce\": " + JsonText(r.nonce);
        if (r.tamper)
            out += ", \"tamper\": true";
        out += std::string(", \"expect\": ") + (r.expectProof ? "\"proof\"" : "\"any\"") + "}";
    }
    return out + "]";
}

// The room and game every event of a test belongs to.
Fields Game(const std::string& roomKey, const std::string& tournament)
{
    return {{"bldgroom", "Main Hall/Room 3"}, {"key", roomKey}, {"tk", "TK55tourney"}, {"tn", tournament},
            {"dn", "Senior"},                 {"rm", "3"},      {"rd", "4"},           {"myip", "10.1.2.3"}};
}

Fields Event(Fields game, const std::string& qn, const std::string& e, const std::string& name,
             const std::string& team, const std::string& quizzer, const std::string& code,
             const std::string& p1, const std::string& p2, int64_t ts, const std::string& md5)
{
    game["qn"] = qn;
    game["e"] = e;
    game["n"] = name;
    game["t"] = team;
    game["q"] = quizzer;
    game["ec"] = code;
    game["p1"] = p1;
    game["p2"] = p2;
    game["ts"] = std::to_string(ts);
    game["md5"] = md5;
    return game;
}

std::string Md5Of(char c) { return std::string(32, c); }

class ScoreEventServletTest : public ServletEnv
{
protected:
    void SetUp() override
    {
        ServletEnv::SetUp();
        UseSecret();
    }

    // Sends the requests; every answer line of the station, which already
    // checked the proof of those that expect one.
    std::vector<std::string> Send(const std::vector<StationRequest>& requests)
    {
        int status = -1;
        std::vector<std::string> lines = RunStation(RequestsJson(requests), &status);
        EXPECT_EQ(status, 0) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.size(), requests.size()) << ::testing::PrintToString(lines);
        return lines;
    }
};

TEST_F(ScoreEventServletTest, AWholeQuizBecomesOneRowPerEventOfANewGame)
{
    Sqlite("insert into games values('Fall Meet','Senior','1','1',41,'N','OLDKEY')");
    controller->SetAuditStage(0);
    controller->ClearNewData();

    const Fields game = Game("RK7Q2W", "Spring Meet");
    const int64_t t0 = 1773140400;          // 2026-03-10, local time decides the text
    const int64_t in2100 = 4102444800LL + 3600;
    std::vector<StationRequest> quiz = {
        {Event(game, "0", "0", "", "0", "0", "RM", "Nazarene", "", t0, Md5Of('a'))},
        {Event(game, "0", "1", "O'Brien", "0", "0", "QN", "", "", t0 + 1, Md5Of('b')), "POST"},
        {Event(game, "1", "0", "O'Brien", "0", "0", "TC", "20", "", t0 + 60, Md5Of('c'))},
        // The signature covers "07" as sent; the row holds 7.
        {Event(game, "07", "0", "Ana Lee", "1", "2", "TE", "%s 100%", "a&b=c", t0 + 120, Md5Of('d'))},
        {Event(game, "8", "0", "Ana Lee", "1", "2", "FO", "", "", in2100, Md5Of('e')), "POST"},
    };
    // Each event's audit is requested once its row is stored, the new
    // game's first too: a pass it starts finds the event.
    // The answer can reach the station before its servlet has asked for the
    // audit: the last request is waited for before the hook goes.
    std::mutex rowsLock;
    std::vector<std::string> rowsAtRequest;
    controller->OnAuditRequest([&] {
        const std::string rows = Sqlite("select count(*) from quiz where tdrri=42");
        std::lock_guard<std::mutex> hold(rowsLock);
        rowsAtRequest.push_back(rows);
    });
    const std::vector<std::string> answers = Send(quiz);
    zv_test::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(rowsLock);
        return rowsAtRequest.size() >= quiz.size();
    });
    controller->OnAuditRequest(nullptr);
    EXPECT_EQ(rowsAtRequest, (std::vector<std::string>{"1\n", "2\n", "3\n", "4\n", "5\n"}));
    for (const std::string& a : answers)
        EXPECT_EQ(a, "200 37 1");

    EXPECT_EQ(Sqlite("select tdrri,question,eventnum,name,team,quizzer,event,parm1,parm2,ts,md5digest "
                     "from quiz where tdrri>1 order by question,eventnum"),
              "42|0|0||0|0|RM|Nazarene||" + LocalStamp(t0) + "|" + Md5Of('a') + "\n" +
                  "42|0|1|OBrien|0|0|QN|||" + LocalStamp(t0 + 1) + "|" + Md5Of('b') + "\n" +
                  "42|1|0|OBrien|0|0|TC|20||" + LocalStamp(t0 + 60) + "|" + Md5Of('c') + "\n" +
                  "42|7|0|Ana Lee|1|2|TE|%s 100%|a&b=c|" + LocalStamp(t0 + 120) + "|" + Md5Of('d') + "\n" +
                  "42|8|0|Ana Lee|1|2|FO|||" + LocalStamp(in2100) + "|" + Md5Of('e') + "\n");
    EXPECT_EQ(Sqlite("select tdrri,ignore,key4server from games where tournament='Spring Meet'"),
              "42|N|RK7Q2W\n");

    // One line per request, in the quiz-export layout.
    const std::vector<std::string> lines = EventLogLines();
    ASSERT_EQ(lines.size(), quiz.size());
    const std::string stamp = "'\\d{4}-\\d\\d-\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.000000'";
    const std::vector<std::string> expected = {
        "'RK7Q2W','Spring Meet','Senior','3','4','0','0','',0,0,'RM','Nazarene','',",
        "'RK7Q2W','Spring Meet','Senior','3','4','0','1','O''Brien',0,0,'QN','','',",
        "'RK7Q2W','Spring Meet','Senior','3','4','1','0','O''Brien',0,0,'TC','20','',",
        "'RK7Q2W','Spring Meet','Senior','3','4','7','0','Ana Lee',1,2,'TE','%s 100%','a&b=c',",
        "'RK7Q2W','Spring Meet','Senior','3','4','8','0','Ana Lee',1,2,'FO','','',",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << i;
        EXPECT_TRUE(std::regex_match(lines[i].substr(expected[i].size()), std::regex(stamp))) << lines[i];
    }
    EXPECT_EQ(GetCsvField(lines[1], 7, ',', '\''), "O'Brien");

    // The room's record, the game's record, the audit and the redraw.
    RoomInfo* room = RoomInfo::Find("rk7q2w");
    ASSERT_NE(room, nullptr);
    const RoomInfo::Fields f = room->Snapshot();
    EXPECT_EQ(f.bldgRoom, "Main Hall/Room 3");
    EXPECT_EQ(f.status, "");
    EXPECT_EQ(f.question, 8);
    EXPECT_EQ(f.clientTime, in2100);
    EXPECT_EQ(f.ipAddress, "127.0.0.1");
    TDRRInfo* record = TDRRInfo::FindByTDRR("spring meet", "SENIOR", "3", "4");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetTdrri(), 42);
    EXPECT_EQ(record->GetQuestion(), 8);
    EXPECT_EQ(controller->AuditStage(), 1);
    EXPECT_TRUE(controller->NewData());
    EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));
}

TEST_F(ScoreEventServletTest, AResentEventAnswersTheSameProofAndRewritesItsOneRow)
{
    // The game is already in the file (the newest one) though no record of
    // it is held: it keeps its number.
    Sqlite("insert into games values('Resend Meet','Senior','3','4',43,'N','RK-RESEND')");
    dbtest::LogWatch log;
    const Fields game = Game("RK-RESEND", "Resend Meet");
    StationRequest first{Event(game, "3", "2", "Kim", "2", "1", "TC", "20", "", 1773140400, Md5Of('1'))};
    first.nonce = "1234567890123456789012345678901234567890";
    // The station's copy of a rewritten event: new parameter, new digest.
    StationRequest again = first;
    again.fields["md5"] = Md5Of('2');
    again.fields["ts"] = "1773140460";
    again.method = "POST";
    const std::vector<std::string> answers = Send({first, again});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "200 37 1");
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_TRUE(log.Contains("Server and client running on the same machine! BAD"));
    EXPECT_EQ(Sqlite("select tdrri,count(*),max(md5digest),max(ts) from quiz where tdrri>1 and question=3"),
              "43|1|" + Md5Of('2') + "|" + LocalStamp(1773140460) + "\n");
    EXPECT_EQ(EventLogLines().size(), 2u);
}

TEST_F(ScoreEventServletTest, NumbersBeyondTheIntRangeSaturateAndLeaveOtherRowsAlone)
{
    const Fields game = Game("RK-RANGE", "Range Meet");
    const int64_t t0 = 1773140400;
    // Rows an out-of-range number must never reach: event 1 above all,
    // which 4294967297 would become if it wrapped.
    const std::vector<StationRequest> inRange = {
        {Event(game, "1", "0", "Ann", "0", "1", "TC", "20", "", t0, Md5Of('1'))},
        {Event(game, "1", "1", "Ben", "1", "2", "TE", "", "", t0 + 1, Md5Of('2'))},
        {Event(game, "2", "1", "Cy", "2", "3", "TC", "20", "", t0 + 2, Md5Of('3'))},
    };
    for (const std::string& a : Send(inRange))
        EXPECT_EQ(a.substr(0, 4), "200 ") << a;
    const std::string rows = "select tdrri,question,eventnum,name,team,quizzer,event,parm1,parm2,ts,md5digest "
                             "from quiz where tdrri>1 and question between 1 and 2 order by question,eventnum";
    const std::string before = Sqlite(rows);
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 3);

    const struct {
        const char* text;
        const char* stored;
    } numbers[] = {
        {"4294967297", "2147483647"},
        {"2147483648", "2147483647"},
        {"-2147483649", "-2147483648"},
        {"99999999999999999999", "2147483647"},
    };
    // Each case is an event of its own: question 10 + i unless the question
    // is the field under test, then event number i.
    std::vector<StationRequest> outOfRange;
    std::vector<std::string> expected;
    int i = 0;
    for (const char* field : {"qn", "e", "t", "q"}) {
        for (const auto& n : numbers) {
            ++i;
            Fields event = Event(game, std::to_string(10 + i), "0", "Case " + std::to_string(i), "0", "0", "TC", "",
                                 "", t0 + 10 + i, Md5Of('a'));
            if (std::string(field) == "qn")
                event["e"] = std::to_string(i);
            event[field] = n.text;
            outOfRange.push_back({event});
            const std::string question = std::string(field) == "qn" ? n.stored : std::to_string(10 + i);
            const std::string number = std::string(field) == "e" ? n.stored : std::string(field) == "qn" ? std::to_string(i) : "0";
            const std::string team = std::string(field) == "t" ? n.stored : "0";
            const std::string quizzer = std::string(field) == "q" ? n.stored : "0";
            expected.push_back(std::string(field) + " " + n.text + ": " + question + "|" + number + "|" + team + "|" +
                               quizzer);
        }
    }
    for (const std::string& a : Send(outOfRange))
        EXPECT_EQ(a.substr(0, 4), "200 ") << a;

    for (size_t k = 0; k < outOfRange.size(); ++k) {
        const std::string name = outOfRange[k].fields.at("n");
        const std::string label = expected[k].substr(0, expected[k].find(": ") + 2);
        EXPECT_EQ(label + Sqlite("select question,eventnum,team,quizzer from quiz where name='" + name + "'"),
                  expected[k] + "\n");
    }
    EXPECT_EQ(Sqlite(rows), before);
    EXPECT_EQ(Sqlite("select count(*) from quiz where tdrri>1"), std::to_string(inRange.size() + outOfRange.size()) + "\n");
}

TEST_F(ScoreEventServletTest, AnEventLogThatCannotBeOpenedIsLoggedAndTheEventStillStored)
{
    // A folder where the file should be: no one can open it for appending.
    ASSERT_EQ(mkdir(EventLogPath().c_str(), 0755), 0);
    dbtest::LogWatch log;
    EXPECT_EQ(Send({{Event(Game("RK-NOLOG", "NoLog Meet"), "1", "0", "Kim", "0", "0", "TC", "20", "", 1773140400,
                           Md5Of('5'))}})[0],
              "200 37 1");
    EXPECT_TRUE(log.Contains("Unable to open file " + std::to_string(EISDIR) + " " + EventLogPath()));
    EXPECT_EQ(Sqlite("select count(*) from quiz where tdrri>1"), "1\n");
    rmdir(EventLogPath().c_str());
}

// A connection of its own that holds the file locked while it lives.
class FileLock
{
public:
    explicit FileLock(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock()
    {
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

TEST_F(ScoreEventServletTest, RefusalsAnswerAnEmptyBodyAndStoreNothing)
{
    SetDatabaseBusyTimeoutMs(200);
    // A known game, written by a first good event.
    const Fields game = Game("RK-REFUSE", "Refusal Meet");
    ASSERT_EQ(Send({{Event(game, "1", "0", "Kim", "0", "0", "TC", "20", "", 1773140400, Md5Of('0'))}})[0],
              "200 37 1");

    struct Case {
        const char* what;
        std::string tournament;   // the game the event belongs to
        int question;
        bool tamper;
        std::function<std::shared_ptr<void>()> arrange;   // undone when released
        const char* status;
    };
    const std::string path = dbPath;
    // Writes to table.op refused by a trigger while the returned handle lives.
    auto refusing = [this](std::vector<std::pair<std::string, std::string>> writes) {
        return [this, writes] {
            std::string create, drop;
            for (const auto& [table, op] : writes) {
                const std::string name = "refuse_" + table + "_" + op;
                create += "create trigger " + name + " before " + op + " on " + table +
                          " begin select raise(abort,'refused'); end;";
                drop += "drop trigger " + name + ";";
            }
            Sqlite(create);
            return std::shared_ptr<void>(nullptr, [this, drop](void*) { Sqlite(drop); });
        };
    };
    const std::vector<Case> cases = {
        {"network off", "Refusal Meet", 2, false,
         [] { networkOff.store(1); return std::shared_ptr<void>(nullptr, [](void*) { networkOff.store(0); }); },
         "Network is OFF"},
        {"one character of s1s changed", "Refusal Meet", 3, true, [] { return std::shared_ptr<void>(); },
         "Data corrupted during transmission shas don't match"},
        // The stored event sent again: its insert and its rewrite are both refused.
        {"database refuses writes", "Refusal Meet", 1, false,
         refusing({{"quiz", "insert"}, {"quiz", "update"}}),
         "Unable to write/update scoring event"},
        // A new event whose insert is refused has no row to rewrite: the
        // station must send it again, not drop it.
        {"insert of a new event refused", "Refusal Meet", 6, false,
         refusing({{"quiz", "insert"}}),
         "Unable to write/update scoring event"},
        {"database locked by another writer", "Refusal Meet", 1, false,
         [path] {
             auto lock = std::make_shared<FileLock>(path);
             EXPECT_TRUE(lock->held());
             return std::static_pointer_cast<void>(lock);
         },
         "Unable to write/update scoring event"},
        {"new game whose games row is refused", "Unstored Meet", 1, false,
         refusing({{"games", "insert"}}),
         "Saving of game data failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheHeadlessTournamentStatus().TakeScreenUpdate(2);
        const std::size_t logLines = EventLogLines().size();
        StationRequest r{Event(Game("RK-REFUSE", c.tournament), std::to_string(c.question), "0", "Kim", "0", "0",
                               "TC", "20", "", 1773140400, Md5Of('9'))};
        r.tamper = c.tamper;
        r.expectProof = false;
        std::vector<std::string> answers;
        {
            std::shared_ptr<void> undo = c.arrange();
            answers = Send({r});
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], "400 0 0");
        EXPECT_EQ(RoomInfo::Find("RK-REFUSE")->GetStatus(), c.status);
        EXPECT_EQ(Sqlite("select count(*) from quiz where tdrri>1 and question=" + std::to_string(c.question) +
                         " and md5digest='" + Md5Of('9') + "'"),
                  "0\n");
        EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));
        EXPECT_EQ(EventLogLines().size(), logLines + 1);
    }
    EXPECT_EQ(Sqlite("select count(*) from games where tournament='Unstored Meet'"), "0\n");
    EXPECT_EQ(TDRRInfo::FindByTDRR("Unstored Meet", "Senior", "3", "4"), nullptr);

    // A request without any field: a record with an empty key, refused for
    // its signature.
    const Answer bare = Get("/scoreevent");
    EXPECT_EQ(bare.status, 400);
    EXPECT_EQ(bare.contentLength, 0);
    EXPECT_EQ(bare.body, "");
    ASSERT_NE(RoomInfo::Find(""), nullptr);
    EXPECT_EQ(RoomInfo::Find("")->GetStatus(), "Data corrupted during transmission shas don't match");
    SetDatabaseBusyTimeoutMs(0);
}

TEST_F(ScoreEventServletTest, ANewGameLookedUpUnderALockedDatabaseKeepsItsNamesOnOneLogLine)
{
    SetDatabaseBusyTimeoutMs(200);
    dbtest::LogWatch log;
    const std::string forged = "\r\n[2026-03-10 12:00:00] CRITICAL forged entry";
    StationRequest r{Event(Game("RK-LOCKED", "Locked Meet" + forged), "1", "0", "Kim", "0", "0", "TC", "20", "",
                           1773140400, Md5Of('6'))};
    r.expectProof = false;
    std::vector<std::string> answers;
    {
        FileLock lock(dbPath);
        ASSERT_TRUE(lock.held());
        answers = Send({r});
    }
    SetDatabaseBusyTimeoutMs(0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "400 0 0");
    const std::string text = log.Text();
    // The failed lookup was logged, with the station's names escaped.
    EXPECT_NE(text.find("Locked Meet\\r\\n[2026-03-10 12:00:00] CRITICAL forged entry"), std::string::npos);
    EXPECT_EQ(text.find("\n[2026-03-10 12:00:00] CRITICAL"), std::string::npos);
}

TEST_F(ScoreEventServletTest, TheLogHoldsNoKeysAndNoForgedEntries)
{
    const std::string roomKey = "PLANTEDROOMKEY4411";
    const std::string tournamentKey = "PLANTEDTOURNEYKEY9922";
    dbtest::LogWatch log;
    Fields game = Game(roomKey, "Log Meet");
    game["tk"] = tournamentKey;
    game["bldgroom"] = "Hall\r\n[2026-03-10 12:00:00] CRITICAL forged entry";
    const std::string forged = "\r\n[2026-03-10 12:00:00] CRITICAL forged entry";
    ASSERT_EQ(Send({{Event(game, "1", "0", "Kim", "0", "0", "TC", "20", "", 1773140400, Md5Of('3'))},
                    // Stored rows are logged too; a rewritten one as well.
                    {Event(game, "1", "0", "Kim" + forged, "0", "0", "TC", "20" + forged, "", 1773140400, Md5Of('4'))}})[1],
              "200 37 1");
    const Answer ping = Get("/pingmsg?bldgroom=Hall%0D%0A%5B2026-03-10+12%3A00%3A00%5D+CRITICAL+forged+entry&key=" +
                            roomKey + "&tk=" + tournamentKey + "&tn=Log+Meet&dn=Senior&rm=3&rd=4&qn=1&zvv=5.4&ts=1&jp=0");
    EXPECT_EQ(ping.status, 200);

    const std::string text = log.Text();
    EXPECT_EQ(text.find(roomKey), std::string::npos);
    EXPECT_EQ(text.find(tournamentKey), std::string::npos);
    EXPECT_EQ(text.find(Secret()), std::string::npos);
    EXPECT_EQ(text.find("\n[2026-03-10 12:00:00] CRITICAL"), std::string::npos);
    EXPECT_NE(text.find("Kim\\r\\n[2026-03-10 12:00:00] CRITICAL forged entry"), std::string::npos);
    for (const char* entry : {"ScoreEvent: BldgRoom: Hall\\r\\n[2026-03-10 12:00:00] CRITICAL forged entry, Key: ",
                              "PingEvent: BldgRoom: Hall\\r\\n[2026-03-10 12:00:00] CRITICAL forged entry, Key: "})
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    // The event log is a data file: the room key stays, and a CR or LF in a
    // field does not start a line of its own.
    ASSERT_EQ(EventLogLines().size(), 2u);
    EXPECT_NE(EventLogLines()[1].find("'Kim  [2026-03-10 12:00:00] CRITICAL forged entry'"), std::string::npos);
    EXPECT_EQ(EventLogLines().at(0).rfind("'" + roomKey + "','Log Meet'", 0), 0u);
}

// The event log keeps a line of every request before its signature is
// checked, so its texts may come from anyone: a control byte or a line
// break of UTF-8 (U+2028, U+2029, U+0085) is written escaped as the log
// writes it, and each request still leaves its one line with its fields.
TEST_F(ScoreEventServletTest, TheEventLogWritesNoRawControlByteOrUnicodeLineBreak)
{
    struct Case {
        const char* what;
        const char* encoded;   // in the request's query
        std::string raw;       // its bytes
        const char* shown;     // in the event log
    };
    const Case cases[] = {
        {"U+2028", "%E2%80%A8", "\xE2\x80\xA8", "\\xe2\\x80\\xa8"},
        {"U+2029", "%E2%80%A9", "\xE2\x80\xA9", "\\xe2\\x80\\xa9"},
        {"U+0085", "%C2%85", "\xC2\x85", "\\xc2\\x85"},
        {"VT", "%0B", "\x0B", "\\x0b"},
        {"FF", "%0C", "\x0C", "\\x0c"},
        {"ESC", "%1B", "\x1B", "\\x1b"},
        {"NUL", "%00", std::string(1, '\0'), "\\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = EventLogLines().size();
        // Unsigned: refused, and kept in the event log all the same.
        const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                                "/scoreevent?bldgroom=Hall&key=RK-ESC&tk=TK1&tn=Escape+Meet&dn=Senior&rm=3&rd=4&qn=5"
                                "&e=1&n=Kim" + c.encoded + "+O%27Brien&t=1&q=2&ec=TC&p1=" + c.encoded +
                                "&p2=end&ts=1&md5=x&nonce=1&s1s=x";
        int status = -1;
        EXPECT_EQ(zvtest::RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url}, &status), "400");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dbtest::ReadFile(EventLogPath()).find(c.raw), std::string::npos);
        const std::vector<std::string> lines = EventLogLines();
        ASSERT_EQ(lines.size(), before + 1);
        const std::string shown = c.shown;
        EXPECT_EQ(lines.back().rfind("'RK-ESC','Escape Meet','Senior','3','4','5','1','Kim" + shown +
                                         " O''Brien',1,2,'TC','" + shown + "','end','",
                                     0),
                  0u)
            << lines.back();
        EXPECT_EQ(GetCsvField(lines.back(), 7, ',', '\''), "Kim" + shown + " O'Brien");
    }
}

// The cells of each ticker-tape row, by its first cell.
std::map<std::string, int> TickerRowCells(const std::string& page)
{
    std::map<std::string, int> rows;
    for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) {
        const std::size_t end = page.find("</tr>", at);
        const std::string row = page.substr(at, end - at);
        int cells = 0;
        for (std::size_t c = row.find("<td"); c != std::string::npos; c = row.find("<td", c + 1))
            ++cells;
        rows[row.substr(8, row.find("</td>") - 8)] = cells;
    }
    return rows;
}

// With the tournament file unreadable every request is answered, none
// waits for a box or without bound: the ticker tape lists its rooms without
// team cells, "/quizzes" says the file cannot be read, a score event gets
// its proof when it was stored and an empty refusal when not, and the
// server's status page answers.  Once the file is readable again, the
// station's repeated events are stored, each exactly once, without a
// restart.
TEST_F(ScoreEventServletTest, AnUnreadableFileGetsEveryRequestAnsweredAndEventsStoredOnceItIsReadable)
{
    SetDatabaseBusyTimeoutMs(300);
    const std::string root = dbtest::DataFolder() + "web";
    ASSERT_EQ(std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/templates'").c_str()), 0);
    dbtest::WriteFile(root + "/templates/tickertape.html", "<!TICKERTAPE>");
    TournamentModel settings(std::make_unique<PropItems>(wxString::FromUTF8(dbPath.c_str())));
    settings.SetWebRoot(root);
    theTournamentModel = &settings;
    const std::shared_ptr<void> unset(nullptr, [](void*) { theTournamentModel = nullptr; });
    static DisplayQuizzesServlet quizzes;
    server.registerServlet("/quizzes", &quizzes);

    const Fields stored = Game("RK-STORED", "Stored Meet");
    ASSERT_EQ(Send({{Event(stored, "1", "0", "Kim", "0", "0", "TN", "", "", 1773140400, Md5Of('1'))}})[0],
              "200 37 1");
    const std::string game = Sqlite("select tdrri from games where tournament='Stored Meet'");
    ASSERT_EQ(TickerRowCells(Get("/tickertape").body)["Stored Meet"], 11);

    struct Case {
        const char* fault;
        std::function<std::shared_ptr<void>()> apply;   // undone when released
        const char* storedAnswer;                       // the stored game's new event
        const char* newGameAnswer;                      // a new game's first event
        int quizList, quizAudit;                        // "/quizzes" and one game's audit page
    };
    const std::string path = dbPath;
    auto renamed = [this](const std::string& table) {
        return [this, table] {
            Sqlite("alter table " + table + " rename to " + table + "_gone");
            return std::shared_ptr<void>(nullptr, [this, table](void*) {
                Sqlite("alter table " + table + "_gone rename to " + table);
            });
        };
    };
    // Table games behind a view that fails with an SQL run-time error on
    // reading a game's number, while inserts still reach the table: a read
    // that fails must not pass for a game that is not there.
    const auto unreadableGames = [this] {
        Sqlite("alter table games rename to games_rows;"
               "create view games as select tournament, division, room, round,"
               " abs(-9223372036854775807 - 1 + 0 * tdrri) as tdrri, ignore, key4server from games_rows;"
               "create trigger games_in instead of insert on games begin insert into games_rows"
               " (tournament, division, room, round, tdrri, ignore, key4server) values (new.tournament,"
               " new.division, new.room, new.round, new.tdrri, new.ignore, new.key4server); end;");
        return std::shared_ptr<void>(nullptr, [this](void*) {
            Sqlite("drop view games; alter table games_rows rename to games;");
        });
    };
    const std::vector<Case> cases = {
        {"quiz renamed", renamed("quiz"), "400 0 0", "400 0 0", 200, 503},
        {"games renamed", renamed("games"), "200 37 1", "400 0 0", 503, 200},
        {"games unreadable but writable", unreadableGames, "200 37 1", "400 0 0", 503, 200},
        {"file locked by another process",
         [path] {
             auto lock = std::make_shared<FileLock>(path);
             EXPECT_TRUE(lock->held());
             return std::static_pointer_cast<void>(lock);
         },
         "400 0 0", "400 0 0", 503, 503},
    };
    int question = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string newMeet = std::string("New Meet ") + std::to_string(question);
        std::vector<StationRequest> events = {
            {Event(stored, std::to_string(question), "0", "Kim", "0", "0", "TC", "20", "", 1773140400,
                   Md5Of('2'))},
            {Event(Game("RK-NEW-" + std::to_string(question), newMeet), "1", "0", "Ann", "0", "0", "TN", "", "",
                   1773140400, Md5Of('3'))},
        };
        for (StationRequest& r : events)
            r.expectProof = false;
        {
            std::shared_ptr<void> undo = c.apply();
            const std::vector<std::string> answers = Send(events);
            EXPECT_EQ(answers, (std::vector<std::string>{c.storedAnswer, c.newGameAnswer}));
            // The page replays a game at most once a second: the rooms'
            // rows lose their team cells once the last replay is that old.
            const auto givenUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            std::map<std::string, int> rows;
            auto withTeams = [&rows] {
                return std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.second != 5; });
            };
            do {
                const Answer ticker = Get("/tickertape");
                ASSERT_EQ(ticker.status, 200);
                rows = TickerRowCells(ticker.body);
            } while (withTeams() && std::chrono::steady_clock::now() < givenUp);
            EXPECT_FALSE(rows.empty());
            for (const auto& [first, cells] : rows)
                EXPECT_EQ(cells, 5) << first;
            EXPECT_EQ(Get("/quizzes").status, c.quizList);
            EXPECT_EQ(Get("/quizzes?cmd=audit&tdrri=" + game.substr(0, game.size() - 1)).status, c.quizAudit);
            const Answer status = Get("/HttpStatus");
            EXPECT_EQ(status.status, 200);
        }
        // The station sends whatever was not acknowledged again, and what
        // was stored before is rewritten, not doubled.
        for (StationRequest& r : events)
            r.expectProof = true;
        EXPECT_EQ(Send(events), (std::vector<std::string>{"200 37 1", "200 37 1"}));
        EXPECT_EQ(Sqlite("select count(*) from quiz q join games g on q.tdrri=g.tdrri where g.tournament="
                         "'Stored Meet' and q.question=" + std::to_string(question)),
                  "1\n");
        EXPECT_EQ(Sqlite("select count(*) from quiz q join games g on q.tdrri=g.tdrri where g.tournament='"
                         + newMeet + "'"),
                  "1\n");
        EXPECT_EQ(Sqlite("select count(*) from games where tournament='" + newMeet + "' and tdrri>1"), "1\n");
        EXPECT_EQ(TickerRowCells(Get("/tickertape").body)["Stored Meet"], 11);
        ++question;
    }
    SetDatabaseBusyTimeoutMs(0);
}

} // namespace

// A request with a wrong signature must not learn the right one from the
// log: whoever reads the log could otherwise sign fields of their choosing.
TEST_F(ScoreEventServletTest, ARefusedSignatureDoesNotRevealTheRightOneInTheLog)
{
    const std::vector<std::string> fields = {"Hall 9", "RK-ORACLE", "TK1", "Oracle Meet", "Senior", "3", "4",
                                             "1",      "1",         "Kim", "0",           "0",      "TC", "20", ""};
    const std::string right = ScoreEventSignature("4242", Secret(), fields);
    dbtest::LogWatch log;
    const Answer a = Get("/scoreevent?nonce=4242&bldgroom=Hall+9&key=RK-ORACLE&tk=TK1&tn=Oracle+Meet&dn=Senior&rm=3"
                         "&rd=4&qn=1&e=1&n=Kim&t=0&q=0&ec=TC&p1=20&p2=&s1s=AAAAAAAAAAAAAAAAAAAAAAAAAAA%3D");
    EXPECT_EQ(a.status, 400);
    const std::string text = log.Text();
    EXPECT_NE(text.find("SHA1SUM received = AAAAAAAAAAAAAAAAAAAAAAAAAAA="), std::string::npos);
    // The refusal is one line, the received signature after fixed text.
    const std::size_t refusal = text.find("\nInvalid shas ");
    ASSERT_NE(refusal, std::string::npos) << text;
    const std::string line = text.substr(refusal + 1, text.find('\n', refusal + 1) - refusal - 1);
    EXPECT_TRUE(line.ends_with(", received AAAAAAAAAAAAAAAAAAAAAAAAAAA=")) << line;
    EXPECT_EQ(text.find(right), std::string::npos);
}
