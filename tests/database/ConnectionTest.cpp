// The shared connection: nested brackets, waiting threads, lock time-outs,
// failures, bound values and private connections inside a bracket.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Database.h"
#include "Config.h"
#include "DbTestSupport.h"
#include "MutexLock.h"
#include "WaitUntil.h"

using namespace dbtest;
using zv_test::WaitUntil;

namespace {

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateDatabaseMutex();
        path = FreshCopy("connection");
        SetDatabasePath(wxString::FromUTF8(path));
    }
    void TearDown() override
    {
        resetLockTimeouts();
        SetDatabasePath("");
    }
    std::string path;
};

bool InsertBuilding(const char* name)
{
    return ExecSql(nullptr, "insert into bldgroom values(?,?)", {wxString(name), wxString(name)}) == SQLITE_OK;
}

TEST_F(ConnectionTest, NestedBracketsShareOneBeginAndOneCommit)
{
    DatabaseCounters before = GetDatabaseCounters();
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    EXPECT_EQ(GetDatabaseDepth(), 2);
    EXPECT_TRUE(InsertBuilding("Inner"));
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
    EXPECT_EQ(GetDatabaseCounters().commits, before.commits) << "an inner close must not commit";
    EXPECT_TRUE(InsertBuilding("Outer"));
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));

    DatabaseCounters after = GetDatabaseCounters();
    EXPECT_EQ(after.opens - before.opens, 1);
    EXPECT_EQ(after.begins - before.begins, 1);
    EXPECT_EQ(after.commits - before.commits, 1);
    EXPECT_EQ(GetDatabaseDepth(), 0);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "2");
}

TEST_F(ConnectionTest, SecondThreadWaitsForTheOutermostClose)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    std::atomic<bool> entered{false};
    std::atomic<bool> inserted{false};
    std::thread other([&] {
        if (OpenDatabase(__FILE__, __LINE__)) {
            entered = true;
            inserted = InsertBuilding("Other");
            CloseDatabase(__FILE__, __LINE__);
        }
    });
    ASSERT_TRUE(WaitUntil([] { return GetDatabaseWaiters() == 1; }));
    EXPECT_FALSE(entered);
    CloseDatabase(__FILE__, __LINE__);
    // Still the holder after the inner close, so the other thread cannot
    // have got in, now or later, before the outermost close.
    EXPECT_TRUE(DatabaseHeldByThisThread()) << "the inner close must not let another thread in";
    EXPECT_EQ(GetDatabaseWaiters(), 1);
    EXPECT_FALSE(entered);
    EXPECT_TRUE(InsertBuilding("Mine"));
    CloseDatabase(__FILE__, __LINE__);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "2");
}

TEST_F(ConnectionTest, LockTimeOutFailsTheOpenInsteadOfSharingTheConnection)
{
    setLockTimeout(kLockDatabase, 50);
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    LogWatch log;
    std::atomic<int> result{-1};
    std::thread other([&] { result = OpenDatabase(__FILE__, __LINE__) ? 1 : 0; });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.Contains("Locking Mutex failed rtc=258"));
    EXPECT_EQ(GetDatabaseDepth(), 1) << "the failed open must leave the holder's depth alone";

    // The holder goes on undisturbed and its work is committed.
    EXPECT_TRUE(InsertBuilding("Holder"));
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
    EXPECT_EQ(GetDatabaseDepth(), 0);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "1");
}

TEST_F(ConnectionTest, CloseFromAnotherThreadIsRefused)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    std::atomic<int> result{-1};
    std::thread other([&] { result = CloseDatabase(__FILE__, __LINE__) ? 1 : 0; });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetDatabaseDepth(), 1);
    EXPECT_TRUE(InsertBuilding("Still mine"));
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "1");
}

TEST_F(ConnectionTest, BeginInsideABracketFailsWithCodeOneAndTheWorkStillCommits)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    LogWatch log;
    EXPECT_FALSE(BeginTransaction());
    EXPECT_TRUE(log.Contains("Sqlite error 1"));
    EXPECT_TRUE(InsertBuilding("After begin"));
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "1");
}

TEST_F(ConnectionTest, FailedStatementDoesNotRollBackTheBracket)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    EXPECT_TRUE(InsertBuilding("Kept"));
    EXPECT_NE(ExecSql(nullptr, "insert into nosuchtable values(?)", {SqlInt(1)}), SQLITE_OK);
    EXPECT_FALSE(InsertBuilding("Kept")) << "the unique index refuses the same row";
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "1");
}

TEST_F(ConnectionTest, CloseWithoutOpenIsLoggedAndHarmless)
{
    LogWatch log;
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
    EXPECT_TRUE(log.Contains("DB already closed"));
    EXPECT_EQ(GetDatabaseDepth(), 0);
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    CloseDatabase(__FILE__, __LINE__);
}

TEST_F(ConnectionTest, UnopenableFileFailsAndTheNextOpenTriesAgain)
{
    SetDatabasePath(wxString::FromUTF8(DataFolder() + "no/such/folder/x.sdb"));
    LogWatch log;
    EXPECT_FALSE(OpenDatabase(__FILE__, __LINE__));
    EXPECT_TRUE(log.Contains("Sqlite3 error: 14"));
    EXPECT_EQ(GetDatabaseDepth(), 0);

    SetDatabasePath(wxString::FromUTF8(path));
    EXPECT_TRUE(OpenDatabase(__FILE__, __LINE__));
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
}

