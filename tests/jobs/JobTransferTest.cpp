// One try of a job against a raw loopback peer: the exact request bytes,
// how the reply is judged, the proof, the completion row, the host filter,
// heartbeat-reply commands, large requests and endless replies.

#include "Digest.h"
#include "RoomInfo.h"
#include "JobTestEnv.h"
#include "LogEntries.h"
#include "LoopbackPeer.h"
#include "WaitUntil.h"

using namespace jobs_test;

namespace {

// The header block every plain job sends after its request line, compared byte for byte below; its
// length is pinned at 412 by the first test, so any edit to it must match the sender exactly.
const std::string kFixedBlock =
    "Host: 127.0.0.1:6258\r\n"
    "Connection: keep-alive\r\n"
    "Cache-Control: max-age = 0\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "DNT: 1\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/67.0.3396.87 Safari/537.36\r\n"
    "Accept: text/html, application/xhtml+xml, application/xml; q = 0.9, image/webp, image/apng, */*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Accept-Language: en-US,en;q=0.9\r\n";

// Joins the peer's port and a path after a single '/', so callers pass the path without a leading
// slash.
std::string Url(int port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
}

} // namespace

// Fixture that drives single tries of jobs against the queue, database and log that JobEnv
// provides.
class JobTransferTest : public JobEnv
{
protected:
    void TearDown() override
    {
        // The reply wait limit is shared state that some tests lower or raise; resetting it to 0
        // before the base teardown keeps it from carrying into the next test.
        SetJobReplyWaitMs(0);
        JobEnv::TearDown();
    }

    // Queues one job, tries it once, and returns the try's result.
    int TryOnce(Job* job, bool persist = false, bool memoryOnly = false)
    {
        // The newest job is taken from the back of the queue's list before Run makes exactly one
        // try; the tests below expect Run to return 0 for a delivered job and -1 otherwise.
        job->Enqueue(persist, memoryOnly);
        int result = -2;
        queue->WithJobs([&](std::list<Job*>& jobs) { target = jobs.back(); });
        result = target->Run(*queue);
        return result;
    }

    // Job of the last TryOnce, kept so tests can read its reply, state and key after the try; the
    // fixture never deletes it.
    Job* target = nullptr;
};

TEST_F(JobTransferTest, GetCarriesTheFixedHeaderBlockAndTheHelloWorldBody)
{
    // Pinning the size makes an accidental edit of the block fail here, before the longer request
    // comparison.
    ASSERT_EQ(kFixedBlock.size(), 412u);
    LoopbackPeer peer([](const std::string&) { return HttpOk("x"); });
    EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "scoreevent?x=1"))), 0);
    ASSERT_EQ(peer.Count(), 1u);
    // Even a GET carries a body: "Hello World\r\n" is 11 + 2 = 13 bytes, hence Content-Length 13.
    EXPECT_EQ(peer.Requests()[0],
              "GET /scoreevent?x=1 HTTP/1.0\r\n" + kFixedBlock + "Content-Length: 13\r\n\r\nHello World\r\n");
}

TEST_F(JobTransferTest, PostSendsItsOwnHeadersAndTheContentLength)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    Job* j = new Job(1, Url(peer.Port(), "services/T0/B0/secret"));
    j->SetHeaders("Content-type: application/json\r\n");
    j->SetContents("{}");
    EXPECT_EQ(TryOnce(j), 0);
    // With its own headers set, the job sends them in place of the fixed block, and the contents
    // "{}" give Content-Length 2.
    EXPECT_EQ(peer.Requests().at(0),
              "POST /services/T0/B0/secret HTTP/1.0\r\nContent-type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    // The webhook's path is its secret: the log shows the host only.
    EXPECT_EQ(LogText().find("T0/B0/secret"), std::string::npos);
    EXPECT_NE(LogText().find("/****"), std::string::npos);
}

TEST_F(JobTransferTest, UrlWithoutPathRequestsTheRootAndPortOverrideRedirectsEveryJob)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    EXPECT_EQ(TryOnce(new Job(1, "http://127.0.0.1:" + std::to_string(peer.Port()))), 0);
    // A URL that ends at the port still yields a request for "/".
    EXPECT_EQ(RequestLine(peer.Requests().at(0)), "GET / HTTP/1.0");

    // With this setting the next job reaches the peer even though its URL names port 1; only the
    // path is taken from the URL.
    SetSetting("/Jobs/PortOverride", std::to_string(peer.Port()));
    EXPECT_EQ(TryOnce(new Job(1, "http://127.0.0.1:1/elsewhere")), 0);
    EXPECT_EQ(RequestLine(peer.Requests().at(1)), "GET /elsewhere HTTP/1.0");
}

