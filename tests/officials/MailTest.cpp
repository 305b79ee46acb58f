// Help requests from the chat become mail: addresses and recipients from
// the tournament's building properties, a real SMTP peer (Debian's
// aiosmtpd) on loopback, and a peer that never answers, which must hold up
// neither the chat nor the shutdown.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "BldgInfo.h"
#include "HelpMail.h"
#include "OfficialsTestSupport.h"
#include "PropItems.h"
#include "WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using officials_test::Browser;
using officials_test::Page;

TEST(HelpMailAddressTest, SenderLocalPartKeepsOnlyAddressCharacters)
{
    const std::pair<wxString, std::string> cases[] = {
        {"Judge One", "Judge.One"},
        {"O'Brien, Pat", "OBrien.Pat"},
        {wxString::FromUTF8("Zo\xC3\xAB <x@y>"), "Zo.xy"},
        {"Eve\r\nRCPT TO:<all@x>", "EveRCPT.TOallx"},
        {"a_b-c.d", "a_b-c.d"},
        {"", "ZVServer"},
    };
    for (const auto& [sender, local] : cases)
        EXPECT_EQ(HelpMailLocalPart(sender), local) << sender;
}

TEST(HelpMailAddressTest, ContactListsSplitAtCommaAndSemicolon)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(HelpMailAddresses("a@x.org; b@x.org ,c d@x.org"), (List{"a@x.org", "b@x.org", "c.d@x.org"}));
    EXPECT_EQ(HelpMailAddresses(" ; ,"), List{});
    EXPECT_EQ(HelpMailAddresses("one@x.org"), List{"one@x.org"});
    const List injected = HelpMailAddresses("a@x.org\r\nRCPT TO:<e@v>");
    ASSERT_EQ(injected.size(), 1u);
    EXPECT_EQ(injected[0].find_first_of("\r\n"), std::string::npos);
}

