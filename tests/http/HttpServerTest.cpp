// The server on a loopback port, driven by raw sockets and curl.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <iostream>
#include <vector>

#include "Config.h"
#include "HttpServer.h"
#include "HttpSession.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "SException.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;
using namespace httptest;

namespace {

// Servlet that writes back every request parameter as [name=value], then " from " and the peer
// address, and copies the request method into an X-Method header; the tests read these back to see
// how the server parsed a request.
class EchoServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& req, HttpServletResponse& res) override
    {
        PrintWriter out = res.getWriter();
        // The tests expect the names in alphabetical order and with '+' already decoded to a
        // space: "/echo?team=Blue+Jays&seat=3" comes back as "[seat=3][team=Blue Jays]".
        for (const auto& name : req.getParameterNames())
            out.print("[" + name + "=" + req.getParameter(name) + "]");
        out.print(" from " + req.getRemoteAddr());
        // The header is set after the body is written, so the tests that find X-Method also show
        // that headers can still be added once output has started.
        res.setHeader("X-Method", req.getMethod());
    }
    // GET takes the same path as POST, so query-string and form-body parameters are reported
    // alike.
    void doGet(HttpServletRequest& req, HttpServletResponse& res) override { doPost(req, res); }
};

// Servlet that opens a session (creating one when needed) and stores the "user" parameter in it;
// the session and status-page tests get their cookie and their table rows from it.
class LoginServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& req, HttpServletResponse& res) override
    {
        HttpSession* s = req.getSession(true);
        // When no session comes back, the attribute is skipped but "ok" is still written, so the
        // request is answered either way.
        if (s)
            s->setAttribute("/Login/User", req.getParameter("user"));
        res.getWriter().print("ok");
    }
    void doGet(HttpServletRequest& req, HttpServletResponse& res) override { doPost(req, res); }
};

// Servlet that writes some output and then throws, for the test that checks a failing servlet only
// loses its own connection.
class ThrowingServlet : public HttpServlet
{
public:
    void doGet(HttpServletRequest&, HttpServletResponse& res) override
    {
        // The tests expect an empty answer, so this partial output must never reach the client.
        res.getWriter().print("partial");
        throw SException("servlet failed");
    }
};

// Servlet that answers every GET with the name it was built with, so a test can tell from the body
// which registration served a path.
class NamedServlet : public HttpServlet
{
public:
    explicit NamedServlet(std::string name) : name_(std::move(name)) {}
    void doGet(HttpServletRequest&, HttpServletResponse& res) override { res.getWriter().print(name_); }

private:
    std::string name_;
};

// Fixture that builds a private document root, starts one server on an ephemeral loopback port
// with short timings, and registers the echo, login and throwing servlets; each test talks to it
// through port_.
class HttpServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Log echo is turned off and the session table is reset, so the session count on the
        // status page starts from nothing in each test.
        setLogEcho(false);
        resetSessionTable();
        // The process id in the folder name keeps parallel test processes apart; remove_all clears
        // anything left by an earlier run with the same id.
        base_ = fs::path(::testing::TempDir()) / ("zv_http_" + std::to_string(getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "web" / "folder");
        std::ofstream(base_ / "web" / "index.html") << "<html>index</html>";
        std::ofstream(base_ / "web" / "logo.png") << "PNGDATA";
        std::ofstream(base_ / "web" / "report.PDF") << "%PDF";
        std::ofstream(base_ / "web" / "two words.txt") << "spaced";
        // secret.ini sits beside the document root, not in it: the traversal and symbolic-link
        // tests must never see its text "secret-settings" in an answer.
        std::ofstream(base_ / "secret.ini") << "secret-settings";
        // An absolute link from inside the root to the outside file, so a plain request for
        // /escape.ini has to be refused on where the link leads.
        fs::create_symlink(base_ / "secret.ini", base_ / "web" / "escape.ini");

        HttpServerTimings t;
        t.startDelayMs = 0;
        t.listenRetryPauseMs = 50;
        // A pass timeout of 200 ms and a request deadline of 1500 ms keep the stalled-client test
        // to a couple of seconds while leaving ordinary requests time to finish.
        t.passTimeoutMs = 200;
        t.requestDeadlineMs = 1500;
        t.sendTimeoutMs = 2000;
        server_.setTimings(t);
        server_.setBindAddress("127.0.0.1");
        server_.setDocumentRoot((base_ / "web").string());
        server_.registerServlet("/echo", &echo_);
        server_.registerServlet("/login", &login_);
        server_.registerServlet("/throw", &throwing_);
        // Port 0 lets the kernel choose a free port; listeningPort() reports the one chosen once
        // the server is listening.
        ASSERT_TRUE(server_.start(0));
        // A failed ASSERT in SetUp ends the test before its body runs, so no test talks to a port
        // that never opened.
        ASSERT_TRUE(server_.waitUntilListening(5000));
        port_ = server_.listeningPort();
    }
    void TearDown() override
    {
        // Stopping before the folder is removed keeps the server from serving files that are being
        // deleted.
        server_.stop();
        fs::remove_all(base_);
    }

    fs::path base_;
    HttpServer server_;
    EchoServlet echo_;
    LoginServlet login_;
    ThrowingServlet throwing_;
    int port_ = 0;
};

