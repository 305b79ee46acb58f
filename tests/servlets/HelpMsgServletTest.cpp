// "/helpmsg": the room's status, the three alerts, the answer, and the
// webhook post through a persistent job, with the webhook's path kept out
// of the log.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../jobs/LoopbackPeer.h"
#include "../common/WaitUntil.h"
#include "AlertSounds.h"
#include "HelpMsgServlet.h"
#include "HttpServer.h"
#include "PropItems.h"
#include "ServletFixture.h"
#include "ZvClock.h"

using namespace servlets_test;

namespace {

class RecordingSounds : public AlertSounds
{
public:
    void PlayAlert(const std::vector<std::string>& paths) override
    {
        std::lock_guard<std::mutex> g(lock_);
        played_.insert(played_.end(), paths.begin(), paths.end());
    }
    std::vector<std::string> Played()
    {
        std::lock_guard<std::mutex> g(lock_);
        return played_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> played_;
};

const std::vector<std::string> kAlerts = {"sounds/Beep.wav", "sounds/Beepone.wav", "sounds/Beeptwo.wav"};

// A station's help request; msg is given already URL-encoded.
std::string HelpPath(const std::string& key, const std::string& msg)
{
    return "/helpmsg?bldgroom=Main%20Hall%2FRoom%203&key=" + key +
           "&tk=tk-secret&tn=Spring%20Meet&dn=Junior&rm=Room%203&rd=4&qn=17&msg=" + msg + "&ts=1773140400";
}

class HelpMsgTest : public ServletFixture
{
protected:
    void SetUp() override
    {
        ServletFixture::SetUp();
        servlet = std::make_unique<HelpMsgServlet>(&sounds);
        Start({{"/helpmsg", servlet.get()}});
    }

    // A loaded tournament whose "/SLACKKEY" is url ("" for none).
    void LoadTournament(const std::string& url)
    {
        auto props = std::make_unique<PropItems>(wxString::FromUTF8(dbPath.c_str()));
        props->SetProperty("/SLACKKEY", wxString::FromUTF8(url.c_str()), false);
        model = std::make_unique<TournamentModel>(std::move(props));
        theTournamentModel = model.get();
    }

    std::vector<std::string> JobRows()
    {
        return QueryRows(dbPath, "select state,ordered,maxwait,headers,contents,parm0 from jobs");
    }

    RecordingSounds sounds;
    std::unique_ptr<HelpMsgServlet> servlet;
    std::unique_ptr<TournamentModel> model;
};

TEST_F(HelpMsgTest, UnknownStationGetsItsRoomWithTheMessageAsStatus)
{
    LoadTournament("");
    const Answer a = Get(HelpPath("AbC123", "Need%20a%20judge"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "Help Msg Rcvd\n");
    EXPECT_EQ(sounds.Played(), kAlerts);
    EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));

    RoomInfo* room = RoomInfo::Find("abc123");   // keys compare ignoring case
    ASSERT_NE(room, nullptr);
    const RoomInfo::Fields f = room->Snapshot();
    EXPECT_EQ(f.status, "Need a judge");
    EXPECT_EQ(f.bldgRoom, "Main Hall/Room 3");
    EXPECT_EQ(f.tournament, "Spring Meet");
    EXPECT_EQ(f.division, "Junior");
    EXPECT_EQ(f.room, "Room 3");
    EXPECT_EQ(f.round, "4");
    EXPECT_EQ(f.question, 17);
    EXPECT_EQ(f.clientTime, 1773140400);
    EXPECT_EQ(f.ipAddress, "127.0.0.1");
    EXPECT_GT(f.lastContact, 0);
    EXPECT_TRUE(JobRows().empty()) << "no webhook set, no job";
}

TEST_F(HelpMsgTest, LaterMessageReplacesTheStatusOfTheKnownRoom)
{
    RoomInfo::Add(new RoomInfo("K1", "Old Label", "T", "D", "R", "1", "10.0.0.9"));
    ASSERT_EQ(Get(HelpPath("K1", "first")).status, 200);
    ASSERT_EQ(Get(HelpPath("k1", "second")).status, 200);
    ASSERT_EQ(RoomInfo::At(1), nullptr) << "one record for the key";
    const RoomInfo::Fields f = RoomInfo::Find("K1")->Snapshot();
    EXPECT_EQ(f.status, "second");
    EXPECT_EQ(f.bldgRoom, "Main Hall/Room 3");
    EXPECT_EQ(f.ipAddress, "10.0.0.9") << "the address is fixed when the record is made";
    EXPECT_EQ(sounds.Played().size(), 6u);
}

TEST_F(HelpMsgTest, NetworkOffRefusesButStillShowsAndSoundsTheMessage)
{
    LoadTournament("http://127.0.0.1:9/hooks/never");
    networkOff.store(1);
    const Answer a = Get(HelpPath("K2", "help%20please"));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "");
    EXPECT_NE(a.headers.find("Content-Length: 0"), std::string::npos);
    EXPECT_EQ(RoomInfo::Find("K2")->GetStatus(), "help please");
    EXPECT_EQ(sounds.Played(), kAlerts);
    EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));
    EXPECT_TRUE(JobRows().empty());
    EXPECT_EQ(queue->Size(), 0u);
}

