// The building coordinator's pages, its room-status table and the chat,
// over loopback HTTP, with the station's and the server's clocks injected
// and local time fixed to UTC.
#include <cstdlib>
#include <ctime>

#include "BldgInfo.h"
#include "ChatServlet.h"
#include "OfficialsTestSupport.h"
#include "ZvClock.h"

namespace {

using officials_test::Browser;
using officials_test::Page;

// 2026-12-12 13:05:00 UTC
constexpr std::int64_t kAt1305 = 1796994300;
// 2026-12-12 00:07:00 UTC
constexpr std::int64_t kAt0007 = 1796947620;

const std::string kUnknownCells =
    "<td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td><td>?? </td></tr>";

class CoordinatorTest : public officials_test::OfficialsEnv
{
protected:
    // Local time is fixed to UTC so that 13:05 prints as 13:05. The manual clock is installed
    // before the servlets start, so they never read the real time.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        clock.Set(kAt1305);
        zv::SetClock(&clock);
        BldgInfo::CreateMutex();
        OfficialsEnv::SetUp();
    }
    void TearDown() override
    {
        // The building registry lives for the whole process, so every building a test adds is
        // removed here.
        for (const char* name : {"North", "South", "<script>x", "A&B Hall"})
            BldgInfo::Remove(name);
        OfficialsEnv::TearDown();
        // The clock is unhooked only after the environment has stopped, since requests could still
        // read it until then.
        zv::SetClock(nullptr);
    }

    // Rooms are registered in the order given, and the room table lists them in that order.
    static void AddBuilding(const wxString& name, std::initializer_list<const char*> rooms)
    {
        auto* building = new BldgInfo(name);
        for (const char* room : rooms)
            building->AddRoom(room);
        BldgInfo::Add(building);
    }

    // The record belongs to building North whatever room it names. Its fields are changed on a
    // snapshot that is passed back to Update, and the station's time is fixed at 13:05.
    static void AddRoom(const wxString& key, const wxString& room, const wxString& address, std::int64_t lastContact,
                        int question, const wxString& status)
    {
        auto* record = new RoomInfo(key, "North/" + room, "T1", "D1", room, "R3", address);
        RoomInfo::Fields fields = record->Snapshot();
        fields.lastContact = lastContact;
        fields.clientTime = kAt1305;
        fields.question = question;
        fields.status = status;
        record->Update(fields);
        RoomInfo::Add(record);
    }

    Browser LoggedIn(const std::string& user = "Judge1")
    {
        Browser browser(port);
        LogIn(browser, user);
        return browser;
    }

    zv::ManualClock clock;
};

