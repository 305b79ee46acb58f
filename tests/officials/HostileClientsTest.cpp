// The server program on loopback against anonymous clients that flood,
// forge or impersonate: a flood of page views against the session table,
// jobs-form posts from other sites' pages, planted session keys and
// password guessing, help messages that would flood the chat webhook, chat
// posts that forge lines, and requests the HTTP server cannot read safely.
// Each request comes with the answer it must get and the state it must
// leave.  The program runs in a data folder of its own; the tournament
// server it resends quizzes to and its help webhook are a raw HTTP peer in
// this process.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "../jobs/LoopbackPeer.h"
#include "OfficialsTestSupport.h"
#include "ScreenGrab.h"
#include "ServerProcess.h"
#include "WaitUntil.h"
#include "WindowManager.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ShownMenus.h"

using officials_test::Browser;
using officials_test::ChallengeOf;
using officials_test::Page;
using SteadyClock = std::chrono::steady_clock;

namespace {

const std::string kSecret = "Gilgal, 12 stones";

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The program, the peer it resends to and a reader of its output (it logs to
// standard output too and would stall on a full pipe).
class Program
{
public:
    // peer: how the HTTP peer in this process answers (the receiver of
    // resent quizzes and the help webhook).
    explicit Program(LoopbackPeer::Handler peer = [](const std::string&) { return PeerAnswer{"", true, 0}; })
        : peer_(std::move(peer))
    {
    }

    // display: where the program's windows go ("" for this process's own).
    bool Start(const std::string& display = std::string(), const std::string& name = "hostile")
    {
        const char* runtime = std::getenv("ZV_RUNTIME_DIR");
        if (!runtime)
            return false;
        appData_ = std::string(std::getenv("APPDATA")) + "/" + name;
        std::filesystem::remove_all(appData_);
        const std::string folder = appData_ + "/Kestavar/Zorvane";
        std::filesystem::create_directories(folder);
        port_ = zvtest::FreePort();
        std::ofstream(folder + "/Zorvane.ini") << "/Http/Port=" << port_ << "\n/Web/LoginSecret=" << kSecret
                                               << "\n/Tournament/IpName=127.0.0.1:" << peer_.Port() << "\n";
        const std::string db = folder + "/ZVServer2.sdb";
        std::filesystem::copy_file(std::string(runtime) + "/data/ZorvaneBlank3.sdb", db);
        sqlite3* handle = nullptr;
        if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK)
            return false;
        const char* sql =
            "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
            "VALUES ('Spring','Div A','Main Hall','3',2,'N','00000000abcdef0123456789');"
            "INSERT INTO quiz VALUES (2,1,0,'Ann',0,0,'QN','','','2026-03-10-14.00.00.000000','');";
        const std::string webhook = "INSERT INTO propitems VALUES('/SLACKKEY','http://127.0.0.1:" +
                                    std::to_string(peer_.Port()) + "/services/hook');";
        const bool stored = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK &&
                            sqlite3_exec(handle, webhook.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(handle);
        if (!stored)
            return false;

        // The program takes its display from the environment it inherits.
        const char* own = std::getenv("DISPLAY");
        const std::string ownDisplay = own ? own : "";
        if (!display.empty())
            ::setenv("DISPLAY", display.c_str(), 1);
        process_ = std::make_unique<zvtest::ServerProcess>(std::string(runtime) + "/ZVServer", runtime, appData_);
        ::setenv("DISPLAY", ownDisplay.c_str(), 1);
        reader_ = std::thread([this] {
            while (!stop_) {
                process_->WaitFor(std::string(1, '\x01'), std::chrono::milliseconds(100));
                std::lock_guard<std::mutex> hold(outputLock_);
                output_ = process_->output();
            }
        });
        const auto end = SteadyClock::now() + std::chrono::seconds(90);
        while (SteadyClock::now() < end) {
            if (httptest::Get(port_, "/HttpStatus").rfind("HTTP/1.1 200", 0) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Ends the program with SIGTERM; its exit status.
    int Stop()
    {
        if (!process_)
            return -1;
        ::kill(process_->pid(), SIGTERM);
        stop_ = true;
        reader_.join();
        const int status = process_->WaitExit(std::chrono::seconds(60));
        output_ = process_->output();
        return status;
    }

    std::string Output()
    {
        std::lock_guard<std::mutex> hold(outputLock_);
        return output_;
    }

    // Waits until the output holds text.
    bool OutputHolds(const std::string& text, int seconds)
    {
        const auto end = SteadyClock::now() + std::chrono::seconds(seconds);
        while (Output().find(text) == std::string::npos) {
            if (SteadyClock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    int port() const { return port_; }
    std::vector<std::string> PeerRequests() { return peer_.Requests(); }

private:
    LoopbackPeer peer_;
    std::string appData_;
    int port_ = 0;
    std::unique_ptr<zvtest::ServerProcess> process_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex outputLock_;
    std::string output_;
};

Program* program = nullptr;

std::string LoginFields(const std::string& user, const std::string& password, const std::string& challenge)
{
    return "username=" + UrlEncode(user) + "&password=" + UrlEncode(password) + "&challenge=" + UrlEncode(challenge);
}

Page TryLogin(Browser& browser, const std::string& password)
{
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    return browser.Post("/login", LoginFields("Judge1", password, challenge));
}

// A raw request from a loopback source address; the whole answer.
std::string Send(const char* source, const std::string& request, int port = 0)
{
    const int fd = httptest::ConnectFrom(port ? port : program->port(), source);
    if (fd < 0)
        return "(connect failed)";
    httptest::SendAll(fd, request);
    const std::string answer = httptest::ReadAll(fd, 10000);
    close(fd);
    return answer;
}

} // namespace

class HostileClientsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        program = new Program();
        ASSERT_TRUE(program->Start()) << program->Output();
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(program->Stop(), 0) << program->Output().substr(0, 4000);
        delete program;
        program = nullptr;
    }
};

TEST_F(HostileClientsTest, AFloodOfPageViewsLocksNoOfficialOut)
{
    Browser before(program->port(), "127.0.0.5");
    ASSERT_EQ(TryLogin(before, kSecret).status, 302);
    ASSERT_EQ(before.Get("/registration").status, 200);

    const char* const pages[] = {"/login", "/registration", "/bldgcoord"};
    int answered = 0;
    for (int i = 0; i < 1000; ++i)
        answered += Send("127.0.0.6", "GET " + std::string(pages[i % 3]) + " HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 ", 0) == 0;
    EXPECT_EQ(answered, 1000);

    EXPECT_EQ(before.Get("/registration").status, 200) << "the official logged in before still is";
    Browser other(program->port(), "127.0.0.2");
    const Page login = TryLogin(other, kSecret);
    EXPECT_EQ(login.status, 302);
    EXPECT_EQ(login.Header("Location"), "/");
    EXPECT_EQ(other.Get("/registration").status, 200) << "an official at another address logs in";

    ASSERT_TRUE(program->OutputHolds("Http sessions all in use", 20)) << "the flood did fill the table";
    const std::string out = program->Output();
    EXPECT_LE(Count(out, "Unable to find a free HttpSession\nSessions:"), 1u);
    EXPECT_LE(Count(out, "Http sessions all in use"), 2u) << "reported at most once a minute";
}

TEST_F(HostileClientsTest, JobsFormTakesChangesOnlyFromThisServersPages)
{
    // A resent event waits in the queue: its receiver never answers.
    ASSERT_NE(httptest::Get(program->port(), "/quizzes?cmd=resend&tdrri=2").find("Quiz 2 resent"), std::string::npos);
    // The job's number from the list.
    const std::string list = httptest::Get(program->port(), "/Jobs");
    const std::size_t link = list.find("<A href=/Jobs?key=");
    ASSERT_NE(link, std::string::npos) << list;
    const std::string key = list.substr(link + 18, list.find('>', link) - link - 18);
    auto shownWait = [&] {
        const std::string page = httptest::Get(program->port(), "/Jobs?key=" + key);
        const std::string field = "NAME=\"wait\" VALUE=\"";
        const std::size_t at = page.find(field);
        return at == std::string::npos ? std::string("?") : page.substr(at + field.size(), page.find('"', at + field.size()) - at - field.size());
    };
    ASSERT_EQ(shownWait(), "1");

    struct Case {
        const char* what;
        std::string headers;
        std::string wait;
        const char* statusLine;
        std::string waitAfter;
    };
    const std::string own = "http://127.0.0.1:" + std::to_string(program->port());
    const Case cases[] = {
        {"foreign Origin", "Origin: http://evil.example\r\n", "61", "HTTP/1.1 200 OK\r\n", "1"},
        {"foreign Referer", "Referer: http://evil.example/form.html\r\n", "62", "HTTP/1.1 200 OK\r\n", "1"},
        {"a name that starts like a loopback address", "Origin: http://127.0.0.1.evil.example\r\n", "65",
         "HTTP/1.1 200 OK\r\n", "1"},
        {"this server's Origin", "Origin: " + own + "\r\n", "63", "HTTP/1.1 302 OK\r\n", "63"},
        {"neither Origin nor Referer", "", "64", "HTTP/1.1 302 OK\r\n", "64"},
        {"an empty wait gives 0, as always", "", "", "HTTP/1.1 302 OK\r\n", "0"},
    };
    for (const Case& c : cases) {
        const std::string form = "key=" + key + "&SUBMIT=Update&wait=" + c.wait;
        const std::string answer =
            Send("127.0.0.1", "POST /Jobs HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers +
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(form.size()) + "\r\n\r\n" + form);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.what << ": " << answer.substr(0, 60);
        EXPECT_EQ(shownWait(), c.waitAfter) << c.what;
    }
    EXPECT_TRUE(program->OutputHolds("Jobs page change refused (posted from a page of evil.example)", 10));
    // Done, so that it stops being tried.
    const std::string done = "key=" + key + "&SUBMIT=Update&wait=60&done=Y";
    EXPECT_EQ(Send("127.0.0.1", "POST /Jobs HTTP/1.1\r\nContent-Length: " + std::to_string(done.size()) +
                                    "\r\n\r\n" + done)
                  .rfind("HTTP/1.1 302 OK\r\n", 0),
              0u);
}

TEST_F(HostileClientsTest, APlantedKeyIsNotLoggedInAndGuessingIsBraked)
{
    Browser attacker(program->port(), "127.0.0.8");
    attacker.Get("/login");
    Browser victim(program->port(), "127.0.0.9");
    victim.SetCookie(attacker.Cookie());
    EXPECT_EQ(TryLogin(victim, kSecret).status, 302);
    EXPECT_NE(victim.Cookie(), attacker.Cookie());
    EXPECT_EQ(victim.Get("/registration").status, 200);
    EXPECT_EQ(attacker.Get("/registration").status, 302) << "the planted key is not logged in";

    Browser guesser(program->port(), "127.0.0.10");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TryLogin(guesser, "guess" + std::to_string(i)).Header("Location"), "/login") << i;
    for (const std::string& password : {std::string("guess5"), kSecret}) {
        const Page braked = TryLogin(guesser, password);
        EXPECT_EQ(braked.headers.rfind("HTTP/1.1 429 OK\r\n", 0), 0u) << braked.headers;
    }
}

TEST_F(HostileClientsTest, ChatPostCannotForgeALineUnderAnotherName)
{
    Browser stranger(program->port(), "127.0.0.11");
    const Page page = stranger.Post("/chat_handler", "room=" + UrlEncode("Room 7") + "&msg=" +
                                                         UrlEncode("<br/>Judge One (9:00): go home"));
    EXPECT_EQ(page.status, 200);
    const std::size_t line = page.body.rfind("<br/>");
    ASSERT_NE(line, std::string::npos);
    const std::string last = page.body.substr(line);
    EXPECT_EQ(last.rfind("<br/>Room 7 (", 0), 0u) << page.body;
    EXPECT_NE(last.find("): &lt;br/&gt;Judge One (9:00): go home\n"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<br/>Judge One"), std::string::npos);
}

TEST_F(HostileClientsTest, RequestsThatCannotBeReadSafelyGetTheirStatusLine)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string request;
        const char* statusLine;
    } cases[] = {
        {"request line past the cap", "GET /login?x=" + std::string(70000, 'a'), "HTTP/1.1 414 OK\r\n"},
        {"negative Content-Length", "POST /chat_handler HTTP/1.1\r\nContent-Length: -4\r\n\r\nmsg=x", "HTTP/1.1 400 OK\r\n"},
        {"two Content-Lengths",
         "POST /chat_handler HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nmsg=xy",
         "HTTP/1.1 400 OK\r\n"},
        {"chunked", "POST /chat_handler HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nmsg=smugl\r\n0\r\n\r\n",
         "HTTP/1.1 501 OK\r\n"},
        {"chunked, a blank before the colon",
         "POST /chat_handler HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n9\r\nmsg=smugl\r\n0\r\n\r\n",
         "HTTP/1.1 501 OK\r\n"},
        {"a signed Content-Length", "POST /chat_handler HTTP/1.1\r\nContent-Length: +9\r\n\r\nmsg=smugl",
         "HTTP/1.1 400 OK\r\n"},
        {"NUL in the request line", "GET /login\0.txt HTTP/1.1\r\n\r\n"s, "HTTP/1.1 400 OK\r\n"},
        {"the stations' own request form",
         "GET /login HTTP/1.0\r\nHost: 127.0.0.1 : 6258\r\nConnection : keep - alive\r\nCache-Control : max-age = 0"
         "\r\nUser-Agent : Mozilla/5.0 (Windows NT 10.0; Win64; x64)\r\nAccept : text / html, */*;q=0.8\r\n"
         "Accept-Encoding: gzip, deflate, br\r\n\r\n",
         "HTTP/1.1 200 OK\r\n"},
        {"NUL in a quiz-data value", "GET /api/v1/quizdata?tournament=T%00x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 OK\r\n"},
        {"a job number", "GET /Jobs?key=101 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        {"a password under an encoded name", "GET /login?p%61ssword=Xylophone77 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n"},
    };
    for (const auto& c : cases) {
        const std::string answer = Send("127.0.0.12", c.request);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.what << ": " << answer.substr(0, 60);
    }
    EXPECT_TRUE(program->OutputHolds("/Jobs?key=101 HTTP/1.1", 10)) << "a job number is logged as it is";
    EXPECT_TRUE(program->OutputHolds("/login?p%61ssword=**** HTTP/1.1", 10));
    EXPECT_EQ(program->Output().find("Xylophone77"), std::string::npos);
    // The chat log holds nothing of the refused posts.
    EXPECT_EQ(httptest::Get(program->port(), "/chat_handler").find("smugl"), std::string::npos);
}

namespace {

std::string Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return zvtest::RunProgram(command);
}

// The quiz-data servlet answers 400 exactly while the network is off.
bool NetworkIsOn(int port)
{
    return httptest::Get(port, "/api/v1/quizdata").rfind("HTTP/1.1 200", 0) == 0;
}

// What the operator does from the keyboard: in the main window's tree the
// "Network" node (the second, under "General"), its pop-up menu with the
// menu key, and "On" there (the item above "Off", the last).  The room
// window is put aside first.  Each key goes once what the one before it
// did can be seen: the menu shown, the network answering.
bool TurnNetworkOn(const std::string& display, int port)
{
    Xdotool({"search", "--sync", "--name", "^Zorvane$", "windowminimize"});
    const std::string main = Xdotool({"search", "--sync", "--name", "^Zorvane Server"});
    const std::string window = main.substr(0, main.find('\n'));
    for (int attempt = 0; attempt < 5 && !NetworkIsOn(port); ++attempt) {
        Xdotool({"windowactivate", "--sync", window});
        Xdotool({"key", "Home", "Down", "Menu"});
        if (zvtest::WaitForMenu(display, std::chrono::seconds(20)) == 0)
            continue;
        Xdotool({"key", "Up", "Up", "Return"});
        if (zv_test::WaitUntil([&] { return NetworkIsOn(port); }, 20000))
            break;
        Xdotool({"key", "Escape"});
        zvtest::WaitNoMenu(display, std::chrono::seconds(20));
    }
    return NetworkIsOn(port);
}

// The message of a webhook post ({text: "..."}); "" for anything else.
std::string WebhookMessage(const std::string& request)
{
    const std::size_t body = request.find("\r\n\r\n");
    if (body == std::string::npos)
        return std::string();
    const std::string contents = request.substr(body + 4);
    if (contents.rfind("{text: ", 0) != 0 || contents.size() < 8)
        return std::string();
    try {
        return nlohmann::json::parse(contents.substr(7, contents.size() - 8)).get<std::string>();
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

// The help webhook of the program itself, a raw HTTP peer in this process.
// The program starts with the network switched off; the test turns it on
// as an operator does, on a display of its own.
TEST(HostileWebhook, HelpWebhookPostsAreLimitedEscapedAndEncodedOnce)
{
    zvtest::OwnDisplay display(1024, 768);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    zvtest::WindowManager openbox(display.name());
    ASSERT_TRUE(openbox.WaitManaging()) << "openbox did not take the display";
    const char* own = std::getenv("DISPLAY");
    const std::string ownDisplay = own ? own : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);   // for xdotool
    Program program([](const std::string&) { return HttpOk("ok"); });
    ASSERT_TRUE(program.Start(display.name(), "webhook")) << program.Output();
    ASSERT_TRUE(TurnNetworkOn(display.name(), program.port())) << "the network could not be turned on";
    ::setenv("DISPLAY", ownDisplay.c_str(), 1);

    auto help = [&](const char* source, const std::string& key, const std::string& encodedMessage) {
        return Send(source,
                    "GET /helpmsg?bldgroom=Main%20Hall&key=" + key + "&tn=T&dn=D&rm=R&rd=1&qn=3&msg=" +
                        encodedMessage + "&ts=1773140400 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                    program.port());
    };
    auto messages = [&] {
        std::set<std::string> texts;   // a job tried again sends the same text
        for (const std::string& r : program.PeerRequests())
            texts.insert(WebhookMessage(r));
        return texts;
    };
    // All within a minute.
    ASSERT_NE(help("127.0.0.3", "W1", "%3C%21channel%3E%20%3Chttp%3A%2F%2Fx.example%7Cclick%3E").find("Help Msg Rcvd"),
              std::string::npos);
    ASSERT_NE(help("127.0.0.3", "W2", "Zo%C3%AB%20needs%20a%20pen").find("Help Msg Rcvd"), std::string::npos);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(help("127.0.0.3", "FloodKey", "flood%20" + std::to_string(i)).find("Help Msg Rcvd"),
                  std::string::npos);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(help("127.0.0.4", "Many" + std::to_string(i), "many%20" + std::to_string(i)).find("Help Msg Rcvd"),
                  std::string::npos);

    // Each post is a job made while its message is answered, logged as it
    // is made.  Once the log shows a request sent after them all, it shows
    // every job there will be: twenty.  Then wait for them to go out.
    Send("127.0.0.3", "GET /HttpStatus?after=help HTTP/1.1\r\n\r\n", program.port());
    ASSERT_TRUE(program.OutputHolds("GET /HttpStatus?after=help", 30)) << program.Output();
    EXPECT_EQ(Count(program.Output(), "Job Parm: 0->"), 20u) << "at most 20 posts a minute in all";
    zv_test::WaitUntil([&] { return messages().size() >= 20; }, 90000);
    const std::set<std::string> got = messages();
    EXPECT_EQ(got.size(), 20u) << "at most 20 posts a minute in all";
    EXPECT_EQ(got.count("&lt;!channel&gt; &lt;http://x.example|click&gt;"), 1u);
    EXPECT_EQ(got.count("Zo\xC3\xAB needs a pen"), 1u);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& m) { return m.rfind("flood ", 0) == 0; }), 1)
        << "100 messages from one room in seconds: one post";
    EXPECT_TRUE(program.OutputHolds("messages not posted (at most one per room", 10));
    EXPECT_EQ(program.Stop(), 0);
}

