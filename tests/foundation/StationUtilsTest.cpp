#include "FoundationHelpers.h"
#include "LogFile.h"
#include "StationUtils.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(CsvFieldTest, FieldsQuotesAndTrimming)
{
    struct Case {
        const char* line;
        int n;
        char quote;
        const char* field;
    } cases[] = {
        {"a,'b,c',d", 1, '\'', "b,c"},
        {"a,'b,c',d", 2, '\'', "d"},
        {"a,'b,c',d", 0, '\'', "a"},
        {"'it''s',x", 0, '\'', "it's"},
        {"a,b,c", 5, '"', ""},                       // beyond the end
        {"a,\"open field, to the end", 1, '"', "open field, to the end"},
        {"a,\"open field, to the end", 2, '"', ""},
        {"  \xa0 a b \xa0 ,c", 0, '"', "a b"},       // blanks and non-breaking spaces trimmed
        {"x,\r\n y\r\n", 1, '"', "y\r\n"},            // line ends at the end of a field stay
        {"\"q\" \xa0 ,next", 1, '"', "next"},         // padding after a closing quote skipped
        {"\"a\"\"b\"\"\",c", 0, '"', "a\"b\""},
        {",,z", 1, '"', ""},
        {",,z", 2, '"', "z"},
        {"", 0, '"', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCsvField(c.line, c.n, ',', c.quote), c.field) << c.line << " #" << c.n;
}

TEST(CsvFieldTest, WideFormKeepsCharactersOutsideTheNarrowSet)
{
    const wxString line = wxString::FromUTF8("\xc2\xa0\xe4\xb8\xad\xe6\x96\x87\xc2\xa0,'\xe2\x82\xac''x'");
    EXPECT_EQ(GetCsvField(line, 0, ',', '\''), wxString::FromUTF8("\xe4\xb8\xad\xe6\x96\x87"));
    EXPECT_EQ(GetCsvField(line, 1, ',', '\''), wxString::FromUTF8("\xe2\x82\xac'x"));
}

TEST(CsvFieldTest, AllFieldsInOnePassMatchTheSingleFieldReading)
{
    const char* const lines[] = {
        "a,'b,c',d",    "'it''s',x",           "a,\"open field, to the end", "  \xa0 a b \xa0 ,c",
        "x,\r\n y\r\n", "\"q\" \xa0 ,next",    "\"a\"\"b\"\"\",c",           ",,z",
        "",             "'q' x,'r''',\"s\",t",
    };
    for (const char* text : lines) {
        const wxString line = wxString::From8BitData(text);
        for (char quote : {'\'', '"'}) {
            const std::vector<wxString> fields = GetCsvFields(line, 6, ',', quote);
            ASSERT_EQ(fields.size(), 6u) << text;
            for (int n = 0; n < 6; ++n)
                EXPECT_EQ(fields[n], GetCsvField(line, n, ',', quote)) << text << " #" << n << " " << quote;
        }
    }
    EXPECT_TRUE(GetCsvFields("a,b", 0, ',', '"').empty());

    // A quiz-export line: an apostrophe doubled inside a name, unquoted
    // numbers, and no digest field.
    const std::vector<wxString> f =
        GetCsvFields("'key','Spring','Open','Room 1','2','3','0','O''Brien',1,4,'TC','','','ts'", 15, ',', '\'');
    const std::vector<wxString> expected = {"key", "Spring", "Open", "Room 1", "2", "3", "0", "O'Brien",
                                            "1",   "4",      "TC",   "",       "",  "ts", ""};
    EXPECT_EQ(f, expected);
}

// A line cut inside a quoted field leaves its quote open; a doubled quote
// does not close it, and a quote inside an unquoted field opens nothing.
TEST(CsvFieldTest, TellsALineCutInsideAQuotedField)
{
    struct Case {
        const char* line;
        int count;
        bool unclosed;
    } cases[] = {
        {"'key','Spring','ts'", 3, false},
        {"'key','Spring','2026-12-13-1", 3, true},
        {"'key','Spring','", 3, true},                 // cut right after the opening quote
        {"'key','it''s", 2, true},                     // a doubled quote is text
        {"'key','it'''", 2, false},
        {"'key',O'Brien,1", 3, false},                 // unquoted: the apostrophe is text
        {"'q' x,'r'", 2, false},
        {"'key','open", 1, false},                     // the open field is not read
        {"", 3, false},
    };
    for (const Case& c : cases) {
        bool unclosed = !c.unclosed;
        GetCsvFields(wxString::From8BitData(c.line), c.count, ',', '\'', &unclosed);
        EXPECT_EQ(unclosed, c.unclosed) << c.line;
    }
}

// A listener on an ephemeral loopback port that counts the connections it
// accepts (bounded: it stops when told).
class LoopbackListener
{
public:
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_)
                {
                    if (c >= 0)
                        ::close(c);
                    return;
                }
                ++accepted_;
                ::close(c);
            }
        });
    }
    ~LoopbackListener()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int fd_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
};

