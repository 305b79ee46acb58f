/*
 * Exercises the configuration table through Config objects and the free lookup functions, which
 * all read the one table that the latest load filled. Each test writes a file into a fresh
 * temporary folder and loads it through the fixture. It then checks how keys match, how many spare
 * slots there are, how long lines split, and how saves behave when they succeed and when they
 * fail, including from several threads. SetUp silences log echo and TearDown unloads the table, so
 * a test that builds a Config without loading it finds no table at all.
 */
#include "Config.h"
#include "FoundationHelpers.h"
#include "LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { setLogEcho(false); }
    // Unloading here is what lets NoTableReadsEmptyAndRefusesWrites start with no table, whatever
    // the test before it loaded.
    void TearDown() override { unloadConfig(); }

    // Loads the given file text through a Config on a file in the temp folder.
    Config load(const std::string& text)
    {
        // Every call rewrites the same file, so in a looped test each case's load replaces the
        // text and table of the case before it.
        writeFile(path(), text);
        return Config(path());
    }
    std::string path() const { return dir.file("Zorvane.ini"); }
    TempDir dir;
};

// Each row loads one line and reads one key. The key must be followed directly by "=" and matches
// without regard to case, but only as a whole key. The value loses the blanks around it and keeps
// the ones inside, as "  Wesleyan  x " reads back as "Wesleyan  x".
TEST_F(ConfigTest, KeysMatchAsTheFileRulesSay)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"/ClockDelay= 5 ", "/ClockDelay", "5"},
        {"/ClockDelay==5", "/ClockDelay", "5"},
        {"/ClockDelay = 5", "/ClockDelay", ""},       // blank before "=": no match
        {"/DemoMode=TRUE", "/demomode", "TRUE"},      // case-insensitive
        {"/DemoMode=TRUE", "  /DemoMode  ", "TRUE"},  // key trimmed
        {"/DemoMode=TRUE", "/DemoMode=", "TRUE"},     // key already ending in "="
        {"/Tournament/Key4Server=00000000abcd", "/Tournament/Key", ""},
        {"MainView=  Wesleyan  x ", "MainView", "Wesleyan  x"},
        {"/Empty=", "/Empty", ""},
        {"/Eq= == =v", "/Eq", "=v"},   // blanks, "="s, blanks are skipped once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Config cfg = load(std::string(c.line) + "\n");
        EXPECT_EQ(cfg.getConfig(c.key), c.value);
    }
}

// A key whose value is empty counts as missing, so "/A" falls through to "/B", and to the default
// when "/C" is absent too.
TEST_F(ConfigTest, FallbackKeyAndDefault)
{
    Config cfg = load("/A=\n/B=bee\n");
    EXPECT_EQ(cfg.getConfig("/A", "/B"), "bee");
    EXPECT_EQ(cfg.getConfig("/A", "/C", "dflt"), "dflt");
    EXPECT_EQ(cfg.getConfig("/B", "/C", "dflt"), "bee");
}

// The replaced line takes the key exactly as passed to setConfig, so the saved file holds
// "/DEMOMODE" while "/Other" keeps its place.
TEST_F(ConfigTest, SetKeepsCallersCaseAndReplacesTheFirstMatch)
{
    Config cfg = load("/DemoMode=FALSE\n/Other=1\n");
    cfg.setConfig("/DEMOMODE", "TRUE");
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), "/DEMOMODE=TRUE\n/Other=1\n");
}

// Because "/Tournament/Key" does not match "/Tournament/Key4Server", setConfig appends a new line
// instead of overwriting the existing one.
TEST_F(ConfigTest, SetDoesNotHitALongerKeyThatStartsWithIt)
{
    Config cfg = load("/Tournament/Key4Server=0000000012345678\n");
    cfg.setConfig("/Tournament/Key", "abc");
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), "/Tournament/Key4Server=0000000012345678\n/Tournament/Key=abc\n");
}

// A key that already ends in "=" is written with a second "=", and both spellings read it back
// because the value's leading "=" is skipped.
TEST_F(ConfigTest, KeyPassedWithEqualsSignGivesTwoEqualsSignsThatReadBack)
{
    Config cfg = load("");
    cfg.setConfig("/LastUpdateCheck=", "1700000000");
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), "/LastUpdateCheck==1700000000\n");
    EXPECT_EQ(cfg.getConfig("/LastUpdateCheck="), "1700000000");
    EXPECT_EQ(cfg.getConfig("/LastUpdateCheck"), "1700000000");
}