TEST_F(JobTransferTest, RequestLargerThanTheOldBufferIsSentWhole)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    // 300000 bytes need many of the peer's 65536-byte reads, so both whole sending and the peer's
    // reassembly are exercised; the braces mark the first and last byte, so a cut or shifted body
    // fails the tail comparison.
    std::string contents(300000, 'z');
    contents.front() = '{';
    contents.back() = '}';
    Job* j = new Job(1, Url(peer.Port(), "big"));
    j->SetContents(contents);
    EXPECT_EQ(TryOnce(j), 0);
    const std::string request = peer.Requests().at(0);
    ASSERT_GE(request.size(), contents.size());
    // The body must be exactly the last contents.size() bytes of the request.
    EXPECT_EQ(request.substr(request.size() - contents.size()), contents);
    EXPECT_NE(request.find("Content-Length: 300000\r\n\r\n"), std::string::npos);
}

TEST_F(JobTransferTest, StatusLineDecidesSuccess)
{
    // reply is sent as it is, drop closes the connection without answering, and result is what the
    // try must return.
    struct Case { const char* reply; bool drop; int result; };
    // As these cases show, success needs an "HTTP/" status line with code 200 and the reason OK in
    // any letter case; any other code or reason, a line without the protocol word, an empty reply
    // and a dropped connection all give -1.
    const Case cases[] = {
        {"HTTP/1.1 200 ok\r\n\r\n", false, 0},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false, 0},
        {"HTTP/1.0 404 Not Found\r\n\r\n", false, -1},
        {"HTTP/1.0 200 Fine\r\n\r\n", false, -1},
        {"HTTP/1.0 500 OK\r\n\r\n", false, -1},
        {"200 OK\r\n\r\n", false, -1},
        {"", false, -1},
        {"", true, -1},
    };
    for (const Case& c : cases) {
        // The peer lives for one iteration only, so each case gets its own port and handler.
        LoopbackPeer peer([&](const std::string&) { return PeerAnswer{c.reply, c.drop, 0, 0}; });
        EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "s"))), c.result) << "reply '" << c.reply << "'";
        EXPECT_EQ(target->IsDone(), c.result == 0);
        // The last-run time is set even when the try fails.
        EXPECT_NE(target->GetLastRun(), 0);
    }
}

TEST_F(JobTransferTest, ReplyCutOffByTheWaitLimitIsJudgedOnWhatArrived)
{
    // The peer holds its line for a quarter of an hour: the try ends at the
    // wait limit while the peer still holds it.
    SetJobReplyWaitMs(200);
    // holdMs 900000 is 15 minutes; the 200 ms wait limit ends the try long before that, and the
    // 200 OK status line that already arrived decides success.
    LoopbackPeer peer([](const std::string&) { return PeerAnswer{"HTTP/1.0 200 OK\r\n\r\npartial", false, 0, 900000}; });
    {
        zv_test::HangGuard guard("a try against a peer that holds its line");
        EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "slow"))), 0);
    }
    // No connection has been closed yet, which proves the try ended at the wait limit rather than
    // at the peer's close.
    EXPECT_EQ(peer.Closed(), 0);
    // The stored reply is exactly the bytes received before the limit.
    EXPECT_EQ(target->GetReply(), "HTTP/1.0 200 OK\r\n\r\npartial");
    // Stop ends the peer's 20 ms hold loop early, so the test does not wait out the hold.
    peer.Stop();
}

