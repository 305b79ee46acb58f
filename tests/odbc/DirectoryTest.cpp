// The data-source directory: parsing of the administrator's file and the
// once-a-minute change check, on an injected clock.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "OdbcTestEnv.h"
#include "SQLdirectory.h"

namespace {

// What the four getters should return for one key; when no name line is given, the key comes back
// as its own name, as the comment-line case shows.
struct Expect {
    std::string name, schema, userid, password;
};

// One parse scenario: what labels the failure trace, file is the directory file's whole text, and
// key is the name looked up.
struct ParseCase {
    const char* what;
    std::string file;
    std::string key;
    Expect expect;
};

class DirectoryTest : public ::testing::Test
{
protected:
    // Every test rewrites this one file, so no test depends on another's contents.
    std::string path = odbctest::folder() + "/dir-under-test";
    // Fake clock in seconds; make() hands it to the directory by reference, so moving now moves
    // the directory's time.
    std::int64_t now = 100000;

    // The inner scope closes the stream so the text is on disk before utimes sets both access and
    // modification time to mtime; each rewrite in the reload tests uses a new mtime so a change is
    // visible even within one real second.
    void writeFile(const std::string& text, std::int64_t mtime)
    {
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        const timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        utimes(path.c_str(), times);
    }

    std::unique_ptr<SQLdirectory> make()
    {
        // The lambda reads now on each call, so the fixture must outlive the directory, which it
        // does here as a local of each test body.
        return std::make_unique<SQLdirectory>(path, [this] { return now; });
    }
};

TEST_F(DirectoryTest, ParsesEachFormOfLine)
{
    // The value has no newline after it, so the next dsn line follows on the same physical line;
    // the two long-line cases expect the first piece to hold all 1008 x's and the rest to be read
    // as a line of its own.
    const std::string longValue(1008, 'x');
    const std::vector<ParseCase> cases = {
        {"a comment line names no key", "   # dsn.name.c = y\n\n   \n", "c", {"c", "", "", ""}},
        {"capital prefix, mixed-case key and blank", "DSN.NAME.MixedKey Value\n", "mixedkey", {"Value", "", "", ""}},
        {"the mixed-case key itself is not listed", "DSN.NAME.MixedKey = Value\n", "MixedKey", {"MixedKey", "", "", ""}},
        {"\"=\" with blanks around it", "dsn.schema.k = app\n", "k", {"", "app", "", ""}},
        {"a value stops at the first blank", "dsn.name.two = first second\n", "two", {"first", "", "", ""}},
        {"the password is stored rotated", "dsn.password.p = Uhagre2Cj\n", "p", {"", "", "", "Hunter2Pw"}},
        {"a key without value", "dsn.userid.u\ndsn.name.u=db\n", "u", {"db", "", "", ""}},
        {"four lines fill one entry", "dsn.name.all=n\ndsn.schema.all=s\ndsn.userid.all=u\ndsn.password.all=c\n", "all",
         {"n", "s", "u", "p"}},
        {"a later line replaces the field", "dsn.name.r=old\ndsn.name.r=new\n", "r", {"new", "", "", ""}},
        {"an unknown prefix still makes an entry", "foo.bar baz\n", "foo.bar", {"", "", "", ""}},
        {"a long line goes on as a line of its own", "dsn.name.long=" + longValue + "dsn.name.z=zz\n", "z",
         {"zz", "", "", ""}},
        {"the first piece of a long line", "dsn.name.long=" + longValue + "dsn.name.z=zz\n", "long",
         {longValue, "", "", ""}},
        {"CRLF line ends", "dsn.name.w=win\r\n", "w", {"win", "", "", ""}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory is built for each case, so the file is loaded in the constructor and no
        // clock check is involved.
        writeFile(c.file, 5000);
        auto dir = make();
        EXPECT_EQ(dir->getName(c.key), c.expect.name);
        EXPECT_EQ(dir->getSchema(c.key), c.expect.schema);
        EXPECT_EQ(dir->getUserid(c.key), c.expect.userid);
        EXPECT_EQ(dir->getPassword(c.key), c.expect.password);
    }
}

TEST_F(DirectoryTest, UnknownPrefixIsLoggedWithTheRealPath)
{
    writeFile("foo.bar baz\n", 5000);
    testing::internal::CaptureStdout();
    auto dir = make();
    const std::string out = testing::internal::GetCapturedStdout();
    // The message carries the full path and the offending line, followed by the type code 0
    // checked next.
    EXPECT_NE(out.find("Unable to load line from \"" + path + "\"\nfoo.bar baz"), std::string::npos) << out;
    EXPECT_NE(out.find("Illegal nameValueType 0"), std::string::npos) << out;
}

TEST_F(DirectoryTest, ReloadsOnlyAMinuteAfterTheLastCheck)
{
    writeFile("dsn.name.k=one\n", 5000);
    auto dir = make();
    // First lookup at now = 100000 checks the file and sets the check time.
    EXPECT_EQ(dir->getName("k"), "one");   // checks the file: unchanged
    writeFile("dsn.name.k=two\n", 6000);
    now += 59;
    // 100059 is 59 seconds after the last check, so the file is not looked at even though its
    // mtime changed.
    EXPECT_EQ(dir->getName("k"), "one");   // within the minute: not looked at
    now += 2;
    EXPECT_EQ(dir->getName("k"), "two");

    // The clock set back: the check time follows it down, checks go on.
    now -= 5000;
    writeFile("dsn.name.k=three\n", 7000);
    // At 95061, which is before the last check at 100061, nothing reloads, but the check time
    // drops to 95061; 61 seconds later, at 95122, the change is seen. Without lowering it, no
    // reload would happen before 100121.
    EXPECT_EQ(dir->getName("k"), "two");
    now += 61;
    EXPECT_EQ(dir->getName("k"), "three");
}

TEST_F(DirectoryTest, AMissingFileKeepsTheEntriesAndIsReportedOnEveryLookup)
{
    writeFile("dsn.name.k=one\n", 5000);
    auto dir = make();
    std::filesystem::remove(path);
    now += 61;
    testing::internal::CaptureStdout();
    EXPECT_EQ(dir->getName("k"), "one");
    EXPECT_EQ(dir->getSchema("k"), "");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = path + " is missing";
    const std::size_t first = out.find(line);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(line, first + 1), std::string::npos) << "the check time must not advance:\n" << out;

    writeFile("dsn.name.k=back\n", 9000);
    EXPECT_EQ(dir->getName("k"), "back");
}

TEST_F(DirectoryTest, WithoutFileEveryKeyNamesItself)
{
    std::filesystem::remove(path);
    auto dir = make();
    // With no file, reload returns -1 and every lookup falls back to the key as the name, with
    // empty other fields.
    EXPECT_EQ(dir->reload(), -1);
    EXPECT_EQ(dir->getName("plain"), "plain");
    EXPECT_EQ(dir->getSchema("plain"), "");
    EXPECT_EQ(dir->getPassword("plain"), "");
}

} // namespace