// One loaded line leaves a last index of 128, so slots 0 to 128 exist. The 128 new keys fill the
// rest, and the next new key is refused with a logged error instead of being stored, leaving 129
// lines in use.
TEST_F(ConfigTest, OneLineFileHas128FreeSlotsThenReportsFullTable)
{
    CapturedLog captured;
    Config cfg = load("a=1\n");
    EXPECT_EQ(configLastIndex(), 128);
    for (int i = 0; i < 128; ++i)
        cfg.setConfigInt(wxString::Format("/K%d", i), i);
    EXPECT_FALSE(captured.contains("TOO MANY CONFIG Parameters? "));
    cfg.setConfig("/OneTooMany", "x");
    EXPECT_TRUE(captured.contains("]  ERROR Config.cpp"));
    EXPECT_TRUE(captured.contains("\nTOO MANY CONFIG Parameters? "));
    EXPECT_EQ(cfg.getConfig("/OneTooMany"), "");
    EXPECT_EQ(cfg.getConfig("/K127"), "127");
    EXPECT_EQ(configLineCount(), 129);
}

TEST_F(ConfigTest, SpareSlotsGrowWithTheFile)
{
    // The last index is the line count plus the spare slots minus one. Files up to 1281 lines get
    // 128 spares, while 2000 lines get 199, so 2000 + 199 - 1 = 2198.
    struct Case {
        int lines;
        int lastIndex;
    } cases[] = {{0, 127}, {1, 128}, {1281, 1281 + 128 - 1}, {2000, 2000 + 199 - 1}};
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.lines; ++i)
            text += "/L" + std::to_string(i) + "=v\n";
        Config cfg = load(text);
        EXPECT_EQ(configLastIndex(), c.lastIndex) << c.lines;
    }
}

// "/Long=" plus 2994 letters makes a 3000-character line. It is held as a 2046-character piece and
// a 954-character piece, so the table has three lines and the save writes the two pieces as
// separate file lines.
TEST_F(ConfigTest, LongLinesSplitAt2046Characters)
{
    const std::string line3000 = "/Long=" + std::string(2994, 'q');
    Config cfg = load(line3000 + "\n/After=1\n");
    EXPECT_EQ(configLineCount(), 3);
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), line3000.substr(0, 2046) + "\n" + line3000.substr(2046) + "\n/After=1\n");
}

TEST_F(ConfigTest, LineOfExactly2046CharactersDoesNotGrowAnEmptyLine)
{
    // A line end straight after a full-length piece belongs to that piece;
    // otherwise every load and save would add one empty line.
    const std::string line = "/Exact=" + std::string(2046 - 7, 'e');
    // "/Exact=" is 7 characters, so 2039 letters fill exactly 2046. Both line ends are tried, and
    // the file is loaded and saved twice so that any added empty line would show.
    for (const char* end : {"\n", "\r\n"}) {
        Config cfg = load(line + end + "/Next=2" + end);
        ASSERT_TRUE(cfg.saveConfig());
        Config again(path());
        ASSERT_TRUE(again.saveConfig());
        EXPECT_EQ(readFile(path()), line + "\n/Next=2\n") << "line end " << (end[1] ? "CRLF" : "LF");
    }
}

// Lines without a key, blank lines and a bracketed line are kept as they were, while every "\r\n"
// comes back as "\n" on save.
TEST_F(ConfigTest, CrLfLinesBlankLinesAndFreeTextSurviveLoadAndSave)
{
    Config cfg = load("/A=1\r\n\r\nfree text line\r\n/B=2\r\n\n[section]\n");
    EXPECT_EQ(cfg.getConfig("/A"), "1");
    EXPECT_EQ(cfg.getConfig("/B"), "2");
    cfg.setConfig("/B", "3");
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), "/A=1\n\nfree text line\n/B=3\n\n[section]\n");
}

// The ".tmp" check looks for the temporary file a save writes before it takes the target's place;
// after a successful save it must be gone.
TEST_F(ConfigTest, SavingWhenNoFileExistsCreatesIt)
{
    Config cfg = load("/A=1\n");
    const std::string other = dir.file("new.ini");
    EXPECT_TRUE(cfg.saveConfigAs(other));
    EXPECT_EQ(readFile(other), "/A=1\n");
    EXPECT_FALSE(fileExists(other + ".tmp"));
}

