// Creation, verification, upgrade and recreation of the tournament file.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Database.h"
#include "DbTestSupport.h"
#include "FileLock.h"
#include "LogFile.h"

using namespace dbtest;

namespace {

// The statements each table must have been created with, as SQLite keeps
// them (without the trailing line feed it drops).
struct ExpectedTable {
    // Name of the table as it appears in sqlite_master, used to look up its stored statement.
    const char* name;
    const char* sql;
    // Name of the table's unique index, looked up the same way as the table.
    const char* index;
    const char* indexSql;
};
// The order of these entries must match the rows of the code array in
// TheCreationStatementsAreTheExactTexts, because that test pairs them by position.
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

// Returns the creation statement that sqlite_master holds for any table or index with this name,
// as the single value QueryOne reads.
std::string StoredSql(const std::string& path, const std::string& name)
{
    return QueryOne(path, "select sql from sqlite_master where name='" + name + "'");
}

// Every table and index has the exact statement; games and quiz exist; the
// file is sound and holds the practice game.
void ExpectCompleteTournamentFile(const std::string& path)
{
    // Each of the six tables is checked with its index, so a file holding a table but not its
    // index still fails.
    for (const ExpectedTable& t : expectedTables) {
        EXPECT_EQ(StoredSql(path, t.name), t.sql) << t.name;
        EXPECT_EQ(StoredSql(path, t.index), t.indexSql) << t.index;
    }
    // Tables games and quiz are only required to exist, not to match an exact statement.
    EXPECT_NE(StoredSql(path, "games"), "<none>");
    EXPECT_NE(StoredSql(path, "quiz"), "<none>");
    // SQLite's integrity_check answers exactly "ok" when it finds nothing wrong, so any other text
    // fails here.
    EXPECT_EQ(QueryOne(path, "pragma integrity_check"), "ok");
    // Exactly one row with tdrri 1 is the practice game; a file with none or with two fails.
    EXPECT_EQ(QueryOne(path, "select count(*) from games where tdrri=1"), "1");
    // The template's practice game has 26 quiz rows; 24 is the lowest count accepted, so deleting
    // three rows (leaving 23) must fail, as the short-practice-game test relies on.
    EXPECT_GE(std::stoi(QueryOne(path, "select count(*) from quiz where tdrri=1")), 24);
}

class SchemaTest : public ::testing::Test
{
protected:
    // Every test starts from the runtime folder; the template path is relative, so a test that
    // changes folder must come back by calling this again.
    void SetUp() override { EnterRuntimeFolder(); }
};

TEST_F(SchemaTest, TheCreationStatementsAreTheExactTexts)
{
    // One row of the Database.h statements per expectedTables entry, in the same order: table
    // statement first, index statement second.
    const char* const code[][2] = {
        {CreateJobsSql, CreateJobsIndexSql},         {CreateStatItemsSql, CreateStatItemsIndexSql},
        {CreatePropItemsSql, CreatePropItemsIndexSql}, {CreateScheduleSql, CreateScheduleIndexSql},
        {CreateBldgRoomSql, CreateBldgRoomIndexSql},   {CreateTeamIndSql, CreateTeamIndIndexSql},
    };
    // The loop is bounded by expectedTables, so code must have at least as many rows (six).
    for (size_t i = 0; i < std::size(expectedTables); ++i) {
        std::string sql = code[i][0];
        // SQLite stores the statement without a final line feed, so one trailing line feed in the
        // code's text is dropped before comparing; the empty check keeps back() from running on an
        // empty string.
        if (!sql.empty() && sql.back() == '\n')
            sql.pop_back();
        EXPECT_EQ(sql, expectedTables[i].sql);
        // Index statements get no trimming and must match the stored text character for character.
        EXPECT_STREQ(code[i][1], expectedTables[i].indexSql);
    }
}

TEST_F(SchemaTest, FirstStartCreatesACompleteFile)
{
    // A path with no file yet, so the first verification has to build the file from the template.
    std::string path = NewPath("ZVServer2");
    // The second argument allows a bad or missing file to be replaced; with false, as in
    // WithoutRecreationABadFileIsOnlyReported, a bad file is only reported.
    EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true)) << "a missing file is made from the template";
    EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::MadeFromTemplate);
    ExpectCompleteTournamentFile(path);
    // Nothing existed before, so no .0 backup may appear.
    EXPECT_FALSE(Exists(path + ".0")) << "there was nothing to keep";
    // A second run on the file just made must find it good and set nothing aside, which is why no
    // .1 may appear either.
    EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true));
    EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Good);
    ExpectCompleteTournamentFile(path);
    EXPECT_FALSE(Exists(path + ".1"));
}

