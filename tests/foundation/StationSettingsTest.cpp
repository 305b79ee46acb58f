#include "Config.h"
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "Startup.h"
#include "StationSettings.h"
#include "ZvInstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class StationSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { setLogEcho(false); }
    void TearDown() override
    {
        delete theConfig;
        theConfig = nullptr;
        unloadConfig();
    }
    TempDir dir;
};

TEST_F(StationSettingsTest, TypedReadersFollowTheFileRules)
{
    writeFile(dir.file("s.ini"),
              "/DemoMode=true\n/UseServer=yes\n/UseImportedNames=TRUE\n/SeatType=2\n/ClockDelay=abc\n"
              "/LptIOAddress=70000\n/Http/Port=8080\n/Zero=0\n");
    Config cfg(dir.file("s.ini"));
    struct BoolCase {
        const char* key;
        bool value;
    } bools[] = {{"/DemoMode", true}, {"/UseServer", false}, {"/UseImportedNames", true}, {"/Absent", false}};
    for (const auto& b : bools)
        EXPECT_EQ(SettingBool(cfg, b.key), b.value) << b.key;
    EXPECT_EQ(SettingInt(cfg, "/SeatType"), 2);
    EXPECT_EQ(SettingInt(cfg, "/ClockDelay"), 0);
    EXPECT_EQ(SettingInt(cfg, "/Absent"), 0);
    struct RangeCase {
        const char* key;
        long value;
    } ranges[] = {{"/LptIOAddress", 888}, {"/Zero", 888}, {"/ClockDelay", 888}, {"/Absent", 888}, {"/Http/Port", 8080}};
    for (const auto& r : ranges)
        EXPECT_EQ(SettingIntInRange(cfg, r.key, 1, 65535, 888), r.value) << r.key;
    EXPECT_EQ(SettingText(cfg, "/SeatType"), "2");

    // Without theConfig the readers see an empty file.
    EXPECT_FALSE(SettingBool("/DemoMode"));
    theConfig = new Config(dir.file("s.ini"));
    EXPECT_TRUE(SettingBool("/DemoMode"));
    EXPECT_EQ(SettingIntInRange(StationKey::HttpPort, 1, 65535, 80), 8080);
}

TEST_F(StationSettingsTest, WriteDefaultSettingsWritesItsLinesInOrderAndKeepsOthers)
{
    writeFile(dir.file("s.ini"), "MainView=Wesleyan\n/DropSeat/1/2=1\n/Tournament/IpName=myserver\n");
    theConfig = new Config(dir.file("s.ini"));
    WriteDefaultSettings();
    std::ostringstream want;
    want << "MainView=Wesleyan\n/DropSeat/1/2=0\n/Tournament/IpName=" << kDefaultTournamentServerHost << "\n";
    for (int team = 0; team < 3; ++team)
        for (int seat = 0; seat < 5; ++seat)
            if (!(team == 1 && seat == 2))
                want << "/DropSeat/" << team << "/" << seat << "=0\n";
    want << "/LptType=\n/LptIOAddress=\n/InterfaceType=\n/UseImportedNames=FALSE\n/Tournament/UseServer=FALSE\n"
            "/Tournament/Key=\n/Tournament/Key4Server=\n/RuleMethod=Tournament\n";
    EXPECT_EQ(readFile(dir.file("s.ini")), want.str());
}

TEST_F(StationSettingsTest, StagedDefaultFileHoldsTheDefaults)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const std::string staged = readFile(std::string(runtime) + "/zorvane.ini");
    writeFile(dir.file("empty.ini"), "");
    theConfig = new Config(dir.file("empty.ini"));
    WriteDefaultSettings();
    // The shipped file is the program's defaults plus the seat type.
    EXPECT_EQ(staged, readFile(dir.file("empty.ini")) + "/SeatType=1\n");
    EXPECT_NE(staged.find("/RuleMethod=Tournament\n"), std::string::npos);
}

TEST_F(StationSettingsTest, CatalogueListsEveryKeyOnce)
{
    std::set<std::string> keys;
    for (const auto& s : StationSettingsCatalogue())
        EXPECT_TRUE(keys.insert(s.key).second) << s.key;
    ASSERT_NE(FindStationSetting("/LptIOAddress"), nullptr);
    EXPECT_STREQ(FindStationSetting("/LptIOAddress")->defaultValue, "888");
    EXPECT_STREQ(FindStationSetting("/ClockDelay")->defaultValue, "35");
    EXPECT_STREQ(FindStationSetting("/Http/Port")->defaultValue, "80");
    EXPECT_EQ(FindStationSetting("/NoSuchKey"), nullptr);
}

