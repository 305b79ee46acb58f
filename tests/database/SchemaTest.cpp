// Creation, verification, upgrade and recreation of the tournament file.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Database.h"
#include "DbTestSupport.h"

using namespace dbtest;

namespace {

// The statements each table must have been created with, as SQLite keeps
// them (without the trailing line feed it drops).
struct ExpectedTable {
    const char* name;
    const char* sql;
    const char* index;
    const char* indexSql;
};
const ExpectedTable expectedTables[] = {
    {"jobs",
     "CREATE TABLE jobs (\n\tjobkey integer NOT NULL,\n\tjobdatetime timestamp,\n\tstate varchar(1),  \t\t\t  \n\tordered "
     "varchar(1),\n\tjobtype varchar(8),\n\tmaxwait integer,\n\theaders varchar(8190),\n\tcontents varchar(8190), "
     "\t\t\t  \n\tparm0 varchar(8190),\n\tparm1 varchar(8190), \n\tparm2 varchar(8190),\n\tparm3 varchar(8190),\n\tparm4 "
     "varchar(8190)\n)",
     "jobprim", "CREATE UNIQUE INDEX jobprim on jobs (jobkey)"},
    {"statitems", "CREATE TABLE statitems (\n\tstatname varchar(64) NOT NULL,\n\ttdrri integer\n)", "statitemsprim",
     "CREATE UNIQUE INDEX statitemsprim on statitems (statname,tdrri)"},
    {"propitems", "CREATE TABLE propitems (\n\tpropsname varchar(256) NOT NULL,\n\tpropsval varchar(256)\n)",
     "propsprim", "CREATE UNIQUE INDEX propsprim on propitems (propsname)"},
    {"schedule",
     "CREATE TABLE schedule (\n\troundtime timestamp NOT NULL,\n\ttournament varchar(32),\n\tdivision varchar(32),\n\troom "
     "varchar(32),\n\tround varchar(32),\n\tteam1 varchar(32),\n\tteam2 varchar(32),\n\tteam3 "
     "varchar(32),\n\tquizmaster varchar(32),\n\tcontentjudge varchar(32),\n\tscorekeeper varchar(32),\n\tstats "
     "varchar(1024)\n)",
     "scheduleprim", "CREATE UNIQUE INDEX scheduleprim on schedule (roundtime,room)"},
    {"bldgroom", "CREATE TABLE bldgroom (\n\tbldg varchar(32) NOT NULL,\n\troom varchar(32) NOT NULL\n)",
     "bldgroomprim", "CREATE UNIQUE INDEX bldgroomprim on bldgroom (bldg,room)"},
    {"teamind",
     "CREATE TABLE teamind (\n\tteam varchar(32) NOT NULL,\n\tindividual varchar(32) not null,\n\trole "
     "varchar(32),\n\taddress1 varchar(48),\n\taddress2 varchar(48),\n\tcity varchar(48),\n\tstate "
     "varchar(48),\n\tcountry varchar(48),\n\tpostalcode varchar(32)\n)",
     "teamindprim", "CREATE UNIQUE INDEX teamindprim on teamind (team,individual)"},
};

std::string StoredSql(const std::string& path, const std::string& name)
{
    return QueryOne(path, "select sql from sqlite_master where name='" + name + "'");
}

// Every table and index has the exact statement; games and quiz exist; the
// file is sound and holds the practice game.
void ExpectCompleteTournamentFile(const std::string& path)
{
    for (const ExpectedTable& t : expectedTables) {
        EXPECT_EQ(StoredSql(path, t.name), t.sql) << t.name;
        EXPECT_EQ(StoredSql(path, t.index), t.indexSql) << t.index;
    }
    EXPECT_NE(StoredSql(path, "games"), "<none>");
    EXPECT_NE(StoredSql(path, "quiz"), "<none>");
    EXPECT_EQ(QueryOne(path, "pragma integrity_check"), "ok");
    EXPECT_EQ(QueryOne(path, "select count(*) from games where tdrri=1"), "1");
    EXPECT_GE(std::stoi(QueryOne(path, "select count(*) from quiz where tdrri=1")), 24);
}

class SchemaTest : public ::testing::Test
{
protected:
    void SetUp() override { EnterRuntimeFolder(); }
};

TEST_F(SchemaTest, TheCreationStatementsAreTheExactTexts)
{
    const char* const code[][2] = {
        {CreateJobsSql, CreateJobsIndexSql},         {CreateStatItemsSql, CreateStatItemsIndexSql},
        {CreatePropItemsSql, CreatePropItemsIndexSql}, {CreateScheduleSql, CreateScheduleIndexSql},
        {CreateBldgRoomSql, CreateBldgRoomIndexSql},   {CreateTeamIndSql, CreateTeamIndIndexSql},
    };
    for (size_t i = 0; i < std::size(expectedTables); ++i) {
        std::string sql = code[i][0];
        if (!sql.empty() && sql.back() == '\n')
            sql.pop_back();
        EXPECT_EQ(sql, expectedTables[i].sql);
        EXPECT_STREQ(code[i][1], expectedTables[i].indexSql);
    }
}

TEST_F(SchemaTest, FirstStartCreatesACompleteFile)
{
    std::string path = NewPath("ZVServer2");
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true)) << "a missing file is not good the first time";
    ExpectCompleteTournamentFile(path);
    EXPECT_TRUE(Exists(path + ".0")) << "the empty file SQLite made is kept as a backup";
    EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true));
    ExpectCompleteTournamentFile(path);
    EXPECT_FALSE(Exists(path + ".1"));
}

