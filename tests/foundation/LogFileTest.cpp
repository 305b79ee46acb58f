/*
 * Tests the log file writer: the entry header with its time stamp and zone field, where entries
 * break lines, the 4095-character cut in the file and in the standard output echo, and the blank
 * put before message lines that would start with a bracket. Further cases cover rotation only on
 * request and only past the size limit, and what happens when the folder or file is missing or the
 * lock times out. Most cases build their own LogFile in a temporary folder and read the file back;
 * others go through the process log, redirected by CapturedLog. SetUp and TearDown restore the
 * lock timeout and the time zone, so cases stay independent.
 */
#include "FoundationHelpers.h"
#include "LogFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

namespace {

// Built before the log and destroyed after the log's exit handler ran: its
// entry must not touch a destroyed log (the test binary would crash at exit).
struct LateLogger {
    ~LateLogger() { logInfo(ZV_HERE, "late entry"); }
} lateLogger;

// Logged from a static initialiser, before main: the log must already work.
struct EarlyLogger {
    EarlyLogger() { logInfo(ZV_HERE, "early entry %d", 42); }
} earlyLogger;

// One time zone for the layout test, with the zone field it must produce.
struct ZoneCase {
    const char* tz;
    const char* field;
};

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // Tests that shorten the timeout are undone here and again in TearDown.
        LogFile::setLockTimeoutMs(30000);
    }
    void TearDown() override
    {
        // Resets the timeout and the TZ a case may have set; tzset makes the zone change take
        // effect for the next case.
        LogFile::setLockTimeoutMs(30000);
        ::unsetenv("TZ");
        ::tzset();
    }
    TempDir dir;
};

TEST_F(LogFileTest, EntryLayoutAndZoneFieldUnderFixedZones)
{
    // Standard-time offset west of UTC in whole hours, daylight saving ignored.
    const ZoneCase cases[] = {
        {"EST5", "-0500"},     {"EST5EDT,M3.2.0,M11.1.0", "-0500"}, {"UTC0", "-0000"},
        {"CET-1", "--0100"},   {"IST-5:30", "--0500"},              {"NST3:30", "-0300"},
    };
    // Worked example: CET-1 is one hour east, so its west offset is -1 hour, printed as -0100
    // after the field's leading minus, giving --0100; IST-5:30 drops its half hour to --0500.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        TempDir d;
        {
            // Closed at the end of the block, before its folder d is removed.
            LogFile log(d.path().c_str(), "ZVServer", 1073741823, false);
            // Taken just before writing, so the checked year, month and hour match the entry's
            // stamp unless one rolls over in between.
            const std::time_t before = std::time(nullptr);
            log.write("ERROR", "Database.cpp", 812, "value %d", 7);
            struct tm lt;
            ::localtime_r(&before, &lt);
            const std::string text = readFile(d.file("ZVServer.1"));
            // The whole file must be one entry: a newline, the bracketed stamp with milliseconds
            // and zone, two blanks, level, file and line, then the message on its own line.
            const std::regex re(std::string("\n\\[(\\d{4})-(\\d{2})-(\\d{2}):(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3}) ") +
                                c.field + "\\]  ERROR Database\\.cpp 812\nvalue 7");
            std::smatch m;
            ASSERT_TRUE(std::regex_match(text, m, re)) << text;
            EXPECT_EQ(std::stoi(m[1]), lt.tm_year + 1900);
            EXPECT_EQ(std::stoi(m[2]), lt.tm_mon + 1);
            EXPECT_EQ(std::stoi(m[4]), lt.tm_hour);
        }
    }
}

