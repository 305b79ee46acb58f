// The program with its windows: the order of start-up, the server's pages
// answering, a second start refused, a port already taken, a healthy file
// upgraded quietly, and the stop.
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;
using zvtest::ServerProcess;

class Startup : public zvtest::ProgramFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "a window test runs on a display of its own";
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");
    }

    std::string Program() const { return runtime + "/ZVServer"; }
};

size_t At(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << "missing: " << what;
    return at;
}

TEST_F(Startup, WindowsComeBeforeTheServerThreadsAndTheServerAnswers)
{
    ServerProcess server(Program(), runtime, appData);
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("LoadTournament done", 90s)) << server.output();
    const std::string& out = server.output();
    const size_t windows = At(out, "Main window and room window shown");
    // The HTTP server is started before the job thread; it says it has
    // started only once it has its port, after its start-up pause.
    EXPECT_LT(windows, At(out, "HTTP server: port"));
    EXPECT_LT(At(out, "HTTP server: port"), At(out, "Job thread started"));
    EXPECT_LT(At(out, "Job thread started"), At(out, "BackGroundWork started"));

    // The server takes its first connection after its start-up pause (a
    // loaded machine stretches it).
    std::string status;
    for (int i = 0; i < 900; ++i) {
        status = httptest::Get(port, "/HttpStatus");
        if (status != "(connect failed)")
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status.compare(0, 12, "HTTP/1.1 200"), 0)
        << status.substr(0, 300) << "\n" << server.output().substr(server.output().size() > 4000 ? server.output().size() - 4000 : 0);
    // The network starts switched off: a station's score event is refused.
    const std::string event = httptest::Get(port, "/scoreevent?tn=T&dn=D&rm=R&rd=1");
    EXPECT_EQ(event.compare(0, 12, "HTTP/1.1 400"), 0) << event.substr(0, 200);

    // A second start on the same data folder ends at once with 255.
    ServerProcess second(Program(), runtime, appData);
    EXPECT_EQ(second.WaitExit(30s), 255) << second.output();
    EXPECT_NE(second.output().find("Mutex creation failed"), std::string::npos) << second.output();
    EXPECT_NE(second.output().find("Exiting (another instance exists?)"), std::string::npos);

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(30s), 0) << server.output();
    EXPECT_NE(server.output().find("Shutting Down Job Handler"), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("Shutting Down Http server"), std::string::npos);
    EXPECT_EQ(server.output().find("terminate called"), std::string::npos);
}

TEST_F(Startup, APortAlreadyTakenIsSaidAndTheProgramStillRuns)
{
    // The kernel picks the port and this socket keeps it: a port found free
    // earlier may have gone to another test's connection since.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::listen(taken, 4), 0);
    port = ntohs(address.sin_port);
    {
        std::ofstream ini(appData + "/Kestavar/Zorvane/Zorvane.ini", std::ios::trunc);
        ini << "/Http/Port=" << port << "\n";
    }

    ServerProcess server(Program(), runtime, appData);
    ASSERT_TRUE(server.WaitFor("LoadTournament done", 90s)) << server.output();
    EXPECT_TRUE(server.WaitFor("Unable to listen on port " + std::to_string(port), 40s)) << server.output();
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(30s), 0) << server.output();
    ::close(taken);
}

// A tournament file that is not one, and no blank template to put in its
// place: the file is kept as it is, said in the log, and nothing stops the
// start-up to ask (a box would hold the server threads back).
TEST_F(Startup, ABadTournamentFileWithoutTemplateIsKeptAndSaid)
{
    const std::string bare = appData + "/runtime";
    std::filesystem::create_directories(bare);
    std::filesystem::create_symlink(Program(), bare + "/ZVServer");
    std::filesystem::copy(runtime + "/web", bare + "/web", std::filesystem::copy_options::recursive);
    const std::string file = appData + "/Kestavar/Zorvane/ZVServer2.sdb";
    const std::string garbage = "this is not a tournament file\n";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << garbage;
    }

    ServerProcess server(bare + "/ZVServer", bare, appData);
    ASSERT_TRUE(server.WaitFor("LoadTournament done", 90s)) << server.output();
    EXPECT_NE(server.output().find("failed its checks and was left as it is"), std::string::npos)
        << server.output();
    EXPECT_NE(server.output().find("is missing; "), std::string::npos);
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(30s), 0) << server.output();

    std::ifstream in(file, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);
}

// A healthy tournament file, made from the blank template at the first
// start and found again at the second, is upgraded without a failed
// alteration in the log.
TEST_F(Startup, AHealthyFileLogsNoFailedAlterationAtAnyStart)
{
    const std::string log = appData + "/ZVServer.1";
    for (const char* outcome : {"(made from the blank template)", "(verified)"}) {
        SCOPED_TRACE(outcome);
        ServerProcess server(Program(), runtime, appData);
        ASSERT_TRUE(server.WaitFor("LoadTournament done", 90s)) << server.output();
        EXPECT_NE(server.output().find(outcome), std::string::npos) << server.output();
        ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
        EXPECT_EQ(server.WaitExit(30s), 0) << server.output();
        std::ifstream in(log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(outcome), std::string::npos) << "the log read is the program's";
        EXPECT_EQ(text.find("Unable to alter table"), std::string::npos) << text.substr(0, 4000);
    }
}

} // namespace
