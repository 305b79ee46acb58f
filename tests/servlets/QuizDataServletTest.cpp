// "/api/v1/quizdata": the games list with its filters, one game's events,
// strict JSON in UTF-8 as an independent parser reads it, and the refusal.
#include "APIServlet.h"
#include "ServletFixture.h"

using namespace servlets_test;

namespace {

// Each expected game is one JSON object with its keys in the order tournament, division, room,
// round; the list body joins them with commas inside {"games":[ ]}, so the text must match byte
// for byte.
const char* const kGame2 = R"({"tournament":"Spring Meet","division":"JR","room":"Room 1","round":"1"})";
const char* const kGame3 = R"({"tournament":"Spring Meet","division":"Sr","room":"Room 2","round":"1"})";
// Game 5's tournament appears here as a two-byte UTF-8 sequence, while AddTournament stores it as
// one narrow byte; the servlet must convert it on output.
const char* const kGame5 = "{\"tournament\":\"\xC3\x89quipe Cup\",\"division\":\"jr\",\"room\":\"Room 3\",\"round\":\"2\"}";

// Serves one APIServlet at "/api/v1/quizdata" and writes games and events straight into the
// database at dbPath before each request.
class QuizDataTest : public ServletFixture
{
protected:
    void SetUp() override
    {
        ServletFixture::SetUp();
        // The servlet is registered by address, so it has to live as long as the server; as a
        // fixture member it does.
        Start({{"/api/v1/quizdata", &servlet}});
    }

    void AddGame(int tdrri, const std::string& t, const std::string& d, const std::string& r, const std::string& rd)
    {
        // Every added game has ignore 'N' and an empty key4server; tdrri is the game number that
        // AddEvent's quiz rows point back to.
        RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values(?,?,?,?,?,'N','')",
               {t, d, r, rd, SqlInt(tdrri)});
    }

    void AddEvent(int tdrri, int question, int eventnum, const std::string& name, int team, int quizzer,
                  const std::string& event, const std::string& parm1, const std::string& parm2, const std::string& ts)
    {
        // Ten values are bound in column order and the eleventh is an empty string; ts is stored
        // as text in the stamp layout that the servlet turns into a LocalTime number.
        RunSql(dbPath, "insert into quiz values(?,?,?,?,?,?,?,?,?,?,'')",
               {SqlInt(tdrri), SqlInt(question), SqlInt(eventnum), name, SqlInt(team), SqlInt(quizzer), event,
                parm1, parm2, ts});
    }

    // Games 2, 3 and 5 (no 4), names in the stored narrow form.
    void AddTournament()
    {
        AddGame(2, "Spring Meet", "JR", "Room 1", "1");
        AddGame(3, "Spring Meet", "Sr", "Room 2", "1");
        // The numbers 2, 3 and 5 leave out 4, and no case expects anything between game 3 and game
        // 5.
        AddGame(5, "\xC9quipe Cup", "jr", "Room 3", "2");
    }

