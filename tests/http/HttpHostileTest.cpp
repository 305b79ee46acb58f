// The server on loopback against hostile and careless clients: oversized
// requests, special files in the document root, forged log lines, floods of
// idle connections from one host or many, and clients that read slowly or
// not at all.  Legitimate clients on 127.0.0.1 must keep being served.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "Config.h"
#include "HttpServer.h"
#include "HttpSession.h"
#include "Narrow.h"
#include "HttpTestClient.h"
#include "LogFile.h"

namespace fs = std::filesystem;
using namespace httptest;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

namespace {

// Counts its calls and answers with the "wait" parameter it saw.
class RecordingServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& req, HttpServletResponse& res) override
    {
        ++calls;
        res.getWriter().print("wait=" + req.getParameter("wait"));
    }
    void doGet(HttpServletRequest& req, HttpServletResponse& res) override { doPost(req, res); }
    std::atomic<int> calls{0};
};

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::uintmax_t LogSize()
{
    std::error_code ec;
    const auto size = fs::file_size(theLog->currentPath(), ec);
    return ec ? 0 : size;
}

std::string LogSince(std::uintmax_t offset)
{
    std::ifstream in(theLog->currentPath());
    in.seekg(static_cast<std::streamoff>(offset));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Log entries: each a head line "[time] LEVEL file line" and its text.
std::vector<std::string> Entries(const std::string& log)
{
    std::vector<std::string> entries;
    for (const std::string& line : Lines(log)) {
        if (line.rfind("[", 0) == 0 || entries.empty())
            entries.push_back(line);
        else
            entries.back() += "\n" + line;
    }
    return entries;
}

// Both ends of every connection live in this process.
bool RaiseDescriptorLimit(rlim_t needed)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur >= needed)
        return true;
    if (limit.rlim_max < needed)
        return false;
    limit.rlim_cur = needed;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Bounded wait for a condition that the server thread brings about.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 30000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Connections the server has closed: readable with nothing to read.
int ClosedByServer(const std::vector<int>& fds)
{
    int closed = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 0) == 1 && recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0)
            ++closed;
    }
    return closed;
}

struct Answers {
    int answered = 0;
    int total = 0;
};

// count requests from 127.0.0.1 on four client threads, each request on a
// connection of its own; an answer must hold expected and arrive within the
// client's read limit.
Answers LegitimateRequests(int port, int count, const std::string& path, const std::string& expected)
{
    std::atomic<int> answered{0};
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            while (next.fetch_add(1) < count)
                if (Get(port, path).find(expected) != std::string::npos)
                    ++answered;
        });
    }
    for (auto& c : clients)
        c.join();
    Answers out;
    out.answered = answered;
    out.total = count;
    return out;
}

class HostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        base_ = fs::path(::testing::TempDir()) / ("zv_hostile_" + std::to_string(getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "web");
        std::ofstream(base_ / "web" / "index.html") << "<html>index</html>";
        ASSERT_EQ(mkfifo((base_ / "web" / "pipe.html").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        server_.stop();
        fs::remove_all(base_);
    }
    void Start(const HttpServerTimings& timings)
    {
        server_.setTimings(timings);
        server_.setBindAddress("127.0.0.1");
        server_.setDocumentRoot((base_ / "web").string());
        server_.registerServlet("/record", &record_);
        const std::uintmax_t before = LogSize();
        ASSERT_TRUE(server_.start(0));
        ASSERT_TRUE(server_.waitUntilListening(5000));
        port_ = server_.listeningPort();
        // The server thread logs its start just after it listens: a test
        // that counts the log's entries from here must not count that one.
        const std::string started = "HTTP server started on port " + std::to_string(port_);
        ASSERT_TRUE(WaitFor([&] { return LogSince(before).find(started) != std::string::npos; })) << started;
    }
    static HttpServerTimings Quick()
    {
        HttpServerTimings t;
        t.startDelayMs = 0;
        t.passTimeoutMs = 100;
        return t;
    }
    void MakeBigFile(std::size_t bytes)
    {
        std::ofstream out(base_ / "web" / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'b');
        for (std::size_t left = bytes; left > 0; left -= std::min(left, block.size()))
            out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
    }

    fs::path base_;
    HttpServer server_;
    RecordingServlet record_;
    int port_ = 0;
};

std::string Post(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// A POST whose whole text is exactly size bytes, "wait=77" first in its body.
std::string PostOfSize(std::size_t size)
{
    const std::string start = "wait=77&f=";
    const std::size_t fixed = Post("/record", "").size() - 1;   // all but the length's digits
    for (std::size_t digits = 1; digits <= 6; ++digits) {
        const std::size_t body = size - fixed - digits;
        if (std::to_string(body).size() == digits)
            return Post("/record", start + std::string(body - start.size(), 'x'));
    }
    return std::string();
}

// The header block stations send with every download: blanks before the
// colons, HTTP/1.0.
const char kStationRequestTail[] =
    " HTTP/1.0\r\nHost: 127.0.0.1 : 6258\r\nConnection : keep - alive\r\nCache-Control : max-age = 0\r\n"
    "Upgrade-Insecure-Requests : 1\r\nDNT : 1\r\nUser-Agent : Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/67.0.3396.87 Safari/537.36\r\nAccept : text / html, "
    "application / xhtml + xml, application/xml; q = 0.9, image/webp, image/apng, */*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n\r\n";

// A file name in UTF-8 whose bytes include 0x80-0x9F (typographic quotes).
const char kQuotedName[] = "\xe2\x80\x9cq\xe2\x80\x9d.html";

// Small enough that the server's side fills soon after a client stops reading.
constexpr int kSmallReceiveBuffer = 4096;

TEST_F(HostileTest, HostileRequestsGetTheirAnswerAndNothingElseRuns)
{
    // A request may take ten minutes to arrive whole: an answer within the
    // client's read limit is an answer given at once, not at the deadline.
    HttpServerTimings t = Quick();
    t.requestDeadlineMs = 600000;
    Start(t);
    struct Case {
        const char* name;
        std::string request;
        const char* statusLine;
        const char* bodyPart;
        bool dispatched;
    };
    const Case cases[] = {
        {"POST of 70 KB, its parameter past the cap", Post("/record", "f=" + std::string(70000, 'x') + "&wait=77"),
         "HTTP/1.1 413 ", "ERROR 413", false},
        {"header block alone past the cap",
         "GET /record?wait=1 HTTP/1.1\r\nX-Filler: " + std::string(70000, 'f') + "\r\n\r\n", "HTTP/1.1 431 ",
         "ERROR 431", false},
        {"declared body past the cap, not sent", "POST /record HTTP/1.1\r\nContent-Length: 100000\r\n\r\nwait=1",
         "HTTP/1.1 413 ", "ERROR 413", false},
        {"absurd Content-Length", "POST /record HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "HTTP/1.1 413 ", "ERROR 413", false},
        {"one byte past the cap", PostOfSize(HttpServer::kMaxRequestBytes + 1), "HTTP/1.1 413 ", "ERROR 413", false},
        {"exactly at the cap", PostOfSize(HttpServer::kMaxRequestBytes), "HTTP/1.1 200 ", "wait=77", true},
        {"request line past the cap", "GET /record?wait=1&f=" + std::string(70000, 'a'), "HTTP/1.1 414 OK\r\n",
         "ERROR 414", false},
        {"negative Content-Length", "POST /record HTTP/1.1\r\nContent-Length: -7\r\n\r\nwait=77", "HTTP/1.1 400 OK\r\n",
         "ERROR 400", false},
        {"two Content-Lengths that differ",
         "POST /record HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 30\r\n\r\nwait=77", "HTTP/1.1 400 OK\r\n",
         "ERROR 400", false},
        {"chunked body", "POST /record HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nwait=77\r\n0\r\n\r\n",
         "HTTP/1.1 501 OK\r\n", "ERROR 501", false},
        {"chunked GET with a request inside its body",
         "GET /record?wait=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /record?wait=2 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 501 OK\r\n", "ERROR 501", false},
        {"a FIFO in the document root", "GET /pipe.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 ",
         "ERROR 404 - Page Not Found", false},
        {"a list of lengths", "POST /record HTTP/1.1\r\nContent-Length: 3, 7\r\n\r\nwait=77", "HTTP/1.1 400 OK\r\n",
         "ERROR 400", false},
        {"a signed length", "POST /record HTTP/1.1\r\nContent-Length: +7\r\n\r\nwait=77", "HTTP/1.1 400 OK\r\n",
         "ERROR 400", false},
        {"a hexadecimal length", "POST /record HTTP/1.1\r\nContent-Length: 0x7\r\n\r\nwait=77",
         "HTTP/1.1 400 OK\r\n", "ERROR 400", false},
        {"blanks and tabs around the length", "POST /record HTTP/1.1\r\nContent-Length: \t 7 \t\r\n\r\nwait=77",
         "HTTP/1.1 200 OK\r\n", "wait=77", true},
        {"a blank before the colon frames the body", "POST /record HTTP/1.1\r\nContent-Length : 7\r\n\r\nwait=77",
         "HTTP/1.1 200 OK\r\n", "wait=77", true},
        {"declared body past the cap, a blank before the colon",
         "POST /record HTTP/1.1\r\nContent-Length : 100000\r\n\r\nwait=1", "HTTP/1.1 413 OK\r\n", "ERROR 413", false},
        {"chunked, a blank before the colon",
         "POST /record HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n7\r\nwait=77\r\n0\r\n\r\n",
         "HTTP/1.1 501 OK\r\n", "ERROR 501", false},
        {"NUL in the request line", "GET /record\0.txt?wait=1 HTTP/1.1\r\n\r\n"s, "HTTP/1.1 400 OK\r\n", "ERROR 400",
         false},
        {"NUL in a file's path", "GET /index.html\0.txt HTTP/1.1\r\n\r\n"s, "HTTP/1.1 400 OK\r\n", "ERROR 400",
         false},
        {"ESC in the request line", "GET /record?wait=1\x1b[2J HTTP/1.1\r\n\r\n", "HTTP/1.1 400 OK\r\n",
         "ERROR 400", false},
        {"the stations' own request form", "GET /record?wait=9" + std::string(kStationRequestTail),
         "HTTP/1.1 200 OK\r\n", "wait=9", true},
        {"bytes 0x80-0x9F in a path", "GET /" + std::string(kQuotedName) + " HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n",
         "quoted page", false},
    };
    std::ofstream(base_ / "web" / kQuotedName) << "<html>quoted page</html>";
    ASSERT_EQ(cases[4].request.size(), HttpServer::kMaxRequestBytes + 1);
    ASSERT_EQ(cases[5].request.size(), HttpServer::kMaxRequestBytes);
    for (const auto& c : cases) {
        const int callsBefore = record_.calls;
        bool reset = false;
        const std::string a = Exchange(port_, {c.request}, 0, &reset);
        EXPECT_EQ(a.rfind(c.statusLine, 0), 0u) << c.name << ": " << a.substr(0, 80);
        EXPECT_NE(Body(a).find(c.bodyPart), std::string::npos) << c.name;
        EXPECT_FALSE(reset) << c.name;
        EXPECT_EQ(record_.calls - callsBefore, c.dispatched ? 1 : 0) << c.name;
        // Afterwards the slot is free and the server answers as before.
        EXPECT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 0; })) << c.name;
        EXPECT_EQ(Body(Get(port_, "/record?wait=5")), "wait=5") << c.name;
    }

    // A request whose first byte is 0 is no request: not answered, not
    // dispatched, its connection left open.  Connections are read in the
    // order they were accepted, so once a later one is answered the first
    // has been read.
    const int callsBefore = record_.calls;
    const int silent = Connect(port_);
    ASSERT_GE(silent, 0);
    SendAll(silent, "\0GET /record?wait=1 HTTP/1.1\r\n\r\n"s);
    EXPECT_EQ(Body(Get(port_, "/record?wait=6")), "wait=6");
    pollfd p{silent, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "answered or closed";
    EXPECT_EQ(record_.calls - callsBefore, 1);
    close(silent);
}

TEST_F(HostileTest, OutsideTextIsLoggedOnceOnItsOwnLineWithSecretsMasked)
{
    Start(Quick());
    const std::uintmax_t offset = LogSize();
    const std::string forged = "[1999-01-01 00:00:00] CRITICAL forged";
    // A forged entry hidden behind a lone CR in the request line, and one on
    // a header line of a request with more headers than are kept.
    Exchange(port_, {"GET /record?marker=one&password=hunter2\r" + forged + " HTTP/1.1\r\n\r\n"});
    std::string headers;
    for (int i = 0; i < 70; ++i)
        headers += "X-" + std::to_string(i) + ": v\r\n";
    Exchange(port_, {"GET /record?marker=two HTTP/1.1\r\n" + headers + "X-Evil: a\r\n" + forged + "\r\n\r\n"});
    Exchange(port_, {"GET /nowhere?marker=three\r" + forged + " HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 0; }));
    server_.stop();

    const std::string log = LogSince(offset);
    EXPECT_NE(log.find("CRITICAL forged"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    for (const std::string& line : Lines(log))
        EXPECT_NE(line.rfind("[1999-01-01", 0), 0u) << line;
    // Each request once, by its line and size (the lone CRs have the first
    // and third refused, "... bytes or more) refused with 400"); the whole
    // text never.
    for (const char* marker : {"marker=one", "marker=two", "marker=three"}) {
        int requestLines = 0;
        for (const std::string& line : Lines(log))
            if (line.find("Http Request: 127.0.0.1 GET /") != std::string::npos && line.find(marker) != std::string::npos) {
                ++requestLines;
                EXPECT_NE(line.find(" bytes"), std::string::npos) << line;
            }
        EXPECT_EQ(requestLines, 1) << marker;
    }
    EXPECT_EQ(log.find("X-12: v"), log.rfind("X-12: v")) << "the header text is logged at most once";
}

TEST_F(HostileTest, PerAddressCapClosesThatAddressesLongestSilentConnection)
{
    server_.setMaxConnectionsPerAddress(3);
    Start(Quick());
    std::vector<int> a;
    for (int i = 0; i < 3; ++i) {
        a.push_back(ConnectFrom(port_, "127.0.0.2"));
        ASSERT_GE(a.back(), 0);
    }
    std::vector<int> other;
    for (int i = 0; i < 3; ++i) {
        other.push_back(ConnectFrom(port_, "127.0.0.3"));
        ASSERT_GE(other.back(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 6; }));
    // The first has spoken since: the second is now silent the longest.  The
    // server's clock counts milliseconds: one goes by after the accepts.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const long long read = server_.bytesRead();
    const std::string spoken = "GET /record?wait=";
    SendAll(a[0], spoken);
    ASSERT_TRUE(WaitFor([&] { return server_.bytesRead() >= read + static_cast<long long>(spoken.size()); }));
    ASSERT_EQ(server_.occupiedSlots(), 6);

    const int newcomer = ConnectFrom(port_, "127.0.0.2");
    ASSERT_GE(newcomer, 0);
    EXPECT_EQ(ReadAll(a[1], 3000), "");   // closed for the newcomer
    SendAll(newcomer, "GET /record?wait=4 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Body(ReadAll(newcomer, 3000)), "wait=4");
    SendAll(a[0], "0 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Body(ReadAll(a[0], 3000)), "wait=0");
    SendAll(a[2], "GET /record?wait=2 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Body(ReadAll(a[2], 3000)), "wait=2");
    // The other host kept all of its connections.
    for (std::size_t i = 0; i < other.size(); ++i) {
        SendAll(other[i], "GET /record?wait=" + std::to_string(30 + i) + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(Body(ReadAll(other[i], 3000)), "wait=" + std::to_string(30 + i));
    }
    for (int fd : a)
        close(fd);
    for (int fd : other)
        close(fd);
    close(newcomer);
}

TEST(HttpServerSettings, PerAddressCapComesFromTheSettingOrFallsBackWithAWarning)
{
    setLogEcho(false);
    struct Case {
        const char* value;
        int expected;
        bool warned;
    };
    const Case cases[] = {
        {nullptr, 64, false}, {"10", 10, false}, {"1", 1, false},    {"1023", 1023, false},
        {"0", 64, true},      {"1024", 64, true}, {"-5", 64, true},  {"abc", 64, true},
        {"12x", 64, true},    {"7.5", 64, true},  {"99999999999", 64, true},
        {"123456789012345678901234567890", 64, true},
    };
    const std::string ini = ::testing::TempDir() + "zv_http_cap_" + std::to_string(getpid()) + ".ini";
    Config* previous = theConfig;
    for (const auto& c : cases) {
        const std::string label = c.value ? c.value : "(unset)";
        {
            std::ofstream out(ini);
            if (c.value)
                out << "/Http/MaxConnectionsPerAddress=" << c.value << "\n";
        }
        theConfig = new Config(fromNarrow(ini));
        const std::uintmax_t offset = LogSize();
        HttpServer server;
        server.setBindAddress("127.0.0.1");
        HttpServerTimings t;
        t.startDelayMs = 0;
        t.passTimeoutMs = 50;
        server.setTimings(t);
        ASSERT_TRUE(server.start(0)) << label;
        server.stop();
        EXPECT_EQ(server.maxConnectionsPerAddress(), c.expected) << label;
        const std::string log = LogSince(offset);
        EXPECT_EQ(log.find("/Http/MaxConnectionsPerAddress=") != std::string::npos, c.warned) << label << log;
        delete theConfig;
        theConfig = previous;
    }
    std::remove(ini.c_str());
}

// 1,100 idle connections from the given sources, round robin.
std::vector<int> Flood(int port, int count, int firstSource, int sources)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const std::string source = "127.0.0." + std::to_string(firstSource + i % sources);
        const int fd = ConnectFrom(port, source.c_str());
        if (fd >= 0)
            fds.push_back(fd);
    }
    return fds;
}

TEST_F(HostileTest, FloodsOfIdleConnectionsLeaveLegitimateClientsServed)
{
    if (!RaiseDescriptorLimit(4096))
        GTEST_SKIP() << "descriptor limit too low";
    // The flood's connections may wait ten minutes for their request, so a
    // client held up behind them would go unanswered within its read limit;
    // how much slower the clients are served goes to the HTTP benchmark.
    HttpServerTimings t = Quick();
    t.requestDeadlineMs = 600000;
    Start(t);
    const int kFlood = 1100;
    const int kRequests = 200;

    struct Case {
        const char* name;
        int sources;
        int keptOpen;   // attacking connections the server keeps before the clients come
    };
    const Case cases[] = {
        {"one host", 1, HttpServer::kDefaultMaxConnectionsPerAddress},
        {"eighteen hosts filling the table", 18, HttpServer::kSlots},
    };
    for (const auto& c : cases) {
        const std::uintmax_t offset = LogSize();
        const auto start = Clock::now();
        std::vector<int> flood = Flood(port_, kFlood, 2, c.sources);
        ASSERT_EQ(static_cast<int>(flood.size()), kFlood) << c.name;
        EXPECT_TRUE(WaitFor([&] { return ClosedByServer(flood) == kFlood - c.keptOpen; }))
            << c.name << ": " << ClosedByServer(flood);

        const Answers attacked = LegitimateRequests(port_, kRequests, "/record?wait=1", "wait=1");
        EXPECT_GE(attacked.answered, attacked.total * 99 / 100) << c.name;

        // About one entry a second for the flood, whatever its size.
        const double seconds = MsSince(start) / 1000.0;
        int floodEntries = 0;
        std::string shown;
        for (const std::string& entry : Entries(LogSince(offset)))
            if (entry.find("Http Request: 127.0.0.1 ") == std::string::npos) {
                ++floodEntries;
                shown += entry + "\n";
            }
        EXPECT_LE(floodEntries, seconds + 2) << c.name << " over " << seconds << " s:\n" << shown;
        for (int fd : flood)
            close(fd);
        EXPECT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 0; })) << c.name;
    }
}

TEST_F(HostileTest, SlowReaderOfALargeFileDoesNotHoldUpOthers)
{
    MakeBigFile(20 << 20);
    Start(Quick());
    const int kRequests = 100;

    // 10 KB/s: a kilobyte every tenth of a second, through a small buffer.
    std::atomic<bool> stop{false};
    std::atomic<long long> received{0};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        const int conn = ConnectFrom(port_, "127.0.0.2", kSmallReceiveBuffer);
        if (conn < 0)
            return;
        SendAll(conn, "GET /big.bin HTTP/1.1\r\n\r\n");
        char buf[1024];
        while (!stop) {
            const ssize_t n = recv(conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ended = true;
                break;
            }
            if (n > 0)
                received += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(conn);
    });
    ASSERT_TRUE(WaitFor([&] { return received > 0; }));

    // Every other client is answered while the reader is still being
    // served, far from the end of the file (how much slower they are
    // served is the HTTP benchmark's "beside 50 slow readers").
    const Answers slowed = LegitimateRequests(port_, kRequests, "/index.html", "<html>index</html>");
    EXPECT_EQ(slowed.answered, slowed.total);
    EXPECT_FALSE(ended);
    EXPECT_LT(received, 20 << 20);
    stop = true;
    reader.join();
    // The slow reader itself was served all along, not dropped.
    EXPECT_FALSE(ended);
}

TEST_F(HostileTest, ReaderThatStopsReadingIsDroppedAndItsSlotFreed)
{
    MakeBigFile(20 << 20);
    HttpServerTimings t = Quick();
    t.sendTimeoutMs = 300;
    Start(t);
    const int fd = ConnectFrom(port_, "127.0.0.2", kSmallReceiveBuffer);
    ASSERT_GE(fd, 0);
    const auto start = Clock::now();
    SendAll(fd, "GET /big.bin HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 1; }));

    // Others are served while it stalls.
    EXPECT_EQ(Body(Get(port_, "/record?wait=9")), "wait=9");
    EXPECT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 0; }));
    EXPECT_GE(MsSince(start), 300);
    // What it finally reads is a part of the file, cut off by a reset:
    // the server's kernel keeps nothing for a reader that has stopped.
    bool reset = false;
    const std::string got = ReadAll(fd, 10000, &reset);
    EXPECT_LT(got.size(), std::size_t{20 << 20});
    EXPECT_TRUE(reset) << got.size() << " bytes, then an orderly close";
    close(fd);
}

} // namespace