// Pins the exact status line, the server banner and the order of every header line, including the
// two Cache-Control lines and the closing Connection header.
TEST_F(HttpServerTest, StaticFileHeaderBlockInExactOrder)
{
    // "/" must give the same answer as "/index.html", so the root maps to index.html.
    for (const char* path : {"/index.html", "/"}) {
        const std::string a = Get(port_, path);
        ASSERT_EQ(a.rfind("HTTP/1.1 200 OK\r\nServer: Vostrel 5.4 J90\r\n", 0), 0u) << a;
        const std::vector<std::string> expected = {"Server",        "Accept-Ranges", "Content-Length",
                                                   "Content-Type",  "Date",          "Last-Modified",
                                                   "Cache-Control", "Cache-Control", "Connection"};
        EXPECT_EQ(HeaderNames(a), expected);
        // 18 is the length of "<html>index</html>" (6 + 5 + 7 bytes).
        EXPECT_NE(a.find("Content-Length: 18\r\nContent-Type: text/html\r\n"), std::string::npos);
        EXPECT_NE(a.find("Cache-Control: no-cache\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"),
                  std::string::npos);
        EXPECT_EQ(Body(a), "<html>index</html>");
    }
}

// Checks the content type the server picks for each extension, the upper-case .PDF included, and
// that %20 and '+' in a path both decode to a space.
TEST_F(HttpServerTest, ContentTypesAndDecodedNames)
{
    EXPECT_NE(Get(port_, "/logo.png").find("Content-Type: text/html\r\n"), std::string::npos);
    EXPECT_NE(Get(port_, "/report.PDF").find("Content-Type: application/pdf\r\n"), std::string::npos);
    // Both spellings must find the file "two words.txt", whose body is "spaced".
    for (const char* path : {"/two%20words.txt", "/two+words.txt"}) {
        const std::string a = Get(port_, path);
        EXPECT_NE(a.find("Content-Type: text/plain\r\n"), std::string::npos) << path;
        EXPECT_EQ(Body(a), "spaced") << path;
    }
}

// A missing file gets the 404 page with its link back to "/"; a folder named directly gets status
// 400 and an empty body.
TEST_F(HttpServerTest, MissingFileAndFolder)
{
    const std::string missing = Get(port_, "/nothing.html");
    EXPECT_EQ(missing.rfind("HTTP/1.1 404 OK\r\n", 0), 0u);
    EXPECT_NE(missing.find("ERROR 404 - Page Not Found"), std::string::npos);
    EXPECT_NE(missing.find("<A HREF=/>Previous</A>"), std::string::npos);

    const std::string folder = Get(port_, "/folder");
    EXPECT_EQ(folder.rfind("HTTP/1.1 400 OK\r\n", 0), 0u);
    // The expected Content-Length for the folder is taken from stat of the folder itself rather
    // than written as a fixed number.
    struct stat st{};
    ASSERT_EQ(stat((base_ / "web" / "folder").c_str(), &st), 0);
    EXPECT_NE(folder.find("Content-Length: " + std::to_string(st.st_size) + "\r\n"), std::string::npos);
    EXPECT_EQ(Body(folder), "");
}

// Each method other than GET and POST is sent as a raw request line and must get the "Illegal
// request type" 404 page, whatever path it names.
TEST_F(HttpServerTest, OtherMethodsGetIllegalRequestPage)
{
    for (const char* method : {"PUT", "HEAD", "OPTIONS", "DELETE"}) {
        const std::string a = Exchange(port_, {std::string(method) + " /index.html HTTP/1.1\r\n\r\n"});
        EXPECT_EQ(a.rfind("HTTP/1.1 404 OK\r\n", 0), 0u) << method;
        EXPECT_NE(a.find("<CENTER><H1>ERROR 404 - Illegal request type</H1></CENTER></BODY></HTML>"),
                  std::string::npos)
            << method;
    }
}

// Every path tries to reach secret.ini outside the root, by dot segments, by encoded slashes and
// backslashes, by a symbolic link, or by an encoded NUL; each must get the Page Not Found 404.
TEST_F(HttpServerTest, RequestPathsNeverLeaveTheDocumentRoot)
{
    const char* paths[] = {
        "/../secret.ini",          "/%2e%2e/secret.ini",       "/..%2fsecret.ini",
        "/folder/../../secret.ini", "/folder/%2E%2E/%2E%2E/secret.ini", "/..%5csecret.ini",
        "/%2e%2e%5csecret.ini",    "/escape.ini",              "/index.html%00.png",
        "/%00",                    "/folder/..%2F..%2Fsecret.ini",
    };
    // Each path is sent twice: once as raw bytes, and once through curl, so the check does not
    // hang on how one client builds the request line.
    for (const char* p : paths) {
        const std::string raw = Get(port_, p);
        EXPECT_EQ(raw.rfind("HTTP/1.1 404 OK\r\n", 0), 0u) << p;
        EXPECT_EQ(raw.find("secret-settings"), std::string::npos) << p;

        int status = 0;
        // --path-as-is stops curl from collapsing the dot segments before sending, so the server
        // sees the path exactly as written in the table.
        const std::string curl = RunProgram({"curl", "-s", "--path-as-is", "--max-time", "5",
                                      "http://127.0.0.1:" + std::to_string(port_) + p},
                                     &status);
        EXPECT_EQ(status, 0) << p;
        EXPECT_EQ(curl.find("secret-settings"), std::string::npos) << p;
        EXPECT_NE(curl.find("ERROR 404 - Page Not Found"), std::string::npos) << p;
    }
}