TEST_F(SchemaTest, UpToDateFileVerifiesWithoutChanges)
{
    // FreshCopy gives a copy of the template, which already holds every table and index.
    std::string path = FreshCopy("uptodate");
    // The games column list is taken before the check, so any column an upgrade wrongly added
    // would show up as a difference.
    std::string columns = QueryOne(path, "select group_concat(name) from pragma_table_info('games')");
    LogWatch log;
    EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true));
    EXPECT_EQ(QueryOne(path, "select group_concat(name) from pragma_table_info('games')"), columns);
    // Six tables plus six indexes, each already present, give twelve "(already created?)" entries;
    // a different count means a creation step was skipped or repeated.
    EXPECT_EQ(log.Count("(already created?)"), 12);
    // Printing the whole log on failure shows which alteration was attempted.
    EXPECT_EQ(log.Count("Unable to alter table"), 0) << log.Text();
    EXPECT_FALSE(Exists(path + ".0"));
    ExpectCompleteTournamentFile(path);
}

TEST_F(SchemaTest, ShortPracticeGameIsRecreatedAndTheOldFileKept)
{
    std::string path = FreshCopy("short");
    // Deletes three of the practice game's 26 quiz rows, leaving 23, one short of the 24 the check
    // needs.
    Exec(path, "delete from quiz where tdrri=1 and rowid in (select rowid from quiz where tdrri=1 limit 3)");
    // A second game (tdrri 2) shows that the backup keeps real tournament data the new file does
    // not have.
    Exec(path, "insert into games (tournament,division,room,round,tdrri) values ('Spring','Jr','1','1',2)");
    LogWatch log;
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    // The logged count 23 is the number of practice-game quiz rows that remained.
    EXPECT_TRUE(log.Contains("Bad database/row count 0 23"));
    // The .0 backup is the damaged file as it was, with 23 practice rows and the extra game.
    EXPECT_EQ(QueryOne(path + ".0", "select count(*) from quiz where tdrri=1"), "23");
    EXPECT_EQ(QueryOne(path + ".0", "select tournament from games where tdrri=2"), "Spring");
    ExpectCompleteTournamentFile(path);
    // The recreated file is the template again, so only the practice game is left in games.
    EXPECT_EQ(QueryOne(path, "select count(*) from games"), "1");
}

TEST_F(SchemaTest, WithoutRecreationABadFileIsOnlyReported)
{
    std::string path = FreshCopy("report");
    // Leaves 21 practice-game quiz rows, well under 24, so the file is bad.
    Exec(path, "delete from quiz where tdrri=1 and question > 1");
    // With recreation off, verification fails but leaves the file in place and makes no backup.
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), false));
    EXPECT_FALSE(Exists(path + ".0"));
    EXPECT_EQ(QueryOne(path, "select count(*) from quiz where tdrri=1"), "21");
}

TEST_F(SchemaTest, FilesThatAreNoDatabaseAreReplaced)
{
    // Each case writes raw bytes that are no database, with the log text the check must give for
    // them.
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
        // A new path per case keeps one case's backup from being taken as the other's.
        std::string path = NewPath("notadb");
        WriteFile(path, c.bytes);
        LogWatch log;
        EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true)) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        // The backup must be the exact bytes written, showing the file was moved aside rather than
        // rewritten.
        EXPECT_EQ(ReadFile(path + ".0"), c.bytes) << c.what;
        ExpectCompleteTournamentFile(path);
    }
}

TEST_F(SchemaTest, OldFormatFileIsKeptUntouchedAsBackup)
{
    std::string path = NewPath("old");
    // The file starts with the SQLite 2 header text, then a NUL, then padding, so it reads as an
    // SQLite 2 database rather than as garbage.
    std::string bytes = std::string("** This file contains an SQLite 2.1 database **") + '\0' + std::string(3000, 'z');
    WriteFile(path, bytes);
    LogWatch log;
    // The return value is not checked here; the outcome is checked below instead.
    VerifyDatabase(wxString::FromUTF8(path), true);
    // The log must say that no SQLite 2 shell was available, meaning the old file cannot be
    // converted.
    EXPECT_TRUE(log.Contains("no SQLite 2 shell"));
    EXPECT_EQ(ReadFile(path + ".0"), bytes);
    ExpectCompleteTournamentFile(path);
    // The start-up report names what happened, not "verified".
    EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::OldFormatSetAside);
    // The description of the outcome must name the unconverted SQLite 2 file, so the start-up
    // report does not say "verified".
    EXPECT_NE(std::string(DescribeVerifyOutcome(LastVerifyOutcome())).find("SQLite 2 file, not converted"),
              std::string::npos);
}