TEST_F(JobTransferTest, EndlessReplyStopsAtTheCapInsteadOfReadingForever)
{
    // The peer keeps the connection open after 20 MB for longer than the
    // reply wait limit; the try must end at the cap, while the peer still
    // holds the connection, not at the limit or the close.
    SetJobReplyWaitMs(600000);
    // 20 MiB of body after the status line; the checks place the cap between 16 MiB and this size,
    // and the 600000 ms limit keeps the wait limit from ending the try first.
    std::string huge = "HTTP/1.0 200 OK\r\n\r\n" + std::string(20 * 1024 * 1024, 'x');
    LoopbackPeer peer([&](const std::string&) { return PeerAnswer{huge, false, 0, 900000}; });
    // Still 0, because the kept prefix starts with a 200 OK status line.
    EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "flood"))), 0);
    EXPECT_EQ(peer.Closed(), 0);
    EXPECT_GE(target->GetReply().size(), 16u * 1024 * 1024);
    EXPECT_LT(target->GetReply().size(), huge.size());
    peer.Stop();
}

TEST_F(JobTransferTest, JobCompletesOnlyWithTheExpectedProofInAnyCase)
{
    // The expected proof is the Base64 form of a SHA-1 digest: 20 bytes give 28 characters.
    std::unique_ptr<Sha1Context> c(newSha1FromText("nonce-and-key"));
    const std::string proof = sha1Base64(c.get());
    // The lower-case and upper-case copies show that the proof is compared without regard to case.
    std::string lower = proof, upper = proof;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // withProof puts the expected proof in parameter 1; memoryOnly enqueues the job without a
    // table row; state is the row's expected state, or null when no row may exist.
    struct Case { std::string body; bool withProof; bool memoryOnly; int result; const char* state; };
    // Both a 27-character prefix and a wrong 28-character value fail, so the whole proof must
    // match.
    const Case cases[] = {
        {"sha1sum=" + proof + "\n", true, false, 0, "C"},
        {"sha1sum=" + lower + "\n", true, false, 0, "C"},
        {"sha1sum=" + upper, true, false, 0, "C"},
        {"no proof here\n", true, false, -1, "A"},
        {"sha1sum=" + proof.substr(0, 27) + "\n", true, false, -1, "A"},
        {"sha1sum=AAAAAAAAAAAAAAAAAAAAAAAAAAA=\n", true, false, -1, "A"},
        // A memory-only job (a resent event) is checked the same way and
        // never marked in the table.
        {"sha1sum=" + lower + "\n", true, true, 0, nullptr},
        {"no proof here\n", true, true, -1, nullptr},
        {"sha1sum=AAAAAAAAAAAAAAAAAAAAAAAAAAA=\n", true, true, -1, nullptr},
        // A job without a proof (a heartbeat) is delivered on the 200 alone.
        {"no proof here\n", false, true, 0, nullptr},
        {"sha1sum=AAAAAAAAAAAAAAAAAAAAAAAAAAA=\n", false, false, 0, "C"},
    };
    int n = 0;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.body);
        LoopbackPeer peer([&](const std::string&) { return HttpOk(cs.body); });
        // A distinct query in each case gives every log line its own URL, so the verdict search
        // cannot match an earlier case.
        const std::string url = Url(peer.Port(), "scoreevent?n=" + std::to_string(n));
        Job* j = new Job(1, url);
        if (cs.withProof)
            j->SetParm(1, proof);
        // Only log text written after this offset belongs to the current case.
        const size_t logStart = LogText().size();
        // A stored job is enqueued with persist set and memoryOnly clear, and a memory-only job
        // the other way round.
        EXPECT_EQ(TryOnce(j, !cs.memoryOnly, cs.memoryOnly), cs.result);
        EXPECT_EQ(target->IsDone(), cs.result == 0);
        // In the cases, "C" marks a completed row and "A" a row that is still waiting.
        auto rows = QueryRows(dbPath, "select state from jobs where jobkey=" + std::to_string(target->GetKey()));
        if (cs.state)
            EXPECT_EQ(rows, (std::vector<std::string>{cs.state}));
        else
            EXPECT_TRUE(rows.empty());
        // The log's verdict is the proof's: "completed" only for a delivered
        // job, else a warning that the job goes out again.
        const std::string log = LogText().substr(logStart);
        EXPECT_EQ(zvtest::LoggedMessages(log, "INFO", "Job " + url + " completed\n").size(),
                  cs.result == 0 ? 1u : 0u) << log;
        // Counting every " completed" catches a second completion line that the exact-message
        // check would miss.
        EXPECT_EQ(Occurrences(log, " completed"), cs.result == 0 ? 1u : 0u) << log;
        EXPECT_EQ(zvtest::LoggedMessages(log, "WARNING",
                                         "Job " + url +
                                             " was answered without the expected proof and will be sent again\n")
                      .size(),
                  cs.result == 0 ? 0u : 1u)
            << log;
        ++n;
    }
}