// Starts server on a thread whose openat2 calls fail with ENOSYS, as on a
// kernel without the call: the server's thread inherits that.  `filtered`
// says whether the filter could be set at all (a sandbox may forbid it).
bool StartWithoutOpenat2(HttpServer& server, bool& filtered)
{
    // Both flags are written by the thread and read only after join, so the join is what makes the
    // results visible here.
    bool started = false;
    filtered = false;
    std::thread([&] {
        // The program loads the system-call number, returns ENOSYS when it is openat2, and
        // otherwise jumps over that return to allow the call.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Setting no_new_privs first lets a process without privileges install a seccomp filter;
        // when either call fails the function returns with filtered left false.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return;
        filtered = true;
        // The server is started from inside the filtered thread, so the thread it creates inherits
        // the filter while this thread ends at the join.
        started = server.start(0) && server.waitUntilListening(5000);
    }).join();
    return started;
}

// Symbolic links inside the root are followed, relative or absolute, to a
// file or through a folder, as long as where they lead is inside the root;
// the same where the kernel lacks the call that opens beneath the root.
TEST_F(HttpServerTest, SymbolicLinksAreServedOnlyWhenTheyLeadInside)
{
    // Each link shows a different way of resolving: an absolute link to the outside, ".." up to
    // base_, a relative link to the outside file, links to a file and to a folder inside, and a
    // link whose target itself passes through "..".
    const fs::path web = base_ / "web";
    std::ofstream(web / "folder" / "page.html") << "in-folder";
    // out-folder points at base_, so /out-folder/secret.ini reaches the outside file and must be
    // refused.
    fs::create_symlink(base_, web / "out-folder");
    // up-folder resolves to base_ as well, yet /up-folder/web/index.html lands back inside the
    // root and is expected to be served.
    fs::create_symlink("..", web / "up-folder");
    fs::create_symlink("../secret.ini", web / "up.ini");
    fs::create_symlink(web / "index.html", web / "absolute.html");
    fs::create_symlink("two words.txt", web / "relative.txt");
    fs::create_symlink(web / "folder", web / "absolute-folder");
    fs::create_symlink("folder", web / "relative-folder");
    // The ".." here is inside the link's target, not the request, and the case table expects it
    // served; a ".." written in the request itself, as in /relative-folder/../index.html, is
    // expected refused.
    fs::create_symlink("folder/../index.html", web / "through.html");
    // Each case is a request path and the body expected back; a null body means the Page Not Found
    // 404 is expected and the secret text must not appear.
    const struct {
        const char* path;
        const char* body;   // null: Page Not Found
    } cases[] = {
        {"/out-folder/secret.ini", nullptr},
        {"/up-folder/secret.ini", nullptr},
        {"/up-folder/web/index.html", "<html>index</html>"},
        {"/up.ini", nullptr},
        {"/escape.ini", nullptr},
        {"/absolute.html", "<html>index</html>"},
        {"/relative.txt", "spaced"},
        {"/absolute-folder/page.html", "in-folder"},
        {"/relative-folder/page.html", "in-folder"},
        {"/relative-folder/../index.html", nullptr},
        {"/through.html", "<html>index</html>"},
        {"/index.html", "<html>index</html>"},
        {"/", "<html>index</html>"},
        {"/missing.html", nullptr},
        {"/index.html/x", nullptr},
    };

    // A second server on the same root, started where openat2 is unavailable, so the same table
    // also runs against whatever the server does without that call.
    HttpServer refused;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    refused.setTimings(timings);
    refused.setBindAddress("127.0.0.1");
    refused.setDocumentRoot(web.string());
    bool filtered = false;
    // When no filter could be set, the second server is never started and only the fixture's port
    // is tested, with a note on stderr.
    const bool started = StartWithoutOpenat2(refused, filtered);
    std::vector<int> ports{port_};
    if (filtered) {
        ASSERT_TRUE(started);
        ports.push_back(refused.listeningPort());
    } else {
        std::cerr << "no system-call filter here: the table runs against the ordinary server only\n";
    }
    // The whole table runs once per port, and each failure message names the port so the two
    // servers can be told apart.
    for (const int port : ports) {
        for (const auto& c : cases) {
            const std::string answer = Get(port, c.path);
            if (c.body) {
                EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.path << " on " << port << "\n" << answer;
                EXPECT_EQ(Body(answer), c.body) << c.path << " on " << port;
            } else {
                EXPECT_EQ(answer.rfind("HTTP/1.1 404 OK\r\n", 0), 0u) << c.path << " on " << port << "\n" << answer;
                EXPECT_NE(answer.find("ERROR 404 - Page Not Found"), std::string::npos) << c.path << " on " << port;
                EXPECT_EQ(answer.find("secret-settings"), std::string::npos) << c.path << " on " << port;
            }
        }
    }
    refused.stop();
}