TEST_F(ConnectionTest, EmptyOverrideGivesTheDefaultFileAndItsFolders)
{
    SetDatabasePath("");
    wxString def = GetDatabasePath();
    EXPECT_EQ(def.utf8_string(), DataFolder() + "Zorvane2.sdb");
    EXPECT_TRUE(Exists(DataFolder() + "rcds"));
}

TEST_F(ConnectionTest, BoundValuesKeepQuotesAndUseTheNarrowForm)
{
    // Texts that would end or change a statement built by formatting.
    const wxString names[] = {"O'Brien", "x'); drop table quiz;--", "a\"b", "50%_?",
                              wxString::FromUTF8("Zoë Café")};
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    for (const wxString& n : names)
        EXPECT_EQ(ExecSql(nullptr, "insert into bldgroom values(?,'r')", {n}), SQLITE_OK) << n;
    CloseDatabase(__FILE__, __LINE__);

    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=1"), "26");
    EXPECT_EQ(QueryOne(path, "select hex(bldg) from bldgroom where bldg like 'Zo%'"), "5A6FEB20436166E9")
        << "stored as Windows-1252 bytes";
    for (const wxString& n : names) {
        std::string found;
        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        ExecSql(nullptr, "select bldg from bldgroom where bldg=?", {n},
                [](void* ctx, int, char** v, char**) {
                    *static_cast<std::string*>(ctx) = v[0];
                    return 0;
                },
                &found);
        CloseDatabase(__FILE__, __LINE__);
        EXPECT_EQ(fromNarrow(found), n);
    }
}

TEST_F(ConnectionTest, PrivateWorkInsideOwnBracketJoinsItInsteadOfWaiting)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_TRUE(InsertBuilding("Pending"));   // an uncommitted write holds the file's lock
    {
        // A connection of its own would wait for that lock and fail busy.
        PrivateDatabase db(wxString::FromUTF8(path));
        ASSERT_TRUE(db.ok());
        EXPECT_EQ(ExecSql(db.get(), "delete from bldgroom where bldg=?", {wxString("Pending")}), SQLITE_OK);
    }
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "0");
}

TEST_F(ConnectionTest, UnexpectedRowsAreLoggedOncePerRow)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    LogWatch log;
    EXPECT_EQ(ExecSql(nullptr, "select * from games union all select * from games", {}, UnexpectedRowCallback),
              SQLITE_OK);
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(log.Count("What are we doing here!"), 2);
}

TEST_F(ConnectionTest, ABracketAfterARecreationWritesTheNewFile)
{
    // The connection of a finished bracket may be kept for the next one; it
    // must never outlive the file it was opened on.
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_TRUE(InsertBuilding("Before"));
    CloseDatabase(__FILE__, __LINE__);
    EnterRuntimeFolder();
    ASSERT_TRUE(RecreateDatabase(wxString::FromUTF8(path)));
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_TRUE(InsertBuilding("After"));
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(QueryOne(path, "select group_concat(bldg) from bldgroom"), "After");
    EXPECT_EQ(QueryOne(path + ".0", "select group_concat(bldg) from bldgroom"), "Before");

    // Another writer between brackets is seen by the next bracket.
    Exec(path, "insert into bldgroom values ('Other process','x')");
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    std::string count;
    ExecSql(nullptr, "select count(*) from bldgroom", {},
            [](void* ctx, int, char** v, char**) {
                *static_cast<std::string*>(ctx) = v[0];
                return 0;
            },
            &count);
    CloseDatabase(__FILE__, __LINE__);
    EXPECT_EQ(count, "2");
}

TEST_F(ConnectionTest, FileTimeOfAMissingFileIsMinusOne)
{
    SetDatabasePath(wxString::FromUTF8(NewPath("missing")));
    LogWatch log;
    EXPECT_EQ(GetDatabaseFileTime(), -1);
    EXPECT_TRUE(log.Contains("doesn't exist"));
    SetDatabasePath(wxString::FromUTF8(path));
    EXPECT_GT(GetDatabaseFileTime(), 0);
}

} // namespace

