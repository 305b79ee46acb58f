// "/Jobs" served by our own HTTP server on a loopback port, asked by a raw
// client: the list (escaped, secrets masked), one job, an update, the
// counters.
#include <chrono>
#include <memory>

#include <sys/socket.h>

#include "HttpServer.h"
#include "JobServlet.h"
#include "JobTestEnv.h"
#include "LoopbackPeer.h"
#include "ZvSocket.h"

using namespace jobs_test;

namespace {

std::string Exchange(int port, const std::string& request)
{
    int fd = zv::ConnectTcp("127.0.0.1", port, 5000);
    if (fd < 0)
        return std::string();
    zv::SendAll(fd, request.data(), request.size(), 5000);
    std::string reply;
    char buf[4096];
    while (zv::WaitReadable(fd, 5000) == 1) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<size_t>(n));
    }
    zv::CloseSocket(fd);
    return reply;
}

std::string Body(const std::string& reply)
{
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

} // namespace

class JobServletTest : public JobEnv
{
protected:
    void SetUp() override
    {
        JobEnv::SetUp();
        HttpServerTimings t;
        t.startDelayMs = 0;
        server.setTimings(t);
        server.setBindAddress("127.0.0.1");
        servlet = std::make_unique<JobServlet>(*queue);
        server.registerServlet("/Jobs", servlet.get());   // the server only borrows it
        ASSERT_TRUE(server.start(0));
        ASSERT_TRUE(server.waitUntilListening(5000));
        port = server.listeningPort();
    }
    void TearDown() override
    {
        server.stop();
        servlet.reset();
        JobEnv::TearDown();
    }

