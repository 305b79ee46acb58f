// The built program as an operator first sees it, on whole screens of
// 1024 x 768 and 1920 x 1080: the main window and the room window as they
// come up, then once the tournament is loaded.  The pictures go to
// build/screenshots for a person to look at.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <wx/init.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

namespace {

using namespace std::chrono_literals;

wxString ScreenshotPath(const char* name, int width, int height)
{
    return guitest::ScreenshotDir() + wxString::Format("/%s_%dx%d.png", name, width, height);
}

class StartupScreens : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(StartupScreens, MainAndRoomWindowsAsTheyComeUp)
{
    const auto [width, height] = GetParam();
    const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
    const char* appDataDir = std::getenv("APPDATA");
    ASSERT_NE(runtimeDir, nullptr);
    ASSERT_NE(appDataDir, nullptr);
    const std::string runtime = runtimeDir;
    const std::string appData = std::string(appDataDir) + "/" + std::to_string(width);
    zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(zvtest::FreePort()) + "\n");

    zvtest::OwnDisplay display(width, height);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The program takes its display from the environment it inherits.
    const std::unique_ptr<zvtest::ServerProcess> server = zvtest::StartOnDisplay(display.name(), runtime, appData);
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->WaitFor("Main window and room window shown", 90s)) << server->output();

    const wxImage first = zvtest::SettledScreen(display.name(), 10s);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetWidth(), width);
    EXPECT_EQ(first.GetHeight(), height);
    EXPECT_FALSE(zvtest::MostlyOneColour(first)) << "nothing drawn on the screen";
    EXPECT_TRUE(first.SaveFile(ScreenshotPath("startup_first", width, height), wxBITMAP_TYPE_PNG));

    // The splash has closed when the windows were shown; the two windows as
    // they stay.
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << server->output();
    const wxImage settled = zvtest::SettledScreen(display.name(), 10s);
    EXPECT_FALSE(zvtest::MostlyOneColour(settled)) << "nothing drawn on the screen";
    EXPECT_TRUE(settled.SaveFile(ScreenshotPath("startup_windows", width, height), wxBITMAP_TYPE_PNG));

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->WaitExit(30s), 0) << server->output();
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupScreens,
                         zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
