// "/quizzes": the game list, the audit of one game and the signed resend of
// its events as memory-only ordered jobs that expect the receiver's proof,
// straight through the servlet with a real tournament file and a job queue
// of the test's own.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../servlets/ServletFixture.h"
#include "DisplayQuizzesServlet.h"
#include "GenericModel.h"
#include "HttpSession.h"
#include "MutexLock.h"
#include "ScoreEventSigning.h"
#include "UrlCodec.h"

using namespace servlets_test;

namespace {

// Takes the text after the first '?' (the whole string when there is none, since npos + 1 wraps to
// 0), splits it at '&' and each pair at its first '=', and URL-decodes only the value. A pair
// without '=' maps to "", and a repeated name keeps its last value. For example, "u?a=1&b=%2f&c"
// gives a→"1", b→"/" and c→"".
std::map<std::string, std::string> QueryFields(const std::string& url)
{
    std::map<std::string, std::string> out;
    std::string query = url.substr(url.find('?') + 1);
    size_t pos = 0;
    for (;;) {
        const size_t amp = query.find('&', pos);
        // For the last pair amp is npos and the substring runs to the end; otherwise amp - pos is
        // the pair's length.
        const std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        const size_t eq = pair.find('=');
        out[pair.substr(0, eq)] = eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return out;
}

// The search resumes one past each match, so overlapping matches count: "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Written into the config as the score-event key in SetUp, and used by the tests themselves to
// compute the proofs and signatures the servlet's jobs must carry.
const char kKey[] = "mxvbqrtz41029384756102kjhgfdsapoiuytrewqzxw";

} // namespace

// Installs a replay model as theModel for each test. Its server host, building/room and tournament
// key are what the resend URLs are built from. TearDown puts the earlier model back before the
// servlet fixture is torn down.
class QuizzesTest : public ServletFixture
{
protected:
    void SetUp() override
    {
        ServletFixture::SetUp();
        theConfig->setConfigBytes("/Tournament/ScoreEventKey", kKey);
        model = GenericModel::CreateReplayModel();
        model->SetServerHost("127.0.0.1:9");
        model->SetBldgRoom("Central/Main Hall");
        model->SetTournamentKey("TK-7");
        // Kept so TearDown can restore the global model that was active before this test.
        previousModel = theModel;
        theModel = model.get();
    }
    void TearDown() override
    {
        theModel = previousModel;
        ServletFixture::TearDown();
    }

    // Division 'Div A', round '3' and ignore 'N' are fixed, so a game is told apart by tdrri,
    // tournament, room and key4server.
    void AddGame(int tdrri, const std::string& tn, const std::string& rm, const std::string& key = "K4S-1")
    {
        RunSql(dbPath,
               "insert into games (tdrri, tournament, division, room, round, ignore, key4server) "
               "values (?, ?, 'Div A', ?, '3', 'N', ?)",
               {SqlInt(tdrri), SqlValue(tn), SqlValue(rm), SqlValue(key)});
    }
    // Team, quizzer and timestamp are fixed. The md5digest column is always "stored", so a page
    // that shows "stored" would be showing the column instead of a recomputed digest.
    void AddEvent(int tdrri, int question, int eventNumber, const std::string& name, const std::string& code,
                  const std::string& p1 = "", const std::string& p2 = "")
    {
        RunSql(dbPath,
               "insert into quiz (tdrri, question, eventnum, name, team, quizzer, event, parm1, parm2, ts, md5digest) "
               "values (?, ?, ?, ?, 1, 2, ?, ?, ?, '2026-03-10-14.05.09.000000', 'stored')",
               {SqlInt(tdrri), SqlInt(question), SqlInt(eventNumber), SqlValue(name), SqlValue(code), SqlValue(p1),
                SqlValue(p2)});
    }