    // What python3's strict JSON reader makes of body, as printed by expr.
    std::string PythonReads(const std::string& body, const std::string& expr)
    {
        // python3 opens the file with errors='strict', so any byte that is not valid UTF-8, or any
        // malformed JSON, makes it exit nonzero; the status check below catches that, and out
        // holds the repr of expr plus a newline.
        const std::string file = folder + "/answer.json";
        WriteFile(file, body);
        int status = -1;
        const std::string out = httptest::RunProgram(
            {"python3", "-c",
             "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8',errors='strict'))\nprint(repr((" + expr + ")))",
             file},
            &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    APIServlet servlet;
};

TEST_F(QuizDataTest, GamesListFiltersIgnoringCaseAndSkipsPracticeAndGaps)
{
    AddTournament();
    // The filters ignore letter case, so "jr" picks both "JR" and "jr", and a tournament can be
    // given in UTF-8 or in narrow bytes; the practice game never shows, even with round=1.
    const struct {
        std::string query;
        std::vector<std::string> games;
    } cases[] = {
        {"", {kGame2, kGame3, kGame5}},
        {"?division=jr", {kGame2, kGame5}},
        {"?division=JR&round=2", {kGame5}},
        {"?tournament=spring%20MEET", {kGame2, kGame3}},
        {"?tournament=Spring+Meet&division=sr&room=room%202", {kGame3}},
        {"?tournament=%C3%89QUIPE%20cup", {kGame5}},   // a browser's UTF-8
        {"?tournament=%C9quipe%20Cup", {kGame5}},       // a station's narrow bytes
        {"?room=Room%209", {}},
        {"?round=1&tournament=Practice", {}},
    };
    // Builds the expected body by joining the listed games with commas, so an empty list gives
    // {"games":[]} and a newline.
    for (const auto& c : cases) {
        std::string expected = "{\"games\":[";
        for (size_t i = 0; i < c.games.size(); ++i)
            expected += (i ? "," : "") + c.games[i];
        expected += "]}\n";
        const Answer a = Get("/api/v1/quizdata" + c.query);
        EXPECT_EQ(a.status, 200) << c.query;
        EXPECT_EQ(a.body, expected) << c.query;
    }
}

TEST_F(QuizDataTest, ListIsStrictUtf8JsonWithItsHeaders)
{
    AddTournament();
    const Answer a = Get("/api/v1/quizdata?division=jr");
    // The leading CRLF makes each match start at the beginning of a header line; text/html must
    // not appear anywhere in the headers.
    EXPECT_NE(a.headers.find("\r\nContent-Type: application/json; charset=utf-8"), std::string::npos) << a.headers;
    EXPECT_NE(a.headers.find("\r\nhtml/text: text/json"), std::string::npos) << a.headers;
    EXPECT_EQ(a.headers.find("text/html"), std::string::npos) << a.headers;
    // division=jr returns games 2 and 5; both must have their keys in the same order, and the
    // second's tournament must decode from UTF-8 to the expected text.
    EXPECT_EQ(PythonReads(a.body, "[list(g.keys()) for g in d['games']], d['games'][1]['tournament']"),
              "([['tournament', 'division', 'room', 'round'], ['tournament', 'division', 'room', 'round']], "
              "'\xC3\x89quipe Cup')\n");
}

TEST_F(QuizDataTest, OnlyThePracticeGameGivesAnEmptyList)
{
    // With no AddTournament, the only game in the file is the practice game, and the list leaves
    // it out.
    const Answer a = Get("/api/v1/quizdata");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "{\"games\":[]}\n");
}

TEST_F(QuizDataTest, OneGameListsItsEventsByQuestionAndEventNumber)
{
    AddTournament();
    // Stored out of order, with a neighbour game's event that must not show.
    AddEvent(2, 2, 1, "O'Brien & <Co>", 1, 3, "TC", "\xC9quipe", "", "2026-03-10-14.05.07.000000");
    AddEvent(2, 1, 3, "Ann \"Speedy\" Lee", 2, 1, "QE", "", "x\\y", "2026-03-10-14.01.00.000000");
    AddEvent(3, 1, 1, "Other Game", 1, 1, "TC", "20", "", "2026-03-10-15.00.00.000000");
    AddEvent(2, 1, 1, "Ann \"Speedy\" Lee", 2, 1, "TC", "20", "", "2026-03-10-14.00.30.000000");

    const Answer a = Get("/api/v1/quizdata?tournament=Spring%20Meet&division=JR&room=Room%201&round=1");
    EXPECT_EQ(a.status, 200);
    // Only double quotes and backslashes are escaped; the apostrophe, ampersand and angle brackets
    // pass through as they are. ts becomes the LocalTime number of the stored stamp, so the
    // expected value follows the local time zone.
    const std::string expected =
        "{\"quiz\":["
        "{\"question\":1,\"eventnum\":1,\"name\":\"Ann \\\"Speedy\\\" Lee\",\"team\":2,\"quizzer\":1,\"event\":\"TC\","
        "\"parm1\":\"20\",\"parm2\":\"\",\"ts\":" + std::to_string(LocalTime(2026, 3, 10, 14, 0, 30)) + "},"
        "{\"question\":1,\"eventnum\":3,\"name\":\"Ann \\\"Speedy\\\" Lee\",\"team\":2,\"quizzer\":1,\"event\":\"QE\","
        "\"parm1\":\"\",\"parm2\":\"x\\\\y\",\"ts\":" + std::to_string(LocalTime(2026, 3, 10, 14, 1, 0)) + "},"
        "{\"question\":2,\"eventnum\":1,\"name\":\"O'Brien & <Co>\",\"team\":1,\"quizzer\":3,\"event\":\"TC\","
        "\"parm1\":\"\xC3\x89quipe\",\"parm2\":\"\",\"ts\":" + std::to_string(LocalTime(2026, 3, 10, 14, 5, 7)) + "}"
        "]}\n";
    EXPECT_EQ(a.body, expected);
    EXPECT_EQ(PythonReads(a.body, "list(d['quiz'][2].keys()), d['quiz'][2]['name'], d['quiz'][2]['parm1']"),
              "(['question', 'eventnum', 'name', 'team', 'quizzer', 'event', 'parm1', 'parm2', 'ts'], "
              "\"O'Brien & <Co>\", '\xC3\x89quipe')\n");
    EXPECT_EQ(GetDatabaseDepth(), 0);
}

TEST_F(QuizDataTest, UnknownGameGivesAnEmptyQuiz)
{
    AddTournament();
    // The second query differs only in the tournament's letter case; unlike the list filters, this
    // lookup matches case exactly, so both queries get an empty quiz.
    for (const std::string query : {"tournament=Spring%20Meet&division=JR&room=Room%201&round=9",
                                    "tournament=spring%20meet&division=JR&room=Room%201&round=1"}) {
        const Answer a = Get("/api/v1/quizdata?" + query);
        EXPECT_EQ(a.status, 200) << query;
        EXPECT_EQ(a.body, "{\"quiz\":[]}\n") << query;
    }
    EXPECT_EQ(GetDatabaseDepth(), 0);
}

// A file that cannot be read answers 503 in JSON, never an empty list that a
// client would take for a game without events or a tournament without
// games; the list reads only games, so it still answers while quiz is gone.
// Once the table is back the same server answers with the rows again.
TEST_F(QuizDataTest, AnUnreadableFileAnswers503UntilItReadsAgain)
{
    AddTournament();
    AddEvent(2, 1, 1, "Ann", 2, 1, "TC", "20", "", "2026-03-10-14.00.30.000000");
    const std::string game = "/api/v1/quizdata?tournament=Spring%20Meet&division=JR&room=Room%201&round=1";
    const std::string list = "/api/v1/quizdata?division=jr";
    const std::string unreadable = "{\"error\":\"The tournament file could not be read.\"}\n";
    const Answer events = Get(game);
    const Answer games = Get(list);
    ASSERT_EQ(events.status, 200);
    ASSERT_NE(events.body.find("\"name\":\"Ann\""), std::string::npos) << events.body;
    ASSERT_EQ(games.status, 200);
    ASSERT_EQ(games.body, std::string("{\"games\":[") + kGame2 + "," + kGame5 + "]}\n");

    const struct {
        const char* gone;   // the table renamed away
        int listStatus;
    } cases[] = {{"quiz", 200}, {"games", 503}};
    for (const auto& c : cases) {
        // The table is renamed while the server keeps running, so the next request meets the
        // missing table.
        RunSql(dbPath, std::string("alter table ") + c.gone + " rename to gone");
        const Answer a = Get(game);
        EXPECT_EQ(a.status, 503) << c.gone;
        EXPECT_EQ(a.body, unreadable) << c.gone;
        EXPECT_NE(a.headers.find("\r\nContent-Type: application/json; charset=utf-8"), std::string::npos) << a.headers;
        const Answer l = Get(list);
        EXPECT_EQ(l.status, c.listStatus) << c.gone;
        EXPECT_EQ(l.body, c.listStatus == 503 ? unreadable : games.body) << c.gone;
        // The log holds SQLite's error text naming the missing table.
        EXPECT_NE(LogText().find("no such table: " + std::string(c.gone)), std::string::npos) << c.gone;

        // Once the name is restored, the same server answers as before without a restart, so the
        // failure is not remembered.
        RunSql(dbPath, std::string("alter table gone rename to ") + c.gone);
        const Answer again = Get(game);
        EXPECT_EQ(again.status, 200) << c.gone;
        EXPECT_EQ(again.body, events.body) << c.gone;
        const Answer listAgain = Get(list);
        EXPECT_EQ(listAgain.status, 200) << c.gone;
        EXPECT_EQ(listAgain.body, games.body) << c.gone;
        EXPECT_EQ(GetDatabaseDepth(), 0) << c.gone;
    }
    // A readable file without the game asked for is still an empty quiz.
    const Answer unknown = Get("/api/v1/quizdata?tournament=Spring%20Meet&division=JR&room=Room%201&round=9");
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body, "{\"quiz\":[]}\n");
}