TEST_F(CoordinatorTest, RoomTableRowsFollowTheRoomsRecords)
{
    AddBuilding("North", {"Room 1", "Room 2", "Room <script>", "Room 4"});
    AddBuilding("South", {"Room 9"});
    AddRoom("k1", "Room 1", "10.0.0.7", kAt1305 - 301, 12, "");
    // This record spells "room 2" and last made contact 3601 s ago, one second over an hour.
    AddRoom("k2", "room 2", "10.0.0.8", kAt1305 - 3601, 5, "");
    AddRoom("k4", "Room 4", "fe80::1", kAt1305 - 400, 21, "");
    AddRoom("k9", "Room 9", "10.0.0.9", kAt1305 - 10, 3, "Help <b>now</b>");
    Browser browser = LoggedIn();

    // "north" finds "North", so the building lookup ignores case.
    const Page north = browser.Get("/bldg_handler?bldg=north");
    EXPECT_EQ(north.status, 200);
    // "Chkd In" reads 13:05 for Room 1 although its last contact was 12:59:59 (kAt1305 - 301), so
    // the column shows the station's clock. Silence of 301 s is past five minutes and brings the
    // stalled text. IPv4 links point at port 6258.
    EXPECT_EQ(north.body,
              "<center><table border=1><th>Room</th><th>Chkd In</th><th>Tournament</th><th>Division</th>"
              "<th>Round</th><th>Question</th><th>Pending</th><th>Status/Error</th>"
              "<tr><td><a href=\"http://10.0.0.7:6258\">Room 1</a></td><td>13:05</td><td>T1</td><td>D1</td>"
              "<td>R3</td><td>12</td><td>0</td><td>Quiz stalled?? Late??" "</td></tr>"
              // Room 2: its only record is over an hour old, so no row at all.
              "<tr><td>Room &lt;script&gt;</td>" +
                  kUnknownCells +
                  // An address that is not IPv4 gets no link; question 21 is
                  // the end of the quiz, not a stall.
                  "<tr><td>Room 4</td><td>13:05</td><td>T1</td><td>D1</td><td>R3</td><td>21</td><td>0</td>"
                  "<td></td></tr></table></center>\n");

    // "ALL" lists the rooms of every building, including South's Room 9, whose status text is
    // escaped.
    const Page all = browser.Get("/bldg_handler?bldg=ALL");
    EXPECT_NE(all.body.find("Room 1</a>"), std::string::npos);
    EXPECT_NE(all.body.find("<td>Help &lt;b&gt;now&lt;/b&gt;</td></tr>"), std::string::npos) << all.body;

    EXPECT_EQ(browser.Get("/bldg_handler").body, "<center>Building not found.</center>\n");
    EXPECT_EQ(browser.Get("/bldg_handler?bldg=West").body, "<center>Building not found.</center>\n");
}

TEST_F(CoordinatorTest, TheStalledMarkWaitsForMoreThanFiveMinutes)
{
    AddBuilding("North", {"Room 1"});
    // A contact exactly 300 s old is not yet a stall; one second later it is.
    AddRoom("k1", "Room 1", "10.0.0.7", kAt1305 - 300, 12, "");
    Browser browser = LoggedIn();
    EXPECT_NE(browser.Get("/bldg_handler?bldg=North").body.find("<td>12</td><td>0</td><td></td></tr>"),
              std::string::npos);
    clock.Set(kAt1305 + 1);
    EXPECT_NE(browser.Get("/bldg_handler?bldg=North").body.find("<td>Quiz stalled?? Late??" "</td>"), std::string::npos);
}

TEST_F(CoordinatorTest, WithoutLoginTheTableAsksForItAndThePageSendsToTheLogin)
{
    AddBuilding("North", {"Room 1"});
    Browser browser(port);
    // The table answers 200 with a login request in place of rows, while the page itself
    // redirects.
    const Page table = browser.Get("/bldg_handler?bldg=North");
    EXPECT_EQ(table.status, 200);
    EXPECT_EQ(table.body, "<center>Please login</center>\n");

    const Page page = browser.Get("/bldgcoord?bldg=North");
    EXPECT_EQ(page.status, 302);
    EXPECT_EQ(page.Header("Location"), "/login");
    LogIn(browser, "Judge1");
    EXPECT_EQ(browser.Get("/bldg_handler?bldg=North").body.find("Please login"), std::string::npos);
}

