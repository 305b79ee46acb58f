// The station's messages to its server: heartbeat and help URLs, the signed
// score-event upload checked by a verifier written from the server's rules
// against a loopback peer, the room key, and the name-list check-in and
// import.
#include <map>

#include "Digest.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "JobTestEnv.h"
#include "LogEntries.h"
#include "LoopbackPeer.h"
#include "ScheduleInfo.h"
#include "ScoreEventSigning.h"
#include "ScoreTable.h"
#include "Secrets.h"
#include "StationMessages.h"
#include "UrlCodec.h"

using namespace jobs_test;

namespace {

// The request builder and the verifier below both use this key; a different key must fail
// verification.
const char kSharedKey[] = "qzexfrvd80916803628014hjyxtbdgqwlpemxvnzqhb";

// The texts hold '&', spaces and '/', so the tests see each of them encoded in the URL.
RoomIdentity Identity()
{
    RoomIdentity id;
    id.serverHost = "10.1.1.5";
    id.bldgRoom = "Main Hall & Annex";
    id.key4Server = "000000006543a1b2ffeeddccbbaa99887766554433221100";
    id.tournamentKey = "tk/1";
    id.tournament = "Spring Meet";
    id.division = "Junior";
    id.room = "Room 3";
    id.round = "2";
    id.question = 7;
    return id;
}

// The query fields of a request line, decoded as the server reads them.
std::map<std::string, std::string> Fields(const std::string& url)
{
    std::map<std::string, std::string> out;
    // Without a '?', q is npos and q + 1 wraps to 0, so the whole text is read as the query.
    size_t q = url.find('?');
    std::string query = url.substr(q + 1);
    // A request line ends in " HTTP/1.0"; cutting at the first space works because the sent URL
    // encodes spaces as '+'.
    size_t space = query.find(' ');
    if (space != std::string::npos)
        query.resize(space);
    size_t pos = 0;
    // The <= lets an empty last pair after a trailing '&' be read as an empty name; a later field
    // with the same name overwrites an earlier one.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        // A pair without '=' maps to an empty value; values are URL-decoded, names are not.
        out[pair.substr(0, eq)] = eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return out;
}

std::string Sha1B64(const std::string& text)
{
    // Hashes the raw bytes of text and returns the 28-character Base64 form of the digest.
    std::unique_ptr<Sha1Context> c(newSha1());
    sha1AddBytes(c.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return sha1Base64(c.get());
}

// The server's check: SHA-1 over the received texts in their order.
bool SignatureValid(const std::map<std::string, std::string>& f, const std::string& key)
{
    // The order matters: the nonce, then the key, then each listed field's decoded value; ts, md5
    // and myip are left out, so they can change without breaking the signature, and at() throws
    // std::out_of_range for a missing field, failing the test.
    std::string signedText = f.at("nonce") + key;
    for (const char* name : {"bldgroom", "key", "tk", "tn", "dn", "rm", "rd", "qn", "e", "n", "t", "q", "ec", "p1", "p2"})
        signedText += f.at(name);
    return Sha1B64(signedText) == f.at("s1s");
}

ScoreEvent SampleEvent()
{
    // The URL check below shows these arguments sent as qn=3, e=1, n, t=1, q=2, ec, p1, p2 and ts;
    // the event's question number replaces the identity's 7.
    return ScoreEvent(3, 1, "O'Brien & Co", 1, 2, "TC", "a b", "x=y", 1773140000LL, "");
}

} // namespace

TEST(StationUrls, HeartbeatCarriesIdentityVersionPendingJobsAndAddress)
{
    RoomIdentity id = Identity();
    const std::string base =
        "http://10.1.1.5/pingmsg?bldgroom=Main+Hall+%26+Annex&key=000000006543a1b2ffeeddccbbaa99887766554433221100"
        "&tk=tk%2f1&tn=Spring+Meet&dn=Junior&rm=Room+3&rd=2&qn=7&zvv=5.4+J90";
    // "5.4 J90" is sent as 5.4+J90, jp carries the pending-job count, and myip is added only for a
    // non-empty address.
    EXPECT_EQ(BuildPingUrl(id, "5.4 J90", 1773140000LL, 3, ""), base + "&ts=1773140000&jp=3");
    EXPECT_EQ(BuildPingUrl(id, "5.4 J90", 1773140000LL, 0, "10.1.1.77"), base + "&ts=1773140000&jp=0&myip=10.1.1.77");
    // Only the low 32 bits of the time go out, as a signed number.
    EXPECT_EQ(BuildPingUrl(id, "5.4 J90", (1LL << 32) + 5, 0, ""), base + "&ts=5&jp=0");
    // 1 << 31 is 2147483648, which as a signed 32-bit number is -2147483648.
    EXPECT_EQ(BuildPingUrl(id, "5.4 J90", 1LL << 31, 0, ""), base + "&ts=-2147483648&jp=0");
}

TEST(StationUrls, HelpMessageIsFormEncoded)
{
    // Spaces in the message become '+', and ts=100 comes last.
    EXPECT_EQ(BuildHelpUrl(Identity(), "need more water", 100),
              "http://10.1.1.5/helpmsg?bldgroom=Main+Hall+%26+Annex&key=000000006543a1b2ffeeddccbbaa99887766554433221100"
              "&tk=tk%2f1&tn=Spring+Meet&dn=Junior&rm=Room+3&rd=2&qn=7&msg=need+more+water&ts=100");
}

TEST(StationUrls, ScoreEventRequestIsSignedOverTheTextsAsSent)
{
    RoomIdentity id = Identity();
    // After the event come the table digest, an empty address, the nonce and the key.
    ScoreEventRequest r = BuildScoreEventRequest(id, SampleEvent(), "0123456789abcdef0123456789abcdef", "",
                                                 "1234567", kSharedKey);
    // Everything before "&nonce=" must match exactly; the nonce and the signature follow it.
    EXPECT_EQ(r.url.substr(0, r.url.find("&nonce=")),
              "http://10.1.1.5/scoreevent?bldgroom=Main+Hall+%26+Annex"
              "&key=000000006543a1b2ffeeddccbbaa99887766554433221100&tk=tk%2f1&tn=Spring+Meet&dn=Junior"
              "&rm=Room+3&rd=2&qn=3&e=1&n=O%27Brien+%26+Co&t=1&q=2&ec=TC&p1=a+b&p2=x%3dy&ts=1773140000"
              "&md5=0123456789abcdef0123456789abcdef");
    auto f = Fields(r.url);
    EXPECT_EQ(f["nonce"], "1234567");
    EXPECT_TRUE(SignatureValid(f, kSharedKey));
    EXPECT_FALSE(SignatureValid(f, "another-key"));
    // The proof the server must send back is the SHA-1 of the nonce followed by the key, not of
    // the signed fields.
    EXPECT_EQ(r.proof, Sha1B64(std::string("1234567") + kSharedKey));
    EXPECT_EQ(f.count("myip"), 0u);

    ScoreEventRequest withIp =
        BuildScoreEventRequest(id, SampleEvent(), "d", "10.1.1.77", "1234567", kSharedKey);
    // At the end of the URL come md5, then myip when an address is given, then nonce and s1s.
    EXPECT_NE(withIp.url.find("&md5=d&myip=10.1.1.77&nonce=1234567&s1s="), std::string::npos);
}

TEST(StationUrls, SignatureCoversTheSignedItemsOnly)
{
    RoomIdentity id = Identity();
    // Every build uses the same nonce 99, so only the changed input can alter s1s.
    const std::string base = Fields(BuildScoreEventRequest(id, SampleEvent(), "d1", "", "99", kSharedKey).url)["s1s"];
    RoomIdentity otherRound = id;
    otherRound.round = "3";
    EXPECT_NE(Fields(BuildScoreEventRequest(otherRound, SampleEvent(), "d1", "", "99", kSharedKey).url)["s1s"], base);
    ScoreEvent otherParm(3, 1, "O'Brien & Co", 1, 2, "TC", "a b", "x=z", 1773140000LL, "");
    EXPECT_NE(Fields(BuildScoreEventRequest(id, otherParm, "d1", "", "99", kSharedKey).url)["s1s"], base);
    // Time stamp, table digest and address are not signed.
    ScoreEvent otherTime(3, 1, "O'Brien & Co", 1, 2, "TC", "a b", "x=y", 42LL, "");
    // Time 42 in place of 1773140000, digest d2 and an added address still give the base
    // signature.
    EXPECT_EQ(Fields(BuildScoreEventRequest(id, otherTime, "d2", "10.0.0.1", "99", kSharedKey).url)["s1s"], base);
}

TEST(StationUrls, RoomKeyIsAStampAndADigest)
{
    // The stamp 0x6543a1b2 becomes the first 16 hex digits, padded with zeros; the other 32 hex
    // digits depend on the remaining texts, so changing the last one changes the key.
    const std::string key = MakeKey4Server(0x6543a1b2LL, "00:1a:2b:3c:4d:5e10.1.1.77", "station", "123");
    ASSERT_EQ(key.size(), 48u);
    EXPECT_EQ(key.substr(0, 16), "000000006543a1b2");
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(key, MakeKey4Server(0x6543a1b2LL, "00:1a:2b:3c:4d:5e10.1.1.77", "station", "124"));
}

TEST(StationUrls, ScheduleStampShape)
{
    struct Case { const char* field; bool schedule; };
    // A stamp must be exactly YYYY-MM-DD-HH:MM:SS followed by six fraction digits; another
    // separator, five digits or a space all fail.
    const Case cases[] = {
        {"2024-03-02-09:30:45.123456", true},
        {"2024/03-02-09:30:45.123456", false},
        {"2024-03-02-09:30:45.12345", false},
        {"2024-03-02 09:30:45.123456", false},
        {"Red Team", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScheduleStamp(c.field), c.schedule) << c.field;
    // The seconds are dropped: 09:30:45 gives 09:30:00 local time.
    EXPECT_EQ(ScheduleStampTime("2024-03-02-09:30:45.123456"), LocalTime(2024, 3, 2, 9, 30, 0));
    // An all-zero stamp gives no positive time.
    EXPECT_LE(ScheduleStampTime("0000-00-00-00:00:00.000000"), 0);
}

// Fixture whose model is a station (server mode off) that uploads through
// StationScoreEventUploader and has a full room identity.
class StationUploadTest : public JobEnv
{
protected:
    void SetUp() override
    {
        JobEnv::SetUp();
        model = std::make_unique<GenericModel>(StationScoreEventUploader());
        model->SetServerMode(false);
        model->SetBldgRoom("Main Hall");
        model->SetKey4Server("000000006543a1b2ffeeddccbbaa99887766554433221100");
        model->SetTournament("Spring Meet");
        model->SetDivision("Junior");
        model->SetRoom("Room 3");
        model->SetRound("2");
    }
    void TearDown() override
    {
        model.reset();
        JobEnv::TearDown();
    }
    // Sets both hosts because a job whose host differs from the runner's server host is given up
    // without a connection.
    void PointAt(int port)
    {
        const std::string host = "127.0.0.1:" + std::to_string(port);
        model->SetServerHost(fromNarrow(host));
        SetJobServerHost(host);
    }

    std::unique_ptr<GenericModel> model;
};

TEST_F(StationUploadTest, RecordedEventBecomesOneStoredOrderedJobAndOneVerifiedRequest)
{
    std::vector<bool> valid;
    // Like the server, the peer checks every signature it receives and answers with the right
    // proof.
    LoopbackPeer peer([&](const std::string& request) {
        auto f = Fields(RequestLine(request));
        valid.push_back(SignatureValid(f, kSharedKey));
        return HttpOk("sha1sum=" + Sha1B64(f["nonce"] + kSharedKey) + "\n");
    });
    PointAt(peer.Port());
    StationUploadScoreEvent(*model, SampleEvent());
    auto rows = JobRows("state,ordered,maxwait,parm0,parm1");
    ASSERT_EQ(rows.size(), 1u);
    // The row starts with state A, ordered Y and maxwait 1.
    EXPECT_EQ(rows[0].substr(0, 6), "A|Y|1|");
    // The model's room text "Main Hall" is used here, not the identity from the URL tests.
    EXPECT_NE(rows[0].find("/scoreevent?bldgroom=Main+Hall&"), std::string::npos);

    // One scan sends the job; the correct proof completes it and the row turns to C.
    queue->ScanJobs();
    ASSERT_EQ(peer.Count(), 1u);
    EXPECT_EQ(RequestLine(peer.Requests()[0]).substr(0, 28), "GET /scoreevent?bldgroom=Mai");
    EXPECT_EQ(valid, (std::vector<bool>{true}));
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(Snapshots().at(0).done);
}

namespace {
// A rule controller that works with a tournament server and never replays.
struct ServerController : QuizController
{
    void Rescore(int) override {}
    bool GetUseServer() override { return true; }
};
} // namespace

TEST_F(StationUploadTest, EventRecordedByTheModelIsUploadedInOrder)
{
    std::vector<std::string> lines;
    LoopbackPeer peer([&](const std::string& request) {
        auto f = Fields(RequestLine(request));
        lines.push_back(RequestLine(request));
        EXPECT_TRUE(SignatureValid(f, kSharedKey));
        return HttpOk("sha1sum=" + Sha1B64(f["nonce"] + kSharedKey) + "\n");
    });
    PointAt(peer.Port());
    ServerController controller;
    model->SetController(&controller);
    model->SetQuestionNumber(4);
    // A result of 0 or more is taken as a recorded event.
    ASSERT_GE(model->AddEvent("Anna Smith", 0, 1, "TC"), 0);
    ASSERT_GE(model->AddEvent("Ben Jones", 1, 2, "TE"), 0);
    EXPECT_EQ(JobRows("state,ordered").size(), 2u);
    queue->ScanJobs();
    // Detached because the controller is a local, while the model lives on until teardown.
    model->SetController(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // Each line carries the question number 4 set above and the event's own fields, with e
    // counting 0 and then 1.
    EXPECT_NE(lines[0].find("&qn=4&e=0&n=Anna+Smith&t=0&q=1&ec=TC&"), std::string::npos);
    EXPECT_NE(lines[1].find("&qn=4&e=1&n=Ben+Jones&t=1&q=2&ec=TE&"), std::string::npos);
    // The table digest after each event travels with it.
    EXPECT_EQ(Fields(lines[1])["md5"].size(), 32u);
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C", "C"}));
}

TEST_F(StationUploadTest, UploadIsRetriedAfterA404AWrongProofAndADroppedConnection)
{
    int n = 0;
    // In order, the four tries get a 404, a proof made with the wrong key, a dropped connection
    // and then the right proof.
    LoopbackPeer peer([&](const std::string& request) {
        auto f = Fields(RequestLine(request));
        switch (n++) {
        case 0: return PeerAnswer{"HTTP/1.0 404 Not Found\r\n\r\n", false, 0, 0};
        case 1: return HttpOk("sha1sum=" + Sha1B64(f["nonce"] + "wrong-key") + "\n");
        case 2: return PeerAnswer{"", true, 0, 0};
        default: return HttpOk("sha1sum=" + Sha1B64(f["nonce"] + kSharedKey) + "\n");
        }
    });
    PointAt(peer.Port());
    StationUploadScoreEvent(*model, SampleEvent());
    // What the log says of each try, after the job's URL: only the try with
    // the right proof is "completed".
    const std::string verdicts[] = {
        "WARNING: didn't complete successfully",
        "WARNING: was answered without the expected proof and will be sent again",
        "WARNING: didn't complete successfully",
        "INFO: completed",
    };
    // Log entries for this job start with this text; the verdict is the text after the first space
    // that follows it.
    const std::string jobStart = "Job http://127.0.0.1:" + std::to_string(peer.Port()) + "/scoreevent?";
    for (int i = 0; i < 4; ++i) {
        const size_t logStart = LogText().size();
        queue->ScanJobs();
        // Only the fourth try completes the row.
        EXPECT_EQ(JobRows("state"), (std::vector<std::string>{i < 3 ? "A" : "C"})) << "try " << i;
        std::vector<std::string> logged;
        for (const zvtest::LogEntry& e : zvtest::LogEntries(LogText().substr(logStart)))
            if (e.message.rfind(jobStart, 0) == 0) {
                const std::string line = e.message.substr(0, e.message.find('\n'));
                // The level joined to the text from the space after the URL, in the form of the
                // verdicts above.
                logged.push_back(e.level + ":" + line.substr(line.find(' ', jobStart.size())));
            }
        EXPECT_EQ(logged, std::vector<std::string>{verdicts[i]}) << "try " << i;
        // Moves the fixture's clock on by 2 before the next scan; each scan is expected to make
        // exactly one try.
        now += 2;
    }
    ASSERT_EQ(peer.Count(), 4u);
    // The URL, nonce and signature are fixed when the job is made, so every retry sends the same
    // bytes.
    for (const std::string& r : peer.Requests())
        EXPECT_EQ(r, peer.Requests()[0]);   // the same request each time
    // A completed job is not sent again.
    queue->ScanJobs();
    EXPECT_EQ(peer.Count(), 4u);
}

TEST_F(StationUploadTest, KeyFromTheSettingSignsAndTwoUploadsDiffer)
{
    // This setting supplies the signing key in place of the built-in one.
    SetSetting("/Tournament/ScoreEventKey", "abcdefgh01234567890123abcdefghijklmnopqrstu");
    std::vector<std::string> lines;
    LoopbackPeer peer([&](const std::string& request) {
        lines.push_back(RequestLine(request));
        return HttpOk("x");
    });
    PointAt(peer.Port());
    StationUploadScoreEvent(*model, SampleEvent());
    StationUploadScoreEvent(*model, SampleEvent());
    // Each row is parm0 and parm1 joined by '|'.
    auto params = QueryRows(dbPath, "select parm0, parm1 from jobs order by jobkey");
    ASSERT_EQ(params.size(), 2u);
    // parm0, the URL, is the text before the first '|'.
    auto f0 = Fields(params[0].substr(0, params[0].find('|')));
    auto f1 = Fields(params[1].substr(0, params[1].find('|')));
    EXPECT_TRUE(SignatureValid(f0, "abcdefgh01234567890123abcdefghijklmnopqrstu"));
    EXPECT_NE(f0["nonce"], f1["nonce"]);
    EXPECT_NE(f0["s1s"], f1["s1s"]);
    // From '|' on is parm1, the proof; it differs because the nonces differ.
    EXPECT_NE(params[0].substr(params[0].find('|')), params[1].substr(params[1].find('|')));
    // The nonce has at least 16 decimal digits.
    EXPECT_GE(f0["nonce"].size(), 16u);
    EXPECT_EQ(f0["nonce"].find_first_not_of("0123456789"), std::string::npos);
    queue->ScanJobs();
    EXPECT_EQ(lines.size(), 1u);   // no proof: the second upload waits behind the first
    // The key signs; it never reaches the log.
    EXPECT_EQ(LogText().find("abcdefgh01234567890123abcdefghijklmnopqrstu"), std::string::npos);
    EXPECT_EQ(LogText().find(kSharedKey), std::string::npos);
}

// Every message's URL is logged, but the room key and the tournament key in
// it are not.
TEST_F(StationUploadTest, LoggedUrlsHideTheKeys)
{
    // Kept so that its absence from the log can be checked.
    const std::string roomKey = toNarrow(model->GetKey4Server());
    model->SetTournamentKey("TK-7f3a9c2e51d84b06aa19");
    const size_t before = LogText().size();
    StationUploadScoreEvent(*model, SampleEvent());
    ASSERT_TRUE(StationSendPing(*model));
    ASSERT_TRUE(StationSendHelp(*model, "need water"));
    const std::string log = LogText().substr(before);
    size_t lines = 0;
    for (size_t at = log.find("Job Parm: 0->http://"); at != std::string::npos;
         at = log.find("Job Parm: 0->http://", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(log.find(roomKey), std::string::npos);
    EXPECT_EQ(log.find("7f3a9c2e51d84b06aa19"), std::string::npos);
    // The key's field name stays in the log; only its value is hidden.
    EXPECT_NE(log.find("/scoreevent?bldgroom=Main+Hall&key="), std::string::npos);
}

// The job runner learns the server host through the station's uploader:
// from the model that reads it from the settings, and from the controller
// when the operator changes it.
TEST_F(StationUploadTest, JobRunnerLearnsTheServerHostFromModelAndController)
{
    // The stored value includes a port.
    SetSetting("/Tournament/IpName", "10.1.1.5:8080");
    // Cleared first, so the value read afterwards can only come from building the model.
    SetJobServerHost("");
    GenericModel station(StationScoreEventUploader());
    EXPECT_EQ(GetJobServerHost(), "10.1.1.5:8080");
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(station));
    controller->SetServerAddress("10.2.2.9");
    // SetServerAddress changes the station's host and the job runner's together.
    EXPECT_EQ(station.GetServerHost(), "10.2.2.9");
    EXPECT_EQ(GetJobServerHost(), "10.2.2.9");
    controller.reset();
    // The runner's host is shared state; clearing it keeps it from reaching later tests.
    SetJobServerHost("");
}

TEST_F(StationUploadTest, ServerModeUploadsNothing)
{
    // In server mode an upload makes neither a row nor a queued job.
    model->SetServerMode(true);
    StationUploadScoreEvent(*model, SampleEvent());
    EXPECT_TRUE(JobRows().empty());
    EXPECT_EQ(queue->Size(), 0u);
}

TEST_F(StationUploadTest, HeartbeatIsMemoryOnlyAndHelpIsStored)
{
    // The reply "\n" holds no commands, and both jobs complete on the 200 alone.
    LoopbackPeer peer([](const std::string&) { return HttpOk("\n"); });
    PointAt(peer.Port());
    EXPECT_TRUE(StationSendPing(*model));
    EXPECT_TRUE(StationSendHelp(*model, "need water"));
    auto rows = JobRows("ordered,maxwait,parm0");
    ASSERT_EQ(rows.size(), 1u);
    // The row shows ordered N, maxwait 1, and the host with ':' encoded as %3a.
    EXPECT_NE(rows[0].find("N|1|http://127.0.0.1%3a"), std::string::npos);
    EXPECT_NE(rows[0].find("/helpmsg?bldgroom=Main+Hall&"), std::string::npos);
    queue->ScanJobs();
    ASSERT_EQ(peer.Count(), 2u);
    EXPECT_EQ(RequestLine(peer.Requests()[0]).substr(0, 13), "GET /pingmsg?");
    // jp=0, because the help job did not exist yet when the heartbeat was built.
    EXPECT_NE(RequestLine(peer.Requests()[0]).find("&jp=0"), std::string::npos);
    EXPECT_EQ(JobRows("state"), (std::vector<std::string>{"C"}));
}

TEST_F(StationUploadTest, HeartbeatCountsJobsNeverTriedAtTheLastScan)
{
    LoopbackPeer peer([](const std::string&) { return PeerAnswer{"HTTP/1.0 404 Not Found\r\n\r\n", false, 0, 0}; });
    PointAt(peer.Port());
    // One ordered job fails; the three behind it are never tried.
    for (int i = 0; i < 4; ++i) {
        Job* j = new Job(60, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/e" + std::to_string(i));
        j->SetOrdered(true);
        j->Submit(false);
    }
    // The first job fails at each scan, so the three behind it stay untried.
    queue->ScanJobs();
    queue->ScanJobs();
    ASSERT_TRUE(StationSendPing(*model));
    // The heartbeat is the newest job.
    const std::string url = Snapshots().back().parms[0];
    EXPECT_NE(url.find("&zvv=5.4+J90&ts="), std::string::npos);
    // Followed only by "&myip=" when something answers on the server's port 80.
    const std::string tail = url.substr(url.find("&jp="));
    // jp counts the three jobs that were never tried.
    EXPECT_TRUE(tail == "&jp=3" || tail.rfind("&jp=3&myip=", 0) == 0) << tail;
}

TEST_F(StationUploadTest, OverlongHelpMessageIsRefusedNotCut)
{
    // 17000 characters are refused whole, and nothing is queued.
    EXPECT_FALSE(StationSendHelp(*model, wxString(wxT('x'), 17000)));
    EXPECT_EQ(queue->Size(), 0u);
}

TEST_F(StationUploadTest, RoomKeyIsMadeOnceAndSaved)
{
    model->SetKey4Server("");
    // An empty key makes the call create one.
    StationGenKey4Server(*model);
    const std::string key = toNarrow(model->GetKey4Server());
    ASSERT_EQ(key.size(), 48u);
    // The first 16 hex digits hold the stamp; eight leading zeros mean the stamp fits in 32 bits.
    EXPECT_EQ(key.substr(0, 8), "00000000");
    EXPECT_NE(ReadFile(settingsPath).find("/Tournament/Key4Server=" + key), std::string::npos);
    // An existing key is never replaced.
    StationGenKey4Server(*model);
    model->SetKey4Server("other");
    StationGenKey4Server(*model);
    EXPECT_EQ(toNarrow(model->GetKey4Server()), "other");
    // The file still holds the first key, since "other" lives only in the model.
    EXPECT_NE(ReadFile(settingsPath).find("/Tournament/Key4Server=" + key), std::string::npos);
}

// A key that cannot be saved would change at every start: the room still
// uses it now, and the log says at ERROR that it was not kept.
TEST_F(StationUploadTest, RoomKeyThatCannotBeSavedIsAnError)
{
    model->SetKey4Server("");
    // The settings are written through a temporary file; a folder of that
    // name stops the save (whoever runs the test).
    ASSERT_EQ(std::system(("mkdir '" + settingsPath + ".tmp'").c_str()), 0);
    const std::string before = ReadFile(settingsPath);
    const size_t logged = LogText().size();
    StationGenKey4Server(*model);
    // The room still gets a 48-character key.
    EXPECT_EQ(model->GetKey4Server().size(), 48u);
    // The settings file is left as it was.
    EXPECT_EQ(ReadFile(settingsPath), before);
    const std::string log = LogText().substr(logged);
    const size_t error = log.find(" ERROR ");
    ASSERT_NE(error, std::string::npos) << log;
    // The message must appear at or after the ERROR marker.
    EXPECT_NE(log.find("Unable to save the room key to " + settingsPath, error), std::string::npos) << log;
}

class NameListTest : public StationUploadTest
{
protected:
    void SetUp() override
    {
        StationUploadTest::SetUp();
        ScheduleInfo::CreateMutex();
        // The downloaded list lives in the data folder as namelist.0; removing it keeps a list
        // from another test from carrying over.
        listPath = toNarrow(GetDataFolder()) + "namelist.0";
        std::remove(listPath.c_str());
    }
    std::string listPath;
};

namespace {
// Quoted and unquoted roster lines, a blank line, one schedule line with stamp, tournament,
// division, room, round, three teams, three officials and stats, and a line whose stamp has a '/'
// and so reads as a roster line.
const std::string kNameList =
    "\"Red Team\",\"Anna Smith\"\r\n"
    "\"Red Team\",\"Ben Jones\"\r\n"
    "\r\n"
    "Blue Team,Cara Lee\r\n"
    "2024-03-02-09:30:45.123456,Spring Meet,Junior,Room 3,4,Red Team,Blue Team,Green Team,QM One,CJ Two,SK Three,"
    "Top Stat,Other Stat\r\n"
    "2024/03-02-09:30:45.123456,Odd Team\r\n";
}

TEST_F(NameListTest, DownloadThenImportFillsRostersNamesAndSchedule)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk(kNameList); });
    // The check-in requests /namelist and saves the body unchanged at listPath.
    ASSERT_TRUE(StationCheckInWithServer("127.0.0.1:" + std::to_string(peer.Port()), true));
    EXPECT_EQ(RequestLine(peer.Requests().at(0)), "GET /namelist HTTP/1.0");
    EXPECT_EQ(ReadFile(listPath), kNameList);

    std::string digest;
    // digest starts empty, so the list is imported and the digest is set to 32 characters.
    ASSERT_TRUE(ImportNameListFile(*model, digest));
    EXPECT_EQ(digest.size(), 32u);
    wxArrayString red = model->GetTeamRoster("Red Team");
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0], "Anna Smith");
    EXPECT_EQ(red[1], "Ben Jones");
    EXPECT_EQ(model->GetTeamRoster("Blue Team")[0], "Cara Lee");
    wxArrayString known = model->GetKnownTeamNames();
    EXPECT_NE(known.Index("Red Team"), wxNOT_FOUND);
    EXPECT_NE(known.Index("2024/03-02-09:30:45.123456"), wxNOT_FOUND);   // a roster line after all

