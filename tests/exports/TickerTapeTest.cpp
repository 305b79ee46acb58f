// The ticker tape, as the page the idle work writes into the web root and
// as the "/tickertape" answer of our HTTP server on loopback: which rooms
// are listed, their rows and cells, escaping, and that neither touches the
// room's live quiz.
#include "../standings/StandingsFixture.h"
#include "HttpTestClient.h"
#include "../common/RunProgram.h"

#include <fstream>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "HttpServer.h"
#include "RoomInfo.h"
#include "TickerTapeServlet.h"
#include "TournamentServlets.h"

using namespace standings_test;

namespace {

const char* const kHead = "<th>Tournament</th><th>Division</th><th>Room</th><th>Round</th><th>Question</th>"
                          "<th>Team #1</th><th>Score</th><th>Team #2</th><th>Score</th><th>Team #3</th><th>Score</th>\n";

class TickerTape : public StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = model_test::TestFolder() + "/web-" + name;
        std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/templates'").c_str());
        templateText = ReadFile(model_test::SourceDir() + "/web/templates/tickertape.html");
        ASSERT_NE(templateText.find("<!TICKERTAPE>"), std::string::npos);
        WriteTemplate(templateText);
        theTournamentModel->SetWebRoot(root);
        RoomInfo::CreateMutex();
        RoomInfo::Clear();
        now = clock.Now().time_since_epoch() / std::chrono::seconds(1);
    }

    void TearDown() override
    {
        RoomInfo::Clear();
        StandingsFixture::TearDown();
    }

    void WriteTemplate(const std::string& text)
    {
        std::FILE* file = std::fopen((root + "/templates/tickertape.html").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    static void WriteFileOrFail(const std::string& path)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }

    void AddRoom(const std::string& label, const std::string& round, std::int64_t lastContact, int question)
    {
        auto* room = new RoomInfo(wxString("key-") + label, label, "Spring Meet", "Open", "Room 1", round, "127.0.0.1");
        room->SetLastContact(lastContact);
        room->SetQuestion(question);
        RoomInfo::Add(room);
    }

    // Rooms in registry (label) order: a two-team game heard exactly an hour
    // ago, a three-team game with a name that needs escaping, a round no
    // stored game has, and a room heard one second too long ago.
    void AddRoomsAndGames()
    {
        AddQuiz(2, "Round 1", {{"Hawks", {"Hank Hill"}}, {"Lions", {"Leo Lamb"}}}, {"0 0 TC", "1 0 TC", "1 0 TC"},
                false);
        AddQuiz(3, "Round 2", {{"<b>&\"x\"", {"Pat"}}, {"Eagles", {"Quizzer One"}}, {"Lions", {"Lou Lamb"}}},
                {"2 0 TC"}, false);
        AddRoom("Bldg A Room 1", "Round 1", now - 3600, 7);
        AddRoom("Bldg A Room 2", "Round 2", now, 2);
        AddRoom("Bldg A Room 3", "Round 9", now - 10, 4);
        AddRoom("Bldg A Room 4", "Round 1", now - 3601, 9);
    }

    std::string Fragment(const std::string& tableOpen) const
    {
        const std::time_t seconds = static_cast<std::time_t>(now);
        std::tm local {};
        localtime_r(&seconds, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "<center>%Y-%m-%d-%H:%M:%S</center>", &local);
        const std::string lead = "<tr><td>Spring Meet</td><td>Open</td><td>Room 1</td>";
        return stamp + tableOpen + kHead
               + lead + "<td>Round 1</td><td>7</td><td>Hawks</td><td>20</td><td>Lions</td><td>40</td><td/><td/></tr>\n"
               + lead + "<td>Round 2</td><td>2</td><td>&lt;b&gt;&amp;&quot;x&quot;</td><td>0</td>"
                        "<td>Eagles</td><td>0</td><td>Lions</td><td>20</td></tr>\n"
               + lead + "<td>Round 9</td><td>4</td></tr>\n"
               + "</table>";
    }

    std::string Page(const std::string& tableOpen) const
    {
        std::string page = templateText;
        page.replace(page.find("<!TICKERTAPE>"), std::strlen("<!TICKERTAPE>"), Fragment(tableOpen));
        return page;
    }

    // What the room window holds; neither tape may change it.
    std::string LiveQuiz() const
    {
        std::string quiz = std::to_string(theModel->GetTdrri()) + "/" + std::to_string(theModel->GetEventCount());
        for (int t = 0; t < theModel->GetNumberOfTeams(); ++t)
            quiz += "/" + toNarrow(theModel->GetTeamName(t)) + "=" + std::to_string(theModel->GetTeamScore(t));
        return quiz;
    }

    std::string root;
    std::string templateText;
    std::int64_t now = 0;
};

