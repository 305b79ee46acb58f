// "/helpmsg": the room's status, the three alerts, the answer, and the
// webhook post through a persistent job, with the webhook's path kept out
// of the log.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../jobs/LoopbackPeer.h"
#include "AlertSounds.h"
#include "HelpMsgServlet.h"
#include "PropItems.h"
#include "ServletFixture.h"

using namespace servlets_test;

namespace {

class RecordingSounds : public AlertSounds
{
public:
    void Play(const std::string& path) override
    {
        std::lock_guard<std::mutex> g(lock_);
        played_.push_back(path);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpMsgServlet::WebhookText(c.narrow), c.expected) << c.narrow;
}

} // namespace

// The platform's player: the three alerts of a help request (and those of a
// second request right after) are each played to the end before the next
// one starts, in the order they were asked for, and Play does not wait.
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

    // Play hands the sound over and returns: all six calls come back while
    // the first sound is still playing.
    for (int request = 0; request < 2; ++request)
        for (const std::string& alert : kAlerts)
            sounds.Play(alert);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_LE(heard.size(), 1u) << "Play waited for a sound to end";
        gateOpen = true;
    }
    gate.notify_all();

    std::vector<std::string> expected = kAlerts;
    expected.insert(expected.end(), kAlerts.begin(), kAlerts.end());
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (heard.size() == expected.size() && playing == 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(overlapped);
}