TEST_F(QuizDataTest, ANulInAFieldIsRefusedRatherThanCuttingTheName)
{
    AddTournament();
    // Cut at the NUL, the first would name Spring Meet's game 2.
    for (const std::string query : {"tournament=Spring%20Meet%00xyz&division=JR&room=Room%201&round=1",
                                    "division=jr%00", "room=%00"}) {
        const Answer a = Get("/api/v1/quizdata?" + query);
        EXPECT_EQ(a.status, 400) << query;
        EXPECT_EQ(a.body, "") << query;
    }
    EXPECT_EQ(GetDatabaseDepth(), 0);
}

TEST_F(QuizDataTest, NetworkOffRefusesAndAsksForTheRoomStatusRedraw)
{
    AddTournament();
    // With the network switch off, the list request is refused with 400 and an empty body, and the
    // servlet still asks for the room-status redraw that TakeScreenUpdate(2) takes.
    networkOff.store(1);
    const Answer a = Get("/api/v1/quizdata?division=jr");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "");
    EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));
}

TEST_F(QuizDataTest, RequestIsLoggedOnOneEscapedLine)
{
    // %0D%0A puts a CR LF inside room; the log must show these as \r\n so the forged entry stays
    // on the API line.
    Get("/api/v1/quizdata?tournament=T%201&room=R%0D%0A[2026-03-10:12:00:00.000%20-0000]%20%20CRITICAL%20x");
    const std::string log = LogText();
    EXPECT_NE(log.find("API: tournament=T 1, division=, room=R\\r\\n[2026-03-10:12:00:00.000 -0000]  CRITICAL x, "
                       "round="),
              std::string::npos);
    // A newline directly before the forged prefix would mean the station had started a log line of
    // its own.
    EXPECT_EQ(log.find("\n[2026-03-10:12:00:00.000 -0000]  CRITICAL"), std::string::npos);
}

} // namespace