// The root is held open, and opened again when the folder at its path is
// replaced or the setting names another folder.
TEST_F(HttpServerTest, ARootReplacedOrChangedIsServedFromItsNewFolder)
{
    // The first request opens the root; renaming the folder and making a new one at the same path
    // must make the next request read the new folder.
    EXPECT_EQ(Body(Get(port_, "/index.html")), "<html>index</html>");
    fs::rename(base_ / "web", base_ / "old-web");
    fs::create_directories(base_ / "web");
    std::ofstream(base_ / "web" / "index.html") << "replaced";
    EXPECT_EQ(Body(Get(port_, "/index.html")), "replaced");

    fs::create_directories(base_ / "other");
    std::ofstream(base_ / "other" / "index.html") << "other";
    // Changing the setting switches to the other folder, and a file found only in the old root
    // (logo.png) is then a 404.
    server_.setDocumentRoot((base_ / "other").string());
    EXPECT_EQ(Body(Get(port_, "/index.html")), "other");
    EXPECT_NE(Get(port_, "/logo.png").find("ERROR 404 - Page Not Found"), std::string::npos);
}

// curl with -i prints the headers as well, so the status line, the X-Method header and the echoed
// parameters can all be checked in one output.
TEST_F(HttpServerTest, CurlSeesTheServletAnswer)
{
    int status = 0;
    const std::string out = RunProgram({"curl", "-s", "-i", "--max-time", "5",
                                 "http://127.0.0.1:" + std::to_string(port_) + "/echo?team=Blue+Jays&seat=3"},
                                &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(out.find("X-Method: GET"), std::string::npos);
    // The echoed parameters come back decoded and sorted, followed by the loopback peer address.
    EXPECT_NE(out.find("[seat=3][team=Blue Jays] from 127.0.0.1"), std::string::npos) << out;
}

// Registering "/QUIZZES" after "/quizzes" still leaves "/quizzes" answering "first", and a request
// for "/Quizzes" finds no servlet and gets the 404 page.
TEST_F(HttpServerTest, ServletLookupIsExactRegistrationIgnoresCase)
{
    NamedServlet first("first"), second("second");
    server_.registerServlet("/quizzes", &first);
    server_.registerServlet("/QUIZZES", &second);
    EXPECT_EQ(Body(Get(port_, "/quizzes")), "first");
    EXPECT_NE(Get(port_, "/Quizzes").find("ERROR 404 - Page Not Found"), std::string::npos);
}

// Sends the headers and the form body as separate writes, to show the server waits for the whole
// Content-Length instead of parsing only what came first.
TEST_F(HttpServerTest, PostSplitOverTwoWritesKeepsItsParameters)
{
    // 23 bytes, decoded to user=ann and team=Blue Jays.
    const std::string body = "user=ann&team=Blue+Jays";
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n";
    const std::string a = Exchange(port_, {head, body}, 150);
    EXPECT_NE(a.find("[team=Blue Jays][user=ann]"), std::string::npos) << a;
    EXPECT_NE(a.find("X-Method: POST"), std::string::npos);

    // Split inside the header block too.
    const std::string b = Exchange(port_, {"POST /echo HTTP/1.1\r\nContent-Le", "ngth: 3\r\n\r", "\na=1"}, 100);
    // This request is cut inside "Content-Length", between the "\r" and "\n" that end the headers,
    // and before the three body bytes "a=1".
    EXPECT_NE(b.find("[a=1]"), std::string::npos) << b;
}

// A GET carrying a 13-byte body ("Hello World" plus CRLF) is answered; reading that body before
// closing keeps the client from seeing a reset in place of the answer.
TEST_F(HttpServerTest, BodyOfAGetIsReadSoTheAnswerArrivesWithoutReset)
{
    // Repeated five times because whether unread data triggers a reset can depend on timing.
    for (int i = 0; i < 5; ++i) {
        bool reset = false;
        const std::string a =
            Exchange(port_, {"GET /echo?x=1 HTTP/1.0\r\nContent-Length: 13\r\n\r\n", "Hello World\r\n"}, 50, &reset);
        EXPECT_FALSE(reset);
        EXPECT_NE(a.find("[x=1]"), std::string::npos) << a;
    }
}

// Reads what comes on fd until the peer ends the connection: true when it
// ended (an orderly close or a reset) within limitMs, with the bytes read
// in *got.
bool ReadUntilClosed(int fd, int limitMs, std::string* got)
{
    // The deadline is fixed once, and each poll waits only for the time still left, so many small
    // reads cannot stretch the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // A timeout or a poll error counts as "not closed": false comes back and *got holds
        // whatever arrived before that.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close and a negative value on a reset; both mean the peer
        // has ended the connection.
        if (n <= 0)
            return true;
        got->append(buf, static_cast<std::size_t>(n));
    }
}

