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

// Sends one raw request to the loopback port and collects the reply until a read returns nothing
// or WaitReadable stops answering 1 within 5000 ms. A failed connect returns an empty reply, so a
// test then sees an empty body.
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
    // The body starts after the first blank line; a reply without one, such as an empty reply,
    // yields an empty body.
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

} // namespace

// Each test gets the JobEnv queue served at "/Jobs" by a real HTTP server bound to 127.0.0.1.
// start(0) leaves the port for the server to choose, and the test reads it back once listening.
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
        // These ASSERTs end SetUp, so a server that never listens stops the test before any
        // request is sent.
        ASSERT_TRUE(server.start(0));
        ASSERT_TRUE(server.waitUntilListening(5000));
        port = server.listeningPort();
    }
    void TearDown() override
    {
        // Stopping comes first because the server borrows the servlet; the servlet is then
        // released before JobEnv deletes the queue it was built on.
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
        // Content-Length is taken from the form's size so the server reads exactly the posted
        // body.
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
    Job* form = new Job(5, "http://10.1.1.5/login");
    form->SetContents("user=ann&password=hunter2");
    form->Submit(false);
    now += 12;
    const std::string page = Body(Get("/Jobs"));
    // The page is open to every reader: a posted form's secrets are masked too.
    EXPECT_EQ(page.find("hunter2"), std::string::npos);
    // The posted form text has its "&" escaped and the password value masked.
    EXPECT_NE(page.find("<TD>user=ann&amp;password=****</TD>"), std::string::npos);
    EXPECT_NE(page.find("<TH>Key</TH><TH>Age (secs)</TH>"), std::string::npos);
    EXPECT_EQ(page.find("XyZsecret"), std::string::npos);
    EXPECT_EQ(page.find("tok123"), std::string::npos);
    EXPECT_NE(page.find("<TD>https://hooks.example.com/****</TD>"), std::string::npos);
    // In the contents the double quote, angle brackets, ampersand and single quote are each
    // escaped as an entity.
    EXPECT_NE(page.find("{text: &quot;&lt;b&gt;help&lt;/b&gt; &amp; &#39;now&#39;&quot;}"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD><A href=/Jobs?key=1>1</A></TD><TD>12</TD>"), std::string::npos);
    // Reads as wait 30, done N, ordered Y, then the URL with its "&" and angle brackets escaped.
    EXPECT_NE(page.find("<TD>30</TD><TD>N</TD><TD>Y</TD><TD>http://10.1.1.5/pingmsg?a=1&amp;b=&lt;x&gt;</TD>"),
              std::string::npos);
}

TEST_F(JobServletTest, ShowsOneJobOrSaysItIsMissing)
{
    (new Job(45, "http://10.1.1.5/x?a=1"))->Submit(false);
    // The first job submitted in a test is found under key 0.
    std::string page = Body(Get("/Jobs?key=0"));
    EXPECT_NE(page.find("<INPUT TYPE=HIDDEN NAME=\"key\" VALUE=\"0\">"), std::string::npos);
    EXPECT_NE(page.find("<INPUT TYPE=TEXT NAME=\"wait\" VALUE=\"45\" SIZE=5></TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<INPUT TYPE=TEXT NAME=\"ordered\" VALUE=\"N\" SIZE=1</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<TEXTAREA NAME=\"parm0\" ROWS=20 COLS=60>http://10.1.1.5/x?a=1</TEXTAREA>"),
              std::string::npos);
    EXPECT_NE(page.find("</TABLE</FORM>"), std::string::npos);
    // A key that no job holds gets a not-found heading naming that key.
    EXPECT_NE(Body(Get("/Jobs?key=7")).find("<H3>Key 7 not found</H3>"), std::string::npos);
}

TEST_F(JobServletTest, UpdateAppliesTheFormMarksTheRowAndRedirects)
{
    Job* j = new Job(1, "http://10.1.1.5/x");
    j->SetOrdered(true);
    j->Submit(true);
    // The job was made with a 1-second wait, yet after wait=-5 the test expects 300. done=Y
    // completes the job and ordered=NO is ignored. Submit(true) gave the job a database row, whose
    // state the test reads afterwards.
    const std::string reply = Post("key=0&SUBMIT=Update&wait=-5&done=Y&ordered=NO&parm0=http%3a%2f%2f10.1.1.5%2fx");
    // An accepted update answers with a 302 redirect back to the job's own page.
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
    // The row still reads C although the job is no longer done in memory.
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C"}));
}

TEST_F(JobServletTest, UrlWithALineBreakIsRefusedAndAMaskedUrlMeansUnchanged)
{
    (new Job(1, "http://10.1.1.5/x"))->Submit(false);
    const size_t before = Occurrences(LogText(), "Parm0 has newline in it");
    // The decoded parm0 holds CR and LF characters, so the URL is refused and the stored one kept;
    // this one post is expected to add three such log lines.
    Post("key=0&SUBMIT=Update&wait=1&parm0=http%3a%2f%2f10.1.1.5%2fx%0d%0aX-Evil%3a+1%0a");
    EXPECT_EQ(Snapshots().at(0).parms[0], "http://10.1.1.5/x");
    EXPECT_EQ(Occurrences(LogText(), "Parm0 has newline in it") - before, 3u);

    Job* hook = new Job(1, "https://hooks.example.com/services/T0/B0/XyZsecret");
    hook->SetHeaders("Content-type: application/json\r\n");
    hook->Submit(false);
    // The form shows the masked URL; posting it back keeps the real one.
    std::string page = Body(Get("/Jobs?key=1"));
    EXPECT_EQ(page.find("XyZsecret"), std::string::npos);
    // The masked text that the form showed for the hook, here under key 1, is posted back
    // unchanged.
    Post("key=1&SUBMIT=Update&wait=1&parm0=https%3a%2f%2fhooks.example.com%2f****");
    EXPECT_EQ(Snapshots().at(1).parms[0], "https://hooks.example.com/services/T0/B0/XyZsecret");
}

// Counters come from the last scan: after two scans over three failing jobs the test expects zero
// completed, two failed and one pending.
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
    // The fixed test clock is dropped for this test, and the queue's own thread is started so it
    // runs alongside the page reads.
    queue->SetClock(nullptr);
    queue->SetWaits(10, 10);
    for (int i = 0; i < 20; ++i)
        (new Job(0, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/j" + std::to_string(i)))->Submit(false);
    queue->Start();
    JobServlet servlet(*queue);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // At least 100 page reads are made, and more until the peer has served 40 requests, twice the
    // job count. The 20-second deadline ends the loop either way.
    for (int round = 0; (round < 100 || peer.Count() < 40) && std::chrono::steady_clock::now() < deadline; ++round) {
        HttpServletRequest request("GET /Jobs HTTP/1.0\r\n\r\n", "127.0.0.1");
        std::string body;
        HttpServletResponse response(body);
        // The servlet is called directly here, with no server in between, so reads overlap the
        // thread's tries as tightly as possible.
        servlet.doGet(request, response);
        size_t rows = 0;
        // Only job rows start with "<TR><TD>"; the header row uses TH cells, so a complete page
        // counts 20.
        for (size_t at = body.find("<TR><TD>"); at != std::string::npos; at = body.find("<TR><TD>", at + 1))
            ++rows;
        ASSERT_EQ(rows, 20u);
    }
    // Checks that the thread really tried the jobs while the page was being read.
    EXPECT_GE(peer.Count(), 40u);
    queue->Stop();
}

namespace {

// Runs one request straight through the servlet, as the server would for a
// peer at the given address.
std::string Serve(JobServlet& servlet, const std::string& text, const std::string& peer)
{
    HttpServletRequest request(text.c_str(), peer);
    std::string body;
    HttpServletResponse response(body);
    // Dispatches on the parsed method, as the server would, so GET requests never reach doPost.
    if (request.getMethod() == "POST")
        servlet.doPost(request, response);
    else
        servlet.doGet(request, response);
    return body;
}

std::string PostText(const std::string& form)
{
    return "POST /Jobs HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

} // namespace

// Each request below must be refused and leave both jobs unchanged: a GET never changes a job, an
// update from any peer other than loopback is refused, IPv4-mapped addresses included, and a
// webhook's new URL must keep scheme, host and port, with user-info forms refused. Each case must
// log exactly one refusal, and its page must never show the hook's URL secret or token.
TEST_F(JobServletTest, HostileRequestsLeaveTheRowAsItWas)
{
    const std::string hookUrl = "https://hooks.example.com/services/T0/B0/XyZsecret";
    Job* hook = new Job(7, hookUrl);
    hook->SetHeaders("Content-type: application/json\r\nAuthorization: Bearer tok123\r\nX-Api-Key: k9\r\n");
    hook->Submit(true);
    const std::string scoreUrl = "http://10.1.1.5/scoreevent?bldgroom=B&key=00000000663a1b2c0123456789abcdef0123456"
                                 "789abcdef&tk=Tkey&tn=T&nonce=42&s1s=abc%3D";
    (new Job(30, scoreUrl))->Submit(true);
    JobServlet servlet(*queue);
    const Job::Snapshot hookBefore = Snapshots().at(0);
    const Job::Snapshot scoreBefore = Snapshots().at(1);
    // Database rows are compared once all cases have run, so no refused change may reach the file
    // either.
    const std::vector<std::string> rowsBefore = JobRows();

    struct Case {
        const char* what;
        std::string request;
        const char* peer;
    };
    const Case cases[] = {
        {"GET marks done", "GET /Jobs?key=1&SUBMIT=1&done=Y&wait=5 HTTP/1.0\r\n\r\n", "127.0.0.1"},
        {"GET re-points a webhook", "GET /Jobs?key=0&SUBMIT=Update&parm0=http%3a%2f%2felsewhere%2f HTTP/1.0\r\n\r\n",
         "127.0.0.1"},
        {"GET from another computer", "GET /Jobs?key=1&SUBMIT=1&done=Y HTTP/1.0\r\n\r\n", "10.1.1.9"},
        {"POST from another computer", PostText("key=1&SUBMIT=Update&wait=5&done=Y&ordered=N"), "192.168.0.7"},
        {"POST from a mapped outside address", PostText("key=1&SUBMIT=Update&done=Y"), "::ffff:10.0.0.3"},
        {"webhook to another host", PostText("key=0&SUBMIT=Update&wait=5&parm0=https%3a%2f%2felsewhere.example%2fx"),
         "127.0.0.1"},
        {"webhook to another port", PostText("key=0&SUBMIT=Update&parm0=https%3a%2f%2fhooks.example.com%3a8443%2fx"),
         "127.0.0.1"},
        {"webhook to another scheme", PostText("key=0&SUBMIT=Update&parm0=http%3a%2f%2fhooks.example.com%2fx"),
         "127.0.0.1"},
        {"webhook through user-info", PostText("key=0&SUBMIT=Update&parm0=https%3a%2f%2fhooks.example.com%40evil%2fx"),
         "127.0.0.1"},
        // The sender reads "evil:443@hooks..." as host "evil", port 443.
        {"webhook host hidden before user-info",
         PostText("key=0&SUBMIT=Update&parm0=https%3a%2f%2fevil%3a443%40hooks.example.com%2fx"), "127.0.0.1"},
        {"edited URL still holding the mark",
         PostText("key=1&SUBMIT=Update&wait=5&parm0=http%3a%2f%2f10.1.1.5%2fscoreevent%3fkey%3d000000****%26tk%3dX"),
         "127.0.0.1"},
    };
    // The refusal count is read before each case so every case is checked for exactly one new
    // refusal line.
    for (const Case& c : cases) {
        const size_t refusals = Occurrences(LogText(), "Jobs page change refused");
        const std::string page = Serve(servlet, c.request, c.peer);
        const Job::Snapshot hookNow = Snapshots().at(0);
        const Job::Snapshot scoreNow = Snapshots().at(1);
        EXPECT_EQ(hookNow.parms[0], hookBefore.parms[0]) << c.what;
        EXPECT_EQ(hookNow.maxWait, hookBefore.maxWait) << c.what;
        EXPECT_EQ(scoreNow.parms[0], scoreBefore.parms[0]) << c.what;
        EXPECT_EQ(scoreNow.maxWait, scoreBefore.maxWait) << c.what;
        EXPECT_EQ(scoreNow.done, scoreBefore.done) << c.what;
        EXPECT_EQ(scoreNow.ordered, scoreBefore.ordered) << c.what;
        EXPECT_EQ(Occurrences(LogText(), "Jobs page change refused") - refusals, 1u) << c.what;
        EXPECT_EQ(page.find("XyZsecret"), std::string::npos) << c.what;
        EXPECT_EQ(page.find("tok123"), std::string::npos) << c.what;
    }
    // No case may have written to the database.
    EXPECT_EQ(JobRows(), rowsBefore);
    // Neither secrets nor the posted text's line structure reach the log.
    EXPECT_EQ(LogText().find("663a1b2c0123456789abcdef"), std::string::npos);
    EXPECT_EQ(LogText().find("tok123"), std::string::npos);

    // The status counters still answer a GET from anywhere.
    EXPECT_NE(Serve(servlet, "GET /Jobs?cmd=getstatus HTTP/1.0\r\n\r\n", "10.1.1.9").find("totaljobs="),
              std::string::npos);
}

TEST_F(JobServletTest, MaskedUrlPostedBackKeepsTheStoredOneAndAWebhookMayChangeItsPath)
{
    const std::string scoreUrl = "http://10.1.1.5/scoreevent?bldgroom=B&key=00000000663a1b2c0123456789abcdef0123456"
                                 "789abcdef&tk=Tkey&n=O%27Brien&nonce=42&s1s=abc%3D";
    (new Job(30, scoreUrl))->Submit(true);
    Job* hook = new Job(7, "https://hooks.example.com/services/T0/B0/XyZsecret");
    hook->SetHeaders("Authorization: Bearer tok123\r\n");
    hook->Submit(true);
    JobServlet servlet(*queue);

    // The form shows the masked URL; posted back as it came, with a new
    // wait, the stored URL stays byte for byte.
    const std::string page = Serve(servlet, "GET /Jobs?key=0 HTTP/1.0\r\n\r\n", "127.0.0.1");
    // The form escapes "&", masks the key value after its first six characters and masks tk whole,
    // while n keeps its stored percent-encoding.
    const std::string shown = "http://10.1.1.5/scoreevent?bldgroom=B&amp;key=000000****&amp;tk=****&amp;n=O%27Brien"
                              "&amp;nonce=42&amp;s1s=abc%3D";
    EXPECT_NE(page.find(shown), std::string::npos) << page;
    // This is the shown text form-encoded once more, %27 becoming %2527, so once decoded it
    // matches the shown text exactly. That match is what keeps the stored URL while the new wait
    // 77 still applies.
    const std::string masked = "http%3a%2f%2f10.1.1.5%2fscoreevent%3fbldgroom%3dB%26key%3d000000****%26tk%3d****"
                               "%26n%3dO%2527Brien%26nonce%3d42%26s1s%3dabc%253D";
    Serve(servlet, PostText("key=0&SUBMIT=Update&wait=77&parm0=" + masked), "127.0.0.1");
    EXPECT_EQ(Snapshots().at(0).parms[0], scoreUrl);
    EXPECT_EQ(Snapshots().at(0).maxWait, 77);

    // A webhook may move to another path on its own host.
    Serve(servlet, PostText("key=1&SUBMIT=Update&wait=7&parm0=https%3a%2f%2fHOOKS.example.com%3a443%2fnew"),
          "::1");
    EXPECT_EQ(Snapshots().at(1).parms[0], "https://HOOKS.example.com:443/new");
}