TEST_F(SchemaTest, UpToDateFileVerifiesWithoutChanges)
{
    std::string path = FreshCopy("uptodate");
    std::string columns = QueryOne(path, "select group_concat(name) from pragma_table_info('games')");
    LogWatch log;
    EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true));
    EXPECT_EQ(QueryOne(path, "select group_concat(name) from pragma_table_info('games')"), columns);
    EXPECT_EQ(log.Count("(already created?)"), 12);
    EXPECT_EQ(log.Count("Unable to alter table jobs"), 4);
    EXPECT_FALSE(Exists(path + ".0"));
    ExpectCompleteTournamentFile(path);
}

TEST_F(SchemaTest, ShortPracticeGameIsRecreatedAndTheOldFileKept)
{
    std::string path = FreshCopy("short");
    Exec(path, "delete from quiz where tdrri=1 and rowid in (select rowid from quiz where tdrri=1 limit 3)");
    Exec(path, "insert into games (tournament,division,room,round,tdrri) values ('Spring','Jr','1','1',2)");
    LogWatch log;
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    EXPECT_TRUE(log.Contains("Bad database/row count 0 23"));
    EXPECT_EQ(QueryOne(path + ".0", "select count(*) from quiz where tdrri=1"), "23");
    EXPECT_EQ(QueryOne(path + ".0", "select tournament from games where tdrri=2"), "Spring");
    ExpectCompleteTournamentFile(path);
    EXPECT_EQ(QueryOne(path, "select count(*) from games"), "1");
}

TEST_F(SchemaTest, WithoutRecreationABadFileIsOnlyReported)
{
    std::string path = FreshCopy("report");
    Exec(path, "delete from quiz where tdrri=1 and question > 1");
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), false));
    EXPECT_FALSE(Exists(path + ".0"));
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=1"), "21");
}

TEST_F(SchemaTest, FilesThatAreNoDatabaseAreReplaced)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"short text file", std::string(100, 'x'), "Failed to read database"},
        {"garbage", std::string(4096, 'g'), "Failed to find magic # in database"},
    };
    for (const Case& c : cases) {
        std::string path = NewPath("notadb");
        WriteFile(path, c.bytes);
        LogWatch log;
        EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true)) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_EQ(ReadFile(path + ".0"), c.bytes) << c.what;
        ExpectCompleteTournamentFile(path);
    }
}