TEST_F(JobTransferTest, CheckReplyTakesTheFirstProofOfAtMost28Characters)
{
    // proof is what CheckReply must return after a try against a peer that sends reply as it
    // stands.
    struct Case { std::string reply; std::string proof; };
    // As these cases show, the proof is the text after the first "sha1sum=", cut at 28 characters
    // or at an embedded NUL, with spaces and any later "sha1sum=" kept; without the marker the
    // result is "badbadbad".
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nsha1sum=abc", "abc"},
        {"sha1sum=0123456789012345678901234567890123", "0123456789012345678901234567"},
        {"x sha1sum=first sha1sum=second", "first sha1sum=second"},
        {"no proof", "badbadbad"},
        {std::string("sha1sum=ab\0cd", 13), "ab"},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer([&](const std::string&) { return PeerAnswer{c.reply, false, 0, 0}; });
        // The try's result is ignored; only the reply it stored is inspected.
        TryOnce(new Job(1, Url(peer.Port(), "r")));
        EXPECT_EQ(target->CheckReply(), c.proof) << c.reply;
    }
}

TEST_F(JobTransferTest, JobsForAnotherServerAreGivenUpWithoutTrafficButWebhooksGoOut)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    const std::string port = std::to_string(peer.Port());
    // As the cases below show, once a server host is set, a job for another host is given up,
    // while localhost and a job carrying its own headers still go out.
    SetJobServerHost("10.1.1.5");
    // Another host: done at once, no connection, the row keeps state "A".
    EXPECT_EQ(TryOnce(new Job(1, "http://127.0.0.1:" + port + "/x"), true), 0);
    EXPECT_TRUE(target->IsDone());
    EXPECT_EQ(peer.Count(), 0u);
    // Given up is not completed: the job is done in memory, yet its row stays "A".
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"A"}));

    // localhost in any case is always sent.
    EXPECT_EQ(TryOnce(new Job(1, "http://LOCALHOST:" + port + "/x")), 0);
    // The localhost job, written in upper case, reached the peer.
    EXPECT_EQ(peer.Count(), 1u);

    // A webhook post carries its own header block: it goes to its host.
    Job* hook = new Job(1, "http://127.0.0.1:" + port + "/hook");
    hook->SetHeaders("Content-type: application/json\r\n");
    hook->SetContents("{text: \"help\"}");
    EXPECT_EQ(TryOnce(hook, true), 0);
    EXPECT_EQ(peer.Count(), 2u);
    // Request index 1 is the webhook, since the given-up job sent nothing.
    EXPECT_EQ(RequestLine(peer.Requests()[1]), "POST /hook HTTP/1.0");
}

TEST_F(JobTransferTest, ServerHostWithPortReachesThatPortThroughTheEncodedUrl)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    const std::string port = std::to_string(peer.Port());
    // What a station builds from "/Tournament/IpName" = "127.0.0.1:<port>".
    SetJobServerHost("127.0.0.1:" + port);
    EXPECT_EQ(TryOnce(new Job(1, "http://127.0.0.1%3a" + port + "/pingmsg?x=1")), 0);
    ASSERT_EQ(peer.Count(), 1u);
    EXPECT_EQ(RequestLine(peer.Requests()[0]), "GET /pingmsg?x=1 HTTP/1.0");
}

TEST_F(JobTransferTest, OtherSchemesAndBrokenUrlsFailAtEveryTry)
{
    // https, ftp and a text with no scheme are all refused; the job stays not done, so it fails
    // again at every try.
    for (const char* url : {"https://127.0.0.1/x", "localhost", "ftp://127.0.0.1/"}) {
        EXPECT_EQ(TryOnce(new Job(1, url)), -1) << url;
        EXPECT_FALSE(target->IsDone());
    }
    // ".invalid" is a reserved name that never resolves, so the host lookup fails.
    EXPECT_EQ(TryOnce(new Job(1, "http://no-such-host.invalid/x")), -1);
    // Nothing listens on this port.
    LoopbackPeer closed([](const std::string&) { return HttpOk(""); });
    // Once the peer stops, its port is free and the connection is refused.
    int port = closed.Port();
    closed.Stop();
    EXPECT_EQ(TryOnce(new Job(1, "http://127.0.0.1:" + std::to_string(port) + "/x")), -1);
}