TEST_F(HelpMsgTest, WebhookGetsOnePersistentJsonPostWithTheMessageEscaped)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    const std::string secretPath = "services/T0ZV/B0ZV/xq7SecretHookPath";
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/" + secretPath;
    LoadTournament(url);

    // He said "stop" \ now<CR><LF><TAB>Équipe  (É as the station's narrow byte)
    const Answer a = Get(HelpPath("K3", "He%20said%20%22stop%22%20%5C%20now%0D%0A%09%C9quipe"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "Help Msg Rcvd\n");

    const std::string contents = R"({text: "He said \"stop\" \\ now\r\n\t\u00c9quipe"})";
    const std::vector<std::string> rows = JobRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "A|N|1|Content-type: application/json\r\n|" + contents + "|" + url);

    queue->ScanJobs();
    ASSERT_TRUE(peer.WaitFor(1, 10000));
    const std::string request = peer.Requests()[0];
    EXPECT_EQ(request, "POST /" + secretPath + " HTTP/1.0\r\nContent-type: application/json\r\nContent-Length: " +
                           std::to_string(contents.size()) + "\r\n\r\n" + contents);
    // The quoted text is a JSON string holding the message as typed.
    const std::string quoted = contents.substr(7, contents.size() - 8);
    EXPECT_EQ(nlohmann::json::parse(quoted).get<std::string>(), "He said \"stop\" \\ now\r\n\t\xC3\x89quipe");
    EXPECT_EQ(QueryRows(dbPath, "select state from jobs"), std::vector<std::string>{"C"});

    const std::string log = LogText();
    EXPECT_NE(log.find("Job Parm: 0->"), std::string::npos);
    EXPECT_EQ(log.find("xq7SecretHookPath"), std::string::npos) << "the webhook path reached the log";
    EXPECT_EQ(log.find("B0ZV"), std::string::npos);
}

TEST_F(HelpMsgTest, StatusShowsTheMessageAsTypedInEitherEncoding)
{
    const struct {
        const char* what;
        std::string sent;
    } cases[] = {
        {"a station's Windows-1252", "Zo%EB%20needs%20a%20pen"},
        {"a browser's UTF-8", "Zo%C3%AB%20needs%20a%20pen"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Get(HelpPath("K1", c.sent)).status, 200) << c.what;
        EXPECT_EQ(RoomInfo::Find("K1")->GetStatus(), wxString::FromUTF8("Zo\xC3\xAB needs a pen")) << c.what;
    }
}

TEST_F(HelpMsgTest, MarkupAndUtf8ReachTheWebhookEscapedAndEncodedOnce)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok"); });
    LoadTournament("http://127.0.0.1:" + std::to_string(peer.Port()) + "/hook");
    ASSERT_EQ(Get(HelpPath("K1", "%3C%21channel%3E%20come%20now")).status, 200);
    ASSERT_EQ(Get(HelpPath("K2", "Zo%C3%AB%20needs%20a%20pen")).status, 200);
    queue->ScanJobs();
    ASSERT_TRUE(peer.WaitFor(2, 10000));
    std::vector<std::string> texts;
    for (const std::string& request : peer.Requests()) {
        const std::string body = request.substr(request.find("\r\n\r\n") + 4);
        texts.push_back(nlohmann::json::parse(body.substr(7, body.size() - 8)).get<std::string>());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"&lt;!channel&gt; come now", "Zo\xC3\xAB needs a pen"}));
    // The room's status shows the message as it came.
    EXPECT_EQ(RoomInfo::Find("K1")->GetStatus(), "<!channel> come now");
}