TEST_F(SchemaTest, OldFormatFileIsKeptUntouchedAsBackup)
{
    std::string path = NewPath("old");
    std::string bytes = std::string("** This file contains an SQLite 2.1 database **") + '\0' + std::string(3000, 'z');
    WriteFile(path, bytes);
    LogWatch log;
    VerifyDatabase(wxString::FromUTF8(path), true);
    EXPECT_TRUE(log.Contains("no SQLite 2 shell"));
    EXPECT_EQ(ReadFile(path + ".0"), bytes);
    ExpectCompleteTournamentFile(path);
}

TEST_F(SchemaTest, BackupsMoveUpOneGeneration)
{
    std::string path = FreshCopy("backups");
    WriteFile(path + ".0", "generation zero");
    WriteFile(path + ".1", "generation one");
    std::string current = ReadFile(path);
    ASSERT_TRUE(RecreateDatabase(wxString::FromUTF8(path)));
    EXPECT_EQ(ReadFile(path + ".2"), "generation one");
    EXPECT_EQ(ReadFile(path + ".1"), "generation zero");
    EXPECT_EQ(ReadFile(path + ".0"), current);
    EXPECT_EQ(ReadFile(path), ReadFile(DatabaseTemplatePath));
}

TEST_F(SchemaTest, WhenNoBackupNameIsFreeTheTournamentIsNotOverwritten)
{
    std::string folder = DataFolder() + "full-backups";
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/t.sdb";
    WriteFile(path, "the tournament");
    for (int n = 0; n <= 9999; ++n)
        WriteFile(path + "." + std::to_string(n), "old");
    EXPECT_FALSE(RecreateDatabase(wxString::FromUTF8(path)));
    EXPECT_EQ(ReadFile(path), "the tournament");
}

TEST_F(SchemaTest, WithoutTheTemplateTheFileStaysWhereItIs)
{
    std::string path = NewPath("notemplate");
    WriteFile(path, std::string(2000, 'q'));
    ASSERT_EQ(chdir(DataFolder().c_str()), 0);   // no data/ZorvaneBlank3.sdb here
    LogWatch log;
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    EnterRuntimeFolder();
    EXPECT_TRUE(log.Contains("is missing"));
    EXPECT_EQ(ReadFile(path), std::string(2000, 'q'));
    EXPECT_FALSE(Exists(path + ".0"));
}

TEST_F(SchemaTest, UpgradeAddsOnlyTheMissingGamesColumn)
{
    std::string path = NewPath("upgrade");
    Exec(path, "create table games (tournament, division, room, round, tdrri integer, ignore default 'N');"
               "insert into games values ('Practice','Practice','Practice','1',1,'Y');");
    LogWatch log;
    UpgradeDatabase(wxString::FromUTF8(path));
    EXPECT_EQ(GetGameColumnsProbe(), 63);
    EXPECT_EQ(QueryOne(path, "select group_concat(name) from pragma_table_info('games')"),
              "tournament,division,room,round,tdrri,ignore,key4server");
    EXPECT_EQ(QueryOne(path, "select ignore || '/' || key4server || '/' from games"), "Y//");
    EXPECT_FALSE(log.Contains("(ignore)"));
    EXPECT_TRUE(log.Contains("Unable to alter table jobs (headers,data)")) << "the jobs alterations always run";
}

TEST_F(SchemaTest, StartUpCreatesTheServerFileInTheDataFolder)
{
    std::string path = DataFolder() + "ZVServer2.sdb";
    remove(path.c_str());
    SetDatabasePath(wxString::FromUTF8(path));
    VerifyDefaultDatabase();
    ExpectCompleteTournamentFile(path);
    EXPECT_TRUE(VerifyDefaultDatabase());
    SetDatabasePath("");
}

} // namespace