TEST_F(SchemaTest, BackupsMoveUpOneGeneration)
{
    std::string path = FreshCopy("backups");
    // Two older generations already exist so that the test can see each one move up by one.
    WriteFile(path + ".0", "generation zero");
    WriteFile(path + ".1", "generation one");
    std::string current = ReadFile(path);
    // RecreateDatabase is called directly, so the rotation happens without any check being run
    // first.
    ASSERT_TRUE(RecreateDatabase(wxString::FromUTF8(path)));
    // Rotation runs from the oldest name down: .1 becomes .2 and .0 becomes .1 before the current
    // file takes .0.
    EXPECT_EQ(ReadFile(path + ".2"), "generation one");
    EXPECT_EQ(ReadFile(path + ".1"), "generation zero");
    EXPECT_EQ(ReadFile(path + ".0"), current);
    // After rotation the tournament path holds a byte-for-byte copy of the template.
    EXPECT_EQ(ReadFile(path), ReadFile(DatabaseTemplatePath));
}

TEST_F(SchemaTest, WhenNoBackupNameIsFreeTheTournamentIsNotOverwritten)
{
    std::string folder = DataFolder() + "full-backups";
    // The return value is ignored, so a folder left over from an earlier run is reused.
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/t.sdb";
    WriteFile(path, "the tournament");
    // Taking .0 through .9999 fills every backup name the rotation may choose, so it has nowhere
    // to move the current file.
    for (int n = 0; n <= 9999; ++n)
        WriteFile(path + "." + std::to_string(n), "old");
    // Recreation must fail rather than overwrite the tournament or one of its backups.
    EXPECT_FALSE(RecreateDatabase(wxString::FromUTF8(path)));
    EXPECT_EQ(ReadFile(path), "the tournament");
}

TEST_F(SchemaTest, WithoutTheTemplateTheFileStaysWhereItIs)
{
    std::string path = NewPath("notemplate");
    WriteFile(path, std::string(2000, 'q'));
    // The template is found relative to the current folder, so moving to the data folder hides it.
    ASSERT_EQ(chdir(DataFolder().c_str()), 0);   // no data/ZorvaneBlank3.sdb here
    LogWatch log;
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    // Returns to the runtime folder at once, before any check, so the rest of this test and later
    // tests resolve paths as usual.
    EnterRuntimeFolder();
    EXPECT_TRUE(log.Contains("is missing"));
    // With no template to copy, the unreadable file is neither replaced nor moved aside.
    EXPECT_EQ(ReadFile(path), std::string(2000, 'q'));
    EXPECT_FALSE(Exists(path + ".0"));
}

TEST_F(SchemaTest, UpgradeAddsOnlyTheMissingGamesColumn)
{
    std::string path = NewPath("upgrade");
    // Builds a file that has only table games, without key4server, from the practice-game row;
    // Exec creates the file at the new path.
    Exec(path, "create table games (tournament, division, room, round, tdrri integer, ignore default 'N');"
               "insert into games values ('Practice','Practice','Practice','1',1,'Y');");
    LogWatch log;
    // UpgradeDatabase is called alone, without the rest of the verification.
    UpgradeDatabase(wxString::FromUTF8(path));
    EXPECT_EQ(GetGameColumnsProbe(), 63);
    EXPECT_EQ(QueryOne(path, "select group_concat(name) from pragma_table_info('games')"),
              "tournament,division,room,round,tdrri,ignore,key4server");
    // In SQL a NULL makes the whole concatenation NULL, so "Y//" shows that ignore kept 'Y' and
    // the new column reads as an empty string for the old row.
    EXPECT_EQ(QueryOne(path, "select ignore || '/' || key4server || '/' from games"), "Y//");
    // The column ignore was already there, so no attempt to add it may be logged.
    EXPECT_FALSE(log.Contains("(ignore)"));
    EXPECT_FALSE(log.Contains("Unable to alter table")) << "a file without table jobs gets it whole from its creation";
}

