// Tournament properties: memory, the table, a restart, and secrets.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Database.h"
#include "DbTestSupport.h"
#include "PropItems.h"

using namespace dbtest;

namespace {

// Each test gets its own database file from FreshCopy, and that same path, as a wxString, is what
// every PropItems object here is built on.
class PropItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateDatabaseMutex();
        path = FreshCopy("props");
        wpath = wxString::FromUTF8(path);
    }
    // Reads the value straight from the propitems table, bypassing what a PropItems object holds
    // in memory, so a test can tell what was really written from what is only cached.
    std::string Stored(const std::string& name)
    {
        return QueryOne(path, "select propsval from propitems where propsname='" + name + "'");
    }
    std::string path;
    wxString wpath;
};

// The inner scope ends the first object, so the second object can only see what reached the table.
TEST_F(PropItemsTest, PersistedValuesSurviveARestartAndOthersDoNot)
{
    {
        PropItems props(wpath);
        EXPECT_EQ(props.GetProperty("/Never/Set"), "");
        props.SetProperty("/Tournament/AutoExport", "true", true);
        // Two persisted sets of one name leave a single row, checked below by count, holding the
        // later value.
        props.SetProperty("/Tournament/AutoExport", "false", true);
        // A false last argument keeps the value in memory only, so after the restart the name
        // reads as "".
        props.SetProperty("/Memory/Only", "x", false);
        props.SetProperty("/Quote", "it's \"quoted\"", true);
        EXPECT_EQ(props.GetProperty("/Memory/Only"), "x");
    }
    EXPECT_EQ(QueryOne(path, "select count(*) from propitems where propsname='/Tournament/AutoExport'"), "1");
    PropItems again(wpath);
    EXPECT_EQ(again.GetProperty("/Tournament/AutoExport"), "false");
    EXPECT_EQ(again.GetProperty("/Quote"), "it's \"quoted\"");
    EXPECT_EQ(again.GetProperty("/Memory/Only"), "");
}

// A set that repeats the value already held is skipped: the row changed behind the object's back
// stays as it is. A value differing only in letter case counts as a change and is written.
TEST_F(PropItemsTest, AnUnchangedValueIsNotWrittenAgain)
{
    PropItems props(wpath);
    props.SetProperty("/Bldg/Main/notify", "a@example.org", true);
    Exec(path, "update propitems set propsval='changed elsewhere'");
    props.SetProperty("/Bldg/Main/notify", "a@example.org", true);
    EXPECT_EQ(Stored("/Bldg/Main/notify"), "changed elsewhere");
    props.SetProperty("/Bldg/Main/notify", "A@example.org", true);
    EXPECT_EQ(Stored("/Bldg/Main/notify"), "A@example.org");
}

TEST_F(PropItemsTest, NamesAreCaseSensitive)
{
    PropItems props(wpath);
    props.SetProperty("/a", "lower", true);
    props.SetProperty("/A", "upper", true);
    EXPECT_EQ(props.GetProperty("/a"), "lower");
    EXPECT_EQ(props.GetProperty("/A"), "upper");
    EXPECT_EQ(QueryOne(path, "select count(*) from propitems"), "2");
}

// The table is dropped after construction, so the persisted write fails: the failure is logged
// without the value, and memory still keeps it.
TEST_F(PropItemsTest, SecretsNeverReachTheLog)
{
    PropItems props(wpath);
    Exec(path, "drop table propitems");
    const std::string secret = "https://hooks.example/services/T000/B000/secret";
    LogWatch log;
    props.SetProperty("/SLACKKEY", wxString::FromUTF8(secret), true);
    EXPECT_TRUE(log.Contains("Unable to insert/update db"));
    EXPECT_FALSE(log.Contains(secret));
    EXPECT_EQ(props.GetProperty("/SLACKKEY"), wxString::FromUTF8(secret)) << "memory keeps the value";
}

// The set runs while this same thread holds the database open with an insert pending, and its
// value is in the table once the bracket closes.
TEST_F(PropItemsTest, ASetInsideTheSameThreadsBracketIsStored)
{
    SetDatabasePath(wpath);
    PropItems props(wpath);
    ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
    ASSERT_EQ(ExecSql(nullptr, "insert into bldgroom values(?,?)", {wxString("B"), wxString("R")}), 0);
    props.SetProperty("/Tarvo/LastKey", "250", true);
    CloseDatabase(__FILE__, __LINE__);
    SetDatabasePath("");
    EXPECT_EQ(Stored("/Tarvo/LastKey"), "250");
}

// Another thread holds the database open with an insert for 300 ms; the persisted set must wait
// for it rather than log a failure, and both writes end up stored.
TEST_F(PropItemsTest, AWriteWaitsForAnotherThreadsTransactionInsteadOfFailing)
{
    SetDatabasePath(wpath);
    PropItems props(wpath);
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        ExecSql(nullptr, "insert into bldgroom values(?,?)", {wxString("B"), wxString("R")});
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseDatabase(__FILE__, __LINE__);
    });
    // Spin until the holder has done its insert, so the set really overlaps its open bracket.
    while (!holding)
        std::this_thread::yield();
    LogWatch log;
    props.SetProperty("/Tournament/AutoExport", "true", true);
    holder.join();
    SetDatabasePath("");
    EXPECT_FALSE(log.Contains("Unable to insert/update db"));
    EXPECT_EQ(Stored("/Tournament/AutoExport"), "true");
    EXPECT_EQ(QueryOne(path, "select count(*) from bldgroom"), "1");
}

} // namespace