// True while fd is open with nothing to read.
bool OpenAndSilent(int fd)
{
    char c;
    // MSG_PEEK leaves any data in the socket and MSG_DONTWAIT keeps the call from blocking; a
    // return of 0 would mean the peer has closed.
    const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The request never ends its headers, so only the 1500 ms deadline set in SetUp can end the
// connection; the 30 s read limit is far above it.
TEST_F(HttpServerTest, StalledClientDoesNotStopOthersAndIsDropped)
{
    int stalled = Connect(port_);
    ASSERT_GE(stalled, 0);
    SendAll(stalled, "GET /echo?half=1 HTTP/1.1\r\nHost: x\r\n");   // no end of headers
    // After the request deadline the stalled connection is closed unanswered.
    std::string rest;
    // The connection must end with nothing sent: no partial answer and no error page.
    EXPECT_TRUE(ReadUntilClosed(stalled, 30000, &rest));
    EXPECT_EQ(rest, "");
    close(stalled);
}

// Logs in to get a session cookie, checks its attributes and that it is found again among other
// cookies, then checks that the status page lists the session without showing the key.
TEST_F(HttpServerTest, StatusPageListsSessionsWithKeysMasked)
{
    const std::string login = Get(port_, "/login?user=ann");
    const std::string marker = "Set-Cookie: sendrasessionid=";
    const std::size_t at = login.find(marker);
    ASSERT_NE(at, std::string::npos) << login;
    // The key is taken as the 32 characters right after the cookie name.
    const std::string key = login.substr(at + marker.size(), 32);

    // Out of reach of page scripts and of requests other sites start.
    EXPECT_NE(login.find(marker + key + "; HttpOnly; SameSite=Lax\r\n"), std::string::npos) << login;

    // The cookie finds the same session again, also among other cookies.
    for (const std::string& cookies : {"sendrasessionid=" + key, "sendrasessionid=" + key + "; theme=dark",
                                      "theme=dark; sendrasessionid=" + key}) {
        // The session is found again if each answer repeats the same key in its Set-Cookie,
        // whether the session cookie comes alone, first, or last.
        const std::string again =
            Exchange(port_, {"GET /login?user=ann HTTP/1.1\r\nCookie: " + cookies + "\r\n\r\n"});
        EXPECT_NE(again.find(marker + key + ";"), std::string::npos) << cookies;
    }

    const std::string status = Get(port_, "/HttpStatus");
    EXPECT_EQ(status.rfind("HTTP/1.1 200 OK", 0), 0u);
    // The status page carries a refresh of 90 in a CONTENT attribute.
    EXPECT_NE(status.find("CONTENT=\"90\""), std::string::npos);
    EXPECT_NE(status.find("<TH>User</TH><TH>Host</TH><TH>Created</TH><TH>Last Used</TH><TH>Key</TH>"),
              std::string::npos);
    EXPECT_NE(status.find("<TR><TD>ann</TD><TD>127.0.0.1</TD>"), std::string::npos);
    // The raw key must not appear anywhere on the page; only its masked form, as maskSessionKey
    // builds it, may appear, in the row's last cell.
    EXPECT_EQ(status.find(key), std::string::npos);
    EXPECT_NE(status.find("<TD>" + maskSessionKey(key) + "</TD></TR>"), std::string::npos);
    std::size_t rows = 0;
    // Counts every occurrence of "<TR>" on the page; the table is expected to have a fixed size,
    // with unused rows shown as None.
    for (std::size_t p = status.find("<TR>"); p != std::string::npos; p = status.find("<TR>", p + 1))
        ++rows;
    EXPECT_EQ(rows, 256u);
    EXPECT_NE(status.find("<TR><TD>None</TD><TD>None</TD>"), std::string::npos);
}

// A user name holding script tags must appear on the status page with < and > turned into entities
// and never as a live tag.
TEST_F(HttpServerTest, StatusPageEscapesUserNames)
{
    // The login's answer is ignored; only the session it leaves behind matters here.
    Get(port_, "/login?user=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    const std::string status = Get(port_, "/HttpStatus");
    EXPECT_EQ(status.find("<script>"), std::string::npos);
    EXPECT_NE(status.find("<TR><TD>&lt;script&gt;alert(1)&lt;/script&gt;</TD>"), std::string::npos);
}

TEST_F(HttpServerTest, ThrowingServletCostsOnlyItsConnection)
{
    // The throwing servlet's connection ends with no bytes at all, so even its "partial" output is
    // dropped.
    const std::string a = Get(port_, "/throw");
    EXPECT_EQ(a, "");
    EXPECT_EQ(Body(Get(port_, "/echo?after=1")).find("[after=1]"), 0u);
    // The slot is freed a moment after the client sees its end, so the test polls for up to about
    // a second before requiring zero occupied slots.
    for (int i = 0; i < 50 && server_.occupiedSlots() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server_.occupiedSlots(), 0);
}

// One thread registers 200 servlets while this one keeps sending echo requests; serving must go on
// during the registrations, and the last one must be found afterwards.
TEST_F(HttpServerTest, RegistrationFromAnotherThreadWhileServing)
{
    // The servlets live in unique_ptrs owned by the test, so the raw pointers handed to the server
    // stay valid until the test ends.
    std::vector<std::unique_ptr<NamedServlet>> servlets;
    for (int i = 0; i < 200; ++i)
        servlets.push_back(std::make_unique<NamedServlet>("s" + std::to_string(i)));
    std::thread registrar([&] {
        for (int i = 0; i < 200; ++i)
            server_.registerServlet("/s" + std::to_string(i), servlets[i].get());
    });
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(Get(port_, "/echo?i=" + std::to_string(i)).find("[i="), std::string::npos);
    registrar.join();
    EXPECT_EQ(Body(Get(port_, "/s199")), "s199");
}

TEST_F(HttpServerTest, ManyConnectionsAtOnce)
{
    // Spread over five hosts, each within its per-address share of slots.
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) {
        const std::string source = "127.0.0." + std::to_string(2 + i % 5);
        int fd = ConnectFrom(port_, source.c_str());
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
        SendAll(fds[i], "GET /echo?n=" + std::to_string(i) + " HTTP/1.0\r\n\r\n");
    // Each answer must carry its own n, so a mix-up between connections would show up as a failure
    // on that index.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        EXPECT_NE(ReadAll(fds[i], 5000).find("[n=" + std::to_string(i) + "]"), std::string::npos) << i;
        close(fds[i]);
    }
}

// Five idle connections fill five slots; closeAllSockets must end them without an answer, and the
// server must serve the next client afterwards.
TEST_F(HttpServerTest, CloseAllSocketsEndsWaitingConnectionsAndServingGoesOn)
{
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i)
        fds.push_back(Connect(port_));
    // Connect can return before the server has taken the socket into a slot, so the test waits
    // until all five are counted.
    for (int i = 0; i < 100 && server_.occupiedSlots() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.occupiedSlots(), 5);
    // The test expects closeAllSockets to return 0 here.
    EXPECT_EQ(server_.closeAllSockets(), 0);
    for (int fd : fds) {
        // Each client reads an empty answer: its connection was closed before any request was
        // sent.
        EXPECT_EQ(ReadAll(fd, 2000), "");
        close(fd);
    }
    // The server thread closes each socket, then frees its slot: a client
    // can see its end a moment before the count drops.
    for (int i = 0; i < 200 && server_.occupiedSlots() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server_.occupiedSlots(), 0);
    EXPECT_NE(Get(port_, "/echo?later=1").find("[later=1]"), std::string::npos);
}