    // The round is found by its stamp time without the seconds and by its room.
    ScheduleInfo* round = ScheduleInfo::Find(LocalTime(2024, 3, 2, 9, 30, 0), "Room 3");
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->GetTournament(), "Spring Meet");
    EXPECT_EQ(round->GetRound(), "4");
    EXPECT_EQ(round->GetTeam(2), "Green Team");
    EXPECT_EQ(round->GetScorekeeper(), "SK Three");
    // The stats fields are stored quoted and joined by a comma.
    EXPECT_EQ(round->GetStatsText(), "\"Top Stat\",\"Other Stat\"");

    // An unchanged list is not imported again.
    model->ClearTeamRosters();
    // digest still holds the last import's value, so the unchanged file is skipped.
    ASSERT_TRUE(ImportNameListFile(*model, digest));
    EXPECT_EQ(model->GetTeamRoster("Red Team").size(), 1u);   // the empty placeholder
    EXPECT_EQ(model->GetTeamRoster("Red Team")[0], "");

    // Importing the same schedule again updates the round in place.
    std::string fresh;
    // A fresh, empty digest forces a full import.
    ASSERT_TRUE(ImportNameListFile(*model, fresh));
    int rounds = 0;
    // At(i) returns null past the last round.
    for (int i = 0; ScheduleInfo::At(i); ++i)
        if (ScheduleInfo::At(i)->GetRoundTime() == LocalTime(2024, 3, 2, 9, 30, 0))
            ++rounds;
    EXPECT_EQ(rounds, 1);
}