TEST(HelpMailAddressTest, SmtpHostMayCarryAPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"mail.quiz.example", true, "mail.quiz.example", 0},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {" smtp:25 ", true, "smtp", 25},
        {"smtp:0", false, "", 0},
        {"smtp:70000", false, "", 0},
        {"smtp:x25", false, "", 0},
        {"smtp:", false, "", 0},
    };
    setLogEcho(false);
    for (const Case& c : cases) {
        std::string host;
        int port = -1;
        EXPECT_EQ(ParseSmtpHost(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// A socket on a free loopback port, listening when backlog > 0; *port
// gets the port's number.
int BindLoopback(int* port, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    *port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        (backlog <= 0 || ::listen(fd, backlog) == 0) &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        *port = ntohs(address.sin_port);
    return fd;
}

class HelpMailTest : public officials_test::OfficialsEnv
{
protected:
    void SetUp() override
    {
        OfficialsEnv::SetUp();
        logStart = dbtest::ReadFile(theLog->currentPath()).size();
        BldgInfo::CreateMutex();
        model = std::make_unique<TournamentModel>(std::make_unique<PropItems>(wxString::FromUTF8(dbPath.c_str())));
        theTournamentModel = model.get();
        auto* north = new BldgInfo("North");
        north->AddRoom("Room 1");
        BldgInfo::Add(north);
        auto* south = new BldgInfo("South");
        south->AddRoom("room 1");
        south->AddRoom("Room 2");
        BldgInfo::Add(south);
        theConfig->setConfigBytes("/Web/MailDomain", "quiz.example");
        Set("/Bldg//notify", "TRUE");
        Set("/Bldg//notifyemail", "hq@quiz.example");
        Set("/Bldg/North/notify", "true");
        Set("/Bldg/North/notifyemail", "north one@quiz.example, HQ@quiz.example");
        Set("/Bldg/South/notify", "false");
        Set("/Bldg/South/notifyemail", "south@quiz.example");
    }
    void TearDown() override
    {
        if (peer > 0) {
            ::kill(peer, SIGTERM);
            ::waitpid(peer, nullptr, 0);
        }
        controller->StopBackground();
        BldgInfo::Remove("North");
        BldgInfo::Remove("South");
        theTournamentModel = nullptr;
        model.reset();
        OfficialsEnv::TearDown();
    }

    // What this test logged (the log file lives on from earlier runs).
    std::string NewLog() const { return dbtest::ReadFile(theLog->currentPath()).substr(logStart); }

    void Set(const char* name, const char* value) { model->GetPropItems().SetProperty(name, value, false); }

    // Debian's aiosmtpd on a free loopback port, each message stored in a
    // mail folder with its envelope as X-MailFrom and X-RcptTo.
    void StartSmtpPeer()
    {
        // The peer takes the port after this socket lets it go.
        ::close(BindLoopback(&smtpPort, 0));
        ASSERT_GT(smtpPort, 0);
        mailFolder = fs::current_path() / "mail";
        fs::remove_all(mailFolder);
        const std::string listen = "127.0.0.1:" + std::to_string(smtpPort);
        peer = ::fork();
        if (peer == 0) {
            ::execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c",
                    "aiosmtpd.handlers.Mailbox", mailFolder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(zv_test::WaitUntil(
            [&] {
                const int fd = httptest::Connect(smtpPort);
                if (fd < 0)
                    return false;
                ::close(fd);
                return true;
            },
            20000));
    }

    std::vector<std::string> Mails() const
    {
        std::vector<std::string> mails;
        if (fs::exists(mailFolder / "new"))
            for (const auto& entry : fs::directory_iterator(mailFolder / "new"))
                mails.push_back(dbtest::ReadFile(entry.path().string()));
        return mails;
    }

    static std::size_t Count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }

    std::unique_ptr<TournamentModel> model;
    pid_t peer = -1;
    int smtpPort = 0;
    fs::path mailFolder;
    std::size_t logStart = 0;
};

TEST_F(HelpMailTest, RecipientsComeFromTheRoomsFirstBuildingAndTheTournament)
{
    struct Case {
        const char* room;
        std::vector<std::string> to;
    };
    const Case cases[] = {
        // North holds it first; HQ is listed twice but mailed once.
        {"ROOM 1", {"hq@quiz.example", "north.one@quiz.example"}},
        // South's notification is off.
        {"Room 2", {"hq@quiz.example"}},
        // In no building: the tournament-wide contacts, once.
        {"Gym", {"hq@quiz.example"}},
    };
    for (const Case& c : cases) {
        HelpMail mail;
        ASSERT_TRUE(ComposeHelpMail("Judge One", c.room, "", mail)) << c.room;
        EXPECT_EQ(mail.to, c.to) << c.room;
        EXPECT_EQ(mail.localPart, "Judge.One");
        EXPECT_EQ(mail.body, "");
    }
    Set("/Bldg//notify", "false");
    HelpMail mail;
    EXPECT_FALSE(ComposeHelpMail("Judge One", "Gym", "help", mail));
}

TEST_F(HelpMailTest, AChatLineIsMailedToEachContactOnceDotStuffed)
{
    StartSmtpPeer();
    Set("/SMTPHOST", ("127.0.0.1:" + std::to_string(smtpPort)).c_str());
    Browser judge(port);
    LogIn(judge, "Judge One");
    const Page chat = judge.Post("/chat_handler", "room=Room+1&msg=" + UrlEncode("Scores wrong\n.\n.hidden line"));
    EXPECT_EQ(chat.status, 200);
    ASSERT_TRUE(zv_test::WaitUntil([&] { return Mails().size() >= 2 && controller->MailWorker().Sent() == 1; },
                                  30000));
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    std::string all;
    for (const std::string& m : mails) {
        EXPECT_NE(m.find("X-MailFrom: Judge.One@quiz.example\n"), std::string::npos) << m;
        EXPECT_NE(m.find("Subject: Help Request\n"), std::string::npos) << m;
        EXPECT_NE(m.find("\n\nScores wrong\n.\n.hidden line\n"), std::string::npos) << m;
        all += m;
    }
    EXPECT_EQ(Count(all, "X-RcptTo: hq@quiz.example\n"), 1u) << all;
    EXPECT_EQ(Count(all, "X-RcptTo: north.one@quiz.example\n"), 1u) << all;
    EXPECT_NE(NewLog().find("Help request mailed to hq@quiz.example,north.one@quiz.example"),
              std::string::npos);
}

TEST_F(HelpMailTest, ASilentMailServerHoldsUpNeitherTheChatNorTheShutdown)
{
    // Accepts connections into its backlog and never says a word.
    int silentPort = 0;
    const int silent = BindLoopback(&silentPort, 16);
    ASSERT_GT(silentPort, 0);
    Set("/SMTPHOST", ("127.0.0.1:" + std::to_string(silentPort)).c_str());
    // Long enough that the first mail is still with the silent server when
    // the last chat line has been answered: a chat that waited for the mail
    // would not be answered before it.
    controller->MailWorker().SetReplyTimeoutSeconds(10);

    Browser station(port);
    for (int i = 0; i < 150; ++i) {
        const Page answer = station.Get("/chat_handler?room=Room+1&msg=line+" + std::to_string(i));
        ASSERT_EQ(answer.status, 200);
    }

    // One request may be with the server already; 100 wait; the rest are
    // dropped.
    const std::string log = NewLog();
    const std::size_t dropped = Count(log, "Help request from Room.1 dropped: 100 help requests already wait for the mail server");
    EXPECT_GE(dropped, 49u);
    EXPECT_LE(dropped, 50u);
    EXPECT_EQ(controller->MailWorker().Queued(), 100u);
    EXPECT_EQ(controller->MailWorker().Sent(), 0);

    // The stop ends the one exchange in hand at its reply limit and tries
    // none of the waiting ones (a hundred of ten seconds each).
    {
        zv_test::HangGuard guard("the stop beside a silent mail server");
        controller->StopBackground();
    }
    EXPECT_LE(controller->MailWorker().Sent(), 1);
    EXPECT_NE(NewLog().find("100 help requests not mailed at shutdown"), std::string::npos);
    EXPECT_EQ(controller->MailWorker().Queued(), 0u);
    EXPECT_EQ(station.Get("/chat_handler?room=Room+1&msg=after").status, 200);
    ::close(silent);
}

} // namespace