TEST_F(HelpMsgTest, AFloodOfHelpMessagesMakesFewWebhookPosts)
{
    LoadTournament("http://127.0.0.1:9/hook");
    const std::size_t logBefore = LogText().size();
    // 100 messages from one room within seconds: one post; every message
    // still becomes the room's status.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Get(HelpPath("Flood", "help%20" + std::to_string(i))).status, 200) << i;
    EXPECT_EQ(JobRows().size(), 1u);
    EXPECT_EQ(RoomInfo::Find("flood")->GetStatus(), "help 99");
    EXPECT_EQ(sounds.Played().size(), 300u);

    // 100 messages from 100 rooms: at most 20 posts a minute in all.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Get(HelpPath("Room" + std::to_string(i), "help")).status, 200) << i;
    EXPECT_LE(JobRows().size(), 20u);
    EXPECT_GE(JobRows().size(), 2u);

    // The held-back messages are counted, not logged one by one.
    const std::string log = LogText().substr(logBefore);
    std::size_t lines = 0;
    for (std::size_t at = log.find("messages not posted"); at != std::string::npos;
         at = log.find("messages not posted", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 2u) << "at most once a minute";
}

TEST(WebhookBrake, OnePostPerRoomIn30SecondsAndTwentyInAnyMinute)
{
    const std::int64_t t0 = 1773140400;
    WebhookBrake brake;
    EXPECT_TRUE(brake.Allow("Flood", t0));
    for (int i = 1; i < 100; ++i)
        EXPECT_FALSE(brake.Allow(i % 2 ? "flood" : "FLOOD", t0 + i / 10)) << i;   // keys ignore case
    int allowed = 0;
    for (int i = 0; i < 100; ++i)
        allowed += brake.Allow("Room" + std::to_string(i), t0 + 9);
    EXPECT_EQ(allowed, 19) << "20 in the minute with the flood's one";
    // A room's 30 s are over, but the minute is full until the first post
    // is 60 s old.
    EXPECT_FALSE(brake.Allow("Room99", t0 + 45));
    EXPECT_FALSE(brake.Allow("Flood", t0 + 59));
    EXPECT_TRUE(brake.Allow("Flood", t0 + 60));
    EXPECT_FALSE(brake.Allow("Room98", t0 + 61));
    EXPECT_FALSE(brake.Allow("Room0", t0 + 68)) << "Room0..18 posted at t0 + 9";
    EXPECT_TRUE(brake.Allow("Room0", t0 + 69));

    // Held messages: the first is reported at once, the rest with the next
    // held one a minute later.
    WebhookBrake report;
    int held = 0;
    EXPECT_TRUE(report.Held(t0, &held));
    EXPECT_EQ(held, 1);
    for (int i = 1; i < 50; ++i)
        EXPECT_FALSE(report.Held(t0 + i, &held)) << i;
    EXPECT_TRUE(report.Held(t0 + 60, &held));
    EXPECT_EQ(held, 50);
}

TEST_F(HelpMsgTest, AWebhookTheJobRunnerCannotSendQueuesNothingAndSaysSoOnce)
{
    for (const std::string url : {"https://hooks.example/services/T1/xq8SecretHookPath", "ftp://x/xq8SecretHookPath"}) {
        SCOPED_TRACE(url);
        LoadTournament(url);
        const std::string before = LogText();
        const Answer a = Get(HelpPath("K4", "help"));
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(RoomInfo::Find("K4")->GetStatus(), "help");
        EXPECT_TRUE(JobRows().empty());
        const std::string log = LogText().substr(before.size());
        const std::string scheme = url.substr(0, url.find(':'));
        const std::string line = "Help message webhook not sent: its address (" + scheme + ":...) is not http://";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        EXPECT_EQ(log.find("xq8SecretHookPath"), std::string::npos) << log;
    }
}

TEST(WebhookText, EscapesEveryCharacterThatWouldBreakTheString)
{
    const struct {
        std::string narrow;
        std::string expected;
    } cases[] = {
        {"plain text", R"({text: "plain text"})"},
        {"", R"({text: ""})"},
        {"a \"quoted\" word", R"({text: "a \"quoted\" word"})"},
        {"back\\slash", R"({text: "back\\slash"})"},
        {"line\nbreak\rand\ttab", R"({text: "line\nbreak\rand\ttab"})"},
        {"bell\x07", R"({text: "bell\u0007"})"},
        {"caf\xE9 \x80", R"({text: "caf\u00e9 \u20ac"})"},   // Windows-1252 é and the euro sign
        {"\"}, {text: \"injected", R"({text: "\"}, {text: \"injected"})"},
        // The chat service's markup: mentions, links, and escapes of its own.
        {"<!channel> see <https://x.example|this> & <@U123>",
         R"({text: "&lt;!channel&gt; see &lt;https://x.example|this&gt; &amp; &lt;@U123&gt;"})"},
        {"&lt; stays visible", R"({text: "&amp;lt; stays visible"})"},
        {"Zo\xC3\xAB", R"({text: "Zo\u00eb"})"},   // UTF-8 from a station is not encoded twice
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpMsgServlet::WebhookText(c.narrow), c.expected) << c.narrow;
}

} // namespace