TEST_F(NameListTest, ShortEmptyOrUnmeasuredReplyLeavesTheOldListUntouched)
{
    WriteFile(listPath, "\"Old Team\",\"Old Name\"\r\n");
    const std::string before = ReadFile(listPath);
    struct Case { std::string reply; };
    // A body shorter than its Content-Length, a zero length, no Content-Length, a 404 and an empty
    // reply must each fail and keep the old file.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n\"New\",\"Cut\"\r\n"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"HTTP/1.0 200 OK\r\n\r\n\"New\",\"Unmeasured\"\r\n"},
        {"HTTP/1.0 404 Not Found\r\n\r\n"},
        {""},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer([&](const std::string&) { return PeerAnswer{c.reply, false, 0, 0}; });
        EXPECT_FALSE(StationCheckInWithServer("127.0.0.1:" + std::to_string(peer.Port()), false)) << c.reply;
        EXPECT_EQ(ReadFile(listPath), before) << c.reply;
    }
}

TEST_F(NameListTest, ContactServerImportsTheListAtHandWhenTheServerIsAway)
{
    WriteFile(listPath, "\"Old Team\",\"Old Name\"\n");
    LoopbackPeer closed([](const std::string&) { return HttpOk(""); });
    model->SetServerHost(fromNarrow("127.0.0.1:" + std::to_string(closed.Port())));
    // Stopping the peer leaves its port free, so the contact cannot connect.
    closed.Stop();
    std::string digest;
    // With the server away, the file already at hand is still imported.
    EXPECT_TRUE(StationContactServer(*model, true, false, digest));
    EXPECT_EQ(model->GetTeamRoster("Old Team")[0], "Old Name");

    // Neither flag: no file is read.
    std::string untouched;
    std::remove(listPath.c_str());
    EXPECT_TRUE(StationContactServer(*model, false, false, untouched));
    EXPECT_TRUE(untouched.empty());
}

