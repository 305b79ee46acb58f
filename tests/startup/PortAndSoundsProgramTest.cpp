// The built program and its web port: a port another program holds is said
// in the log and the status bar, and once it is free a later attempt takes
// it, says so once and clears the status bar.  Then the help alert's
// sounds, all three of which the build makes.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "WaitUntil.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

namespace {

using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PortAndSounds : public zvtest::ProgramFixture
{
};

// The main window on a display of its own and what its status bar's first
// field shows: dark pixels where text is drawn.
class MainWindowScreen
{
public:
    MainWindowScreen() : display_(1024, 768) {}
    const std::string& name() const { return display_.name(); }

    std::string X(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"env", "DISPLAY=" + display_.name()});
        return zvtest::RunProgram(args);
    }

    // Dark pixels in the first status field (the left third of the window's
    // bottom 20 rows), with the main window raised above the room window.
    int StatusInk() const
    {
        std::istringstream ids(X({"xdotool", "search", "--onlyvisible", "--name", "^Zorvane Server"}));
        std::string id;
        if (!(ids >> id))
            return -1;
        X({"xdotool", "windowraise", id});
        std::istringstream geometry(X({"xdotool", "getwindowgeometry", "--shell", id}));
        int x = 0, y = 0, w = 0, h = 0;
        for (std::string line; std::getline(geometry, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                w = value;
            else if (key == "HEIGHT")
                h = value;
        }
        int width = 0, height = 0;
        const std::vector<unsigned char> rgb = zvtest::GrabScreenRgb(display_.name(), &width, &height);
        if (rgb.empty() || w <= 0 || h <= 0)
            return -1;
        int ink = 0;
        for (int row = std::max(0, y + h - 20); row < std::min(height, y + h - 2); ++row)
            for (int col = std::max(0, x + 4); col < std::min(width, x + w / 3); ++col) {
                const unsigned char* p = &rgb[3 * (static_cast<size_t>(row) * width + col)];
                if (p[0] < 100 && p[1] < 100 && p[2] < 100)
                    ++ink;
            }
        return ink;
    }

    void Screenshot(const char* what) const
    {
        const wxImage shot = zvtest::GrabScreen(display_.name());
        EXPECT_TRUE(shot.SaveFile(guitest::ScreenshotDir() + wxString::Format("/%s_1024x768.png", what),
                                  wxBITMAP_TYPE_PNG));
    }

private:
    zvtest::OwnDisplay display_;
};

TEST_F(PortAndSounds, APortFreedLaterIsTakenSaidOnceAndTheStatusBarCleared)
{
    // The kernel picks the port and this socket keeps it (and only this
    // process: the program must not inherit it).
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::listen(taken, 4), 0);
    port = ntohs(address.sin_port);
    zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");
    const std::string started = "HTTP server started on port " + std::to_string(port);

    MainWindowScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay(screen.name(), runtime, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("Unable to listen on port " + std::to_string(port), 120s)) << server->output();
    EXPECT_TRUE(zv_test::WaitUntil([&] { return screen.StatusInk() > 20; }, 30000))
        << "the status bar does not say it";
    screen.Screenshot("port_taken");
    EXPECT_EQ(Count(server->output(), "Unable to bind http base socket"), 1u) << server->output();
    EXPECT_EQ(Count(server->output(), started), 0u) << "started before the port was had:\n" << server->output();

    // The next attempt comes a minute after the first.
    ::close(taken);
    ASSERT_TRUE(server->WaitFor(started, 150s)) << server->output();
    EXPECT_EQ(httptest::Get(port, "/HttpStatus").compare(0, 12, "HTTP/1.1 200"), 0);
    EXPECT_TRUE(zv_test::WaitUntil([&] { return screen.StatusInk() == 0; }, 30000))
        << "the status bar still shows the port message";
    screen.Screenshot("port_freed");

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(30s), 0) << server->output();
    EXPECT_EQ(Count(server->output(), started), 1u) << server->output();
    const std::string log = ReadBytes(appData + "/ZVServer.1");
    EXPECT_EQ(Count(log, started), 1u) << log;
    EXPECT_LT(log.find("Unable to bind http base socket"), log.find(started));
}

// Every alert sound a help request plays is there: a runtime folder with
// one of them taken away is the check that a missing one would be said,
// and the request after it shows that the first one's sounds have all been
// tried.  The settings are the shipped file's, which names the seat type.
TEST_F(PortAndSounds, EveryHelpAlertSoundIsThere)
{
    const std::vector<std::string> alerts = {"Beep.wav", "Beepone.wav", "Beeptwo.wav"};
    for (const std::string& name : alerts)
        EXPECT_EQ(ReadBytes(runtime + "/sounds/" + name).substr(0, 4), "RIFF") << name;

    // The shipped settings with this test's port, and the runtime with
    // sounds/Beep.wav left out.
    const std::string settings = ReadBytes(runtime + "/zorvane.ini");
    ASSERT_NE(settings.find("/SeatType=1"), std::string::npos) << settings;
    zvtest::FreshDataFolder(appData, settings + "/Http/Port=" + std::to_string(port) + "\n");
    const std::string bare = appData + "/runtime";
    std::filesystem::create_directories(bare + "/sounds");
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
        if (entry.path().filename() != "sounds")
            std::filesystem::create_symlink(entry.path(), bare + "/" + entry.path().filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(runtime + "/sounds"))
        if (entry.path().filename() != "Beep.wav")
            std::filesystem::create_symlink(entry.path(), bare + "/sounds/" + entry.path().filename().string());

    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay("", bare, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("HTTP server started on port", 120s)) << server->output();
    // One alert waits at a time and a second one coming while the first
    // still waits is dropped: each request goes once the player has taken
    // the one before it, which it says as it skips the missing sound.
    const std::string request = "/helpmsg?tn=T&dn=D&rm=R&rd=1&qn=3&msg=help";
    const std::string missing = "Alert sound cannot be played and is skipped: sounds/Beep.wav";
    for (std::size_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(httptest::Get(port, request).compare(0, 9, "HTTP/1.1 "), 0) << "no answer";
        EXPECT_TRUE(zv_test::WaitUntil([&] { return Count(server->output(), missing) == i; }, 60000))
            << server->output();
    }
    EXPECT_EQ(Count(server->output(), "Alert sound cannot be played"), 2u) << server->output();
    EXPECT_EQ(server->output().find("Illegal seat type"), std::string::npos) << server->output();

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(30s), 0) << server->output();
}

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