TEST_F(ConfigTest, FailedWriteKeepsTheOldFile)
{
    Config cfg = load("/Old=1\n");
    for (int i = 0; i < 100; ++i)
        cfg.setConfig(wxString::Format("/Key%d", i), wxString('v', 200));
    // The file-size limit makes the write of the temporary file fail.
    struct rlimit old;
    // 100 values of 200 characters make the file far larger than the 4096-byte limit. SIGXFSZ is
    // ignored so that the oversized write fails with an error instead of ending the test process,
    // and the limit and the handler are both restored before any expectation runs.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = cfg.saveConfig();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path()), "/Old=1\n");
    EXPECT_FALSE(fileExists(path() + ".tmp"));
}

// The target is a non-empty folder, so the finished temporary file cannot take its place;
// saveConfigAs must report false and leave both the folder's content and no ".tmp" behind.
TEST_F(ConfigTest, FailedRenameReturnsFalseAndKeepsWhatWasThere)
{
    Config cfg = load("/A=1\n");
    const std::string target = dir.file("occupied");
    ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
    writeFile(target + "/keep", "k");
    EXPECT_FALSE(cfg.saveConfigAs(target));
    EXPECT_EQ(readFile(target + "/keep"), "k");
    EXPECT_FALSE(fileExists(target + ".tmp"));
}

// loadcfg reports the missing file and returns false, yet it still leaves an empty table, so a
// later set and get work.
TEST_F(ConfigTest, MissingFileIsReportedAndLeavesAnEmptyTable)
{
    CapturedLog captured;
    EXPECT_FALSE(loadcfg(dir.file("missing.ini").c_str()));
    EXPECT_TRUE(captured.contains("\nUnable to open initialization info."));
    Config cfg;
    cfg.setConfig("/A", "1");   // works: the table exists
    EXPECT_EQ(cfg.getConfig("/A"), "1");
}

// With no table, reads give an empty string, writes only log a message, saves fail and
// lookupConfig returns null.
TEST_F(ConfigTest, NoTableReadsEmptyAndRefusesWrites)
{
    CapturedLog captured;
    Config cfg;
    EXPECT_EQ(cfg.getConfig("/A"), "");
    cfg.setConfig("/A", "1");
    EXPECT_TRUE(captured.contains("\nConfig data not loaded?"));
    EXPECT_FALSE(cfg.saveConfigAs(dir.file("x.ini")));
    EXPECT_EQ(lookupConfig("/A"), nullptr);
}

// Reading stops after 20480 lines, the last index being 20479, so "/L20479" is in the table and
// "/L20480" is not.
TEST_F(ConfigTest, LineLimitStopsReading)
{
    CapturedLog captured;
    std::string text;
    for (int i = 0; i < 20500; ++i)
        text += "/L" + std::to_string(i) + "=x\n";
    Config cfg = load(text);
    EXPECT_TRUE(captured.contains("\nMaximum configuration file size exceeded 20479"));
    EXPECT_TRUE(captured.contains("\nConfiguration file TOO big 22526"));
    EXPECT_EQ(cfg.getConfig("/L20479"), "x");
    EXPECT_EQ(cfg.getConfig("/L20480"), "");
    EXPECT_EQ(configLineCount(), 20480);
}

// Once a load is cut short by the line limit, every save and save-as is refused and logged. The
// original file stays byte for byte, "\r\n" included, and neither a copy nor a ".tmp" file
// appears. Loading a whole file afterwards clears that state.
TEST_F(ConfigTest, TableLoadedCutShortIsNeverSavedBack)
{
    CapturedLog captured;
    std::string text;
    for (int i = 0; i < 25000; ++i)
        text += "/L" + std::to_string(i) + "=x\r\n";
    Config cfg = load(text);
    EXPECT_TRUE(captured.contains("\nMaximum configuration file size exceeded 20479"));
    cfg.setConfig("/L5", "changed");
    EXPECT_FALSE(cfg.saveConfig());
    EXPECT_FALSE(cfg.saveConfigAs(dir.file("copy.ini")));
    EXPECT_TRUE(captured.contains("ERROR"));
    EXPECT_TRUE(captured.contains("Configuration not saved to " + path()));
    EXPECT_EQ(readFile(path()), text);
    EXPECT_FALSE(fileExists(dir.file("copy.ini")));
    EXPECT_FALSE(fileExists(path() + ".tmp"));

    // A whole load afterwards saves again.
    Config small = load("/A=1\n");
    EXPECT_TRUE(small.saveConfig());
}