TEST_F(TickerTape, PageListsTheRoomsOfTheLastHour)
{
    AddRoomsAndGames();
    const std::string live = LiveQuiz();
    EXPECT_TRUE(controller->WriteTickerTapePage());
    EXPECT_EQ(ReadFile(root + "/tickertape.html"), Page("<table>"));
    EXPECT_EQ(LiveQuiz(), live);
}

// tidy finds warnings only (the fixed fragments put header cells outside a
// row and use <center>); Chromium draws it for a person to look at.
TEST_F(TickerTape, PageIsValidEnoughAndRenders)
{
    AddRoomsAndGames();
    ASSERT_TRUE(controller->WriteTickerTapePage());
    const std::string page = root + "/tickertape.html";
    int status = -1;
    const std::string report = zvtest::RunProgram({"tidy", "-errors", "-q", page}, &status, true);
    EXPECT_GE(status, 0);
    EXPECT_LT(status, 2) << report;

    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    ASSERT_NE(shots, nullptr);
    std::system(("mkdir -p '" + std::string(shots) + "'").c_str());
    for (const char* size : {"1024x768", "1920x1080"}) {
        std::string window = size;
        window[window.find('x')] = ',';
        const std::string shot = std::string(shots) + "/tickertape-" + size + ".png";
        std::remove(shot.c_str());
        const std::string out = zvtest::RunProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                                    "--user-data-dir=" + root + "/chromium",
                                                    "--screenshot=" + shot, "--window-size=" + window,
                                                    "file://" + page},
                                                   &status, true);
        EXPECT_EQ(status, 0) << out;
        EXPECT_FALSE(ReadFile(shot).empty()) << out;
    }
}

TEST_F(TickerTape, NoRoomHeardFromGivesTheHeaderAlone)
{
    AddRoom("Bldg A Room 4", "Round 1", now - 3601, 9);
    EXPECT_TRUE(controller->WriteTickerTapePage());
    const std::string page = ReadFile(root + "/tickertape.html");
    EXPECT_NE(page.find(std::string("<table>") + kHead + "</table>"), std::string::npos) << page;
}

TEST_F(TickerTape, PageFailuresAreLoggedAndAMissingTemplateKeepsThePage)
{
    {
        std::ofstream earlier(root + "/tickertape.html", std::ios::trunc);
        earlier << "earlier";
    }
    std::remove((root + "/templates/tickertape.html").c_str());
    const size_t start = Log().size();
    EXPECT_FALSE(controller->WriteTickerTapePage());
    EXPECT_FALSE(controller->WriteTickerTapePage());
    EXPECT_EQ(ReadFile(root + "/tickertape.html"), "earlier");
    const std::string missing = Log().substr(start);
    const std::string line = "Web page template " + root + "/templates/tickertape.html cannot be read";
    EXPECT_NE(missing.find(line), std::string::npos) << missing;
    EXPECT_EQ(missing.find(line), missing.rfind(line)) << "logged once, not at every page";

    // A page that cannot be replaced (a folder holding a file in its place)
    // is logged, even for root.
    const std::string blocked = root + "/blocked";
    std::system(("mkdir -p '" + blocked + "/templates' '" + blocked + "/tickertape.html' && cp '" + root +
                 "/templates/tickertape.html' '" + blocked + "/templates/' 2>/dev/null; touch '" + blocked +
                 "/tickertape.html/x'")
                    .c_str());
    std::ofstream(blocked + "/templates/tickertape.html") << "<!TICKERTAPE>";
    theTournamentModel->SetWebRoot(blocked);
    const size_t before = Log().size();
    EXPECT_FALSE(controller->WriteTickerTapePage());
    EXPECT_NE(Log().substr(before).find("Unable to write file " + blocked + "/tickertape.html\n " +
                                        std::to_string(EISDIR) + " " + std::strerror(EISDIR)),
              std::string::npos)
        << Log().substr(before);
}

