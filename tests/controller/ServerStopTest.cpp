// The server program without windows stops cleanly on SIGTERM (the stop
// with windows is the startup tests'): it is started in a data folder of
// its own with a free port and no display, waited for until its HTTP
// server runs, then sent SIGTERM.  It must end with status 0, every thread
// stopped (std::terminate would print "terminate called").
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <signal.h>

#include "ServerProcess.h"

namespace {

using zvtest::FreePort;
using zvtest::ServerProcess;

TEST(ServerStop, SigtermEndsTheServerWithStatusZero)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(appData, nullptr);
    const std::string dataFolder = std::string(appData) + "/Kestavar/Zorvane";
    std::filesystem::create_directories(dataFolder);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    {
        std::ofstream ini(dataFolder + "/Zorvane.ini", std::ios::trunc);
        ini << "/Http/Port=" << port << "\n";
    }

    ServerProcess server(std::string(runtime) + "/ZVServer", runtime, appData, zvtest::kNoDisplay);
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("HTTP server", std::chrono::seconds(60))) << server.output();
    ASSERT_NE(server.output().find("port " + std::to_string(port)), std::string::npos) << server.output();
    ASSERT_NE(server.output().find("Network switched on: no windows"), std::string::npos) << server.output();

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    // A minute only ends a program that does not stop at all.
    const int status = server.WaitExit(std::chrono::seconds(60));

    EXPECT_EQ(status, 0) << server.output();
    EXPECT_EQ(server.output().find("terminate called"), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("Stopping on signal 15"), std::string::npos) << server.output();
}

} // namespace