// The prefix lookups match without regard to case and return the rest of the stored line, blanks
// included, whereas getConfig trims.
TEST_F(ConfigTest, PrefixLookupsReturnTheRawRest)
{
    Config cfg = load("MainView= Nazarene \nfont/Big/800/600=12/1/2/3/0/Arial/0\nFONT/Big/1024/768=14\nNOJOBS=true\n");
    const char* v = lookupConfig("mainview=");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, " Nazarene ");
    std::string copy;
    EXPECT_TRUE(lookupConfigCopy("NOJOBS=", &copy));
    EXPECT_EQ(copy, "true");
    EXPECT_FALSE(lookupConfigCopy("Absent=", &copy));

    std::vector<std::string> found;
    int index = 0;
    // Each call returns the text after the prefix on the next matching line, in file order, and
    // moves index past it; after the last match index rests at configLastIndex() + 1.
    while (const char* rest = lookupConfigNext("font/Big", &index))
        found.push_back(rest);
    EXPECT_EQ(found, (std::vector<std::string>{"/800/600=12/1/2/3/0/Arial/0", "/1024/768=14"}));
    EXPECT_EQ(index, configLastIndex() + 1);

    index = 0;
    std::vector<std::string> copies;
    while (lookupConfigNextCopy("font/Big", &index, &copy))
        copies.push_back(copy);
    EXPECT_EQ(copies, found);
}

// Both one slot before the first and one past the last are rejected, with a logged message naming
// the index.
TEST_F(ConfigTest, IllegalIndexIsLogged)
{
    Config cfg = load("/A=1\n");
    CapturedLog captured;
    for (int bad : {-1, configLastIndex() + 1}) {
        int index = bad;
        EXPECT_EQ(lookupConfigNext("/A", &index), nullptr);
        EXPECT_TRUE(captured.contains("\nIllegal config index " + std::to_string(bad)));
    }
}

// Values are saved one byte per character in Windows-1252. Characters it has keep their single
// byte, while one it lacks is written as "?", and a reload returns exactly that "?".
TEST_F(ConfigTest, NarrowFormIsWindows1252)
{
    Config cfg = load("");
    cfg.setConfig("/Name", wxString::FromUTF8("Caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad"));   // é € and a CJK letter
    ASSERT_TRUE(cfg.saveConfig());
    EXPECT_EQ(readFile(path()), "/Name=Caf\xe9 \x80 ?\n");
    Config again(path());
    EXPECT_EQ(again.getConfig("/Name"), wxString::FromUTF8("Caf\xc3\xa9 \xe2\x82\xac ?"));
}

// Four readers poll the shared key while the main thread sets it 20000 times. Every read must see
// either "start" or a whole "valueN" text; anything else counts as bad.
TEST_F(ConfigTest, ReadersAndWritersOnSeveralThreads)
{
    Config cfg = load("/Shared=start\n");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const wxString v = cfg.getConfig("/Shared");
                if (v != "start" && !v.StartsWith("value"))
                    ++bad;
                std::string rest;
                if (lookupConfigCopy("/Shared=", &rest) && rest != "start" && rest.rfind("value", 0) != 0)
                    ++bad;
            }
        });
    for (int i = 0; i < 20000; ++i)
        cfg.setConfig("/Shared", wxString::Format("value%d", i));
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(cfg.getConfig("/Shared"), "value19999");
}

TEST_F(ConfigTest, SavesFromSeveralThreadsEachSucceedAndLeaveAWholeFile)
{
    // A value repaired on a server thread is saved while the station saves
    // its own change: both saves share the one temporary file name.
    Config cfg = load("/Keep=1\n");
    // Three threads each set their own key and save 150 times. No save may fail, and the final
    // file must hold exactly four whole lines.
    std::atomic<int> failed{0};
    std::vector<std::thread> savers;
    for (int t = 0; t < 3; ++t)
        savers.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                // Values of changing length, so interleaved writes would show.
                const wxString value(static_cast<wxUniChar>('a' + t), 1 + (i * 37) % 900);
                cfg.setConfig(wxString::Format("/Saver%d", t), value);
                if (!cfg.saveConfig())
                    ++failed;
            }
        });
    for (auto& s : savers)
        s.join();
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(fileExists(path() + ".tmp"));
    // The file the last save left holds every thread's last value, whole.
    const std::string saved = readFile(path());
    Config again(path());
    EXPECT_EQ(again.getConfig("/Keep"), "1");
    // Each thread's last value has 1 + (149 * 37) % 900 = 1 + 113 = 114 characters; no value
    // reaches 2046, so no line is split.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(again.getConfig(wxString::Format("/Saver%d", t)),
                  wxString(static_cast<wxUniChar>('a' + t), 1 + (149 * 37) % 900))
            << t;
    EXPECT_EQ(configLineCount(), 4);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 4);
}

} // namespace