// A file whose table jobs lacks one or both of the columns the upgrade adds
// gets them, its job rows kept and the new columns empty, with no failed
// alteration logged; a table that cannot take them keeps its ERROR.
TEST_F(SchemaTest, UpgradeAddsOnlyTheMissingJobsColumns)
{
    // The columns every old jobs table had; the cases below differ only in whether headers or
    // contents sits between these and the parameters.
    const std::string head = "jobkey integer NOT NULL, jobdatetime timestamp, state varchar(1), ordered varchar(1), "
                             "jobtype varchar(8), maxwait integer, ";
    // The five parameter columns, which come after the optional headers or contents column.
    const std::string parms = "parm0 varchar(8190), parm1 varchar(8190), parm2 varchar(8190), parm3 varchar(8190), "
                              "parm4 varchar(8190)";
    struct Case {
        const char* what;
        std::string columns;   // of the old table jobs
        const char* columnsAfter;
        const char* row;       // the old job's row afterwards; "old" marks a column it had, still NULL
    } cases[] = {
        {"neither", head + parms,
         "jobkey,jobdatetime,state,ordered,jobtype,maxwait,parm0,parm1,parm2,parm3,parm4,headers,contents",
         "7/N/http://host/x//"},
        {"contents only", head + "headers varchar(8190), " + parms,
         "jobkey,jobdatetime,state,ordered,jobtype,maxwait,headers,parm0,parm1,parm2,parm3,parm4,contents",
         "7/N/http://host/x/old/"},
        {"headers only", head + "contents varchar(8190), " + parms,
         "jobkey,jobdatetime,state,ordered,jobtype,maxwait,contents,parm0,parm1,parm2,parm3,parm4,headers",
         "7/N/http://host/x//old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so a column added in one case cannot mask the next.
        const std::string path = FreshCopy("oldjobs");
        // Replaces jobs with the old layout and one job row, so the test can see the row survive
        // the upgrade.
        Exec(path, "drop table jobs; create table jobs (" + c.columns +
                       "); insert into jobs (jobkey, state, parm0) values (7, 'N', 'http://host/x');");
        LogWatch log;
        // The upgrade runs as part of verification, and the file still counts as good.
        EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true));
        // Added columns come after every existing one, headers before contents when both are
        // added.
        EXPECT_EQ(QueryOne(path, "select group_concat(name) from pragma_table_info('jobs')"), c.columnsAfter);
        EXPECT_EQ(QueryOne(path, "select jobkey || '/' || state || '/' || parm0 || '/' || ifnull(headers, 'old') || "
                                 "'/' || ifnull(contents, 'old') from jobs"),
                  c.row);
        // A column that is already present must not produce a failed alteration.
        EXPECT_EQ(log.Count("Unable to alter table"), 0) << log.Text();
        EXPECT_FALSE(log.Contains("ERROR Schema.cpp")) << log.Text();
    }

    // A view cannot take a column: the failure is a real one and is logged.
    const std::string path = FreshCopy("jobsview");
    // A view named jobs cannot take ALTER TABLE, so both column additions really fail.
    Exec(path, "drop table jobs; create view jobs as select 1 as jobkey;");
    LogWatch log;
    UpgradeDatabase(wxString::FromUTF8(path));
    // Each of the two failed alterations is logged once under its own label.
    EXPECT_EQ(log.Count("Unable to alter table jobs (headers,data)"), 1) << log.Text();
    EXPECT_EQ(log.Count("Unable to alter table jobs (headers,content)"), 1) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR Schema.cpp")) << log.Text();
}

TEST_F(SchemaTest, StartUpCreatesTheServerFileInTheDataFolder)
{
    std::string path = DataFolder() + "ZVServer2.sdb";
    // Removing any file left by an earlier run makes the first call below create it.
    remove(path.c_str());
    SetDatabasePath(wxString::FromUTF8(path));
    // The first call's result is not checked, only the file it leaves.
    VerifyDefaultDatabase();
    ExpectCompleteTournamentFile(path);
    // The second call on the file just created must report it good.
    EXPECT_TRUE(VerifyDefaultDatabase());
    // Clears the default path set above so later tests do not use it.
    SetDatabasePath("");
}

TEST_F(SchemaTest, FilesFailingTheChecksAreSetAsideByteForByte)
{
    struct Case {
        const char* what;
        const char* sql;   // applied to a fresh copy of the template
        const char* logged;
    };
    // Three ways a readable file can fail the content checks; each must be set aside whole, not
    // repaired in place.
    const Case cases[] = {
        {"short practice game", "delete from quiz where tdrri=1 and question > 2", "Bad database/row count"},
        {"practice game row gone", "update games set tdrri=7 where tdrri=1; delete from quiz where tdrri=1",
         "Bad database/row count 0 0"},
        {"another program's database", "drop table quiz; drop table games; create table notes (t text)",
         "Unable to read db"},
    };
    for (const Case& c : cases) {
        const std::string path = FreshCopy("aside");
        Exec(path, c.sql);
        // The bytes taken before the check are what the backup must equal.
        const std::string before = ReadFile(path);
        LogWatch log;
        EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true)) << c.what;
        // The call returns false, but the outcome says the file was replaced rather than just
        // reported.
        EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Recreated) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        // The missing tables must not be created in the bad file before it is moved, or the backup
        // would differ from before.
        EXPECT_FALSE(log.Contains("(already created?)")) << c.what << ": nothing is created in a file set aside";
        EXPECT_TRUE(log.Contains("ERROR Schema.cpp")) << c.what;
        // The message names both the original path and the .0 path, and appears exactly once.
        EXPECT_EQ(log.Count("Tournament file " + path + " failed its checks and was set aside as " + path + ".0"), 1)
            << c.what << "\n" << log.Text();
        EXPECT_EQ(ReadFile(path + ".0"), before) << c.what;
        ExpectCompleteTournamentFile(path);
    }
}