// The HTTP server serves the web root's bytes as they are, and the site's
// pages go there: so does the ticker, also below a folder named outside
// ASCII (as the working folder's "web" can be).
TEST_F(TickerTape, PageGoesIntoTheWebRootTheServerServes)
{
    const std::string folder = root + "/Jos\xC3\xA9/web";
    std::system(("mkdir -p '" + folder + "/templates' && cp '" + root + "/templates/tickertape.html' '" + folder +
                 "/templates/'")
                    .c_str());
    // The settings hold the folder in their own narrow form.
    theTournamentModel->SetWebRoot(toNarrow(wxString::FromUTF8(folder.c_str())));
    EXPECT_TRUE(controller->WriteTickerTapePage());
    EXPECT_NE(ReadFile(folder + "/tickertape.html").find(kHead), std::string::npos);
}

TEST_F(TickerTape, ServletAnswersTheSameRowsFromItsOwnModel)
{
    AddRoomsAndGames();
    HttpServer server;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    server.setTimings(timings);
    server.setBindAddress("127.0.0.1");
    TickerTapeServlet servlet;
    server.registerServlet("/tickertape", &servlet);
    ASSERT_TRUE(server.start(0));
    ASSERT_TRUE(server.waitUntilListening(5000));

    const std::string live = LiveQuiz();
    const size_t before = Log().size();
    const std::string answer = httptest::Get(server.listeningPort(), "/tickertape");
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
    EXPECT_EQ(httptest::Body(answer), Page("<table border=1>") + "\n");
    EXPECT_NE(Log().substr(before).find("Tickertape:\n<!DOCTYPE html>"), std::string::npos);
    EXPECT_EQ(LiveQuiz(), live);

    std::remove((root + "/templates/tickertape.html").c_str());
    const std::string bare = httptest::Get(server.listeningPort(), "/tickertape");
    EXPECT_EQ(bare.compare(0, 15, "HTTP/1.1 200 OK"), 0) << bare;
    EXPECT_EQ(httptest::Body(bare), "\n");
    server.stop();
}

// Browsers poll the ticker: a page is logged when it changed since the last
// request, its time stamp aside.
TEST_F(TickerTape, ThePageIsLoggedWhenItChanged)
{
    AddQuiz(2, "Round 1", {{"Hawks", {"Hank Hill"}}, {"Lions", {"Leo Lamb"}}}, {"0 0 TC"}, false);
    AddRoom("Bldg A Room 1", "Round 1", now, 2);
    TickerTapeServlet servlet;
    struct Step {
        int advanceSeconds;
        int question;   // the room's, -1: unchanged
        bool logged;
    };
    const Step steps[] = {{0, -1, true}, {0, -1, false}, {5, -1, false}, {1, 3, true}, {2, -1, false}};
    int shown = 2;
    for (size_t i = 0; i < std::size(steps); ++i) {
        clock.Advance(std::chrono::seconds(steps[i].advanceSeconds));
        if (steps[i].question >= 0) {
            shown = steps[i].question;
            RoomInfo::Find("key-Bldg A Room 1")->SetQuestion(shown);
        }
        const size_t before = Log().size();
        HttpServletRequest request("GET /tickertape HTTP/1.0\r\n\r\n", "10.0.0.7");
        std::string body;
        HttpServletResponse response(body);
        servlet.doGet(request, response);
        EXPECT_NE(body.find("<td>Round 1</td><td>" + std::to_string(shown) + "</td><td>Hawks</td>"),
                  std::string::npos) << "step " << i;
        EXPECT_EQ(Log().substr(before).find("Tickertape:\n") != std::string::npos, steps[i].logged) << "step " << i;
    }
}

