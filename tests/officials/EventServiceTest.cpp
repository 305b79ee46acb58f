// The event-service import against a local HTTP peer: the request's key,
// the reply's header lines, which replies advance the stored key, and the
// replies that import nothing.
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "../jobs/LoopbackPeer.h"
#include "HttpFile.h"
#include "OfficialsFixture.h"
#include "PropItems.h"

using namespace servlets_test;

namespace {

std::string EventLine(int question, const std::string& name, const std::string& stamp = "2026-03-10-14.05.09.000000")
{
    return "K1,Spring,Div A,Room 1,R1," + std::to_string(question) + ",1,'" + name + "',0,0,TN,,," + stamp;
}

} // namespace

class EventServiceTest : public officials_test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        model->SetServerHost("10.9.9.9");
        settings = new TournamentModel(std::make_unique<PropItems>(wxString::FromUTF8(dbPath.c_str())));
        theTournamentModel = settings;
        peer = std::make_unique<LoopbackPeer>([this](const std::string& request) {
            std::lock_guard<std::mutex> hold(lock);
            if (request.find("GET /namelist") == 0)
                return PeerAnswer{"HTTP/1.0 404 Not Found\r\n\r\n", false, 0, 0};
            return answer;
        });
        settings->SetTarvoDns("127.0.0.1:" + std::to_string(peer->Port()));
        settings->SetTarvoImport(true);
    }
    void TearDown() override
    {
        peer.reset();
        theTournamentModel = nullptr;
        delete settings;
        ControllerFixture::TearDown();
    }

    void Answer(const PeerAnswer& a)
    {
        std::lock_guard<std::mutex> hold(lock);
        answer = a;
    }

    // The ikey of each event request so far.
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        for (const std::string& r : peer->Requests()) {
            if (r.find("GET /getevents?limit=10000&ikey=") != 0)
                continue;
            const size_t at = r.find("ikey=") + 5;
            keys.push_back(r.substr(at, r.find(' ', at) - at));
        }
        return keys;
    }

    int StoredEvents() const { return static_cast<int>(QueryRows(dbPath, "select name from quiz where tdrri > 1").size()); }
    std::string LastKey() const { return settings->GetPropItems().GetProperty("/Tarvo/LastKey").utf8_string(); }

    TournamentModel* settings = nullptr;
    std::mutex lock;
    PeerAnswer answer;
    std::unique_ptr<LoopbackPeer> peer;
};

TEST_F(EventServiceTest, CompleteReplyAdvancesTheKeyAndARefusedLineHoldsIt)
{
    // Header lines anywhere, lines split by LF, CRLF or runs with empty lines.
    Answer(HttpOk("sha1sum=deadbeef\r\n" + EventLine(1, "Ann") + "\n\n" + EventLine(2, "Bo") +
                  "\r\nLastKey=250\r\n\r\n" + EventLine(3, "O''Neil") + "\r\n"));
    controller->ImportTarvoEvents();
    EXPECT_EQ(StoredEvents(), 3);
    EXPECT_EQ(QueryRows(dbPath, "select name from quiz where question = 3 and tdrri > 1"),
              std::vector<std::string>{"O'Neil"});
    EXPECT_EQ(LastKey(), "250");
    // The check-in asked the service, and the room's server stays as it was.
    EXPECT_EQ(peer->Requests().at(0).find("GET /namelist"), 0u);
    EXPECT_EQ(theModel->GetServerHost(), "10.9.9.9");
    const std::string log = LogText();
    EXPECT_NE(log.find("Sha1sum = deadbeef"), std::string::npos);
    EXPECT_NE(log.find("Lastkey = 250"), std::string::npos);

    // One incomplete line (no time stamp): the others are stored, the key stays.
    Answer(HttpOk("sha1sum=x\nLastKey=400\n" + EventLine(4, "Cy") + "\n" + EventLine(5, "Di", "") + "\n"));
    controller->ImportTarvoEvents();
    EXPECT_EQ(StoredEvents(), 4);
    EXPECT_EQ(LastKey(), "250");

    // Only the two header lines: nothing to store, the key advances.
    Answer(HttpOk("LastKey=900\nsha1sum=y\n"));
    controller->ImportTarvoEvents();
    EXPECT_EQ(LastKey(), "900");
    controller->ImportTarvoEvents();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"-1000", "-750", "-750", "-100"}));
}