// The practice game's rows sit on pages that no longer read, the rest of
// the tournament is intact.  The file is set aside as it came, the log says
// where it went, and the command it gives gets the other games back.
TEST_F(SchemaTest, DamagedPracticeGamePagesAreSetAsideAndTheOtherGamesRecoverable)
{
    // The apostrophe and space in the folder name mean the recovery command only runs through the
    // shell if it quotes the path correctly.
    const std::string folder = DataFolder() + "it's aside/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "ZVServer2.sdb";
    // The template is read by an absolute path built from ZV_RUNTIME_DIR, because the tournament
    // lives in the data folder.
    WriteFile(path, ReadFile((std::string(getenv("ZV_RUNTIME_DIR")) + "/") + DatabaseTemplatePath));
    // The folder name is fixed rather than fresh, so a backup or recovered file from an earlier
    // run is removed first.
    remove((path + ".0").c_str());
    remove((folder + "recovered.sdb").c_str());
    // Adds game 2 with 300 quiz rows, numbered 1 to 300 by the recursive query, after the
    // template's rows.
    Exec(path, "insert into games (tournament,division,room,round,tdrri) values ('Spring','Jr','1','1',2);"
               "with recursive n(i) as (select 1 union all select i+1 from n where i<300) "
               "insert into quiz select 2,i,1,'Quizzer '||i,0,0,'TC','','','2026-03-03-09.05.07.000000','' from n");
    // The template's rows come first, so the first leaf of table quiz holds them.
    const std::string page = QueryOne(path, "select pageno from dbstat where name='quiz' and pagetype='leaf' "
                                            "order by path limit 1");
    // The first leaf holds the 26 practice rows and then the first rows of game 2; for example, 40
    // cells there means 14 game-2 rows are lost along with it.
    const int lost = std::stoi(QueryOne(path, "select ncell from dbstat where name='quiz' and pageno=" + page)) - 26;
    ASSERT_GT(lost, 0);
    std::string bytes = ReadFile(path);
    // Pages are numbered from 1 and taken as 4096 bytes, so page 3 starts at byte 8192.
    const size_t at = (std::stoul(page) - 1) * 4096;
    ASSERT_LE(at + 4096, bytes.size());
    // The whole page is overwritten with one repeated filler byte, which leaves no readable cell
    // on it.
    bytes.replace(at, 4096, std::string(4096, '\x5a'));
    WriteFile(path, bytes);
    // Confirms before the check that the practice game is really gone, so the failure below comes
    // from the damage.
    ASSERT_TRUE(Query(path, "select * from quiz where tdrri=1").empty()) << "the practice game still reads";

    LogWatch log;
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Recreated);
    // The backup is the damaged file byte for byte, with nothing repaired or truncated.
    EXPECT_EQ(ReadFile(path + ".0"), bytes);
    ExpectCompleteTournamentFile(path);
    // The command is derived from the path alone, so the test can look for the same text in the
    // log.
    const std::string command = SetAsideRecoveryCommand(wxString::FromUTF8(path));
    // Its own entry, at ERROR.
    const std::string text = log.Text();
    // Finds the set-aside message, which must say it was moved byte for byte.
    const size_t message = text.find("was set aside as " + path + ".0 (byte for byte)");
    ASSERT_NE(message, std::string::npos) << text;
    // The window runs from the start of the line before the message's line, so the ERROR tag is
    // found whether it sits on the message's own line or on an entry header just above.
    const size_t head = text.rfind('\n', text.rfind('\n', message) - 1);
    EXPECT_NE(text.substr(head, message - head).find("ERROR Schema.cpp"), std::string::npos) << text;
    EXPECT_TRUE(log.Contains("with the program stopped: " + command)) << log.Text();

    // The command is run through the shell with the program not touching the file; it must exit
    // with 0.
    ASSERT_EQ(system(command.c_str()), 0) << command;
    // Every game-2 row outside the destroyed page must come back: 300 minus the rows counted as
    // lost.
    EXPECT_EQ(QueryOne(folder + "recovered.sdb", "select count(*) from quiz where tdrri=2"),
              std::to_string(300 - lost)) << "every row on a page that reads";
    // The games row of game 2 sits on an undamaged page and is recovered too.
    EXPECT_EQ(QueryOne(folder + "recovered.sdb", "select tournament from games where tdrri=2"), "Spring");
}