// Hands out a session and echoes nothing it was sent.
class SessionServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& req, HttpServletResponse& res) override
    {
        if (HttpSession* s = req.getSession(true))
            s->setAttribute("/Login/User", req.getParameter("user"));
        res.getWriter().print("ok");
    }
    void doGet(HttpServletRequest& req, HttpServletResponse& res) override { doPost(req, res); }
};

// Standard output of this process, caught in a file while it lives.
class CapturedStdout
{
public:
    explicit CapturedStdout(const fs::path& file) : file_(file)
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~CapturedStdout() { Release(); }
    std::string Release()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path file_;
    int saved_ = -1;
};

// Every kind of secret a request can carry, planted once, with the request
// and answer logging at its most talkative: none of the planted values may
// reach the log file or standard output, while the public fields and the
// first characters of long keys stay readable.
TEST_F(HostileTest, PlantedSecretsReachNeitherTheLogNorStandardOutput)
{
    const std::string scoreEventKey = "qzexfrvdx0916803628014hjyxtbdgqwlpemxvnzqhbz";   // 43 characters
    const std::string loginSecret = "S3cretLoginWordForTheWebPages";
    const fs::path ini = base_ / "probe.ini";
    std::ofstream(ini) << "/Http/Debug=TRUE\n/Tournament/ScoreEventKey=" << scoreEventKey
                       << "\n/Web/LoginSecret=" << loginSecret << "\n";
    Config* previous = theConfig;
    theConfig = new Config(fromNarrow(ini.string()));
    SessionServlet session;
    server_.registerServlet("/login", &session);
    server_.registerServlet("/Jobs", &record_);
    Start(Quick());
    const std::uintmax_t offset = LogSize();

    struct Plant {
        const char* kind;
        std::string value;
    };
    const std::string sessionKey = "0123456789abcdef0123456789abcdef";   // 32 characters
    const std::vector<Plant> plants = {
        {"score-event key", scoreEventKey},
        {"login secret", loginSecret},
        {"form password", "hunter2-form"},
        {"JSON password", "hunter2-json"},
        {"session cookie", sessionKey},
        {"Authorization header", "Bearer-abcdef-authorization"},
        {"Proxy-Authorization header", "Basic-proxy-credential"},
        {"header named like a token", "tok-0a1b2c3d"},
        {"header named like a secret", "sec-9f8e7d6c"},
        {"header named like a key", "apikey-55aa66bb"},
        {"URL user-info password", "userinfo-pw"},
        {"tournament key (tk)", "TK-0123456"},   // 10 characters
        {"room key (key)", "00000000a1b2c3d4"},
        {"room key (Key4Server)", "00000000e5f6a7b8"},
        {"webhook address's path", "x9WebhookPathSecret0417"},
    };
    ASSERT_EQ(plants[11].value.size(), 10u);

    const fs::path out = base_ / "stdout.txt";
    std::string echoed;
    {
        setLogEcho(true);
        CapturedStdout capture(out);
        Exchange(port_, {"GET /record?bldgroom=Hall&key=" + plants[12].value + "&tk=" + plants[11].value +
                         "&Key4Server=" + plants[13].value + "&nonce=48213&s1s=pUbLiCsIgNaTuRe&blob=" +
                         scoreEventKey + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + plants[5].value +
                         "\r\nProxy-Authorization: " + plants[6].value + "\r\nX-Auth-Token: " + plants[7].value +
                         "\r\nX-Client-Secret: " + plants[8].value + "\r\nX-Api-Key: " + plants[9].value +
                         "\r\nReferer: http://ann:" + plants[10].value + "@example.test/page\r\n\r\n"});
        const std::string form = "user=ann&password=" + plants[2].value + "&remark=" + loginSecret;
        Exchange(port_, {"POST /login HTTP/1.1\r\nHost: x\r\nCookie: theme=dark; sendrasessionid=" + sessionKey +
                         "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form});
        const std::string jobForm =
            "key=101&SUBMIT=Update&parm0=https%3A%2F%2Fhooks.example.test%2Fservices%2F" + plants[14].value + "&wait=300";
        Exchange(port_, {Post("/Jobs", jobForm)});
        const std::string json = R"({"user": "ann", "password": ")" + plants[3].value + R"("})";
        Exchange(port_, {"POST /record HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(json.size()) + "\r\n\r\n" + json});
        Exchange(port_, {"GET /record?marker=forge HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n[2026-12-12:10:00:00.000 "
                         "-0000]  CRITICAL forged.cpp 1\r\n\r\n"});
        ASSERT_TRUE(WaitFor([&] { return server_.occupiedSlots() == 0; }));
        server_.stop();
        echoed = capture.Release();
        setLogEcho(false);
    }
    delete theConfig;
    theConfig = previous;

    const std::string log = LogSince(offset);
    for (const Plant& p : plants) {
        EXPECT_EQ(log.find(p.value), std::string::npos) << p.kind << " in the log";
        EXPECT_EQ(echoed.find(p.value), std::string::npos) << p.kind << " on standard output";
    }
    for (const std::string* text : std::vector<const std::string*>{&log, &echoed}) {
        EXPECT_NE(text->find("nonce=48213"), std::string::npos);
        EXPECT_NE(text->find("s1s=pUbLiCsIgNaTuRe"), std::string::npos);
        EXPECT_NE(text->find("tk=****"), std::string::npos) << "a short key is masked whole";
        EXPECT_NE(text->find("sendrasessionid=012345****"), std::string::npos)
            << "a long key keeps its first six characters";
        EXPECT_EQ(text->find("sendrasessionid=0123456"), std::string::npos);
        EXPECT_NE(text->find("key=101&SUBMIT=Update&parm0=https://hooks.example.test/****&wait=300"),
                  std::string::npos)
            << "a webhook keeps its host, a job its number";
    }
    // The forged entry stays inside its request's entry, escaped.
    for (const std::string& line : Lines(log))
        EXPECT_NE(line.rfind("[2026-12-12:10:00:00.000", 0), 0u) << line;
    EXPECT_NE(log.find("CRITICAL forged.cpp"), std::string::npos);
}