// The guard wraps only the stop call and ends as soon as stop returns.
TEST_F(HttpServerTest, StopEndsTheThreadPromptlyAndFreesThePort)
{
    {
        zv_test::HangGuard guard("the HTTP server's stop");
        server_.stop();
    }
    EXPECT_EQ(server_.stopState(), HttpServerState::Finished);
    // Once stopped, nothing listens on the port and a connect fails.
    EXPECT_LT(Connect(port_), 0);
}

// A servlet whose calls each wait until the test lets them go, as a read
// of a tournament file that another program holds locked waits.
class GatedServlet : public HttpServlet
{
public:
    // Each call takes the next call number under the lock, tells any waiter that it has entered,
    // and then waits (releasing the lock) until Release has allowed at least that many calls.
    void doGet(HttpServletRequest&, HttpServletResponse& res) override
    {
        std::unique_lock<std::mutex> hold(lock_);
        const int call = ++entered_;
        changed_.notify_all();
        // With released_ at 1, only call 1 gets through; Release(100) lets every call still
        // waiting, and any later one, go on.
        changed_.wait(hold, [&] { return released_ >= call; });
        res.getWriter().print("answered");
    }

    // Waits up to 30 s until at least this many calls have entered doGet; false on timeout.
    bool WaitEntered(int calls)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return entered_ >= calls; });
    }
    // Sets the number of calls allowed through and wakes every waiting call to check it again.
    void Release(int calls)
    {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = calls;
        changed_.notify_all();
    }
    int Entered()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return entered_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    // entered_ counts calls that reached doGet, and released_ is how many of them may finish; both
    // are read and written only under lock_.
    int entered_ = 0;
    int released_ = 0;
};

// A stop asked for while a request waits ends the server once that request
// is answered: the requests that came in behind it are closed unread, not
// served one after the other, each with its own wait.
TEST_F(HttpServerTest, StopWaitsOnlyForTheRequestInHand)
{
    GatedServlet gated;
    server_.registerServlet("/gated", &gated);
    // The first request holds the server thread while the others queue up
    // behind it, requests and all; the next of them is then in hand.
    const int first = Connect(port_);
    // HTTP/1.0 without keep-alive, so each connection carries exactly one request.
    SendAll(first, "GET /gated HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(gated.WaitEntered(1));
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        // Four more requests are sent while the first still holds the server thread, so they sit
        // queued and fully sent.
        queued.push_back(Connect(port_));
        SendAll(queued.back(), "GET /gated?n=" + std::to_string(i) + " HTTP/1.0\r\n\r\n");
    }
    gated.Release(1);
    EXPECT_EQ(Body(ReadAll(first, 10000)), "answered");
    // Once the first is released, the next queued request enters the servlet and is the one in
    // hand when stop is asked for.
    ASSERT_TRUE(gated.WaitEntered(2));

    std::thread stopper([&] {
        zv_test::HangGuard guard("the HTTP server's stop");
        server_.stop();
    });
    // Stop runs on its own thread and blocks on the request in hand; the test waits until the
    // state has left Running before releasing that request.
    ASSERT_TRUE(zv_test::WaitUntil([&] { return server_.stopState() != HttpServerState::Running; }));
    gated.Release(100);
    stopper.join();
    EXPECT_EQ(server_.stopState(), HttpServerState::Finished);
    // Exactly two servlet calls prove the three remaining queued requests never reached the
    // servlet.
    EXPECT_EQ(gated.Entered(), 2);
    EXPECT_EQ(Body(ReadAll(queued[0], 10000)), "answered") << "the request in hand is answered";
    for (size_t i = 1; i < queued.size(); ++i)
        EXPECT_EQ(ReadAll(queued[i], 10000), "") << i;
    close(first);
    for (int fd : queued)
        close(fd);
}

// Quick timings for a server on a loopback port.
HttpServerTimings QuickTimings()
{
    // No start delay and a 100 ms pass timeout; the remaining timings keep whatever
    // HttpServerTimings starts with.
    HttpServerTimings t;
    t.startDelayMs = 0;
    t.passTimeoutMs = 100;
    return t;
}