TEST_F(SchemaTest, DamageOutsideThePracticeGameKeepsTheFileAndIsReported)
{
    // Other games' rows fill many pages of table quiz; ten of them are then
    // overwritten.  The practice game, reached through the index, still
    // reads, so only SQLite's own check sees the damage.
    const std::string path = FreshCopy("damaged");
    // 400 wide rows in one transaction fill many leaf pages of quiz with game 2 only.
    std::string rows = "begin;";
    for (int i = 0; i < 400; ++i)
        rows += "insert into quiz values (2," + std::to_string(i) + ",1,'" + std::string(300, 'n') +
                "',0,0,'TC','" + std::string(200, 'p') + "','','2026-03-03-09.05.07.000000','');";
    Exec(path, rows + "commit;");
    // The last ten leaves in path order hold late game-2 rows, away from the practice game's rows.
    const auto pages = Query(path, "select pageno from dbstat where name='quiz' and pagetype='leaf' "
                                   "order by path desc limit 10");
    // Fewer than ten leaves would mean the rows did not spread as the test needs.
    ASSERT_EQ(pages.size(), 10u);
    std::string bytes = ReadFile(path);
    for (const auto& page : pages) {
        const size_t at = (std::stoul(page[0]) - 1) * 4096;
        ASSERT_LE(at + 4096, bytes.size());
        bytes.replace(at, 4096, std::string(4096, '\x5a'));
    }
    WriteFile(path, bytes);
    // SQLite's quick_check must see the damage, otherwise the test proves nothing.
    ASSERT_NE(QueryOne(path, "pragma quick_check"), "ok");
    // The practice game still counts as complete, so only the damage check can fail the file.
    ASSERT_GE(std::stoi(QueryOne(path, "select count(*) from quiz where tdrri=1")), 24);

    LogWatch log;
    // Echo sends log entries to stdout, which is captured to check that the message also reaches
    // the console.
    setLogEcho(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true));
    const std::string out = testing::internal::GetCapturedStdout();
    // Echo is switched off again so later tests do not print their log.
    setLogEcho(false);
    EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Damaged);
    // A damaged but usable file is left exactly as it was, with no backup.
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(Exists(path + ".0"));
    const std::string message = "Tournament file " + path + " is damaged";
    EXPECT_TRUE(log.Contains("ERROR Schema.cpp")) << log.Text();
    EXPECT_EQ(log.Count(message), 1) << log.Text();
    // The same message must reach the console as well as the log.
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_FALSE(log.Contains("(already created?)"));
}

