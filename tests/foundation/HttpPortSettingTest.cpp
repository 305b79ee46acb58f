/*
 * Feeds settings files holding one /Http/Port line to HttpPortSetting and checks the port it
 * returns and whether a warning was logged. Each case gets a fresh folder, log capture and Config.
 */
#include "Config.h"
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "StationSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpPortSetting, OnlyAWholePortNumberIsTakenOtherwise80WithAWarning)
{
    setLogEcho(false);
    struct Case {
        const char* line;   // the settings file's line, or empty for none
        int port;
        bool warned;
    };
    const Case cases[] = {
        {"", 80, false},
        {"/Http/Port=", 80, false},
        {"/Http/Port=8080", 8080, false},
        {"/Http/Port=1", 1, false},
        {"/Http/Port=65535", 65535, false},
        {"/Http/Port=0", 80, true},
        {"/Http/Port=65536", 80, true},
        {"/Http/Port=-8080", 80, true},
        {"/Http/Port=8080abc", 80, true},
        {"/Http/Port= 8080", 8080, false},   // the file rules drop blanks before a value
        {"/Http/Port=80.5", 80, true},
        {"/Http/Port=0000000000008080", 80, true},
        {"/Http/Port=web", 80, true},
        {"/Http/Port=123456789012345678901234567890", 80, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // An empty line gives a file with no port setting.
        writeFile(dir.file("s.ini"), std::string(c.line) + "\n");
        // Created per case, so its log holds only that case's warning.
        CapturedLog captured;
        Config cfg(dir.file("s.ini"));
        EXPECT_EQ(HttpPortSetting(cfg), c.port) << c.line;
        // Accepted and missing values must log no WARNING at all; the warning text is checked only
        // for rejected values.
        EXPECT_EQ(captured.contains("WARNING"), c.warned) << c.line;
        if (c.warned) {
            EXPECT_TRUE(captured.contains("is not a port number from 1 to 65535: the HTTP server uses port 80"))
                << c.line;
        }
        // Unloads the settings after each case, before the next Config is built.
        unloadConfig();
    }
}

} // namespace
