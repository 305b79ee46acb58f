// The built program with its room window using a tournament server that
// takes the help chat's request and never answers: stopped while the help
// dialog is open and its exchange waits, the program ends as it always
// does, having ended that exchange's thread with the others.
#include <chrono>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// A tournament server that reads a request and stays silent.
class SilentServer
{
public:
    SilentServer()
    {
        listener_ = zvtest::BoundSocket(INADDR_LOOPBACK, 0);
        if (listener_ >= 0 && ::listen(listener_, 4) != 0) {
            ::close(listener_);
            listener_ = -1;
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener_ >= 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        for (int fd : peers_)
            ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    int port() const { return port_; }

    // The next request line, once its header block is in; "" when none
    // came within limitMs.
    std::string TakeRequest(int limitMs)
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, limitMs) != 1)
            return std::string();
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return std::string();
        peers_.push_back(fd);
        std::string request;
        char chunk[1024];
        pollfd q{fd, POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&q, 1, limitMs) == 1) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<size_t>(n));
        }
        return request.find("\r\n\r\n") == std::string::npos ? std::string() : request.substr(0, request.find("\r\n"));
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> peers_;
};

std::string X(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return zvtest::RunProgram(command);
}

// The first window whose whole name is name, or "".
std::string WindowNamed(const std::string& name)
{
    std::istringstream ids(X({"search", "--onlyvisible", "--name", "^" + name + "$"}));
    std::string id;
    ids >> id;
    return id;
}

class ServerHelpChat : public zvtest::ProgramFixture
{
};

TEST_F(ServerHelpChat, StoppedWithTheHelpDialogWaitingOnASilentServerTheProgramEndsAsUsual)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) +
                                         "\n/Tournament/UseServer=TRUE\n/Tournament/IpName=127.0.0.1:" +
                                         std::to_string(silent.port()) + "\n");
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay(display, runtime, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << server->output();

    // The room window's Msg button: its place follows the window's size as
    // the room window lays it out (the last twenty-fourth of the width,
    // three twenty-fourths above the foot).
    std::string room;
    ASSERT_TRUE(zv_test::WaitUntil([&] { return !(room = WindowNamed("Zorvane")).empty(); }, 60000));
    std::string dialog;
    for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
        std::istringstream geometry(X({"getwindowgeometry", "--shell", room}));
        int x = 0, y = 0, w = 0, h = 0;
        for (std::string line; std::getline(geometry, line);) {
            const int value = std::atoi(line.c_str() + line.find('=') + 1);
            if (line.rfind("X=", 0) == 0) x = value;
            if (line.rfind("Y=", 0) == 0) y = value;
            if (line.rfind("WIDTH=", 0) == 0) w = value;
            if (line.rfind("HEIGHT=", 0) == 0) h = value;
        }
        ASSERT_GT(w, 0);
        const int bx = x + w - (w / 24 + 1) + w / 48;
        const int by = y + h - (h / 24) * 3 + h / 48;
        X({"mousemove", "--sync", std::to_string(bx), std::to_string(by)});
        X({"click", "1"});
        zv_test::WaitUntil([&] { return !(dialog = WindowNamed("Zorvane Send Message")).empty(); }, 10000);
    }
    ASSERT_FALSE(dialog.empty()) << "the Msg button opened no help dialog";

    // The room timer's poll reaches the silent server and waits there (two
    // minutes before it gives up on its own).
    EXPECT_EQ(silent.TakeRequest(30000), "GET /chat_handler HTTP/1.0");

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(90s), 0) << server->output();
    const std::string output = server->output();
    EXPECT_NE(output.find("Stopping on signal 15"), std::string::npos) << output;
    EXPECT_NE(output.find("Alert player and the remaining threads stopped"), std::string::npos) << output;
}

} // namespace