// The check runs as an unprivileged user (uid 65534) in a child process
// when the test runs as root, for whom the kernel would write anyway.
TEST_F(SchemaTest, TournamentFileThatCannotBeWrittenIsReportedOnceInClearWords)
{
    struct Case {
        const char* what;
        // Permission bits given to the tournament file itself.
        mode_t fileMode;
        // Permission bits given to the folder holding it.
        mode_t folderMode;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only file", 0444, 0777, "the file is read-only"},
        {"read-only folder", 0666, 0555, "is read-only"},
    };
    for (const Case& c : cases) {
        // mkdtemp replaces the X characters in place, giving each case a folder of its own under
        // /tmp.
        char folderName[] = "/tmp/zv-readonly-XXXXXX";
        ASSERT_NE(mkdtemp(folderName), nullptr);
        const std::string folder = folderName;
        const std::string path = folder + "/t.sdb";
        WriteFile(path, ReadFile(FreshCopy("readonly")));
        const std::string before = ReadFile(path);
        // The file is made read-only before the folder, because chmod on the file still works in a
        // read-only folder but the order keeps both steps simple.
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

        LogWatch log;
        // Only the child drops privileges, so the parent keeps the rights it needs to restore
        // permissions and clean up.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit code 3 marks a failed change of user, which the parent reports as a wrong
            // status.
            if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(3);
            // _exit leaves the child without running the parent's exit handlers or flushing its
            // copy of stdio buffers.
            const bool good = VerifyDatabase(wxString::FromUTF8(path), true);
            // The child succeeds only if verification passes and the outcome is ReadOnly.
            _exit(good && LastVerifyOutcome() == VerifyOutcome::ReadOnly ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << " status " << status;

        // Write permission is restored before the log checks so the file and folder can be removed
        // at the end even if a check fails.
        chmod(folder.c_str(), 0755);
        chmod(path.c_str(), 0644);
        // The message names the file and appears once, though several steps could meet the lack of
        // write access.
        EXPECT_EQ(log.Count("Tournament file " + path + " cannot be written"), 1) << c.what << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << c.what;
        // No write is attempted, so no alteration or creation may be logged.
        EXPECT_FALSE(log.Contains("Unable to alter")) << c.what;
        EXPECT_FALSE(log.Contains("(already created?)")) << c.what;
        EXPECT_EQ(ReadFile(path), before) << c.what;
        EXPECT_FALSE(Exists(path + ".0")) << c.what;
        remove(path.c_str());
        rmdir(folder.c_str());
    }
}

// The other program of a held-file case that takes its lock only as a
// given step of the check begins, once the steps before it have read the
// file, and keeps it until the check is over.
struct LockFromStep {
    // The file the other program locks.
    std::string path;
    // The statement the other program opens its lock with, such as "begin exclusive".
    const char* begin = nullptr;
    // The step of the check at which the lock is taken.
    const char* step = nullptr;
    // The case's lock, held in an optional so it exists only once taken and is released when the
    // test's block ends.
    std::optional<zvtest::FileLock>* lock = nullptr;
};
// The step hook receives only the step name, so this global gives it the current case's state; it
// is set only while a case with a step runs.
LockFromStep* lockFromStep = nullptr;

void TakeLockFromStep(const char* step)
{
    LockFromStep& from = *lockFromStep;
    // Takes the lock the first time the named step begins; later steps, and repeats of the same
    // step, find it already held and leave it.
    if (std::strcmp(step, from.step) == 0 && !*from.lock)
        from.lock->emplace(from.path, from.begin);
}

// A file held past the check's wait is in use: not judged, not set aside,
// not upgraded, not written, whichever step meets the lock.  Once it is
// free the same file verifies.  A file that is really bad is set aside as
// before.
TEST_F(SchemaTest, AFileAnotherProgramHoldsIsInUseAndLeftAsItIs)
{
    struct Case {
        const char* what;
        const char* sql;     // applied to a fresh copy of the template
        const char* begin;   // the other program's lock, or null
        const char* step;    // the step the lock is taken at; null: before the check
        VerifyOutcome held;
    };
    const Case cases[] = {
        {"sound file, exclusive lock", "", "begin exclusive", nullptr, VerifyOutcome::InUse},
        {"sound file of the older format, write lock", "alter table games drop column key4server",
         "begin immediate", nullptr, VerifyOutcome::InUse},
        // The contents read, then the damage check meets the lock.
        {"sound file, exclusive lock from the damage check on", "", "begin exclusive", "quick_check",
         VerifyOutcome::InUse},
        // Everything reads; only the creation of the missing table needs the
        // lock another program holds.
        {"file without table schedule, write lock", "drop table schedule", "begin immediate", nullptr,
         VerifyOutcome::InUse},
        // Only the missing index needs the lock.
        {"file without the schedule index, write lock", "drop index scheduleprim", "begin immediate", nullptr,
         VerifyOutcome::InUse},
        {"short practice game, no lock", "delete from quiz where tdrri=1 and question > 2", nullptr, nullptr,
         VerifyOutcome::Recreated},
    };
    // A short wait makes the held cases give up after 200 ms instead of blocking.
    SetVerifyBusyWaitMs(200);
    for (const Case& c : cases) {
        const std::string path = FreshCopy("held");
        Exec(path, c.sql);
        const std::string before = ReadFile(path);
        // The number of lock waits before the check, so the test can prove this check waited at
        // least once.
        const int waits = GetVerifyLockWaits();
        LogWatch log;
        {
            // The lock lives in this block and is released at its end, before the second
            // verification of the same file.
            std::optional<zvtest::FileLock> other;
            LockFromStep from{path, c.begin, c.step, &other};
            if (c.step) {
                lockFromStep = &from;
                // With a step set, the lock is taken only when that step begins, after earlier
                // steps have read the file unlocked.
                SetVerifyStepHook(TakeLockFromStep);
            } else if (c.begin) {
                // Without a step the lock is taken before the check starts, and must really be
                // held.
                ASSERT_TRUE(other.emplace(path, c.begin).held()) << c.what;
            }
            // Every case fails the check, whether because of the lock or because the file is bad.
            EXPECT_FALSE(VerifyDatabase(wxString::FromUTF8(path), true)) << c.what;
            // The hook and its global are cleared right away so no later verification calls it.
            SetVerifyStepHook(nullptr);
            lockFromStep = nullptr;
            if (c.begin) {
                // A case with a lock must end with the lock taken, or the test did not meet the
                // state it names.
                ASSERT_TRUE(other && other->held()) << c.what << ": the lock was not taken\n" << log.Text();
            }
        }
        EXPECT_EQ(LastVerifyOutcome(), c.held) << c.what << "\n" << log.Text();
        // The case without a lock must still be set aside as any bad file is, then it is done.
        if (c.held == VerifyOutcome::Recreated) {
            EXPECT_EQ(ReadFile(path + ".0"), before) << c.what;
            EXPECT_TRUE(log.Contains("failed its checks and was set aside as " + path + ".0")) << c.what;
            ExpectCompleteTournamentFile(path);
            continue;
        }
        // The check must have waited for the lock before declaring the file in use.
        EXPECT_GT(GetVerifyLockWaits(), waits) << c.what << ": the check gave up without waiting for the lock";
        EXPECT_EQ(ReadFile(path), before) << c.what;
        EXPECT_FALSE(Exists(path + ".0")) << c.what;
        // The in-use message appears once, however many steps met the lock.
        EXPECT_EQ(log.Count("Tournament file " + path + " is in use by another program"), 1) << c.what << log.Text();
        // The tables that are there say "(already created?)", as at every start.
        for (const char* judged :
             {"failed its checks", "damaged", "Missing columns", "Bad database", "Unable to read", "Unable to alter"})
            EXPECT_FALSE(log.Contains(judged)) << c.what << ": " << judged << "\n" << log.Text();

        // With the lock gone the unchanged file verifies; for the older-format case the upgrade
        // now runs.
        EXPECT_TRUE(VerifyDatabase(wxString::FromUTF8(path), true)) << c.what << ": free again";
        EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Good) << c.what;
        EXPECT_EQ(GetGameColumnsProbe(), 127) << c.what;
        EXPECT_FALSE(Exists(path + ".0")) << c.what;
        ExpectCompleteTournamentFile(path);
    }
    // Resets the wait so later tests use the default.
    SetVerifyBusyWaitMs(0);
}