    std::string Get(const std::string& target)
    {
        return Exchange(port, "GET " + target + " HTTP/1.0\r\n\r\n");
    }
    std::string Post(const std::string& form)
    {
        return Exchange(port, "POST /Jobs HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    }

    std::unique_ptr<JobServlet> servlet;
    HttpServer server;
    int port = 0;
};

TEST_F(JobServletTest, ListEscapesTextsAndMasksWebhookSecrets)
{
    Job* hook = new Job(1, "https://hooks.example.com/services/T0/B0/XyZsecret");
    hook->SetHeaders("Content-type: application/json\r\nAuthorization: Bearer tok123\r\n");
    hook->SetContents("{text: \"<b>help</b> & 'now'\"}");
    hook->Submit(false);
    Job* plain = new Job(30, "http://10.1.1.5/pingmsg?a=1&b=<x>");
    plain->SetOrdered(true);
    plain->Submit(false);
    now += 12;
    const std::string page = Body(Get("/Jobs"));
    EXPECT_NE(page.find("<TH>Key</TH><TH>Age (secs)</TH>"), std::string::npos);
    EXPECT_EQ(page.find("XyZsecret"), std::string::npos);
    EXPECT_EQ(page.find("tok123"), std::string::npos);
    EXPECT_NE(page.find("<TD>https://hooks.example.com/****</TD>"), std::string::npos);
    EXPECT_NE(page.find("{text: &quot;&lt;b&gt;help&lt;/b&gt; &amp; &#39;now&#39;&quot;}"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD><A href=/Jobs?key=1>1</A></TD><TD>12</TD>"), std::string::npos);
    EXPECT_NE(page.find("<TD>30</TD><TD>N</TD><TD>Y</TD><TD>http://10.1.1.5/pingmsg?a=1&amp;b=&lt;x&gt;</TD>"),
              std::string::npos);
}

TEST_F(JobServletTest, ShowsOneJobOrSaysItIsMissing)
{
    (new Job(45, "http://10.1.1.5/x?a=1"))->Submit(false);
    std::string page = Body(Get("/Jobs?key=0"));
    EXPECT_NE(page.find("<INPUT TYPE=HIDDEN NAME=\"key\" VALUE=\"0\">"), std::string::npos);
    EXPECT_NE(page.find("<INPUT TYPE=TEXT NAME=\"wait\" VALUE=\"45\" SIZE=5></TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<INPUT TYPE=TEXT NAME=\"ordered\" VALUE=\"N\" SIZE=1</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<TEXTAREA NAME=\"parm0\" ROWS=20 COLS=60>http://10.1.1.5/x?a=1</TEXTAREA>"),
              std::string::npos);
    EXPECT_NE(page.find("</TABLE</FORM>"), std::string::npos);
    EXPECT_NE(Body(Get("/Jobs?key=7")).find("<H3>Key 7 not found</H3>"), std::string::npos);
}

TEST_F(JobServletTest, UpdateAppliesTheFormMarksTheRowAndRedirects)
{
    Job* j = new Job(1, "http://10.1.1.5/x");
    j->SetOrdered(true);
    j->Submit(true);
    const std::string reply = Post("key=0&SUBMIT=Update&wait=-5&done=Y&ordered=NO&parm0=http%3a%2f%2f10.1.1.5%2fx");
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 302");
    EXPECT_NE(reply.find("Location: /Jobs?key=0"), std::string::npos);
    Job::Snapshot s = Snapshots().at(0);
    EXPECT_EQ(s.maxWait, 300);
    EXPECT_TRUE(s.done);
    EXPECT_TRUE(s.ordered);            // "NO" is not one character
    EXPECT_EQ(s.parms[0], "http://10.1.1.5/x");
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C"}));

    // "N" makes it undone in memory only.
    Post("key=0&SUBMIT=Update&wait=9&done=n&ordered=n&parm0=http%3a%2f%2f10.1.1.6%2fy");
    s = Snapshots().at(0);
    EXPECT_FALSE(s.done);
    EXPECT_FALSE(s.ordered);
    EXPECT_EQ(s.maxWait, 9);
    EXPECT_EQ(s.parms[0], "http://10.1.1.6/y");
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C"}));
}

TEST_F(JobServletTest, UrlWithALineBreakIsRefusedAndAMaskedUrlMeansUnchanged)
{
    (new Job(1, "http://10.1.1.5/x"))->Submit(false);
    const size_t before = Occurrences(LogText(), "Parm0 has newline in it");
    Post("key=0&SUBMIT=Update&wait=1&parm0=http%3a%2f%2f10.1.1.5%2fx%0d%0aX-Evil%3a+1%0a");
    EXPECT_EQ(Snapshots().at(0).parms[0], "http://10.1.1.5/x");
    EXPECT_EQ(Occurrences(LogText(), "Parm0 has newline in it") - before, 3u);

    Job* hook = new Job(1, "https://hooks.example.com/services/T0/B0/XyZsecret");
    hook->SetHeaders("Content-type: application/json\r\n");
    hook->Submit(false);
    // The form shows the masked URL; posting it back keeps the real one.
    std::string page = Body(Get("/Jobs?key=1"));
    EXPECT_EQ(page.find("XyZsecret"), std::string::npos);
    Post("key=1&SUBMIT=Update&wait=1&parm0=https%3a%2f%2fhooks.example.com%2f****");
    EXPECT_EQ(Snapshots().at(1).parms[0], "https://hooks.example.com/services/T0/B0/XyZsecret");
}

TEST_F(JobServletTest, StatusAnswersTheCountersOfTheLastScan)
{
    (new Job(1, "https://a/b"))->Submit(false);    // fails at every try
    (new Job(1, "http://127.0.0.1:1/c"))->Submit(false);
    queue->ScanJobs();
    (new Job(1, "http://127.0.0.1:1/d"))->Submit(false);
    queue->ScanJobs();
    EXPECT_EQ(Body(Get("/Jobs?cmd=GETSTATUS")), "totaljobs=3\njobscompleted=0\njobsfailed=2\njobspending=1\n");
}

TEST_F(JobServletTest, PageReadsWhileTheThreadTriesTheSameJobs)
{
    // The job thread keeps trying 20 failing jobs (their lastRun, done flag
    // and reply change with every try) while the page lists them.
    LoopbackPeer peer([](const std::string&) { return PeerAnswer{"HTTP/1.0 404 Not Found\r\n\r\nno", false, 0, 0}; });
    queue->SetClock(nullptr);
    queue->SetWaits(10, 10);
    for (int i = 0; i < 20; ++i)
        (new Job(0, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/j" + std::to_string(i)))->Submit(false);
    queue->Start();
    JobServlet servlet(*queue);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; (round < 100 || peer.Count() < 40) && std::chrono::steady_clock::now() < deadline; ++round) {
        HttpServletRequest request("GET /Jobs HTTP/1.0\r\n\r\n", "127.0.0.1");
        std::string body;
        HttpServletResponse response(body);
        servlet.doGet(request, response);
        size_t rows = 0;
        for (size_t at = body.find("<TR><TD>"); at != std::string::npos; at = body.find("<TR><TD>", at + 1))
            ++rows;
        ASSERT_EQ(rows, 20u);
    }
    EXPECT_GE(peer.Count(), 40u);
    queue->Stop();
}