// Any peer can name a room in a score-event request, signed or not.  A line
// break in those texts must not start a line of its own in the ticker's
// log entry (where it could pass for an entry of its own), nor in the page.
TEST_F(TickerTape, LineBreaksInRoomTextsStayInsideTheirCell)
{
    auto* room = new RoomInfo("key-forged", "Bldg Z", "Spring Meet\r\n2026-01-01 CRITICAL forged", "Open",
                              "Room 1\n2026-01-01 INFO forged\x1b[2J", "Round 9", "10.0.0.7");
    room->SetLastContact(now);
    RoomInfo::Add(room);

    TickerTapeServlet servlet;
    const size_t before = Log().size();
    HttpServletRequest request("GET /tickertape HTTP/1.0\r\n\r\n", "10.0.0.7");
    std::string body;
    HttpServletResponse response(body);
    servlet.doGet(request, response);
    ASSERT_TRUE(controller->WriteTickerTapePage());

    const std::string row = "<tr><td>Spring Meet&#13;&#10;2026-01-01 CRITICAL forged</td><td>Open</td>"
                            "<td>Room 1&#10;2026-01-01 INFO forged&#xFFFD;[2J</td><td>Round 9</td><td>0</td></tr>\n";
    EXPECT_NE(body.find(row), std::string::npos) << body;
    EXPECT_NE(ReadFile(root + "/tickertape.html").find(row), std::string::npos);
    const std::string logged = Log().substr(before);
    EXPECT_NE(logged.find("Tickertape:\n"), std::string::npos);
    EXPECT_EQ(logged.find("\n2026-01-01"), std::string::npos) << logged;
    EXPECT_EQ(logged.find('\x1b'), std::string::npos);
}