// A game whose games row the database refuses stores none of its events
// and holds the key; the next minute's download, asking again from the
// same key, tries the game again and stores it once the database takes it.
TEST_F(EventServiceTest, RefusedGameIsTriedAgainByTheNextDownload)
{
    RunSql(dbPath, "create trigger refuse_room before insert on games when new.room = 'Room 1' "
                      "begin select raise(abort, 'refused'); end");
    Answer(HttpOk("sha1sum=x\nLastKey=300\n" + EventLine(1, "Ann") + "\n" + EventLine(2, "Bo") + "\n"));
    controller->ImportTarvoEvents();
    EXPECT_EQ(StoredEvents(), 0);
    EXPECT_EQ(QueryRows(dbPath, "select count(*) from games where room = 'Room 1'"), std::vector<std::string>{"0"});
    EXPECT_EQ(LastKey(), "");

    RunSql(dbPath, "drop trigger refuse_room");
    controller->ImportTarvoEvents();
    EXPECT_EQ(StoredEvents(), 2);
    EXPECT_EQ(QueryRows(dbPath, "select count(*) from quiz where tdrri not in (select tdrri from games)"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(LastKey(), "300");
}

TEST_F(EventServiceTest, RepliesThatImportNothing)
{
    HttpFile::SetReadWaitMs(2000);
    const std::string body = "sha1sum=z\nLastKey=77\n" + EventLine(1, "Ann") + "\n";
    struct Case {
        const char* what;
        PeerAnswer answer;
    };
    const Case cases[] = {
        {"body shorter than its length",
         {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" + body, false, 0, 0}},
        {"body longer than its length",
         {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size() - 5) + "\r\n\r\n" + body, false, 0, 0}},
        {"no length", {"HTTP/1.0 200 OK\r\n\r\n" + body, false, 0, 0}},
        {"length beyond 64 MiB", {"HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\n" + body, false, 0, 0}},
        {"not found", {"HTTP/1.0 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                       false, 0, 0}},
        {"no LastKey line", HttpOk("sha1sum=z\n" + EventLine(1, "Ann") + "\n")},
        {"LastKey of 0", HttpOk("sha1sum=z\nLastKey=0\n" + EventLine(1, "Ann") + "\n")},
    };
    for (const Case& c : cases) {
        Answer(c.answer);
        controller->ImportTarvoEvents();
        EXPECT_EQ(LastKey(), "") << c.what;
    }
    // Only the last two delivered events (the same one: stored once).
    EXPECT_EQ(StoredEvents(), 1);
    EXPECT_NE(LogText().find("Unable to open url http://127.0.0.1:" + std::to_string(peer->Port()) +
                             "/getevents?limit=10000&ikey=-1000"),
              std::string::npos);
    HttpFile::SetReadWaitMs(0);

    // Switched off: not even the check-in.
    settings->SetTarvoImport(false);
    const size_t before = peer->Requests().size();
    controller->ImportTarvoEvents();
    EXPECT_EQ(peer->Requests().size(), before);
}

namespace {

// Opening another tournament file replaces the property object while the
// HTTP thread and the background work read properties: a reader holding
// the old one must still be able to use it.
TEST_F(EventServiceTest, PropertiesStayReadableWhileAnOpenReplacesThem)
{
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            PropItems& properties = settings->GetPropItems();
            (void)properties.GetProperty("/Tournament/TarvoDNS");
            ++reads;
        }
    });
    for (int i = 0; i < 20; ++i) {
        const int before = reads.load();
        settings->ReloadDatabase();
        while (reads.load() == before)
            std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_GE(reads.load(), 20);
}

} // namespace