    // One request straight through the servlet from peer; the body, and
    // the status in *status.
    std::string Serve(const std::string& query, const std::string& peer = "127.0.0.1", int* status = nullptr,
                      const std::string& cookie = "")
    {
        // A raw HTTP/1.0 request built in memory; the cookie, when given, is sent under the
        // session cookie name sendrasessionid.
        const std::string text = "GET /quizzes?" + query + " HTTP/1.0\r\n" +
                                 (cookie.empty() ? "" : "Cookie: sendrasessionid=" + cookie + "\r\n") + "\r\n";
        // No socket is involved: the request is parsed from the text, with peer as the remote
        // address the servlet checks.
        HttpServletRequest request(text.c_str(), peer);
        std::string body;
        HttpServletResponse response(body);
        servlet.doGet(request, response);
        if (status)
            *status = response.getStatus();
        return body;
    }

    // Snapshots are taken inside the queue's own WithJobs callback and keep the queue's order,
    // which the resend tests compare against the expected event order.
    std::vector<Job::Snapshot> Jobs()
    {
        std::vector<Job::Snapshot> out;
        queue->WithJobs([&](std::list<Job*>& jobs) {
            for (Job* j : jobs)
                out.push_back(j->GetSnapshot());
        });
        return out;
    }

    DisplayQuizzesServlet servlet;
    std::unique_ptr<GenericModel> model;
    GenericModel* previousModel = nullptr;
};

TEST_F(QuizzesTest, ListShowsEveryGameFromTwoWithEscapedNames)
{
    const std::string header = "<table border=1><th>TDRRI</th><th>Tournament</th><th>Division</th><th>Room</th>"
                               "<th>Round</th><th>Resend</th><th>Audit</th>\n";
    // With no games at all, the page is the header row and the closing tag only.
    RunSql(dbPath, "delete from games");
    EXPECT_EQ(Serve(""), header + "</table>\n\n");

    AddGame(1, "Practice", "R0");
    AddGame(2, "Spring <b>Cup</b>", "Room \"1\"");
    AddGame(4, "Spring", "R4");
    const std::string page = Serve("cmd=list");
    EXPECT_EQ(page.rfind(header, 0), 0u);
    // Game 1 is never listed; only tdrri 2 and 4 appear.
    EXPECT_EQ(page.find("Practice"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>2</td><td>Spring &lt;b&gt;Cup&lt;/b&gt;</td><td>Div A</td><td>Room &quot;1&quot;</td>"
                        "<td>3</td>\n<td><form action=\"/quizzes\" name=\"quizzes\" method=\"GET\">"
                        "<input type=hidden name=\"tdrri\" value=\"2\"><input type=submit name=\"cmd\" "
                        "value=\"Resend\"></form></td>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr><td>4</td>"), std::string::npos);
    // Exactly two rows (tdrri 2 and 4), each closed by its Audit form.
    EXPECT_EQ(Count(page, "<tr>"), 2u);
    EXPECT_EQ(Count(page, "value=\"Audit\"></form></td></tr>\n"), 2u);
}

TEST_F(QuizzesTest, AuditShowsTheRowsInOrderOnceWithNbspForEmptyParameters)
{
    AddGame(5, "Spring", "R5");
    AddEvent(5, 2, 1, "Ann <Lee>", "TC", "", "x&y");
    AddEvent(5, 1, 2, "Bo", "QN", "7");
    AddEvent(5, 1, 1, "Cy", "QN", "6", "");
    // The command is matched without regard to case: "AUDIT" and "audit" must give identical
    // pages.
    const std::string first = Serve("cmd=AUDIT&tdrri=5");
    const std::string again = Serve("cmd=audit&tdrri=5");
    EXPECT_EQ(first, again);
    EXPECT_EQ(Count(first, "<tr>"), 3u);
    const size_t a = first.find("<tr><td>1</td><td>1</td><td>Cy</td>");
    const size_t b = first.find("<tr><td>1</td><td>2</td><td>Bo</td>");
    const size_t c = first.find("<tr><td>2</td><td>1</td><td>Ann &lt;Lee&gt;</td><td>1</td><td>2</td><td>TC</td>"
                                "<td>&nbsp;</td><td>x&amp;y</td><td>2026-03-10-14:05:09</td><td>");
    ASSERT_NE(a, std::string::npos) << first;
    ASSERT_NE(b, std::string::npos) << first;
    ASSERT_NE(c, std::string::npos) << first;
    // Rows come out ordered by question, then event number, whatever the insert order: 1/1 Cy, 1/2
    // Bo, then 2/1 Ann.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Cy's empty p2 is shown as &nbsp;, so the cell is never empty.
    EXPECT_NE(first.find("<td>6</td><td>&nbsp;</td>"), std::string::npos);
    // The digest is recomputed from the rows, not the stored column.
    EXPECT_EQ(first.find("stored"), std::string::npos);
    EXPECT_EQ(Count(first, "</td></tr>"), 3u);
}

// Officials read the list and the audit in a browser: a file that cannot be
// read is said so, never shown as a tournament without quizzes.  A resend,
// which stations ask for, keeps its answer.
TEST_F(QuizzesTest, UnreadableFileAnswers503OnTheOfficialsPages)
{
    AddGame(2, "Spring", "R2");
    AddEvent(2, 1, 1, "Ann", "TC");
    // Each case renames one table away to make the file unreadable for that request.
    const struct {
        const char* name;
        const char* query;
        const char* gone;   // the table renamed away
        int status;
    } cases[] = {
        {"list", "", "games", 503},
        {"list by cmd", "cmd=list", "games", 503},
        {"audit", "cmd=Audit&tdrri=2", "quiz", 503},
        {"resend", "cmd=Resend&tdrri=2", "games", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        // The same request is first served on the intact file, to show that the 200 turns into the
        // failure only because of the rename.
        const std::string readable = Serve(c.query, "127.0.0.1", &status);
        EXPECT_EQ(status, 200);
        RunSql(dbPath, std::string("alter table ") + c.gone + " rename to gone");
        const std::string page = Serve(c.query, "127.0.0.1", &status);
        // Renamed back straight away, so the next case and TearDown see an intact file.
        RunSql(dbPath, std::string("alter table gone rename to ") + c.gone);
        EXPECT_EQ(status, c.status) << page;
        // No table may appear, not even for the refused resend.
        EXPECT_EQ(page.find("<table"), std::string::npos) << page;
        if (c.status == 503) {
            EXPECT_NE(page.find("The tournament file could not be read."), std::string::npos) << page;
        }
    }
}

TEST_F(QuizzesTest, ResendQueuesOneSignedMemoryOnlyOrderedJobPerEventThatExpectsItsProof)
{
    AddGame(2, "Spring", "Main Hall", "00000000abc");
    AddEvent(2, 1, 1, "O'Brien & Co", "TN");
    AddEvent(2, 1, 2, "Ann", "QN", "", "p 2");
    AddEvent(2, 3, 1, "Ann", "TC", "20");
    // Three events give three jobs, each one signed, ordered, memory-only and waiting for a proof.
    int status = 0;
    EXPECT_EQ(Serve("cmd=Resend&tdrri=2", "127.0.0.1", &status), "Quiz 2 resent\n");
    EXPECT_EQ(status, 200);

    const std::vector<Job::Snapshot> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    // Question/event order, the same order the audit shows.
    const std::string expectedOrder[] = {"1/1", "1/2", "3/1"};
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job::Snapshot& j = jobs[i];
        EXPECT_TRUE(j.ordered);
        EXPECT_TRUE(j.memoryOnly);
        EXPECT_EQ(j.maxWait, 1);
        auto f = QueryFields(j.parms[0]);
        // Delivered only on the proof for this request's own nonce.
        EXPECT_EQ(j.parms[1], ScoreEventProof(f["nonce"], kKey));
        // rfind(prefix, 0) == 0 checks that the URL starts with the prefix. The slash in the
        // building/room is sent as %2f and spaces as '+'.
        EXPECT_EQ(j.parms[0].rfind("http://127.0.0.1%3a9/scoreevent?bldgroom=Central%2fMain+Hall&key=00000000abc&tk=TK-7"
                                   "&tn=Spring&dn=Div+A&rm=Main+Hall&rd=3&",
                                   0),
                  0u)
            << j.parms[0];
        EXPECT_EQ(f["qn"] + "/" + f["e"], expectedOrder[i]);
        // The stored timestamp 2026-03-10-14.05.09 is sent as the local-time epoch seconds of that
        // moment.
        EXPECT_EQ(f["ts"], std::to_string(LocalTime(2026, 3, 10, 14, 5, 9)));
        // The signature covers these fifteen fields in this order, keyed with the nonce; any
        // reordering here would no longer match.
        EXPECT_EQ(f["s1s"], ScoreEventSignature(f["nonce"], kKey,
                                                {f["bldgroom"], f["key"], f["tk"], f["tn"], f["dn"], f["rm"],
                                                 f["rd"], f["qn"], f["e"], f["n"], f["t"], f["q"], f["ec"],
                                                 f["p1"], f["p2"]}));
    }
    // Apostrophe and ampersand in the name arrive percent-encoded and decode back to the original.
    EXPECT_NE(jobs[0].parms[0].find("&n=O%27Brien+%26+Co&"), std::string::npos);
    EXPECT_EQ(QueryFields(jobs[0].parms[0])["n"], "O'Brien & Co");
    // Each digest is the table's after that event: they all differ.
    EXPECT_NE(QueryFields(jobs[0].parms[0])["md5"], QueryFields(jobs[1].parms[0])["md5"]);
    EXPECT_NE(QueryFields(jobs[1].parms[0])["md5"], QueryFields(jobs[2].parms[0])["md5"]);
    // The log never holds the room key or the tournament key in the clear.
    EXPECT_EQ(LogText().find("key=00000000abc"), std::string::npos);
    EXPECT_EQ(LogText().find("tk=TK-7"), std::string::npos);
    EXPECT_NE(LogText().find("Job Parm: 0->http://127.0.0.1%3a9/scoreevent?"), std::string::npos);
}

TEST_F(QuizzesTest, ResendFindsTheGameByItsFourNames)
{
    AddGame(2, "Spring", "Main Hall");
    AddGame(3, "Fall", "Main Hall");
    AddEvent(3, 1, 1, "Ann", "TN");
    int status = 0;
    // The four names point to game 3 and are used in place of tdrri=2, so game 3's event is the
    // one resent.
    EXPECT_EQ(Serve("cmd=resend&tdrri=2&tournament=Fall&division=Div+A&room=Main+Hall&round=3", "127.0.0.1", &status),
              "Quiz 3 resent\n");
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(QueryFields(Jobs()[0].parms[0])["tn"], "Fall");
}

TEST_F(QuizzesTest, RefusedResendsAnswer400AndQueueNothing)
{
    AddGame(2, "Spring", "Main Hall");
    AddEvent(2, 1, 1, "Ann", "TN");
    // One session is logged in and one is not. Both are used from a remote peer, since loopback
    // requests need no session.
    HttpSession* session = createSession();
    ASSERT_NE(session, nullptr);
    session->setAttribute("/Login/isGood", "true");
    session->setAttribute("/Login/User", "Judge1");
    const std::string loggedIn = session->getKey();
    HttpSession* other = createSession();
    ASSERT_NE(other, nullptr);
    other->setAttribute("/Login/isGood", "false");
    other->setAttribute("/Login/User", "Judge2");

    struct Case {
        const char* what;
        std::string query;
        std::string peer;
        std::string cookie;
    };
    // Each case must give an empty body, status 400 and an empty queue: an unknown id, names that
    // match no game, and a remote peer with no session or with a session that is not logged in.
    const Case cases[] = {
        {"unknown game", "cmd=resend&tdrri=99", "127.0.0.1", ""},
        {"unknown names", "cmd=resend&tdrri=2&tournament=X&division=Div+A&room=Main+Hall&round=3", "127.0.0.1", ""},
        {"another computer", "cmd=resend&tdrri=2", "10.0.0.9", ""},
        {"another computer, not logged in", "cmd=resend&tdrri=2", "10.0.0.9", other->getKey()},
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_EQ(Serve(c.query, c.peer, &status, c.cookie), "") << c.what;
        EXPECT_EQ(status, 400) << c.what;
        EXPECT_TRUE(Jobs().empty()) << c.what;
    }
    int status = 0;
    // The same remote peer is accepted once it carries a logged-in session.
    EXPECT_EQ(Serve("cmd=resend&tdrri=2", "10.0.0.9", &status, loggedIn), "Quiz 2 resent\n");
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(QuizzesTest, OverlongRequestIsLoggedNotCutAndTheOthersStillGo)
{
    AddGame(2, "Spring", "Main Hall", "");
    AddEvent(2, 1, 1, "Ann", "TN");
    // With its 17000-character name, this event's URL exceeds kMaxRequest. It is logged and not
    // queued, and the 1100-character p1 of event 1/3 still fits.
    AddEvent(2, 1, 2, std::string(17000, 'x'), "QN");
    AddEvent(2, 1, 3, "Bo", "QN", std::string(1100, 'p'));
    AddEvent(2, 2, 1, "Cy", "QN");
    const std::string before = LogText();
    EXPECT_EQ(Serve("cmd=resend&tdrri=2"), "Quiz 2 resent\n");
    const std::vector<Job::Snapshot> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    for (const Job::Snapshot& j : jobs)
        EXPECT_LE(j.parms[0].size(), DisplayQuizzesServlet::kMaxRequest);
    // With 1/2 dropped, jobs hold 1/1, 1/3 and 2/1: jobs[1] is Bo's row and jobs[2] is Cy's.
    EXPECT_EQ(QueryFields(jobs[1].parms[0])["p1"], std::string(1100, 'p'));
    EXPECT_EQ(QueryFields(jobs[2].parms[0])["n"], "Cy");
    const std::string log = LogText().substr(before.size());
    EXPECT_NE(log.find("not queued"), std::string::npos);
    // An empty server key: told once for the game, once per row sent.
    EXPECT_EQ(Count(log, "Bad key4server"), 1u);
    // One capitalized message for the game's empty key, and one lowercase message per row: four,
    // the dropped row included.
    EXPECT_EQ(Count(log, "bad key4server"), 4u);
}

// The room window loads its quiz holding the live model's lock and then
// opens the database.  A resend that waited for that lock inside its own
// database bracket would leave the room waiting for the database until it
// gives up, and the room's quiz would not load.
TEST_F(QuizzesTest, ResendNeverWaitsForTheLiveModelInsideTheDatabaseBracket)
{
    AddGame(2, "Spring", "Main Hall");
    AddEvent(2, 1, 1, "Ann", "TN");
    // The database lock gives up after 1500 ms. If the resend held the database while waiting for
    // the model lock, the room's open would fail within this limit.
    setLockTimeout(kLockDatabase, 1500);

    std::atomic<bool> holding{false};
    bool roomOpened = false;
    std::thread room([&] {
        // Mirrors the room: it holds the model's operation lock, waits 300 ms, and only then opens
        // the database.
        std::lock_guard<std::recursive_mutex> hold(theModel->OperationLock());
        holding.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        roomOpened = OpenDatabase(__FILE__, __LINE__);
        if (roomOpened)
            CloseDatabase(__FILE__, __LINE__);
    });
    // Spins until the room thread holds the lock, so the resend is sure to start while the lock is
    // taken.
    while (!holding.load())
        std::this_thread::yield();
    EXPECT_EQ(Serve("cmd=resend&tdrri=2"), "Quiz 2 resent\n");
    room.join();
    // Reset only after join, so the room's open still runs under the short timeout.
    resetLockTimeouts();

    EXPECT_TRUE(roomOpened);
    EXPECT_EQ(Jobs().size(), 1u);
}