TEST_F(CoordinatorTest, BuildingListEscapesNamesAndEncodesLinks)
{
    Browser browser = LoggedIn();
    const Page empty = browser.Get("/bldgcoord");
    EXPECT_EQ(empty.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(empty.body.find("<br><br><center>No buildings are available.</center>"), std::string::npos);
    EXPECT_NE(empty.body.find("<center><table border=0><tr><td><a href=\"/bldgcoord?bldg=All\">All</a></td></tr>"
                              "</table></center>"),
              std::string::npos);

    AddBuilding("<script>x", {"Room 1"});
    AddBuilding("A&B Hall", {"Room 2"});
    const Page list = browser.Get("/bldgcoord");
    EXPECT_EQ(list.body.find("No buildings are available."), std::string::npos);
    // Names are HTML-escaped in the link text and percent-encoded with lower-case hex in the
    // query, with spaces sent as "+".
    EXPECT_NE(list.body.find("<tr><td><a href=\"/bldgcoord?bldg=%3cscript%3ex\">&lt;script&gt;x</a></td></tr>"),
              std::string::npos)
        << list.body;
    EXPECT_NE(list.body.find("<tr><td><a href=\"/bldgcoord?bldg=A%26B+Hall\">A&amp;B Hall</a></td></tr>"),
              std::string::npos);
    EXPECT_EQ(list.body.find("<script>x"), std::string::npos);
    // Markers the list does not fill stay as the template has them.
    EXPECT_NE(list.body.find("<!ERRMSG>"), std::string::npos);
    EXPECT_NE(list.body.find("<!BLDGCOORDROOM>"), std::string::npos);
    EXPECT_NE(list.body.find("<!CHATAREA>"), std::string::npos);
}

TEST_F(CoordinatorTest, BuildingPageCarriesTheEscapedNameInEveryPlace)
{
    Browser browser = LoggedIn();
    // The é passes through as its UTF-8 bytes. Quotes and angle brackets are escaped the same way
    // in the heading and in all three hidden inputs.
    const Page page = browser.Get("/bldgcoord?bldg=" + UrlEncode("<b>\"Caf\xC3\xA9\""));
    const std::string b = "&lt;b&gt;&quot;Caf\xC3\xA9&quot;";
    EXPECT_NE(page.body.find("<center><h2>" + b + "</h2></center>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<div class=\"bscrollable\" id=\"bldg_area\"></div><input type=\"hidden\" value=\"" + b +
                             "\" name=\"bldg\" id=\"bldg\" />"),
              std::string::npos);
    EXPECT_NE(page.body.find("<input type=\"hidden\" value=\"" + b + "\" name=\"chat_bldgroom\" id=\"chat_bldgroom\" />"
                             "<input type=\"hidden\" name=\"bldg\" value=\"" + b + "\">"),
              std::string::npos);
    EXPECT_EQ(page.body.find("<b>"), std::string::npos);
    EXPECT_NE(page.body.find("<!ERRMSG>"), std::string::npos);
}

// A controller that keeps the help requests it is asked to mail.
class HelpRecorder : public TournamentController
{
public:
    // Joins sender, room and text with "|" so a single string checks all three.
    void SendHelpRequest(const wxString& sender, const wxString& room, const wxString& text) override
    {
        requests.push_back(std::string((sender + "|" + room + "|" + text).utf8_string()));
    }
    std::vector<std::string> requests;
};

class ChatTest : public CoordinatorTest
{
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        // The recorder's construction makes a rule controller of its own;
        // the environment's stays the live one.
        GenericController* live = theController;
        // Constructing the recorder replaces theController with a rule controller of its own; that
        // one is deleted and the live controller is put back.
        recorder = std::make_unique<HelpRecorder>();
        delete theController;
        theController = live;
        theTournamentController = recorder.get();
    }
    void TearDown() override
    {
        // The fixture's controller is restored before the recorder is destroyed, so the global
        // never points at a deleted object.
        theTournamentController = controller.get();
        recorder.reset();
        CoordinatorTest::TearDown();
    }
    std::unique_ptr<HelpRecorder> recorder;
};

