// The officials' pages in headless Chromium against the built server
// program: the script starts ZVServer in this test's data folder, drives
// the browser over its DevTools pipe and reports each check.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "RunProgram.h"

TEST(OfficialsBrowser, LoginRegistrationAndCoordinatorInChromium)
{
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const char* appData = std::getenv("APPDATA");
    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(appData, nullptr);
    int status = -1;
    const std::string out =
        zvtest::RunProgram({"/usr/bin/python3", std::string(source) + "/tests/officials/browser_officials.py", runtime,
                            appData, shots ? shots : "screenshots"},
                           &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_NE(out.find("ok   a <script> building name shows as text"), std::string::npos) << out;
}