// The platform's player: the three alerts of a help request (and those of a
// second request once the first began) are each played to the end before
// the next one starts, in the order they were asked for, and PlayAlert does
// not wait.
TEST(SerialAlertSounds, PlaysEachSoundToItsEndBeforeTheNextInOrder)
{
    std::mutex lock;
    std::vector<std::string> heard;
    int playing = 0;
    bool overlapped = false;
    bool gateOpen = false;   // the first sound plays until the test opens it
    std::condition_variable gate;
    SerialAlertSounds sounds([&](const std::string& path) {
        std::unique_lock<std::mutex> g(lock);
        overlapped = overlapped || playing > 0;
        ++playing;
        heard.push_back(path);
        gate.wait_for(g, std::chrono::seconds(5), [&] { return gateOpen; });
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g.lock();
        --playing;
    });
    const auto heardCount = [&] {
        std::lock_guard<std::mutex> g(lock);
        return heard.size();
    };

    // PlayAlert hands the alert over and returns: both calls come back
    // while the first sound is still playing.
    sounds.PlayAlert(kAlerts);
    ASSERT_TRUE(zv_test::WaitUntil([&] { return heardCount() == 1; }));
    sounds.PlayAlert(kAlerts);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(heard.size(), 1u) << "PlayAlert waited for a sound to end";
        gateOpen = true;
    }
    gate.notify_all();

    std::vector<std::string> expected = kAlerts;
    expected.insert(expected.end(), kAlerts.begin(), kAlerts.end());
    EXPECT_TRUE(zv_test::WaitUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        return heard.size() == expected.size() && playing == 0;
    }));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(overlapped);
}

namespace {

// A sound card that plays each sound until the test opens its gate, and
// keeps what it was asked to play.
class GatedPlayer
{
public:
    void Play(const std::string& path)
    {
        std::unique_lock<std::mutex> g(lock_);
        heard_.push_back(path);
        gate_.wait(g, [this] { return open_; });
        ++finished_;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            open_ = true;
        }
        gate_.notify_all();
    }
    std::vector<std::string> Heard()
    {
        std::lock_guard<std::mutex> g(lock_);
        return heard_;
    }
    int Finished()
    {
        std::lock_guard<std::mutex> g(lock_);
        return finished_;
    }

private:
    std::mutex lock_;
    std::condition_variable gate_;
    bool open_ = false;
    std::vector<std::string> heard_;
    int finished_ = 0;
};

// The counts of the log's "alerts not added" lines, in order.
std::vector<int> DropLineCounts(const std::string& log)
{
    std::vector<int> counts;
    const std::string mark = "Help alerts: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        counts.push_back(std::atoi(log.c_str() + at + mark.size()));
    return counts;
}