TEST_F(JobTransferTest, LogLinesMaskSecretsAndEscapeWhatTheReceiverSent)
{
    // A cookie value that the receiver sets; it must not appear in the log.
    const std::string cookie = "ZVSESSION=0123456789abcdef0123456789abcdef";
    LoopbackPeer peer([&](const std::string&) {
        // After the body the reply puts a line break before text shaped like a log entry.
        return PeerAnswer{"HTTP/1.0 200 OK\r\nSet-Cookie: " + cookie + "\r\n\r\nok\r\n[forged] CRITICAL x\n", false, 0};
    });
    EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "scoreevent?password=pwSecretValue&x=1"))), 0);
    const std::string log = LogText();
    // The texts before the values stay; the values do not reach the log.
    EXPECT_NE(log.find("HTTP Page Read 127.0.0.1:" + std::to_string(peer.Port()) + "/scoreevent?password="),
              std::string::npos);
    EXPECT_EQ(log.find("pwSecretValue"), std::string::npos);
    EXPECT_EQ(log.find(cookie), std::string::npos);
    // The receiver's line breaks cannot start an entry of their own.
    EXPECT_EQ(log.find("\n[forged]"), std::string::npos);
    // The receiver's CR LF is logged as the four characters \r\n, so the forged text stays on the
    // same log line.
    EXPECT_NE(log.find("\\r\\n[forged]"), std::string::npos);
}

TEST_F(JobTransferTest, HostThatDecodesToALineBreakCannotForgeAnEntry)
{
    // The host part is URL-decoded before it is used (and cut at its first
    // ":"), so the forged line has none.
    const size_t logStart = LogText().size();
    // "%0d%0a" decodes to CR LF inside the host; the host has no ':', so the whole decoded text is
    // taken as the host, and the failed lookup gives -1.
    EXPECT_EQ(TryOnce(new Job(1, "http://nowhere%0d%0a[2026-03-10 12.00.00] CRITICAL forged/x")), -1);
    const std::string log = LogText().substr(logStart);
    // The failed lookup is logged with CR and LF escaped.
    EXPECT_NE(log.find("Unable to find host nowhere\\r\\n[2026-03-10 12.00.00] CRITICAL forged"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[2026-03-10 12.00.00] CRITICAL forged"), std::string::npos);
}

TEST_F(JobTransferTest, IllegalJobLineMasksTheUrl)
{
    // ownHeaders sets a header block before the try; hidden must be absent from the log and shown
    // present.
    struct Case { const char* url; bool ownHeaders; const char* hidden; const char* shown; };
    // Neither URL has a scheme, so both are illegal; a job with its own headers is masked whole as
    // "****", while a plain one keeps its text up to "password=".
    const Case cases[] = {
        {"hooks.example/services/T1/B1/hookSecretPath", true, "hookSecretPath", "Illegal job ****"},
        {"scoreevent?password=pwSecretValue", false, "pwSecretValue", "Illegal job scoreevent?password="},
    };
    for (const Case& c : cases) {
        Job* j = new Job(1, c.url);
        if (c.ownHeaders)
            j->SetHeaders("Content-type: application/json\r\n");
        EXPECT_EQ(TryOnce(j), -1) << c.url;
        const std::string log = LogText();
        EXPECT_EQ(log.find(c.hidden), std::string::npos) << c.url;
        EXPECT_NE(log.find(c.shown), std::string::npos) << c.url;
    }
}

TEST_F(JobTransferTest, HeartbeatReplyQueuesOnlyResendCommandsForTheLocalServer)
{
    // resend1 holds '+' and "%2f" escapes, which must reach the queued URL unchanged.
    const std::string resend1 = "quizzes?cmd=Resend&tournament=Spring+Meet&division=Junior&room=R%2f1&round=3";
    const std::string resend2 = "quizzes?cmd=Resend&tournament=T&division=D&room=R&round=1";
    // The body has a blank line with a leading space, a Jobs command, a resend with an extra
    // "/../" field and a last line with no line end; only resend1 and resend2 qualify.
    const std::string body = "\r\n " + resend1 + "\r\nJobs?key=1&SUBMIT=x&done=Y\n" + resend2 +
                             "\nquizzes?cmd=Resend&tournament=T&division=D&room=R&round=1&x=/../y\nunfinished";
    LoopbackPeer peer([&](const std::string&) { return HttpOk(body); });
    EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "pingmsg?bldgroom=x"))), 0);
    std::vector<std::string> urls;
    std::vector<Job::Snapshot> all = Snapshots();
    // Snapshot 0 is the heartbeat job itself, so the queued commands start at index 1.
    for (size_t i = 1; i < all.size(); ++i) {
        urls.push_back(all[i].parms[0]);
        // Each queued command has maxWait 1 and is unordered.
        EXPECT_EQ(all[i].maxWait, 1);
        EXPECT_FALSE(all[i].ordered);
    }
    // Commands go to the local server at localhost:6258, with the line appended as it stands.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://localhost:6258/" + resend1, "http://localhost:6258/" + resend2}));
    // The table is empty also because the heartbeat itself was enqueued without persist.
    EXPECT_TRUE(JobRows().empty());   // reply commands are not stored

    // Only "pingmsg" replies carry commands.
    LoopbackPeer other([&](const std::string&) { return HttpOk(body); });
    EXPECT_EQ(TryOnce(new Job(1, Url(other.Port(), "helpmsg?x=1"))), 0);
    // Only the helpmsg job itself is added, because commands in its reply are ignored.
    EXPECT_EQ(Snapshots().size(), all.size() + 1);
}