TEST_F(StationSettingsTest, FirstStartCopiesTheWorkingFoldersFileAndLaterStartsKeepTheCopy)
{
    const std::string data = dir.file("data"), work = dir.file("work");
    ASSERT_EQ(::mkdir(data.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
    writeFile(work + "/zorvane.ini", "/ClockDelay=40\n");

    SettingsStartup first = LoadStationSettings(data, work);
    EXPECT_TRUE(first.copiedFromWorkingFolder);
    EXPECT_FALSE(first.defaultsWritten);
    EXPECT_EQ(first.settingsPath, data + "/Zorvane.ini");
    EXPECT_EQ(readFile(data + "/Zorvane.ini"), "/ClockDelay=40\n");
    ASSERT_NE(theConfig, nullptr);
    EXPECT_EQ(theConfig->getConfig("/ClockDelay"), "40");

    writeFile(work + "/zorvane.ini", "/ClockDelay=99\n");
    SettingsStartup later = LoadStationSettings(data, work);
    EXPECT_FALSE(later.copiedFromWorkingFolder);
    EXPECT_EQ(theConfig->getConfig("/ClockDelay"), "40");
}

TEST_F(StationSettingsTest, WithoutADataFolderTheWorkingFoldersFileIsUsedInPlace)
{
    const std::string work = dir.file("work");
    ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
    writeFile(work + "/zorvane.ini", "/ClockDelay=40\n");

    SettingsStartup r = LoadStationSettings("", work);
    EXPECT_FALSE(r.copiedFromWorkingFolder);
    EXPECT_FALSE(r.defaultsWritten);
    EXPECT_EQ(r.settingsPath, work + "/zorvane.ini");
    ASSERT_NE(theConfig, nullptr);
    EXPECT_EQ(theConfig->getConfig("/ClockDelay"), "40");
    // Saving writes back to the same file; nothing appears beside it.
    theConfig->setConfig("/ClockDelay", "41");
    ASSERT_TRUE(theConfig->saveConfig());
    EXPECT_EQ(readFile(work + "/zorvane.ini"), "/ClockDelay=41\n");
    EXPECT_FALSE(fileExists(work + "/Zorvane.ini"));
}

TEST_F(StationSettingsTest, WithoutAnySettingsFileTheDefaultsAreWrittenAndStartUpGoesOn)
{
    const std::string data = dir.file("data"), work = dir.file("work");
    ASSERT_EQ(::mkdir(data.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
    CapturedLog captured;
    SettingsStartup r = LoadStationSettings(data, work);
    EXPECT_TRUE(r.defaultsWritten);
    EXPECT_TRUE(captured.contains("\nUnable to open initialization info."));
    EXPECT_TRUE(captured.contains("\nNo settings file found; writing the default settings to " + data + "/Zorvane.ini"));
    ASSERT_NE(theConfig, nullptr);
    EXPECT_EQ(theConfig->getConfig("/RuleMethod"), "Tournament");
    EXPECT_NE(readFile(data + "/Zorvane.ini").find("/Tournament/UseServer=FALSE\n"), std::string::npos);
}

} // namespace

namespace {

TEST(SingleInstanceTest, SecondInstanceOnTheSameDataFolderExits)
{
    setLogEcho(false);
    TempDir dir;
    zv::InstanceLock first;
    int error = 0;
    ASSERT_TRUE(first.Acquire(dir.file("ZVServer.lock"), &error));
    zv::InstanceLock second;
    EXPECT_FALSE(second.Acquire(dir.file("ZVServer.lock"), &error));
    EXPECT_EQ(error, EWOULDBLOCK);

    // The start-up helper in a child process: it must end with -1 and say why.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        setLogEcho(true);   // as in the program
        EnsureSingleInstance(dir.path());
        std::_Exit(0);   // not reached when the lock is held
    }
    ::close(out[1]);
    std::string printed;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(printed.find("Mutex creation failed " + std::to_string(EWOULDBLOCK) +
                           " Exiting (another instance exists?)\n"),
              std::string::npos)
        << printed;
    // Said once: the log entry is not echoed beside the printed line.
    EXPECT_EQ(printed.find("Mutex creation failed"), printed.rfind("Mutex creation failed")) << printed;

    // Once the first holder is gone, a new start gets the lock (no stale lock).
    first.Release();
    EXPECT_TRUE(second.Acquire(dir.file("ZVServer.lock"), &error));
    ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0777), 0);
    EnsureSingleInstance(dir.file("other"));   // a folder of its own: passes
}

} // namespace

TEST(RoomStationHostName, PrefixesCountInAnyCaseOverTheirWholeLength)
{
    const struct { const char* host; bool room; } cases[] = {
        {"ZVROOM", true},        {"zvroom-12", true},   {"QuizRoom3", true}, {"jumpseat.local", true},
        {"ZVROO", false},        {"MY-ZVROOM", false},  {"quiz-room", false}, {"", false},
        {"headtable", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRoomStationHostName(c.host), c.room) << c.host;
}