class HelpAlertFloodTest : public ServletFixture
{
protected:
    void TearDown() override
    {
        zv::SetClock(nullptr);
        ServletFixture::TearDown();
    }

    void SendHelp(HelpMsgServlet& servlet, const std::string& key)
    {
        const std::string text = "GET " + HelpPath(key, "judge%20please") + " HTTP/1.0\r\n\r\n";
        HttpServletRequest request(text.c_str(), "10.0.0.7");
        std::string body;
        HttpServletResponse response(body);
        servlet.doGet(request, response);
    }

    GatedPlayer card;
};

// Opens the card's gate when the test ends, before the player that waits on
// it is destroyed, so a failed check does not leave the test hanging.
struct OpenAtEnd {
    GatedPlayer& card;
    ~OpenAtEnd() { card.Open(); }
};

} // namespace

// A flood of help messages while the sound card is busy leaves one alert
// waiting, not one per message: once the card is free the alert playing and
// the one waiting are heard, and nothing else.  The messages that added no
// alert are counted in one log line a minute.
TEST_F(HelpAlertFloodTest, FloodWhilePlayingLeavesOneAlertWaitingAndIsCountedOnceAMinute)
{
    zv::ManualClock clock(1773140400);
    zv::SetClock(&clock);
    SerialAlertSounds sounds([this](const std::string& path) { card.Play(path); });
    const OpenAtEnd opener{card};
    HelpMsgServlet servlet(&sounds);
    const size_t logBefore = LogText().size();

    SendHelp(servlet, "first-room");
    ASSERT_TRUE(zv_test::WaitUntil([&] { return card.Heard().size() == 1; })) << "the first alert started";
    const int kFlood = 100000;
    for (int i = 0; i < kFlood; ++i) {
        clock.Advance(std::chrono::milliseconds(2));   // 200 s in all
        SendHelp(servlet, "room-" + std::to_string(i % 997));
    }
    // A quiet minute later, one more message finds the alert still waiting.
    clock.Advance(std::chrono::seconds(60));
    SendHelp(servlet, "last-room");
    EXPECT_EQ(card.Heard().size(), 1u) << "the card is still busy with the first sound";

    // Drops at 0 s (the first), 60, 120 and 180 s into the flood, and the
    // last message's: each line counts the messages since the one before.
    const std::vector<int> counts = DropLineCounts(LogText().substr(logBefore));
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts.front(), 1);
    int total = 0;
    for (int c : counts)
        total += c;
    EXPECT_EQ(total, kFlood) << "every message but the one that queued the waiting alert";

    card.Open();
    std::vector<std::string> twoAlerts = kAlerts;
    twoAlerts.insert(twoAlerts.end(), kAlerts.begin(), kAlerts.end());
    ASSERT_TRUE(zv_test::WaitUntil([&] { return card.Finished() == 6; }));
    // Nothing else was waiting: an alert handed over now is the next heard.
    sounds.PlayAlert({"sounds/probe.wav"});
    ASSERT_TRUE(zv_test::WaitUntil([&] { return card.Finished() == 7; }));
    twoAlerts.push_back("sounds/probe.wav");
    EXPECT_EQ(card.Heard(), twoAlerts);
}

// The player's thread belongs to its owner: destroying the owner while a
// sound plays waits for that sound to end, and the alert still waiting is
// not played after.
TEST(SerialAlertSounds, DestroyingTheOwnerJoinsThePlayer)
{
    GatedPlayer card;
    auto sounds = std::make_unique<SerialAlertSounds>([&card](const std::string& path) { card.Play(path); });
    const OpenAtEnd openAtEnd{card};
    sounds->PlayAlert(kAlerts);
    ASSERT_TRUE(zv_test::WaitUntil([&] { return card.Heard().size() == 1; }));
    sounds->PlayAlert(kAlerts);

    std::atomic<bool> destroying{false};
    std::thread opener([&] {
        zv_test::WaitUntil([&] { return destroying.load(); });
        card.Open();
    });
    destroying = true;
    sounds.reset();
    EXPECT_EQ(card.Finished(), 1) << "the owner went while its player was still playing";
    opener.join();
    EXPECT_EQ(card.Heard(), std::vector<std::string>{kAlerts.front()});
}