TEST_F(LogFileTest, EntriesStartOnTheirOwnLineAndFirstLineIsEmpty)
{
    LogFile log(dir.path().c_str(), "L", 1073741823, false);
    log.write("INFO", "a.cpp", 1, "first");
    log.write("WARNING", "b.cpp", 2, "second");
    log.write("AUDIT", "c.cpp", 3, "third\n");
    log.write("CRITICAL", "d.cpp", 4, "fourth");
    const std::string text = readFile(dir.file("L.1"));
    // Every entry, the first included, begins with a newline, so the file opens with an empty
    // line.
    ASSERT_EQ(text.substr(0, 2), "\n[");
    const std::regex entry("\n\\[[^\\]]+\\]  (INFO|WARNING|AUDIT|CRITICAL) [a-d]\\.cpp [1-4]\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), entry), std::sregex_iterator()), 4);
    EXPECT_NE(text.find("\nfirst\n["), std::string::npos);
    // A message's own trailing newline is kept, so an empty line comes before the next entry.
    EXPECT_NE(text.find("\nthird\n\n["), std::string::npos);
    // The last entry has no newline after it.
    EXPECT_EQ(text.substr(text.size() - 7), "\nfourth");
}

TEST_F(LogFileTest, EntryIsCutAt4095Characters)
{
    LogFile log(dir.path().c_str(), "L", 1073741823, false);
    const std::string longMessage(10000, 'x');
    log.write("INFO", "Long.cpp", 1, "%s", longMessage.c_str());
    log.write("INFO", "Next.cpp", 2, "after");
    const std::string text = readFile(dir.file("L.1"));
    // Searching from 1 skips the first entry's own leading newline.
    const std::size_t second = text.find("\n[", 1);
    ASSERT_NE(second, std::string::npos);
    // The first entry, counting its leading newline, fills exactly 4095 characters.
    EXPECT_EQ(second, 4095u);
    // 11 is the length of "Long.cpp 1" plus its newline, so the search starts at the message and
    // finds nothing but x up to the cut.
    EXPECT_EQ(text.substr(0, second).find_first_not_of('x', text.find("Long.cpp 1\n") + 11), std::string::npos);
}

TEST_F(LogFileTest, EchoOnStandardOutputIsCutLikeTheEntry)
{
    // The echo is the message alone, cut at 4095 characters: a message that
    // fits the echo but not the entry (whose header takes room) is echoed
    // whole, and an embedded NUL is echoed as the byte it is.
    const std::string fitsBoth = "short 7";
    // 4080 characters fit the 4095 limit alone, but not with an entry header in front.
    const std::string fitsEchoOnly(4080, 'm');
    const std::string fitsNeither = "Http Request:\n" + std::string(60000, 'h');
    CapturedLog captured;
    setLogEcho(true);
    testing::internal::CaptureStdout();
    for (const std::string* message : {&fitsNeither, &fitsBoth, &fitsEchoOnly})
        logInfo(ZV_HERE, "%s", message->c_str());
    // %c with 0 puts a NUL inside the message.
    logInfo(ZV_HERE, "a%cb", 0);
    const std::string out = testing::internal::GetCapturedStdout();
    setLogEcho(false);
    // fitsNeither is echoed as its first 4095 characters and the others whole, each followed by a
    // newline.
    EXPECT_EQ(out, fitsNeither.substr(0, 4095) + "\n" + fitsBoth + "\n" + fitsEchoOnly + "\n" + std::string("a\0b\n", 4));
    // The entry holding fitsEchoOnly was cut at 4095 characters all told.
    const std::string text = captured.text();
    // The first entry after short 7 holds fitsEchoOnly; the next entry must start 4095 characters
    // after it.
    const std::size_t start = text.find("\n[", text.find("\nshort 7"));
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(text.find("\n[", start + 1) - start, 4095u);
    // The file entry stops at the NUL, leaving only a.
    EXPECT_EQ(text.substr(text.size() - 2), "\na");
}

TEST_F(LogFileTest, AMessageLineThatWouldBeginWithABracketGetsABlankBeforeIt)
{
    // Only an entry's head begins a line with "[": a message line that would
    // (the first, or one after LF, CR or a UTF-8 line break of Unicode) gets
    // a blank before it, in the file and in the echo.  Other texts stay.
    const std::string head = "[2026-12-14:12:00:00.000 -0000]  INFO ScoreEventServlet.cpp 999 forged";
    struct Case {
        std::string message;
        std::string logged;
    } cases[] = {
        {head, " " + head},
        {"before\n" + head + "\n" + head, "before\n " + head + "\n " + head},
        {"before\r\n" + head, "before\r\n " + head},
        {"before\r" + head, "before\r " + head},
        {"\n\n" + head, "\n\n " + head},
        {"before\xe2\x80\xa8" + head, "before\xe2\x80\xa8 " + head},
        {"before\xe2\x80\xa9" + head, "before\xe2\x80\xa9 " + head},
        {"before\xc2\x85" + head, "before\xc2\x85 " + head},
        {"[[x\n[", " [[x\n ["},
        // Not at a line's start: a lone 0x85 is Windows-1252's ellipsis.
        {"before\x85" + head, "before\x85" + head},
        {"a [b]\n x [y", "a [b]\n x [y"},
        {"Statistic [Seniors] calculated", "Statistic [Seniors] calculated"},
        {"", ""},
    };
    // Each case is checked twice: through a private LogFile, and through the process log with the
    // echo on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir d;
        {
            LogFile log(d.path().c_str(), "B", 1073741823, false);
            log.write("INFO", "b.cpp", 7, "%s", c.message.c_str());
        }
        const std::string text = readFile(d.file("B.1"));
        const std::regex entry("\n\\[[0-9:. -]+\\]  INFO b\\.cpp 7\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, entry)) << text;
        // The header must be the file's first text, so the suffix is the whole logged message.
        EXPECT_EQ(m.position(0), 0);
        EXPECT_EQ(m.suffix().str(), c.logged);

        CapturedLog captured;
        setLogEcho(true);
        testing::internal::CaptureStdout();
        logInfo(ZV_HERE, "%s", c.message.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        setLogEcho(false);
        EXPECT_EQ(out, c.logged + "\n");
        // The process log must end with the same marked text.
        EXPECT_EQ(captured.text().substr(captured.text().size() - c.logged.size()), c.logged);
    }
}

TEST_F(LogFileTest, MarkedLinesStillCutTheEntryAt4095Characters)
{
    // Marks take room: the entry is cut at 4095 characters all told, and the
    // line cut short keeps its mark.
    std::string message;
    // Each 4-character line [x] becomes 5 characters once marked.
    while (message.size() < 5000)
        message += "[x]\n";
    LogFile log(dir.path().c_str(), "C", 1073741823, false);
    log.write("INFO", "Long.cpp", 1, "%s", message.c_str());
    log.write("INFO", "Next.cpp", 2, "after");
    const std::string text = readFile(dir.file("C.1"));
    const std::size_t second = text.find("\n[", 1);
    ASSERT_NE(second, std::string::npos) << text.substr(0, 200);
    ASSERT_EQ(second, 4095u);
    const std::size_t body = text.find("Long.cpp 1\n") + 11;
    std::string marked;
    // Builds the expected text with every line marked and cuts it where the entry was cut, so a
    // line cut short keeps its leading blank.
    while (marked.size() < second - body)
        marked += " [x]\n";
    EXPECT_EQ(text.substr(body, second - body), marked.substr(0, second - body));
}

TEST_F(LogFileTest, ZoneSetAgainShowsInTheNextEntry)
{
    // Entries of one second share their stamp, but a zone read again in
    // between is shown at once.
    LogFile log(dir.path().c_str(), "Z", 1073741823, false);
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    log.write("INFO", "a.cpp", 1, "before");
    ::setenv("TZ", "NST3:30", 1);
    ::tzset();
    // Written within the same second as the entry before, yet it must show the new zone's -0300.
    log.write("INFO", "a.cpp", 2, "after");
    const std::string text = readFile(dir.file("Z.1"));
    EXPECT_NE(text.find(" -0500]  INFO a.cpp 1\nbefore"), std::string::npos) << text;
    EXPECT_NE(text.find(" -0300]  INFO a.cpp 2\nafter"), std::string::npos) << text;
}

TEST_F(LogFileTest, SourceFileIsLoggedByItsLastPathComponent)
{
    struct Case {
        const char* path;
        const char* logged;
    } cases[] = {
        {"/work/main/src/Support/Database.cpp", "Database.cpp"},
        {"Database.cpp", "Database.cpp"},
        {"src/Model/GenericModel.h", "GenericModel.h"},
        {"c:\\src\\Job.cpp", "c:\\src\\Job.cpp"},   // backslash is no separator here
    };
    CapturedLog captured;
    // Lines count up from 100, so each header can be matched to its case.
    int line = 100;
    for (const auto& c : cases)
        logError(c.path, line++, nullptr, "from %s", c.path);
    const std::string text = captured.text();
    line = 100;
    for (const auto& c : cases) {
        const std::string header = std::string("]  ERROR ") + c.logged + " " + std::to_string(line++) + "\nfrom ";
        EXPECT_NE(text.find(header), std::string::npos) << c.path << "\n" << text;
    }
}

TEST_F(LogFileTest, LevelFunctionsWriteTheirWordsAndEchoTheMessage)
{
    CapturedLog captured;
    setLogEcho(true);
    testing::internal::CaptureStdout();
    logInfo(ZV_HERE, "i%d", 1);
    logWarning(ZV_HERE, "w%d", 2);
    logError(ZV_HERE, "e%d", 3);
    logCritical(ZV_HERE, "c%d", 4);
    logAudit(ZV_HERE, "a%d", 5);
    const std::string out = testing::internal::GetCapturedStdout();
    setLogEcho(false);
    EXPECT_EQ(out, "i1\nw2\ne3\nc4\na5\n");
    const std::string text = captured.text();
    for (const char* w : {"]  INFO LogFileTest.cpp", "]  WARNING LogFileTest.cpp", "]  ERROR LogFileTest.cpp",
                          "]  CRITICAL LogFileTest.cpp", "]  AUDIT LogFileTest.cpp"})
        EXPECT_NE(text.find(w), std::string::npos) << w;
}

TEST_F(LogFileTest, EarlyEntryFromStaticInitialiserReachedTheProcessLog)
{
    // The process log was opened on first use, in the data folder.
    const std::string path = theLog->currentPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("/Kestavar/Zorvane/ZVServer.1"), std::string::npos) << path;
    EXPECT_NE(readFile(path).find("LogFileTest.cpp"), std::string::npos);
    // The entry EarlyLogger wrote before main is in that file.
    EXPECT_NE(readFile(path).find("\nearly entry 42"), std::string::npos);
}

TEST_F(LogFileTest, RotatesOnlyWhenLargerThanTheLimit)
{
    LogFile log(dir.path().c_str(), "R", 1073741823, false);
    log.write("INFO", "f", 1, "%s", std::string(100, 'a').c_str());
    const long long size = static_cast<long long>(readFile(dir.file("R.1")).size());

    // A file exactly at the limit is not rotated.
    log.setMaxSize(static_cast<int>(size));   // exactly the limit: stays
    log.rotateLog();
    EXPECT_FALSE(fileExists(dir.file("R.0")));
    EXPECT_EQ(static_cast<long long>(readFile(dir.file("R.1")).size()), size);

    // One byte over the limit: the current file becomes R.0 and a new empty R.1 starts.
    log.setMaxSize(static_cast<int>(size - 1));   // one byte more than the limit: rotated
    const std::string before = readFile(dir.file("R.1"));
    log.rotateLog();
    EXPECT_EQ(readFile(dir.file("R.0")), before);
    EXPECT_EQ(readFile(dir.file("R.1")), "");
    log.write("INFO", "f", 2, "into the new file");
    EXPECT_NE(readFile(dir.file("R.1")).find("into the new file"), std::string::npos);
    // Writing to the new file leaves R.0 as it was.
    EXPECT_EQ(readFile(dir.file("R.0")), before);
}

TEST_F(LogFileTest, WritesNeverRotate)
{
    // A 10-byte limit that the 20 entries exceed; only rotateLog rotates, so no W.0 appears.
    LogFile log(dir.path().c_str(), "W", 10, false);
    for (int i = 0; i < 20; ++i)
        log.write("INFO", "f", i, "entry %d", i);
    EXPECT_FALSE(fileExists(dir.file("W.0")));
    EXPECT_GT(readFile(dir.file("W.1")).size(), 10u);
}

TEST_F(LogFileTest, MissingCurrentFileOnRotationLeavesEmptyPreviousAndNewCurrent)
{
    LogFile log(dir.path().c_str(), "M", 1073741823, false);
    log.write("INFO", "f", 1, "old");
    writeFile(dir.file("M.0"), "older");
    // Removes the current file behind the log's back before rotating.
    std::remove(dir.file("M.1").c_str());
    testing::internal::CaptureStdout();
    log.rotateLog();
    const std::string out = testing::internal::GetCapturedStdout();
    // The failed stat is reported on standard output with its errno, 2 for a missing file.
    EXPECT_EQ(out, "Errno on stat is 2\n");
    EXPECT_TRUE(fileExists(dir.file("M.0")));
    // M.0 is replaced by an empty file, losing its old content.
    EXPECT_EQ(readFile(dir.file("M.0")), "");
    EXPECT_TRUE(fileExists(dir.file("M.1")));
    log.write("INFO", "f", 2, "new");
    EXPECT_NE(readFile(dir.file("M.1")).find("new"), std::string::npos);
}

TEST_F(LogFileTest, MissingLogFolderLeavesTheLogClosedAndReportsOnStandardOutput)
{
    const std::string missing = dir.file("no/such/folder");
    testing::internal::CaptureStdout();
    // The folder doesn't exist, so opening fails and the log stays closed.
    LogFile log(missing.c_str(), "X", 1073741823, false);
    EXPECT_FALSE(log.isOpen());
    log.write("INFO", "f", 1, "message %d", 5);
    log.rotateLog();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error (2): Unable to open logfile " + missing + "/X.1\n"), std::string::npos) << out;
    // A write to the closed log goes to standard output, after a notice, as the entry it would
    // have written.
    EXPECT_NE(out.find("Unable to write to logfile!!!!\n\n["), std::string::npos) << out;
    EXPECT_NE(out.find("message 5\n"), std::string::npos);
}

TEST_F(LogFileTest, LogdirSelectsTheFolder)
{
    ScopedEnv env("LOGDIR", dir.path().c_str());
    // With no folder argument the folder comes from LOGDIR, and the file is created on
    // construction.
    LogFile log("Named", 1073741823, false);
    EXPECT_EQ(log.currentPath(), dir.file("Named.1"));
    EXPECT_EQ(log.previousPath(), dir.file("Named.0"));
    EXPECT_TRUE(fileExists(dir.file("Named.1")));
}

TEST_F(LogFileTest, LockTimeoutReportsDeadlockOnStandardOutputOnly)
{
    LogFile log(dir.path().c_str(), "D", 1073741823, false);
    // 20 ms, so write and rotateLog give up quickly while the other thread holds the log's mutex.
    LogFile::setLockTimeoutMs(20);
    std::thread holder;
    {
        // Declared in the inner block; holder is joined before they go out of scope.
        std::atomic<bool> held{false}, done{false};
        holder = std::thread([&] {
            log.mutex().Lock(-1);
            held = true;
            while (!done)
                std::this_thread::yield();
            log.mutex().Release();
        });
        // Waits until the other thread holds the mutex, so both calls below must time out.
        while (!held)
            std::this_thread::yield();
        testing::internal::CaptureStdout();
        log.write("INFO", "f", 1, "dropped");
        log.rotateLog();
        const std::string out = testing::internal::GetCapturedStdout();
        done = true;
        holder.join();
        // One notice per timed-out call, without newlines, and nothing reaches the file.
        EXPECT_EQ(out, "Logfile DeadlockLogfile Deadlock");
    }
    EXPECT_EQ(readFile(dir.file("D.1")).find("dropped"), std::string::npos);
}

TEST_F(LogFileTest, MoveLogRotatesUnderItsOwnLock)
{
    LogFile log(dir.path().c_str(), "A", 1073741823, false);
    TempDir other;
    // 50 bytes against a 10-byte limit, so moving there rotates B.1 into B.0.
    writeFile(other.file("B.1"), std::string(50, 'z'));
    log.setMaxSize(10);
    log.moveLog(other.path().c_str(), "B");   // rotates while holding the mutex
    EXPECT_EQ(log.currentPath(), other.file("B.1"));
    EXPECT_EQ(readFile(other.file("B.0")), std::string(50, 'z'));
    log.write("INFO", "f", 1, "moved");
    EXPECT_NE(readFile(other.file("B.1")).find("moved"), std::string::npos);
    // The mutex is free again after the move.
    EXPECT_EQ(log.mutex().Owner(), 0);
}

TEST_F(LogFileTest, EntriesFromManyThreadsStayWhole)
{
    LogFile log(dir.path().c_str(), "T", 1073741823, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.write("INFO", "Thread.cpp", t, "thread %d entry %d %s", t, i, std::string(40, 'a' + t).c_str());
        });
    for (auto& th : threads)
        th.join();
    const std::string text = readFile(dir.file("T.1"));
    // Back-references tie the message to its header's thread number and keep all 40 letters the
    // same, so an interleaved entry fails to match.
    const std::regex entry("\n\\[[^\\]]+\\]  INFO Thread\\.cpp ([0-4])\nthread \\1 entry \\d+ ([a-e])\\2{39}(?=\n|$)");
    // 5 threads times 200 entries.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), entry), std::sregex_iterator()), 1000);
}

} // namespace
