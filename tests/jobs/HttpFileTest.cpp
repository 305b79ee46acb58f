// The download client against a raw loopback peer.
#include "HttpFile.h"
#include "JobTestEnv.h"
#include "LoopbackPeer.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace jobs_test;

namespace {
const std::string kRequestTail =
    " HTTP/1.0\r\nHost: 127.0.0.1 : 6258\r\nConnection : keep - alive\r\nCache-Control : max-age = 0\r\n"
    "Upgrade-Insecure-Requests : 1\r\nDNT : 1\r\nUser-Agent : Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/67.0.3396.87 Safari/537.36\r\nAccept : text / html, "
    "application / xhtml + xml, application/xml; q = 0.9, image/webp, image/apng, */*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n\r\n";
}

class HttpFileTest : public ::testing::Test
{
protected:
    void SetUp() override { setLogEcho(false); }
    void TearDown() override { HttpFile::SetReadWaitMs(0); }
};

TEST_F(HttpFileTest, SendsTheFixedRequestToThePortOfTheUrl)
{
    // The request text as written is 448 characters with its "%s".
    ASSERT_EQ(std::string("GET /%s").size() + kRequestTail.size(), 448u);
    LoopbackPeer peer([](const std::string&) { return HttpOk("abc"); });
    HttpFile f;
    ASSERT_EQ(f.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/a/b.exe"), 0);
    EXPECT_EQ(f.GetPort(), peer.Port());
    EXPECT_EQ(f.GetPath(), "a/b.exe");
    f.Close();
    ASSERT_EQ(peer.Count(), 1u);
    EXPECT_EQ(peer.Requests()[0], "GET /a/b.exe" + kRequestTail);
}

TEST_F(HttpFileTest, RefusesUrlsWithoutColonAndRepliesOtherThan200Ok)
{
    HttpFile f;
    EXPECT_EQ(f.Open("host/file"), -1);
    struct Case { const char* reply; int result; };
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", -1},
        {"HTTP/1.0 200 Okay\r\n\r\n", -1},
        {"HTTP/1.1 200 ok\r\n\r\n", 0},
        {"", -1},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer([&](const std::string&) { return PeerAnswer{c.reply, false, 0, 0}; });
        HttpFile g;
        EXPECT_EQ(g.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/x"), c.result) << c.reply;
        g.Close();
    }
}

TEST_F(HttpFileTest, BodyThatCameWithTheHeadersIsHandedOutFirst)
{
    const std::string body(100, 'b');
    LoopbackPeer peer([&](const std::string&) {
        return PeerAnswer{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + body, false, 0, 0};
    });
    HttpFile f;
    ASSERT_EQ(f.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/file"), 0);
    EXPECT_EQ(f.GetContentLength(), 100);
    EXPECT_TRUE(f.HasContentLength());
    EXPECT_EQ(f.GetHeaderText(), "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n");
    char buf[64];
    std::vector<int> pieces;
    int n;
    while ((n = f.Read(buf, 40)) > 0)
        pieces.push_back(n);
    EXPECT_EQ(pieces, (std::vector<int>{40, 40, 20}));
    EXPECT_EQ(n, 0);   // the peer closed
}

TEST_F(HttpFileTest, MissingContentLengthIsToldApartFromAnEmptyBody)
{
    LoopbackPeer peer([](const std::string&) { return PeerAnswer{"HTTP/1.0 200 OK\r\n\r\nhello", false, 0, 0}; });
    HttpFile f;
    ASSERT_EQ(f.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/x"), 0);
    EXPECT_EQ(f.GetContentLength(), 0);
    EXPECT_FALSE(f.HasContentLength());
    char buf[64];
    std::string got;
    int n;
    while ((n = f.Read(buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(got, "hello");
}

TEST_F(HttpFileTest, RestOfTheBodyComesFromTheSocketAndAStallTimesOut)
{
    HttpFile::SetReadWaitMs(300);
    LoopbackPeer peer([](const std::string&) {
        return PeerAnswer{"HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(30000, 'q'), false, 0, 2000};
    });
    HttpFile f;
    ASSERT_EQ(f.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/big"), 0);
    std::vector<char> buf(70000);
    int total = 0, n;
    while ((n = f.Read(buf.data(), static_cast<int>(buf.size()))) > 0)
        total += n;
    EXPECT_EQ(total, 30000);
    EXPECT_EQ(n, -1);    // the peer stalled: a time-out, not the end
}

TEST_F(HttpFileTest, LogLinesMaskSecretsAndEscapeTheHeadersTheServerSent)
{
    const std::string cookie = "sendrasessionid=0123456789abcdef0123456789abcdef";
    LoopbackPeer peer([&](const std::string&) {
        return PeerAnswer{"HTTP/1.0 200 OK\r\nSet-Cookie: " + cookie +
                              "\r\nX-Note: a\r\n[2026-03-10 12:00:00] CRITICAL forged\r\nContent-Length: 2\r\n\r\nok",
                          false, 0, 0};
    });
    // The log file outlives a run: only what this test adds is judged.
    const size_t logStart = ReadFile(theLog->currentPath()).size();
    for (int expected : {0, -1}) {
        // The second answer fails, so the failure line is judged too.
        if (expected == -1)
            peer.SetHandler([&](const std::string&) {
                return PeerAnswer{"HTTP/1.0 403 Forbidden\r\nSet-Cookie: " + cookie +
                                      "\r\n[2026-03-10 12:00:00] CRITICAL forged\r\n\r\n",
                                  false, 0, 0};
            });
        HttpFile f;
        EXPECT_EQ(f.Open("http://127.0.0.1:" + std::to_string(peer.Port()) + "/namelist?key=roomKeySecretValue"),
                  expected);
        f.Close();
        const std::string log = ReadFile(theLog->currentPath()).substr(logStart);
        EXPECT_NE(log.find("HttpFile Page Read 127.0.0.1:" + std::to_string(peer.Port()) + "/namelist?key="),
                  std::string::npos);
        EXPECT_EQ(log.find("roomKeySecretValue"), std::string::npos);
        EXPECT_EQ(log.find("0123456789abcdef0123456789abcdef"), std::string::npos);
        // A header line from the server cannot pass for an entry of its own.
        EXPECT_EQ(log.find("\n[2026-03-10 12:00:00] CRITICAL forged"), std::string::npos);
        EXPECT_EQ(log.find("\r\n[2026"), std::string::npos);
    }
}

// A thread that owns a download must be able to end it while the server
// has taken the request and stays silent (a wait of two minutes): once the
// owner sets the stop flag, the wait gives up within a fraction of a second.
// The server here is a bare listening socket read by the test itself.
TEST_F(HttpFileTest, AStopFlagEndsAWaitOnASilentServer)
{
    struct Case {
        const char* stage;
        std::string answer;   // sent once the request is in; then silence
    };
    const Case cases[] = {
        {"waiting for the headers", ""},
        {"waiting for the rest of the body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        const char* stage = nullptr;
        const int listener = zv::OpenTcpListener("127.0.0.1", 0, 4, &stage);
        ASSERT_GE(listener, 0);
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<int> opened{99};
        int lastRead = 99;
        std::thread owner([&] {
            HttpFile f;
            f.SetStop(&stop);
            opened = f.Open("http://127.0.0.1:" + std::to_string(zv::LocalPort(listener)) + "/chat_handler");
            char buf[256];
            if (opened == 0)
                while ((lastRead = f.Read(buf, sizeof buf)) > 0) {
                }
            done = true;
        });
        // The whole request is in: the download now waits on the server.
        ASSERT_EQ(zv::WaitReadable(listener, 10000), 1);
        const int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && zv::WaitReadable(peer, 10000) == 1) {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<size_t>(n));
        }
        ASSERT_NE(request.find("\r\n\r\n"), std::string::npos);
        if (!c.answer.empty()) {
            ASSERT_EQ(zv::SendAll(peer, c.answer.data(), c.answer.size(), 5000), 0);
            // The headers are read: the download waits for the rest.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (opened == 99 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(done);

        const auto stopped = std::chrono::steady_clock::now();
        stop = true;
        owner.join();
        const auto took = std::chrono::steady_clock::now() - stopped;
        EXPECT_LT(took, std::chrono::seconds(5)) << "the wait runs for two minutes without the flag";
        if (c.answer.empty()) {
            EXPECT_EQ(opened, -1);
        } else {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(lastRead, -1);   // given up, not the end of the body
        }
        ::close(peer);
        ::close(listener);
    }
}
