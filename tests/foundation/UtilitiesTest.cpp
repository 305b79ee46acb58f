/*
 * Tests the utilities for text, number formatting, timestamps and files. Each test gets a fresh
 * temporary folder from the UtilitiesTest fixture and starts with the log's echo turned off. Tests
 * that check messages create a CapturedLog before making the calls, then search the collected
 * lines for the exact text. Tests that check printed output capture stdout around the call.
 */
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace {

class UtilitiesTest : public ::testing::Test
{
protected:
    // Runs before every test, so each one starts with the echo off whatever the test before it
    // set.
    void SetUp() override { setLogEcho(false); }
    // A temporary folder for each test: dir.path() is the folder and dir.file(name) names a path
    // inside it.
    TempDir dir;
};

TEST_F(UtilitiesTest, TextHelpers)
{
    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {{"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"x", "x"}};
    for (const auto& t : trims)
        EXPECT_EQ(trimSpaces(t.in), t.out) << '"' << t.in << '"';

    char buf1[] = "abc   ";
    // trimTrailingSpaces works in place, so it needs a writable array rather than a literal. It
    // returns that same buffer.
    EXPECT_STREQ(trimTrailingSpaces(buf1), "abc");
    char buf2[] = "    ";
    EXPECT_STREQ(trimTrailingSpaces(buf2), "");

    std::string s = " a b  c ";
    // Every space goes, including the ones between letters.
    removeSpaces(s);
    EXPECT_EQ(s, "abc");
    s = "MiXeD 1";
    makeLower(s);
    EXPECT_EQ(s, "mixed 1");
    makeUpper(s);
    EXPECT_EQ(s, "MIXED 1");
    EXPECT_EQ(toLower("AbC"), "abc");
}

TEST_F(UtilitiesTest, RotateLettersIsItsOwnInverseAndLeavesOtherBytes)
{
    // Each letter moves 13 places and keeps its case. For example, H is the 8th letter, and 8 + 13
    // = 21 gives U. Digits and punctuation stay as they are.
    EXPECT_EQ(rotateLetters("Hello, World 123"), "Uryyb, Jbeyq 123");
    EXPECT_EQ(rotateLetters("ANan"), "NAna");
    // Bytes above 127 must pass through untouched, so rotating twice gives back the text.
    const std::string mixed = "Zz Aa 09 \xe9\xff~";
    EXPECT_EQ(rotateLetters(rotateLetters(mixed)), mixed);
    EXPECT_EQ(rotateLetters(" 09\xe9\xff~"), " 09\xe9\xff~");
    EXPECT_EQ(makeNameMap().at("hstnzzgb"), "hstnzzgb");
}

TEST_F(UtilitiesTest, NumberToText)
{
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {intToString(42), "42"},
        {intToString(7, 3), "  7"},
        {intToString(7, 3, 2), " 07"},
        {intToString(7, 5, -1), "    7"},
        {intToString(-12, 5, 3), " -012"},
        {floatToString(1.5f), "1.500000"},
        {floatToString(3.14159f, 8, 2), "    3.14"},
        {floatToString(2.5f, 8, -1), "2.500000"},
        {doubleToString(0.25), "0.250000"},
        {doubleToString(-1.0, 7, 1), "   -1.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
    // Printed in full with six places, 1e60 would take 68 characters, so this checks only the
    // bound and not the text.
    EXPECT_LE(doubleToString(1e60).size(), 49u);   // results stay within the 50-character buffer
    EXPECT_LE(intToString(1, 200).size(), 49u);
}

TEST_F(UtilitiesTest, TimestampsFormatAndCompare)
{
    // Fixing the zone to UTC makes the stamp's fields independent of the machine. tzset makes the
    // C library read TZ again.
    ScopedEnv tz("TZ", "UTC0");
    ::tzset();
    const TimestampStruct ts = toTimestampStruct(1738764187);   // 2025-02-05 14:03:07 UTC
    EXPECT_EQ(timestampToString(ts), "2025-02-05-14.03.07.000000");

    TimestampStruct a{2024, 12, 31, 23, 59, 59, 0};
    TimestampStruct b{2025, 1, 1, 0, 0, 0, 0};
    // The result is -1, 0 or 1, and the year decides first: the last second of 2024 comes before
    // the first of 2025.
    EXPECT_EQ(compareTimestamps(&a, &b), -1);
    EXPECT_EQ(compareTimestamps(&b, &a), 1);
    EXPECT_EQ(compareTimestamps(&a, &a), 0);
    TimestampStruct c = a;
    // With every other field equal, the fraction decides.
    c.fraction = 1;
    EXPECT_EQ(compareTimestamps(&a, &c), -1);
    TimestampStruct early{-5, 1, 1, 0, 0, 0, 0};   // the year is signed
    EXPECT_EQ(compareTimestamps(&early, &a), -1);
    clearTimestamp(&c);
    EXPECT_EQ(timestampToString(c), "0000-00-00-00.00.00.000000");

    testing::internal::CaptureStdout();
    printTimestamp(&a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TS: y=2024, m=12, d=31, h=23, m=59, s=59, f=0\n");
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(UtilitiesTest, CopyFileCopiesEveryByte)
{
    // The sizes are none, one, one either side of 32768, and 100000. The byte pattern i*7+3 ties
    // each byte to its place, so a dropped or repeated stretch changes the copy.
    for (std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 100000u}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        writeFile(dir.file("src"), data);
        ASSERT_EQ(copyFile(dir.file("src"), dir.file("dst"), 0), 0);
        EXPECT_EQ(readFile(dir.file("dst")), data) << size;
    }
}

TEST_F(UtilitiesTest, CopyFileFailuresAreLogged)
{
    CapturedLog captured;
    EXPECT_EQ(copyFile(dir.file("missing"), dir.file("dst"), 0), -1);
    // Errno 2 is ENOENT: the source does not exist.
    EXPECT_TRUE(captured.contains("Error: \"Unable to open " + dir.file("missing") + " (Errno: 2).\""));
    writeFile(dir.file("src"), "x");
    EXPECT_EQ(copyFile(dir.file("src"), dir.file("no/such/dst"), 0), -1);
    EXPECT_TRUE(captured.contains("Error: \"Unable to open " + dir.file("no/such/dst") + " (Errno: 2).\""));
    EXPECT_TRUE(captured.contains("Task: \"Copying " + dir.file("src") + " -> " + dir.file("no/such/dst") + "\""));
    // A full disk: the destination cannot take the bytes.
    if (fileExists("/dev/full")) {
        EXPECT_EQ(copyFile(dir.file("src"), "/dev/full", 0), -1);
        EXPECT_TRUE(captured.contains("Error: \"Unable to write to /dev/full.\""));
    }
}

TEST_F(UtilitiesTest, DbUpdateMarkerAndDirectoryCheck)
{
    CapturedLog captured;
    // The marker is a file named dbupdate inside the given folder. Results are 0 on success and -1
    // on failure.
    EXPECT_EQ(createDbUpdateFile(dir.path()), 0);
    EXPECT_TRUE(fileExists(dir.file("dbupdate")));
    EXPECT_TRUE(captured.contains("Task: \"Created new dbupdate file\""));
    EXPECT_EQ(removeDbUpdateFile(dir.path()), 0);
    EXPECT_FALSE(fileExists(dir.file("dbupdate")));
    // A second removal finds no file and fails with ENOENT.
    EXPECT_EQ(removeDbUpdateFile(dir.path()), -1);
    EXPECT_TRUE(captured.contains("Error: \"Unable to delete dbupdate file " + dir.file("dbupdate") + "\nerrno=2\""));
    EXPECT_EQ(createDbUpdateFile(dir.file("absent")), -1);

    EXPECT_EQ(checkDirectory(dir.path()), 0);
    EXPECT_EQ(checkDirectory(dir.file("absent")), -1);
    EXPECT_TRUE(captured.contains("Error: \"" + dir.file("absent") + " doesn't exist\""));
    writeFile(dir.file("plain"), "");
    // A missing path and a plain file are told apart in the logged error.
    EXPECT_EQ(checkDirectory(dir.file("plain")), -1);
    EXPECT_TRUE(captured.contains("Error: \"" + dir.file("plain") + " isn't a directory\""));
}

TEST_F(UtilitiesTest, DeleteOldFilesRemovesOnlyFilesOlderThanTheCutoff)
{
    const std::time_t now = std::time(nullptr);
    auto makeAged = [&](const std::string& name, int daysOld) {
        writeFile(dir.file(name), name);
        struct utimbuf t;
        // Each file is set back its number of days plus a minute. The extra minute makes "fresh"
        // strictly older than now, so a cutoff of 0 days removes it.
        t.actime = t.modtime = now - static_cast<std::time_t>(daysOld) * 86400 - 60;
        ::utime(dir.file(name).c_str(), &t);
    };
    makeAged("old40", 40);
    makeAged("old10", 10);
    makeAged("fresh", 0);
    CapturedLog captured;
    deleteOldFiles(dir.path());   // 31 days
    EXPECT_FALSE(fileExists(dir.file("old40")));
    EXPECT_TRUE(fileExists(dir.file("old10")));
    // At 5 days, only old10 of the two remaining files is old enough.
    deleteOldFiles(dir.path(), 5, true);
    EXPECT_FALSE(fileExists(dir.file("old10")));
    EXPECT_TRUE(fileExists(dir.file("fresh")));
    EXPECT_TRUE(captured.contains("\"Deleting old40\""));
    // This count comes from the second call: two files were left and one was removed.
    EXPECT_TRUE(captured.contains("\nSearched 2 files Deleted 1 files"));   // "." and ".." are not counted
    deleteOldFiles(dir.path(), 0);
    EXPECT_FALSE(fileExists(dir.file("fresh")));
}

TEST_F(UtilitiesTest, RandomFileNamesAreNewAndWellFormed)
{
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // Fifty files are created, and each must be new: eight lowercase letters or digits, then
        // ".msg".
        const std::string path = createRandomFile(dir.path(), "msg", true);
        ASSERT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + "/");
        const std::string name = path.substr(dir.path().size() + 1);
        ASSERT_EQ(name.size(), 12u) << name;
        EXPECT_EQ(name.substr(8), ".msg");
        EXPECT_EQ(name.substr(0, 8).find_first_not_of("abcdefghijklmnopqrstuvwxyz1234567890"), std::string::npos);
        EXPECT_TRUE(fileExists(path));
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 50u);
    // The trailing slash must not give "//", and this call names a file without creating it.
    const std::string plain = randomFileName(dir.path() + "/", "txt");
    EXPECT_EQ(plain.find("//"), std::string::npos);
    EXPECT_FALSE(fileExists(plain));
    EXPECT_EQ(placeholderFileOperation("a", "b"), -3);
}

TEST_F(UtilitiesTest, SortNamesIgnoresCaseAndDupdirComparesFolders)
{
    // "A" and "a" are equal ignoring case and keep their input order.
    EXPECT_EQ(sortNames({"b", "A", "c", "a"}), (std::vector<std::string>{"A", "a", "b", "c"}));
    EXPECT_EQ(sortNames({}), std::vector<std::string>{});
    ASSERT_EQ(::mkdir(dir.file("from").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.file("to").c_str(), 0777), 0);
    writeFile(dir.file("from/One"), "1");
    // pagefile.sys is left out of the comparison, as the last expectation checks.
    writeFile(dir.file("from/pagefile.sys"), "");
    writeFile(dir.file("to/one"), "1");
    testing::internal::CaptureStdout();
    // Entries are matched across folders ignoring case, so "One" is compared with "one".
    EXPECT_EQ(dupdir(dir.file("from/"), dir.file("to/")), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dupdir " + dir.file("from/") + " -> " + dir.file("to/") + "\n"), std::string::npos);
    EXPECT_NE(out.find("From One\n"), std::string::npos);
    EXPECT_NE(out.find("To one\n"), std::string::npos);
    EXPECT_NE(out.find("inside dupdirwork\n"), std::string::npos);
    EXPECT_NE(out.find("Comparing One to one\n"), std::string::npos);
    EXPECT_EQ(out.find("Comparing pagefile.sys"), std::string::npos);
}

TEST_F(UtilitiesTest, SyncAndCopyEntriesBringTheDestinationUpToDate)
{
    ASSERT_EQ(::mkdir(dir.file("from").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.file("to").c_str(), 0777), 0);
    writeFile(dir.file("from/a"), "new text");
    writeFile(dir.file("to/a"), "old");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The destination's copy of "a" is replaced with the source's text.
    syncEntry(dir.file("from"), "a", dir.file("to"));
    copyNewEntry(dir.file("from"), "a", dir.file("to2"));   // destination folder missing: copy fails, logged
    writeFile(dir.file("to/gone"), "x");
    // The destination's "gone" is deleted because the source has no such entry.
    removeEntry(dir.file("from"), "gone", dir.file("to"));
    // The captured output is discarded; capturing only keeps it off the console.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(dir.file("to/a")), "new text");
    EXPECT_FALSE(fileExists(dir.file("to/gone")));
}

} // namespace