// A lock that another program takes for an instant just as a step of the
// check begins is waited for: the file verifies as if nobody had held it.
// The other program lets go once the check has begun to wait for it.
struct InstantLock {
    // The file the brief lock is taken on.
    std::string path;
    // The step of the check at which the lock is taken.
    const char* step = nullptr;
    // The thread holding the lock; it stays joinable once started, which marks that the step ran.
    std::thread holder;
    // Set by the holder once its lock is in place, so the hook can return only after that.
    std::atomic<bool> taken{false};
    // Set after verification returns, so the holder lets go even if the check never waited.
    std::atomic<bool> checkDone{false};
};
// Global for the same reason as lockFromStep: the hook gets only the step name.
InstantLock* instantLock = nullptr;

void TakeLockAt(const char* step)
{
    InstantLock& lock = *instantLock;
    // Acts only at the named step, and only the first time it begins.
    if (std::strcmp(step, lock.step) != 0 || lock.holder.joinable())
        return;
    // The wait count at the start of the step; a rise shows the check has begun waiting.
    const int waits = GetVerifyLockWaits();
    lock.holder = std::thread([&lock, waits] {
        zvtest::FileLock other(lock.path);
        lock.taken = true;
        // The holder lets go as soon as its lock is lost, the check has waited once, or the check
        // is over.
        while (other.held() && GetVerifyLockWaits() == waits && !lock.checkDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Blocks the step until the lock is in place, so the step is sure to meet it.
    while (!lock.taken)
        std::this_thread::yield();
}

TEST_F(SchemaTest, ALockHeldForAnInstantDuringAStepIsWaitedFor)
{
    struct Case {
        const char* step;
        const char* sql;
    };
    // Each step must actually run: upgrade needs the dropped games column and tables needs the
    // dropped teamind.
    const Case cases[] = {
        {"contents", ""},
        {"quick_check", ""},
        {"upgrade", "alter table games drop column key4server"},
        {"tables", "drop table teamind"},
    };
    // Long enough that the holder, which lets go once it sees the check
    // wait, is always let go within it.
    SetVerifyBusyWaitMs(60000);
    for (const Case& c : cases) {
        const std::string path = FreshCopy("instant");
        Exec(path, c.sql);
        InstantLock lock;
        lock.path = path;
        lock.step = c.step;
        instantLock = &lock;
        SetVerifyStepHook(TakeLockAt);
        const int waits = GetVerifyLockWaits();
        LogWatch log;
        const bool good = VerifyDatabase(wxString::FromUTF8(path), true);
        // Set before the join so the holder ends even if its step never waited.
        lock.checkDone = true;
        SetVerifyStepHook(nullptr);
        // A thread that never started means the named step did not run in this check.
        ASSERT_TRUE(lock.holder.joinable()) << c.step << ": the step did not run";
        lock.holder.join();
        instantLock = nullptr;

        // A lock held only briefly must not change the result: the file verifies as good.
        EXPECT_TRUE(good) << c.step << "\n" << log.Text();
        EXPECT_EQ(LastVerifyOutcome(), VerifyOutcome::Good) << c.step;
        // The check must have waited at least once, or the lock was never met during the step.
        EXPECT_GT(GetVerifyLockWaits(), waits) << c.step << ": the lock was not met";
        EXPECT_FALSE(Exists(path + ".0")) << c.step;
        EXPECT_FALSE(log.Contains("damaged")) << c.step << "\n" << log.Text();
        // A brief lock must not be reported as the file being in use.
        EXPECT_FALSE(log.Contains("in use")) << c.step;
        ExpectCompleteTournamentFile(path);
    }
    // Resets the long wait so it does not carry into later tests.
    SetVerifyBusyWaitMs(0);
}

} // namespace