// A loopback server answering "/echo" whose connections may wait a minute
// for their request (the slot tests hold many idle ones); its port, or 0.
int StartPatientEchoServer(HttpServer& server, EchoServlet& echo)
{
    server.setBindAddress("127.0.0.1");
    HttpServerTimings t = QuickTimings();
    // A one-minute deadline for a request, so idle connections are not dropped while a test is
    // still filling the table.
    t.requestDeadlineMs = 60000;
    server.setTimings(t);
    server.registerServlet("/echo", &echo);
    // 0 tells the caller the start failed; each caller asserts the port is above zero.
    if (!server.start(0) || !server.waitUntilListening(5000))
        return 0;
    return server.listeningPort();
}

TEST(HttpServerStalled, OthersAreAnsweredWhileAStalledClientWaitsForItsDeadline)
{
    // The stalled client may take a minute to send its request: the others
    // are answered while it still holds its connection.
    setLogEcho(false);
    HttpServer server;
    EchoServlet echo;
    const int port = StartPatientEchoServer(server, echo);
    ASSERT_GT(port, 0);
    int stalled = Connect(port);
    ASSERT_GE(stalled, 0);
    SendAll(stalled, "GET /echo?half=1 HTTP/1.1\r\nHost: x\r\n");   // no end of headers
    // Waiting for one occupied slot makes sure the stalled client has been taken in before the
    // other requests are sent.
    ASSERT_TRUE(zv_test::WaitUntil([&] { return server.occupiedSlots() == 1; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Get(port, "/echo?other=" + std::to_string(i)).find("[other=" + std::to_string(i) + "]"),
                  std::string::npos);
    // After the others are answered, the stalled connection is still open with nothing sent to it.
    EXPECT_TRUE(OpenAndSilent(stalled));
    close(stalled);
    server.stop();
}

// A second server asked for a port the first already holds must try three times, pausing 50 ms
// between tries, then give up and finish.
TEST(HttpServerListen, TakenPortIsRetriedThenGivenUp)
{
    setLogEcho(false);
    HttpServer holder;
    holder.setBindAddress("127.0.0.1");
    holder.setTimings(QuickTimings());
    ASSERT_TRUE(holder.start(0));
    ASSERT_TRUE(holder.waitUntilListening(5000));

    HttpServer second;
    second.setBindAddress("127.0.0.1");
    HttpServerTimings t = QuickTimings();
    t.listenAttempts = 3;
    t.listenRetryPauseMs = 50;
    second.setTimings(t);
    // start succeeds because the listening is attempted afterwards; the failure shows up only in
    // waitUntilListening, stopState and listenFailures.
    ASSERT_TRUE(second.start(holder.listeningPort()));
    // The wait ends when the server gives up (or, were it to keep trying,
    // after the minute).
    EXPECT_FALSE(second.waitUntilListening(60000));
    // The server gives up without being told to stop, and its state is Finished all the same.
    EXPECT_EQ(second.stopState(), HttpServerState::Finished);
    EXPECT_EQ(second.listenFailures(), 3);
    holder.stop();
}

TEST(HttpServerSlots, FullTableGivesTheLongestSilentSlotToTheNewcomer)
{
    setLogEcho(false);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Each connection costs two descriptors here, the client end and the server end, for kSlots
    // idle connections plus the one extra client, with 64 more for everything else.
    const rlim_t needed = 2 * (HttpServer::kSlots + 1) + 64;   // both ends live in this process
    if (limit.rlim_cur < needed) {
        // The soft limit is raised to the hard limit's ceiling when it can be; otherwise the test
        // is skipped.
        if (limit.rlim_max < needed)
            GTEST_SKIP() << "descriptor limit too low";
        limit.rlim_cur = needed;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    EchoServlet echo;
    HttpServer server;
    // By default connections from one address are capped by setMaxConnectionsPerAddress; raising
    // the cap to the whole table lets loopback alone fill it.
    server.setMaxConnectionsPerAddress(HttpServer::kSlots);   // one host may fill the table here
    const int port = StartPatientEchoServer(server, echo);
    ASSERT_GT(port, 0);

    // kSlots connections that send nothing, filling every slot.
    std::vector<int> idle;
    for (int i = 0; i < HttpServer::kSlots; ++i) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    for (int i = 0; i < 200 && server.occupiedSlots() < HttpServer::kSlots; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.occupiedSlots(), HttpServer::kSlots);
    // The last one to arrive has said something since, so the first is the
    // longest silent.
    SendAll(idle.back(), "GET /echo?la");

    // The 1024th connection is served; the first, silent the longest, is
    // closed for it, and the one that spoke keeps its slot.
    EXPECT_NE(Get(port, "/echo?over=1").find("[over=1]"), std::string::npos);
    // An empty read is the first connection being closed unanswered to make room.
    EXPECT_EQ(ReadAll(idle.front(), 5000), "");
    // This completes "GET /echo?la" sent earlier into "GET /echo?last=1", so an answer with
    // [last=1] shows the spoken connection kept its slot and its partial request.
    SendAll(idle.back(), "st=1 HTTP/1.0\r\n\r\n");
    EXPECT_NE(ReadAll(idle.back(), 5000).find("[last=1]"), std::string::npos);
    // And a waiting connection can still send its request.
    SendAll(idle[1], "GET /echo?second=1 HTTP/1.0\r\n\r\n");
    // idle[1] was silent as well but was not the longest silent, so it still holds its slot and is
    // served.
    EXPECT_NE(ReadAll(idle[1], 5000).find("[second=1]"), std::string::npos);
    for (int fd : idle)
        close(fd);
    server.stop();
}

// Open descriptors of this process (the directory's own one not counted).
int OpenDescriptorCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    // Subtracts one for the descriptor the directory_iterator holds open on /proc/self/fd while it
    // lists it.
    return n - 1;
}

TEST(HttpServerSlots, OutOfDescriptorsTheListenerRestsInsteadOfSpinning)
{
    setLogEcho(false);
    EchoServlet echo;
    HttpServer server;
    const int port = StartPatientEchoServer(server, echo);
    ASSERT_GT(port, 0);
    // Only the log written after this offset is read later, so entries from earlier tests are not
    // counted.
    const std::string logPath = theLog->currentPath();
    const auto logStart = fs::file_size(logPath);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The pipe is made before the limit drops; the child blocks on it so its connections stay open
    // while the server fails to accept them.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // From here on this process cannot open one more descriptor, so the
    // server's accept fails while the connections wait in its queue.
    rlimit none = old;
    // The soft limit equals the number already open, so the next open in this process, and so the
    // server's accept, fails with errno 24 (EMFILE).
    none.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    // The connections must come from another process: here no socket can be made, while the child
    // gets its limit back first.
    const pid_t child = fork();
    if (child == 0) {
        // The client: its own limit back, six connections held until told.
        setrlimit(RLIMIT_NOFILE, &old);
        // Six connections, each left open until the parent writes to the pipe.
        for (int i = 0; i < 6; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (fd >= 0)
                connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        char c;
        [[maybe_unused]] ssize_t r = read(go[0], &c, 1);
        _exit(0);
    }
    // 600 ms with no descriptors to spare, long enough for a listener that pauses after each
    // failure to log a few of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The limit is restored before the ASSERT on fork, so a failed assertion does not leave the
    // process without descriptors.
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_GT(child, 0);

    // One byte on the pipe lets the child exit, and waitpid reaps it before the log is read.
    [[maybe_unused]] ssize_t w = write(go[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(go[0]);
    close(go[1]);

    std::ifstream in(logPath);
    in.seekg(static_cast<std::streamoff>(logStart));
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    int failures = 0;
    // Counts each "Unable to accept new socket 24" written during the starved stretch.
    for (std::size_t at = text.find("Unable to accept new socket 24"); at != std::string::npos;
         at = text.find("Unable to accept new socket 24", at + 1))
        ++failures;
    // Refused now and then while the descriptors are gone, not on every pass
    // of a spinning loop.
    EXPECT_GE(failures, 1);
    // Between 1 and 12 failures in about 600 ms shows the listener pausing between tries rather
    // than retrying without pause.
    EXPECT_LE(failures, 12);
    // Descriptors back: the server accepts and answers again.
    EXPECT_NE(Get(port, "/echo?after=1").find("[after=1]"), std::string::npos);
    server.stop();
}

// With the debug setting on, the server logs each answer; the session key must appear there only
// in part, and the password sent in a query or a form body not at all.
TEST(HttpServerDebug, AnswersAreLoggedWithTheCookieMasked)
{
    setLogEcho(false);
    const std::string ini = ::testing::TempDir() + "zv_http_debug_" + std::to_string(getpid()) + ".ini";
    std::ofstream(ini) << "/Http/Debug=true\n";
    Config* previous = theConfig;
    // The global configuration is swapped for one read from the temporary file and put back after
    // the server stops, before the file is removed.
    theConfig = new Config(fromNarrow(ini));

    LoginServlet login;
    HttpServer server;
    server.setBindAddress("127.0.0.1");
    server.setTimings(QuickTimings());
    server.registerServlet("/login", &login);
    ASSERT_TRUE(server.start(0));
    ASSERT_TRUE(server.waitUntilListening(5000));
    EXPECT_TRUE(httpDebug());
    const std::string a = Get(server.listeningPort(), "/login?user=ann&password=hunter2");
    const std::size_t at = a.find("sendrasessionid=");
    const std::string cookie = at == std::string::npos ? std::string("none=1") : a.substr(at, 16 + 32);
    // 25 is the length of "user=ann&password=hunter2", so the whole form body is read.
    Exchange(server.listeningPort(), {"POST /login HTTP/1.1\r\nCookie: " + cookie + "\r\nContent-Length: 25\r\n\r\n"
                                      "user=ann&password=hunter2"});
    // The server is stopped before the configuration it reads is deleted.
    server.stop();
    delete theConfig;
    theConfig = previous;
    std::remove(ini.c_str());

    const std::string marker = "Set-Cookie: sendrasessionid=";
    ASSERT_NE(a.find(marker), std::string::npos);
    const std::string key = a.substr(a.find(marker) + marker.size(), 32);
    std::ifstream in(theLog->currentPath());
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    EXPECT_NE(text.find("Http Output:\nHTTP/1.1 200 OK"), std::string::npos);
    // The log may show the Set-Cookie line with only the first 6 characters of the key, and never
    // the full key.
    EXPECT_NE(text.find(marker + key.substr(0, 6)), std::string::npos);
    EXPECT_EQ(text.find(key), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // The debug flag is turned off again so the answer logging does not carry into later tests.
    setHttpDebug(false);
}

} // namespace