// A statement kept for reuse must never be handed to a nested run of the
// same text while the outer run still steps through its rows.
TEST_F(ConnectionTest, TheSameStatementRunFromItsOwnRowCallbackGivesBothResults)
{
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(InsertBuilding(name));
    static const std::string select = "select bldg from bldgroom where bldg >= ? order by bldg";
    struct Seen
    {
        std::vector<std::string> outer;
        int innerRows = 0;
    } seen;
    auto countInner = [](void* context, int, char**, char**) {
        ++static_cast<Seen*>(context)->innerRows;
        return 0;
    };
    auto outer = [](void* context, int, char** values, char**) {
        auto* s = static_cast<Seen*>(context);
        s->outer.push_back(values[0]);
        return 0;
    };
    // First a plain run so the text is kept, then a run whose callback
    // runs the same text again.
    ASSERT_EQ(ExecSql(nullptr, select, {std::string("A")}, outer, &seen), SQLITE_OK);
    seen.outer.clear();
    struct Nested
    {
        Seen* seen;
        int (*inner)(void*, int, char**, char**);
    } nested{&seen, countInner};
    auto outerWithNested = [](void* context, int, char** values, char**) {
        auto* n = static_cast<Nested*>(context);
        n->seen->outer.push_back(values[0]);
        return ExecSql(nullptr, select, {std::string("B")}, n->inner, n->seen) == SQLITE_OK ? 0 : 1;
    };
    ASSERT_EQ(ExecSql(nullptr, select, {std::string("A")}, outerWithNested, &nested), SQLITE_OK);
    EXPECT_EQ(seen.outer, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(seen.innerRows, 3 * 2);   // "B" and "C" for each outer row
    EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
}

// Kept statements go with their connection: switching between tournament
// files again and again leaves no connection (and no open file) behind but
// the idle one on the file in use.
TEST_F(ConnectionTest, SwitchingFilesLeavesNoConnectionOpen)
{
    const std::string other = FreshCopy("connection-other");
    auto work = [](const std::string& file) {
        SetDatabasePath(wxString::FromUTF8(file));
        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        EXPECT_TRUE(InsertBuilding("X"));
        EXPECT_EQ(ExecSql(nullptr, "delete from bldgroom where bldg = ?", {std::string("X")}), SQLITE_OK);
        EXPECT_TRUE(CloseDatabase(__FILE__, __LINE__));
    };
    for (int i = 0; i < 5; ++i) {
        work(path);
        work(other);
    }
    // Every tournament file still open, whichever test opened it.
    std::vector<std::string> open;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.extension() == ".sdb")
            open.push_back(target.string());
    }
    EXPECT_EQ(open, std::vector<std::string>{std::filesystem::canonical(other).string()});
}

// The connection kept between brackets is used again only on the file it
// was opened on, as it was left: after a bracket that read and after one
// that wrote, a file put in its place or rewritten in place by another
// program is read afresh by the next bracket.  The rewritten file is made
// to look like the one it replaces to SQLite itself (same size, same
// change counter), so only the program's own look at the file tells them
// apart.
TEST_F(ConnectionTest, AFileReplacedOrRewrittenBetweenBracketsIsReadAfresh)
{
    enum class Change { None, PutInPlace, RewrittenInPlace };
    struct Case {
        const char* name;
        bool firstBracketWrites;
        Change change;
    };
    const Case cases[] = {
        {"read, untouched", false, Change::None},
        {"read, another file put in its place", false, Change::PutInPlace},
        {"read, rewritten in place", false, Change::RewrittenInPlace},
        {"wrote, untouched", true, Change::None},
        {"wrote, another file put in its place", true, Change::PutInPlace},
        {"wrote, rewritten in place", true, Change::RewrittenInPlace},
    };
    auto buildings = [] {
        std::string names;
        ExecSql(nullptr, "select group_concat(bldg) from bldgroom", {},
                [](void* ctx, int, char** v, char**) {
                    *static_cast<std::string*>(ctx) = v[0] ? v[0] : "";
                    return 0;
                },
                &names);
        return names;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = FreshCopy("kept-" + std::to_string(n));
        const std::string other = FreshCopy("kept-other-" + std::to_string(n++));
        Exec(other, "insert into bldgroom values ('Other','x')");
        SetDatabasePath(wxString::FromUTF8(file));
        // The file holds one building either way, written by the bracket or
        // before it by another connection.
        if (!c.firstBracketWrites)
            Exec(file, "insert into bldgroom values ('Mine','x')");
        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        if (c.firstBracketWrites) {
            ASSERT_TRUE(InsertBuilding("Mine"));
        }
        EXPECT_EQ(buildings(), "Mine");
        ASSERT_TRUE(CloseDatabase(__FILE__, __LINE__));

        struct stat left {};
        ASSERT_EQ(stat(file.c_str(), &left), 0);
        if (c.change == Change::PutInPlace) {
            std::filesystem::rename(file, file + ".old");
            std::filesystem::rename(other, file);
        } else if (c.change == Change::RewrittenInPlace) {
            WriteFile(file, ReadFile(other));
            struct stat now {};
            ASSERT_EQ(stat(file.c_str(), &now), 0);
            ASSERT_EQ(now.st_ino, left.st_ino);
            ASSERT_EQ(now.st_size, left.st_size);
            // A rewrite within the file system's clock tick gets the same
            // time; the rewrite is a later one.
            if (now.st_mtim.tv_sec == left.st_mtim.tv_sec && now.st_mtim.tv_nsec == left.st_mtim.tv_nsec) {
                const struct timespec later[2] = {{0, UTIME_OMIT}, {left.st_mtim.tv_sec + 1, left.st_mtim.tv_nsec}};
                ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
            }
        }

        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        EXPECT_EQ(buildings(), c.change == Change::None ? "Mine" : "Other");
        ASSERT_TRUE(CloseDatabase(__FILE__, __LINE__));
    }
}