TEST_F(ChatTest, LinesCarryTheSenderAndATwelveHourTime)
{
    Browser judge = LoggedIn("Judge1");
    // 13:05 shows as 1:05. The reply is the whole log as plain text, with markup and the ampersand
    // escaped.
    const Page first = judge.Post("/chat_handler", "room=North&msg=" + UrlEncode("Need <b>water</b> & chairs"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(first.body, "<br/>Judge1 (1:05): Need &lt;b&gt;water&lt;/b&gt; &amp; chairs\n");

    // A room station has no session: its room field names it.  Its bytes
    // are Windows-1252.
    clock.Set(kAt0007);
    Browser station(port);
    // %E9 is é in Windows-1252 and is shown as the UTF-8 bytes C3 A9. At 00:07 the hour stays 0.
    const Page second = station.Get("/chat_handler?room=Room+3&msg=Caf%E9+late");
    EXPECT_EQ(second.body,
              "<br/>Judge1 (1:05): Need &lt;b&gt;water&lt;/b&gt; &amp; chairs<br/>Room 3 (0:07): Caf\xC3\xA9 late\n");

    // Without a message the log is only read, and nobody is mailed.
    EXPECT_EQ(station.Get("/chat_handler?room=Room+3").body, second.body);
    // Each posted message reaches SendHelpRequest unescaped. For a station, both the sender and
    // the room are its room field.
    EXPECT_EQ(recorder->requests,
              (std::vector<std::string>{"Judge1|North|Need <b>water</b> & chairs", "Room 3|Room 3|Caf\xC3\xA9 late"}));
}

TEST_F(ChatTest, MarkupInAMessageOrARoomNameCannotStartALineOfItsOwn)
{
    // Without a login anyone may post as any room; what they type stays
    // inside their own line.
    Browser stranger(port);
    const std::string forged = "<br/>Judge One (9:00): go home";
    const Page page = stranger.Get("/chat_handler?room=" + UrlEncode("Room 3<br/>Judge Two (9:01): x") +
                                   "&msg=" + UrlEncode(forged));
    // Both the room and the message are escaped, so the only "<br/>" is the one that starts the
    // line.
    EXPECT_EQ(page.body, "<br/>Room 3&lt;br/&gt;Judge Two (9:01): x (1:05): &lt;br/&gt;Judge One (9:00): go home\n");
    EXPECT_EQ(page.body.find("<br/>", 1), std::string::npos) << "one line only";
    // The help mail gets the text as typed.
    EXPECT_EQ(recorder->requests,
              (std::vector<std::string>{"Room 3<br/>Judge Two (9:01): x|Room 3<br/>Judge Two (9:01): x|" + forged}));
}

TEST_F(ChatTest, NoonAndMidnightHoursStayAsTheyAre)
{
    // 00:00 UTC on the same day, 420 s before kAt0007.
    const std::int64_t midnight = kAt0007 - 7 * 60;
    // Only hours above 12 lose twelve: 0 stays 0, 12 stays 12, and 23 becomes 11.
    EXPECT_EQ(ChatServlet::Line("A", "m", midnight), "<br/>A (0:00): m");
    EXPECT_EQ(ChatServlet::Line("A", "m", midnight + 12 * 3600 + 59 * 60), "<br/>A (12:59): m");
    EXPECT_EQ(ChatServlet::Line("A", "m", midnight + 23 * 3600 + 9 * 60), "<br/>A (11:09): m");
}

TEST_F(ChatTest, TheLogKeepsTheNewestWholeLinesWithinItsLimit)
{
    // A fresh servlet with its own log, so posts from earlier tests do not count.
    ChatServlet chat;
    std::string log;
    for (int i = 0; i < 150; ++i)
        log = chat.Post("Room 3", wxString::Format("message %03d %s", i, wxString('x', 60)), kAt1305);
    EXPECT_LE(log.size(), ChatServlet::kLogLimit);
    // Trimming drops whole lines from the oldest end. With 92-byte lines, the kept log stays
    // within 100 bytes of the limit and still begins at the start of a line.
    EXPECT_GT(log.size(), ChatServlet::kLogLimit - 100);
    EXPECT_EQ(log.rfind("<br/>Room 3 (1:05): message ", 0), 0u) << log.substr(0, 40);
    EXPECT_NE(log.find("message 149"), std::string::npos);
    EXPECT_EQ(log.find("message 000"), std::string::npos);
}

} // namespace