TEST(MyIpAddressTest, LoopbackAnswerIsNeverReusedFromTheCache)
{
    setLogEcho(false);
    ClearMyIpAddressCache();
    LoopbackListener listener;
    EXPECT_EQ(GetMyIpAddress("127.0.0.1", listener.port()), "127.0.0.1");
    EXPECT_EQ(GetMyIpAddress("127.0.0.1", listener.port()), "127.0.0.1");
    // Both calls really connected: a cached "127.0.0.1" is looked up again.
    for (int i = 0; i < 200 && listener.accepted() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(listener.accepted(), 2);
}

TEST(MyIpAddressTest, FailureLogsAWarningAndAnswersEmpty)
{
    setLogEcho(false);
    ClearMyIpAddressCache();
    int freePort;
    {
        LoopbackListener closedSoon;
        freePort = closedSoon.port();
    }
    CapturedLog captured;
    EXPECT_EQ(GetMyIpAddress("127.0.0.1", freePort), "");
    EXPECT_TRUE(captured.contains("]  WARNING StationUtils.cpp"));
    EXPECT_TRUE(captured.contains("\nUnable to get my ip address for destination 127.0.0.1 111\n"))
        << captured.text();
    EXPECT_EQ(GetMyIpAddress("not-an-address", 80), "");
}

TEST(MyIpAddressTest, UnansweredConnectGivesUpAfterItsTimeOut)
{
    // A listener that never accepts, its queue full: further connection
    // requests go unanswered, as to a server that has gone away.
    setLogEcho(false);
    ClearMyIpAddressCache();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    CapturedLog captured;
    auto lookup = std::async(std::launch::async, [&] { return GetMyIpAddress("127.0.0.1", ntohs(a.sin_port), 300); });
    const bool done = lookup.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    ::close(listener);   // lets a connect that is still waiting end with a refusal
    EXPECT_TRUE(done);
    EXPECT_EQ(lookup.get(), "");
    EXPECT_TRUE(captured.contains("\nUnable to get my ip address for destination 127.0.0.1 110\n")) << captured.text();
    for (int f : fillers)
        ::close(f);
}

TEST(StationFoldersTest, DataFolderHostAndWorkingFolder)
{
    setLogEcho(false);
    TempDir dir;
    {
        ScopedEnv app("APPDATA", dir.path().c_str());
        EXPECT_EQ(GetAppDataFolder(), dir.path() + "/Kestavar/Zorvane");
        EXPECT_TRUE(fileExists(dir.path() + "/Kestavar/Zorvane"));
    }
    {
        CapturedLog captured;
        ScopedEnv app("APPDATA", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
        EXPECT_EQ(GetAppDataFolder(), dir.file("xdg") + "/Kestavar/Zorvane");
        EXPECT_TRUE(captured.contains("]  ERROR StationUtils.cpp"));
        EXPECT_TRUE(captured.contains("\nApplication data missing? " + dir.file("xdg") + "/Kestavar/Zorvane"));
    }
    // Computed once: later changes of the environment do not move it.
    const std::string& first = GetAppDataFolderCached();
    ScopedEnv app("APPDATA", dir.file("elsewhere").c_str());
    EXPECT_EQ(&GetAppDataFolderCached(), &first);
    EXPECT_EQ(GetAppDataFolderCached(), first);

    char host[256] = "";
    ::gethostname(host, sizeof host);
    EXPECT_EQ(GetHostName(), host);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(GetCurrentDir(), cwd);
}

} // namespace