// Each cell is the text's UTF-8 with the markup characters as entities,
// line breaks as character references and other control characters as the
// replacement character, whether the text is ASCII or not.
TEST_F(TickerTape, CellTextsAreEscapedAlikeInAsciiAndBeyond)
{
    struct Case {
        const char* text;   // UTF-8
        const char* cell;
    };
    const Case cases[] = {
        {"Plain Cup", "Plain Cup"},
        {"O'Brien\tCup", "O&#39;Brien\tCup"},
        {"Rub\x7fout\x01", "Rub&#xFFFD;out&#xFFFD;"},
        {"Caf\xc3\xa9 <b>&", "Caf\xc3\xa9 &lt;b&gt;&amp;"},
        {"\xe2\x82\xac 5\r\n'x'", "\xe2\x82\xac 5&#13;&#10;&#39;x&#39;"},
        {"\xc3\x9c\x7f\"", "\xc3\x9c&#xFFFD;&quot;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = "Bldg " + std::to_string(n++);
        auto* room = new RoomInfo(wxString("key-") + label, label, wxString::FromUTF8(c.text), "Open", "Room 1",
                                  "Round 9", "10.0.0.7");
        room->SetLastContact(now);
        RoomInfo::Add(room);
    }

    TickerTapeServlet servlet;
    HttpServletRequest request("GET /tickertape HTTP/1.0\r\n\r\n", "10.0.0.7");
    std::string body;
    HttpServletResponse response(body);
    servlet.doGet(request, response);
    ASSERT_TRUE(controller->WriteTickerTapePage());
    const std::string page = ReadFile(root + "/tickertape.html");
    for (const Case& c : cases) {
        const std::string row = std::string("<tr><td>") + c.cell + "</td><td>Open</td><td>Room 1</td><td>Round 9</td>"
                                "<td>0</td></tr>\n";
        EXPECT_NE(body.find(row), std::string::npos) << c.cell << "\n" << body;
        EXPECT_NE(page.find(row), std::string::npos) << c.cell;
    }
}

// A room's cells are kept from page to page, but any change of its texts or
// its question shows on the very next page, within the second, with the
// game its new names lead to.
TEST_F(TickerTape, ARoomsChangedTextsShowOnTheNextPage)
{
    AddRoomsAndGames();
    TickerScores scores;
    const std::string lead = "<tr><td>Spring Meet</td><td>Open</td><td>Room 1</td>";
    EXPECT_NE(TickerTapePage(scores, "<table>").find(lead + "<td>Round 9</td><td>4</td></tr>"), std::string::npos);

    RoomInfo* room = RoomInfo::Find("key-Bldg A Room 3");
    ASSERT_NE(room, nullptr);
    const struct {
        const char* tournament;
        const char* round;
        int question;
        std::string row;
    } steps[] = {
        {"Spring Meet", "Round 9", 5, lead + "<td>Round 9</td><td>5</td></tr>\n"},
        {"Spring Meet", "Round 2", 5,
         lead + "<td>Round 2</td><td>5</td><td>&lt;b&gt;&amp;&quot;x&quot;</td><td>0</td>"
                "<td>Eagles</td><td>0</td><td>Lions</td><td>20</td></tr>\n"},
        {"Spring Meet", "Round 2", 5,
         lead + "<td>Round 2</td><td>5</td><td>&lt;b&gt;&amp;&quot;x&quot;</td><td>0</td>"
                "<td>Eagles</td><td>0</td><td>Lions</td><td>20</td></tr>\n"},
        {"Spring Meet ", "Round 2", 5, "<tr><td>Spring Meet </td><td>Open</td><td>Room 1</td><td>Round 2</td><td>5</td></tr>\n"},
        {"Spring Meet", "Round 1", 11,
         lead + "<td>Round 1</td><td>11</td><td>Hawks</td><td>20</td><td>Lions</td><td>40</td><td/><td/></tr>\n"},
    };
    for (const auto& step : steps) {
        RoomInfo::Fields fields = room->Snapshot();
        fields.tournament = step.tournament;
        fields.round = step.round;
        fields.question = step.question;
        room->Update(fields);
        const std::string page = TickerTapePage(scores, "<table>");
        EXPECT_NE(page.find(step.row), std::string::npos) << step.row << "\n" << page;
    }
    EXPECT_EQ(scores.GameReads(), 1);
}

// A game is replayed at most once a second, and after that only when its
// stored rows changed (a renamed team, an event deleted in place).  The
// cells of a game whose room left the page are not kept.
TEST_F(TickerTape, AGameIsReplayedAtMostOnceASecondAndAgainOnlyWhenItsRowsChange)
{
    AddRoomsAndGames();
    TickerScores scores;
    EXPECT_NE(TickerTapePage(scores, "<table>").find("<td>Hawks</td><td>20</td>"), std::string::npos);
    EXPECT_EQ(scores.Replays(), 2);
    EXPECT_EQ(scores.CachedGames(), 2u);

    RunSql(dbPath, "update quiz set name = 'Falcons' where tdrri = 3 and name = 'Eagles'");
    const struct {
        int advanceMs;
        const char* team;
        int replays;
        size_t cached;
    } steps[] = {
        {500, "<td>Eagles</td>", 2, 2},    // within the second: the last replay's cells
        {600, "<td>Falcons</td>", 3, 1},   // a second on: the changed game; game 2's room is past the hour
        {1500, "<td>Falcons</td>", 3, 1},  // rows unchanged: no replay
        {0, "<td>Falcons</td>", 3, 1},
    };
    for (const auto& step : steps) {
        clock.Advance(std::chrono::milliseconds(step.advanceMs));
        EXPECT_NE(TickerTapePage(scores, "<table>").find(step.team), std::string::npos) << step.advanceMs;
        EXPECT_EQ(scores.Replays(), step.replays) << step.advanceMs;
        EXPECT_EQ(scores.CachedGames(), step.cached) << step.advanceMs;
    }

    // A clock set back does not hold the last cells until it catches up.
    RunSql(dbPath, "update quiz set name = 'Ospreys' where tdrri = 3 and name = 'Falcons'");
    clock.Advance(std::chrono::minutes(-10));
    EXPECT_NE(TickerTapePage(scores, "<table>").find("<td>Ospreys</td>"), std::string::npos);
    EXPECT_EQ(scores.Replays(), 5) << "game 3, and game 2 whose room is within the hour again";

    // No room heard within the hour: nothing is kept.
    clock.Advance(std::chrono::hours(2));
    TickerTapePage(scores, "<table>");
    EXPECT_EQ(scores.CachedGames(), 0u);
}

// The stored games are read at most once a second, as the scores are
// replayed: a game stored in between shows, with its scores, once a second
// has passed since the last read.  A clock set back counts as a second gone
// by; another tournament file is read at once.
TEST_F(TickerTape, StoredGamesAreReadAtMostOnceASecond)
{
    AddRoomsAndGames();
    TickerScores scores;
    const std::string bare = "<td>Round 9</td><td>4</td></tr>";
    const std::string shown = "<td>Round 9</td><td>4</td><td>Owls</td><td>20</td><td>Crows</td><td>0</td>"
                              "<td/><td/></tr>";
    EXPECT_NE(TickerTapePage(scores, "<table>").find(bare), std::string::npos);
    EXPECT_EQ(scores.GameReads(), 1);

    AddQuiz(4, "Round 9", {{"Owls", {"Olive"}}, {"Crows", {"Cora"}}}, {"0 0 TC"}, false);
    const struct {
        int advanceMs;
        bool seen;
        int reads;
    } steps[] = {
        {0, false, 1},
        {999, false, 1},
        {1, true, 2},
        {999, true, 2},
        {-60000, true, 3},
    };
    for (const auto& step : steps) {
        clock.Advance(std::chrono::milliseconds(step.advanceMs));
        const std::string page = TickerTapePage(scores, "<table>");
        EXPECT_NE(page.find(step.seen ? shown : bare), std::string::npos) << step.advanceMs << "\n" << page;
        EXPECT_EQ(scores.GameReads(), step.reads) << step.advanceMs;
    }

    int reads = 0;
    const auto read = [&reads] { return TickerScores::GameNames{{"x", ++reads}}; };
    EXPECT_EQ(scores.Games("/one.sdb", read).at("x"), 1);
    EXPECT_EQ(scores.Games("/one.sdb", read).at("x"), 1);
    EXPECT_EQ(scores.Games("/two.sdb", read).at("x"), 2);
    EXPECT_EQ(scores.Games("/one.sdb", read).at("x"), 3);
}

TEST_F(TickerTape, ServerTableRegistersItEighthBetweenLoginAndChat)
{
    std::vector<std::string> paths;
    for (const ServletRegistration& r : TournamentServletTable())
        paths.push_back(r.path);
    const auto at = std::find(paths.begin(), paths.end(), "/tickertape");
    ASSERT_NE(at, paths.end());
    EXPECT_EQ(at - paths.begin(), 7);
    EXPECT_EQ(*(at - 1), "/login");
    EXPECT_EQ(*(at + 1), "/chat_handler");
    std::unique_ptr<HttpServlet> made(TournamentServletTable()[at - paths.begin()].make());
    EXPECT_NE(dynamic_cast<TickerTapeServlet*>(made.get()), nullptr);
}

} // namespace
