// The built program on this test's display, driven with the keyboard as an
// operator drives it: c on the room window opens the challenge/appeal/foul
// screen, Escape closes it again and leaves the room window as it was.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

namespace {

using namespace std::chrono_literals;

// The box around the pixels that differ between two pictures of the screen.
wxRect Difference(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return wxRect(wxPoint(0, 0), a.GetSize());
    int left = a.GetWidth(), top = a.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

double Changed(const wxImage& a, const wxImage& b)
{
    const wxRect box = Difference(a, b);
    return a.IsOk() ? static_cast<double>(box.width) * box.height / (static_cast<double>(a.GetWidth()) * a.GetHeight())
                    : 1.0;
}

// The screen once it has shown the same picture for two seconds (the
// board fills in while the tournament loads).
wxImage Settled(const std::string& display)
{
    wxImage last = zvtest::GrabScreen(display);
    int same = 0;
    for (int i = 0; i < 240 && same < 8; ++i) {
        guitest::Pump(250);
        wxImage next = zvtest::GrabScreen(display);
        same = Changed(last, next) == 0.0 ? same + 1 : 0;
        last = next;
    }
    return last;
}

TEST(ServerKeys, EscapeClosesTheChallengeScreenOfTheRunningProgram)
{
    const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
    const char* appDataDir = std::getenv("APPDATA");
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(runtimeDir, nullptr);
    ASSERT_NE(appDataDir, nullptr);
    ASSERT_NE(display, nullptr);
    const std::string appData = std::string(appDataDir) + "/server";
    zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(zvtest::FreePort()) + "\n");

    zvtest::ServerProcess server(std::string(runtimeDir) + "/ZVServer", runtimeDir, appData);
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("LoadTournament done", 90s)) << server.output();

    // The room window stands at (10, 10), 600 x 400, over the main window.
    wxUIActionSimulator sim;
    sim.MouseMove(310, 210);
    guitest::Pump(300);
    const wxImage before = Settled(display);
    ASSERT_TRUE(before.IsOk());

    sim.Char('c');
    const wxImage open = Settled(display);
    const wxRect screen = Difference(before, open);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    open.SaveFile(guitest::ScreenshotDir() + "/roomdialogs_server_challenge.png", wxBITMAP_TYPE_PNG);
    EXPECT_GT(screen.width, 200) << "c opened no screen";
    EXPECT_GT(screen.height, 40) << "c opened no screen";

    sim.Char(WXK_ESCAPE);
    const wxImage closed = Settled(display);
    before.SaveFile(guitest::ScreenshotDir() + "/roomdialogs_server_before.png", wxBITMAP_TYPE_PNG);
    closed.SaveFile(guitest::ScreenshotDir() + "/roomdialogs_server_after_escape.png", wxBITMAP_TYPE_PNG);
    // Where the screen stood the room window shows again (the focus moving
    // back to Next Jump changes nothing there).
    EXPECT_TRUE(Difference(before.GetSubImage(screen), closed.GetSubImage(screen)).IsEmpty())
        << "Escape left the screen open";

    // The program still runs and ends normally.
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(30s), 0) << server.output();
}

} // namespace