namespace {
// Holds the flags and digest that ContactServerFor reads and writes in the test below, with the
// server off and imported names on.
struct FakeController
{
    bool useServer = false;
    bool useImportedNames = true;
    wxString digest;
    bool GetUseServer() { return useServer; }
    bool GetUseImportedNames() const { return useImportedNames; }
    const wxString& GetNameListDigest() const { return digest; }
    void SetNameListDigest(const wxString& d) { digest = d; }
};
} // namespace

TEST_F(NameListTest, ControllersDigestRemembersTheLastCompleteImport)
{
    WriteFile(listPath, "\"Old Team\",\"Old Name\"\n");
    FakeController controller;
    // The first contact imports the file and stores its 32-character digest in the controller.
    EXPECT_TRUE(ContactServerFor(controller, *model));
    EXPECT_EQ(controller.digest.size(), 32u);
    model->ClearTeamRosters();
    EXPECT_TRUE(ContactServerFor(controller, *model));
    EXPECT_EQ(model->GetTeamRoster("Old Team")[0], "");      // unchanged list: not imported again
    controller.digest.clear();                               // as SetUseImportedNames(false) does
    EXPECT_TRUE(ContactServerFor(controller, *model));
    // With the digest gone, the same file is imported again and the name comes back.
    EXPECT_EQ(model->GetTeamRoster("Old Team")[0], "Old Name");
}