TEST_F(JobTransferTest, ResendCommandsAsTheServerQueuesThemAreReplayed)
{
    RoomInfo::CreateMutex();
    RoomInfo room("key1", "Main Hall", "T", "D", "R", "1", "10.1.1.9");
    // These fields hold ', &, /, space and #, which the resend command must encode.
    room.QueueResend("O'Brien & Co", "Junior/Senior", "Room 3", "Top 12 #2");
    room.QueueResend("Spring", "D", "R", "1");
    // The heartbeat servlet's body: the commands, then one more line end.
    const std::string body = toNarrow(room.TakeCommands()) + "\n";
    LoopbackPeer peer([&](const std::string&) { return HttpOk(body); });
    EXPECT_EQ(TryOnce(new Job(1, Url(peer.Port(), "pingmsg?key=key1"))), 0);
    std::vector<Job::Snapshot> all = Snapshots();
    // The heartbeat plus one job for each queued resend.
    ASSERT_EQ(all.size(), 3u);
    // Worked encoding: "'" gives %27, "&" gives %26, "/" gives %2f, space gives + and "#" gives
    // %23, with lower-case hex.
    EXPECT_EQ(all[1].parms[0], "http://localhost:6258/quizzes?cmd=Resend&tournament=O%27Brien+%26+Co"
                               "&division=Junior%2fSenior&room=Room+3&round=Top+12+%232");
    EXPECT_EQ(all[2].parms[0], "http://localhost:6258/quizzes?cmd=Resend&tournament=Spring&division=D&room=R&round=1");
}

TEST(ReplyCommands, ResendShape)
{
    struct Case { const char* line; bool resend; };
    // As these cases show, a resend needs "Resend" in exact case, all four fields present though
    // they may be empty, no second cmd, no "/../" and only complete, valid %xx escapes; anything
    // else, the empty line included, is refused.
    const Case cases[] = {
        {"quizzes?cmd=Resend&tournament=T&division=D&room=R&round=1", true},
        {"quizzes?cmd=Resend&tournament=O%27Brien+%26+Co&division=&room=&round=", true},
        {"quizzes?cmd=resend&tournament=T&division=D&room=R&round=1", false},
        {"quizzes?cmd=Resend&tournament=T&division=D&room=R", false},
        {"quizzes?cmd=Resend&tournament=T&division=D&room=R&round=1&cmd=audit", false},
        {"quizzes?cmd=Resend&tournament=T/../x&division=D&room=R&round=1", false},
        {"quizzes?cmd=Resend&tournament=T&division=D&room=R&round=%zz", false},
        {"quizzes?cmd=Resend&tournament=T&division=D&room=R&round=%2", false},
        {"Jobs?key=1&SUBMIT=Update&done=Y", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsResendCommand(c.line), c.resend) << c.line;
}
