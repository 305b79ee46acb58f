// The tournament file's schema: creation of the six tables that the program
// owns, the upgrade of games and jobs, the content check, and the
// recreation from the blank template with numbered backups.
//
// Every operation works on private connections on the path it is given and
// takes no lock: they run at start-up, before the shared connection has
// users, or while the operator switches files.
//
// Another program (the sqlite3 shell, a backup) may hold the file locked.
// Each statement of the check waits for it a little, and when it is still
// held the check stops there: a file in use is not a bad file, so nothing
// after that step judges it, sets it aside or writes to it.
#include "Database.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

#include "LogFile.h"
#include "Utilities.h"
#include "ZvDataFolder.h"

const char* const DatabaseTemplatePath = "data/ZorvaneBlank3.sdb";

const char* const CreateJobsSql =
    "CREATE TABLE jobs (\n\tjobkey integer NOT NULL,\n\tjobdatetime timestamp,\n\tstate varchar(1),  \t\t\t  \n"
    "\tordered varchar(1),\n\tjobtype varchar(8),\n\tmaxwait integer,\n\theaders varchar(8190),\n"
    "\tcontents varchar(8190), \t\t\t  \n\tparm0 varchar(8190),\n\tparm1 varchar(8190), \n\tparm2 varchar(8190),\n"
    "\tparm3 varchar(8190),\n\tparm4 varchar(8190)\n)";
const char* const CreateJobsIndexSql = "CREATE UNIQUE INDEX jobprim on jobs (jobkey)";
const char* const CreateStatItemsSql = "CREATE TABLE statitems (\n\tstatname varchar(64) NOT NULL,\n\ttdrri integer\n)";
const char* const CreateStatItemsIndexSql = "CREATE UNIQUE INDEX statitemsprim on statitems (statname,tdrri)";
const char* const CreatePropItemsSql =
    "CREATE TABLE propitems (\n\tpropsname varchar(256) NOT NULL,\n\tpropsval varchar(256)\n)";
const char* const CreatePropItemsIndexSql = "CREATE UNIQUE INDEX propsprim on propitems (propsname)";
const char* const CreateScheduleSql =
    "CREATE TABLE schedule (\n\troundtime timestamp NOT NULL,\n\ttournament varchar(32),\n"
    "\tdivision varchar(32),\n\troom varchar(32),\n\tround varchar(32),\n\tteam1 varchar(32),\n"
    "\tteam2 varchar(32),\n\tteam3 varchar(32),\n\tquizmaster varchar(32),\n\tcontentjudge varchar(32),\n"
    "\tscorekeeper varchar(32),\n\tstats varchar(1024)\n)\n";
const char* const CreateScheduleIndexSql = "CREATE UNIQUE INDEX scheduleprim on schedule (roundtime,room)";
const char* const CreateBldgRoomSql =
    "CREATE TABLE bldgroom (\n\tbldg varchar(32) NOT NULL,\n\troom varchar(32) NOT NULL\n)\n";
const char* const CreateBldgRoomIndexSql = "CREATE UNIQUE INDEX bldgroomprim on bldgroom (bldg,room)";
const char* const CreateTeamIndSql =
    "CREATE TABLE teamind (\n\tteam varchar(32) NOT NULL,\n\tindividual varchar(32) not null,\n"
    "\trole varchar(32),\n\taddress1 varchar(48),\n\taddress2 varchar(48),\n\tcity varchar(48),\n"
    "\tstate varchar(48),\n\tcountry varchar(48),\n\tpostalcode varchar(32)\n)\n";
const char* const CreateTeamIndIndexSql = "CREATE UNIQUE INDEX teamindprim on teamind (team,individual)";

namespace {

// Column bits of games and quiz rows.
constexpr int kGamesAll = 127;
constexpr int kQuizAll = 2047;

// Upgrade probe: the column set of games row 1 the last successful probe
// found.  Never cleared.
int gameColumnsProbe = 0;

// Content-check state, reset by every verification.
bool checkBad = false;
int checkCount = 0;
// The games columns the content check demands.  Before the upgrade has run
// it cannot demand the two columns the upgrade adds.
int requiredGameBits = 127;

VerifyOutcome lastOutcome = VerifyOutcome::Good;
// Whether a statement of the running check met another program's lock.
bool metLock = false;
std::atomic<int> checkBusyWaitMs{VerifyBusyWaitMs};
std::atomic<int> lockWaits{0};
VerifyStepHook stepHook = nullptr;

void Step(const char* name)
{
    if (stepHook)
        stepHook(name);
}

// SQLite's answer when another connection holds the lock the statement
// needs; noted, so that the check stops after the step.
bool MetLock(int rc)
{
    const int primary = rc & 0xff;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
        return false;
    metLock = true;
    return true;
}

// The check's busy handler: waits in short slices for the lock, at most
// checkBusyWaitMs for each locking attempt of a statement.
int CheckBusyHandler(void* context, int count)
{
    auto& since = *static_cast<std::chrono::steady_clock::time_point*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        since = now;
        lockWaits.fetch_add(1);
    }
    if (now - since >= std::chrono::milliseconds(checkBusyWaitMs.load()))
        return 0;
    sqlite3_sleep(10);
    return 1;
}

// A private connection for one step of the check, waiting for another
// program's lock as described above.
class CheckConnection
{
public:
    explicit CheckConnection(const wxString& path) : db_(path)
    {
        // A bracket's connection (the caller's own) keeps its own wait.
        if (db_.ok() && db_.get() != DatabaseConnection)
            sqlite3_busy_handler(db_.get(), CheckBusyHandler, &since_);
    }
    bool ok() const { return db_.ok(); }
    sqlite3* get() const { return db_.get(); }

private:
    PrivateDatabase db_;
    std::chrono::steady_clock::time_point since_;
};
// Whether the last old-format conversion moved the old file to ".0".
bool oldFileSetAside = false;

struct ColumnBit {
    const char* name;
    int bit;
};
const ColumnBit gameColumns[] = {
    {"tdrri", 1}, {"tournament", 2}, {"division", 4}, {"room", 8},
    {"round", 16}, {"ignore", 32}, {"key4server", 64},
};
const ColumnBit quizColumns[] = {
    {"tdrri", 1}, {"question", 2}, {"eventnum", 4}, {"name", 8}, {"team", 16}, {"quizzer", 32},
    {"event", 64}, {"parm1", 128}, {"parm2", 256}, {"ts", 512}, {"md5digest", 1024},
};

template <size_t N>
int ColumnBits(const ColumnBit (&table)[N], int columns, char** names)
{
    int bits = 0;
    for (int i = 0; i < columns; ++i)
        for (const ColumnBit& c : table)
            if (names[i] && strcasecmp(names[i], c.name) == 0)
                bits |= c.bit;
    return bits;
}

int RowTdrri(int columns, char** values, char** names)
{
    const char* v = RowValue(columns, values, names, "tdrri");
    return v ? atoi(v) : 0;
}

void LogStatement(const char* prefix, const char* sql, const std::string& err, bool info = false)
{
    if (info) {
        if (!err.empty())
            logInfo(ZV_HERE, "%s %s\n%s", prefix, sql, err.c_str());
        else
            logInfo(ZV_HERE, "%s %s", prefix, sql);
    } else {
        if (!err.empty())
            logError(ZV_HERE, "%s %s\n%s", prefix, sql, err.c_str());
        else
            logError(ZV_HERE, "%s %s", prefix, sql);
    }
}

// Reads the first 1024 bytes and compares them, up to the first zero byte,
// with magic ignoring case.
bool HeaderMatches(const wxString& path, const char* magic, bool* readOk)
{
    *readOk = false;
    std::string file = path.utf8_string();
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) {
        logError(ZV_HERE, "Failed to open database %s\nError: %d", file.c_str(), errno);
        return false;
    }
    char buffer[1024];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    int err = errno;
    fclose(f);
    if (n < sizeof buffer) {
        logError(ZV_HERE, "Failed to read database %s\nError: %d", file.c_str(), err);
        return false;
    }
    *readOk = true;
    size_t length = strnlen(buffer, sizeof buffer);
    return length < sizeof buffer && strcasecmp(std::string(buffer, length).c_str(), magic) == 0;
}

int GameColumnsRowCallback(void*, int columns, char** values, char** names)
{
    gameColumnsProbe = ColumnBits(gameColumns, columns, names);
    return 0;
}

// Bits of the jobs columns the upgrade adds; kJobTable for every other
// column, so that a table that exists never reads as 0.
constexpr int kJobTable = 1;
constexpr int kJobHeaders = 2;
constexpr int kJobContents = 4;

// One row of "pragma table_info(jobs)" per column: its name is in "name".
int JobColumnsRowCallback(void* context, int columns, char** values, char** names)
{
    const char* name = RowValue(columns, values, names, "name");
    int& bits = *static_cast<int*>(context);
    if (name && strcasecmp(name, "headers") == 0)
        bits |= kJobHeaders;
    else if (name && strcasecmp(name, "contents") == 0)
        bits |= kJobContents;
    else
        bits |= kJobTable;
    return 0;
}

int CheckGamesRowCallback(void*, int columns, char** values, char** names)
{
    int bits = ColumnBits(gameColumns, columns, names);
    int tdrri = RowTdrri(columns, values, names);
    if ((bits & requiredGameBits) != requiredGameBits) {
        logError(ZV_HERE, "Missing columns in games table %d", bits);
        checkBad = true;
    }
    if (tdrri != 1) {
        logError(ZV_HERE, "TDRRI is not one %d", tdrri);
        checkBad = true;
    }
    return 0;
}

int CheckQuizRowCallback(void*, int columns, char** values, char** names)
{
    int bits = ColumnBits(quizColumns, columns, names);
    int tdrri = RowTdrri(columns, values, names);
    if (bits == kQuizAll)
        ++checkCount;
    else {
        logError(ZV_HERE, "Missing columns in quiz table %d", bits);
        checkBad = true;
    }
    if (tdrri != 1) {
        logError(ZV_HERE, "TDRRI is not one %d", tdrri);
        checkBad = true;
    }
    return 0;
}

void CreateTable(const wxString& path, const char* sql, const char* indexSql, const char* tableWord,
                 const char* indexWord)
{
    CheckConnection db(path);
    if (!db.ok())
        return;
    std::string err;
    int rc = ExecSql(db.get(), sql, {}, UnexpectedRowCallback, nullptr, &err);
    if (MetLock(rc))
        return;
    if (rc != SQLITE_OK) {
        std::string prefix = std::string("Unable to create ") + tableWord + " table (already created?)";
        LogStatement(prefix.c_str(), sql, err, true);
    }
    rc = ExecSql(db.get(), indexSql, {}, UnexpectedRowCallback, nullptr, &err);
    if (MetLock(rc))
        return;
    if (rc != SQLITE_OK) {
        std::string prefix = std::string("Unable to create ") + indexWord + " table index (already created?)";
        LogStatement(prefix.c_str(), indexSql, err, true);
    }
}

// Moves generation n-1 to n for n = 9999..1, then the file to ".0".  True
// when the file itself is out of the way afterwards.
bool RotateBackups(const wxString& path)
{
    std::string file = path.utf8_string();
    for (int n = 9999; n >= 1; --n) {
        std::string from = file + "." + std::to_string(n - 1);
        std::string to = file + "." + std::to_string(n);
        if (zv::FileExists(from) && !zv::FileExists(to))
            rename(from.c_str(), to.c_str());
    }
    std::string zero = file + ".0";
    if (zv::FileExists(zero))
        return !zv::FileExists(file);   // every backup name is taken: keep the file
    if (rename(file.c_str(), zero.c_str()) == 0)
        return true;
    return errno == ENOENT;   // nothing there to keep
}

// SQLite's own structural check, on a read-only connection so that a
// damaged file is not touched.  False with the first findings in *findings;
// true when another program's lock kept it from looking (noted).
bool PassesQuickCheck(const std::string& file, std::string* findings)
{
    sqlite3* db = nullptr;
    std::chrono::steady_clock::time_point since;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(db, CheckBusyHandler, &since);
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "pragma quick_check(10)", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                const std::string row = text ? reinterpret_cast<const char*>(text) : "";
                if (row == "ok")
                    continue;
                if (!findings->empty())
                    *findings += "; ";
                *findings += row;
            }
            sqlite3_finalize(stmt);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
    }
    if (MetLock(rc)) {
        sqlite3_close(db);
        return true;
    }
    if (rc != SQLITE_OK && findings->empty())
        *findings = sqlite3_errstr(rc);
    sqlite3_close(db);
    return findings->empty();
}

// The file and its folder (SQLite writes its journal beside the file).
bool CanBeWritten(const std::string& file, std::string* which)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (access(file.c_str(), W_OK) != 0) {
        *which = "the file is read-only: " + std::string(strerror(errno));
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        *which = "its folder " + folder + " is read-only: " + strerror(errno);
        return false;
    }
    return true;
}

// The magic test and the content check, after resetting the check's state.
bool PassesChecks(const wxString& path, int gameBits)
{
    checkBad = false;
    checkCount = 0;
    requiredGameBits = gameBits;
    const bool good = HasDatabaseMagic(path) && CheckDatabaseContents(path);
    requiredGameBits = kGamesAll;
    return good;
}

// A file that failed the checks: set aside and replaced when allowed.  The
// operator finds a blank tournament where the games were, so the log says
// where they went and how to get at what is left of them.
bool ReplaceBadFile(const wxString& path, bool recreateIfBad)
{
    lastOutcome = VerifyOutcome::Bad;
    if (recreateIfBad && RecreateDatabase(path)) {
        UpgradeDatabase(path);
        lastOutcome = VerifyOutcome::Recreated;
        LogFileSetAside(path);
    }
    return false;
}

// The check met another program's lock: the file is left exactly as it is.
bool LeaveFileInUse(const wxString& path)
{
    lastOutcome = VerifyOutcome::InUse;
    logWarning(ZV_HERE, "Tournament file %s is in use by another program; it was left as it is",
               path.utf8_string().c_str());
    return false;
}

} // namespace

VerifyOutcome LastVerifyOutcome()
{
    return lastOutcome;
}

void LogFileSetAside(const wxString& path)
{
    const std::string file = path.utf8_string();
    logError(ZV_HERE,
             "Tournament file %s failed its checks and was set aside as %s.0 (byte for byte); a blank "
             "tournament from %s is in its place.  To recover what can still be read, with the program "
             "stopped: %s",
             file.c_str(), file.c_str(), DatabaseTemplatePath, SetAsideRecoveryCommand(path).c_str());
}

void SetVerifyBusyWaitMs(int ms)
{
    checkBusyWaitMs.store(ms > 0 ? ms : VerifyBusyWaitMs);
}

int GetVerifyLockWaits()
{
    return lockWaits.load();
}

void SetVerifyStepHook(VerifyStepHook hook)
{
    stepHook = hook;
}

std::string SetAsideRecoveryCommand(const wxString& path)
{
    // Each path in single quotes, a quote in it closed, escaped and reopened.
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string file = path.utf8_string();
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    // The shell's .dump goes past pages it cannot read and ends with a
    // rollback when it met any; what it could read is committed instead.
    // (.recover would read more, but Debian's shell is built without it.)
    return "sqlite3 " + quoted(file + ".0") + " .dump | sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' | sqlite3 " +
           quoted(folder + "recovered.sdb");
}

const char* DescribeVerifyOutcome(VerifyOutcome outcome)
{
    switch (outcome) {
    case VerifyOutcome::Good: return "verified";
    case VerifyOutcome::MadeFromTemplate: return "made from the blank template";
    case VerifyOutcome::Recreated: return "failed its checks: kept as backup .0 and recreated from the blank template";
    case VerifyOutcome::OldFormatSetAside:
        return "ERROR: an SQLite 2 file, not converted (no SQLite 2 shell is installed): kept as backup .0 and "
               "replaced by the blank template";
    case VerifyOutcome::Bad: return "failed its checks and was left as it is";
    case VerifyOutcome::Damaged: return "ERROR: damaged (see the log); kept as it is, neither replaced nor upgraded";
    case VerifyOutcome::ReadOnly: return "ERROR: cannot be written (read-only file or folder); nothing will be stored";
    case VerifyOutcome::InUse: return "in use by another program: left as it is, not checked";
    }
    return "";
}

int GetGameColumnsProbe()
{
    return gameColumnsProbe;
}

bool IsOldFormatDatabase(const wxString& path)
{
    bool readOk = false;
    static const char magic[] = "** This file contains an SQLite 2.1 database **";
    if (HeaderMatches(path, magic, &readOk))
        return true;
    if (readOk)
        logInfo(ZV_HERE, "Failed to find SQLite 2.1 Magic # in database %s",
                path.utf8_string().c_str());
    return false;
}

bool HasDatabaseMagic(const wxString& path)
{
    bool readOk = false;
    if (HeaderMatches(path, "SQLite format 3", &readOk))
        return true;
    if (readOk)
        logError(ZV_HERE, "Failed to find magic # in database %s", path.utf8_string().c_str());
    return false;
}

bool CheckDatabaseContents(const wxString& path)
{
    CheckConnection db(path);
    if (!db.ok())
        return false;
    const char* gamesSql = "select * from games where tdrri=1";
    const char* quizSql = "select * from quiz where tdrri=1";
    std::string err;
    int rc = ExecSql(db.get(), gamesSql, {}, CheckGamesRowCallback, nullptr, &err);
    if (MetLock(rc))
        return false;
    if (rc != SQLITE_OK) {
        LogStatement("Unable to read db", gamesSql, err);
        return false;
    }
    rc = ExecSql(db.get(), quizSql, {}, CheckQuizRowCallback, nullptr, &err);
    if (MetLock(rc))
        return false;
    if (rc != SQLITE_OK) {
        LogStatement("Unable to read db", quizSql, err);
        return false;
    }
    if (checkBad || checkCount < 24) {
        logError(ZV_HERE, "Bad database/row count %d %d", checkBad ? 1 : 0, checkCount);
        return false;
    }
    return true;
}

bool RecreateDatabase(const wxString& path)
{
    if (!zv::FileExists(DatabaseTemplatePath)) {
        // Without the template a recreation would only take the file away.
        logCritical(ZV_HERE, "Blank database %s is missing; %s was left as it is",
                    DatabaseTemplatePath, path.utf8_string().c_str());
        return false;
    }
    if (!RotateBackups(path)) {
        // Copying the template now would destroy the tournament.
        logCritical(ZV_HERE, "Unable to keep a backup of %s; the template was not copied",
                    path.utf8_string().c_str());
        return false;
    }
    return copyFile(DatabaseTemplatePath, path.utf8_string(), 0) == 0;
}

void ConvertOldDatabase(const wxString& path)
{
    // The old file moves to backup ".0" and the template takes its place, as
    // for a recreation.  Carrying the old rows over needs the old engine's
    // shell, which this system does not have: the failure is logged and the
    // original stays untouched in the backup.
    oldFileSetAside = RecreateDatabase(path);
    if (!oldFileSetAside)
        return;
    logError(ZV_HERE,
             "Unable to convert %s: no SQLite 2 shell is installed; the old file is kept as %s.0",
             path.utf8_string().c_str(), path.utf8_string().c_str());
}

void UpgradeDatabase(const wxString& path)
{
    {
        CheckConnection db(path);
        if (!db.ok())
            return;
        const char* sql = "select * from games where tdrri=1";
        std::string err;
        const int rc = ExecSql(db.get(), sql, {}, GameColumnsRowCallback, nullptr, &err);
        if (MetLock(rc))
            return;
        if (rc != SQLITE_OK) {
            LogStatement("Unable to read db", sql, err);
            return;
        }
    }
    struct Alteration {
        int bit;
        const char* sql;
        const char* prefix;
    };
    const Alteration gameAlterations[] = {
        {32, "alter table games add column ignore default 'N'", "Unable to alter table games (ignore)"},
        {64, "alter table games add column key4server varchar(64) default ''",
         "Unable to alter table games (key4server)"},
    };
    for (const Alteration& a : gameAlterations) {
        if (gameColumnsProbe & a.bit)
            continue;
        CheckConnection db(path);
        if (!db.ok())
            return;
        std::string err;
        const int rc = ExecSql(db.get(), a.sql, {}, UnexpectedRowCallback, nullptr, &err);
        if (MetLock(rc))
            return;
        if (rc != SQLITE_OK) {
            LogStatement(a.prefix, a.sql, err);
            return;
        }
    }

    // The jobs columns are probed like the games columns, so that an
    // up-to-date file logs no failed alteration.  A file without table jobs
    // gets none: its creation, which follows, makes it with both.
    CheckConnection db(path);
    if (!db.ok())
        return;
    const char* probeSql = "pragma table_info(jobs)";
    std::string err;
    int jobColumns = 0;
    const int rc = ExecSql(db.get(), probeSql, {}, JobColumnsRowCallback, &jobColumns, &err);
    if (MetLock(rc))
        return;
    if (rc != SQLITE_OK) {
        LogStatement("Unable to read db", probeSql, err);
        return;
    }
    if (jobColumns == 0)
        return;
    const Alteration jobAlterations[] = {
        {kJobHeaders, "alter table jobs add column headers varchar(8190) default ''",
         "Unable to alter table jobs (headers,data)"},
        {kJobContents, "alter table jobs add column contents varchar(8190) default ''",
         "Unable to alter table jobs (headers,content)"},
    };
    for (const Alteration& a : jobAlterations) {
        if (jobColumns & a.bit)
            continue;
        const int altered = ExecSql(db.get(), a.sql, {}, UnexpectedRowCallback, nullptr, &err);
        if (MetLock(altered))
            return;
        if (altered != SQLITE_OK)
            LogStatement(a.prefix, a.sql, err);
    }
}

void CreateJobsTable(const wxString& path)
{
    CreateTable(path, CreateJobsSql, CreateJobsIndexSql, "jobs", "jobs");
}

void CreateStatItemsTable(const wxString& path)
{
    CreateTable(path, CreateStatItemsSql, CreateStatItemsIndexSql, "statitem", "statitems");
}

void CreatePropItemsTable(const wxString& path)
{
    CreateTable(path, CreatePropItemsSql, CreatePropItemsIndexSql, "propitems", "propitems");
}

void CreateScheduleTable(const wxString& path)
{
    CreateTable(path, CreateScheduleSql, CreateScheduleIndexSql, "schedule", "schedule");
}

void CreateBldgRoomTable(const wxString& path)
{
    CreateTable(path, CreateBldgRoomSql, CreateBldgRoomIndexSql, "bldgroom", "bldgroom");
}

void CreateTeamIndTable(const wxString& path)
{
    CreateTable(path, CreateTeamIndSql, CreateTeamIndIndexSql, "teamind", "teamind");
}

bool VerifyDatabase(const wxString& path, bool recreateIfBad)
{
    checkBad = false;
    checkCount = 0;
    metLock = false;
    lastOutcome = VerifyOutcome::Good;
    const std::string file = path.utf8_string();

    // No file yet: a copy of the template, with nothing to keep.
    if (!zv::FileExists(file)) {
        if (!zv::FileExists(DatabaseTemplatePath)) {
            logCritical(ZV_HERE, "Blank database %s is missing; %s cannot be made", DatabaseTemplatePath,
                        file.c_str());
            lastOutcome = VerifyOutcome::Bad;
            return false;
        }
        if (copyFile(DatabaseTemplatePath, file, 0) != 0) {
            logError(ZV_HERE, "Unable to make %s from the blank template %s", file.c_str(), DatabaseTemplatePath);
            lastOutcome = VerifyOutcome::Bad;
            return false;
        }
        logInfo(ZV_HERE, "Tournament file %s made from the blank template %s", file.c_str(), DatabaseTemplatePath);
        lastOutcome = VerifyOutcome::MadeFromTemplate;
    }

    if (IsOldFormatDatabase(path)) {
        ConvertOldDatabase(path);
        // The blank template now stands where the old file was; the checks
        // below pass on it, and the report must not call it verified.
        if (oldFileSetAside)
            lastOutcome = VerifyOutcome::OldFormatSetAside;
    }

    // The file is judged before anything is written to it, so that a file
    // set aside keeps the bytes it came with.
    Step("contents");
    const bool passed = PassesChecks(path, kGamesAll & ~(32 | 64));
    if (metLock)
        return LeaveFileInUse(path);
    if (!passed)
        return ReplaceBadFile(path, recreateIfBad);

    // Damage SQLite finds in pages the checks above do not read (other
    // games, other tables).  Such a file still holds most of a tournament:
    // it is neither replaced by a blank one nor upgraded.  The server goes on
    // with it, so the operator must copy it away and repair it.
    Step("quick_check");
    std::string findings;
    const bool whole = PassesQuickCheck(file, &findings);
    if (metLock)
        return LeaveFileInUse(path);
    if (!whole) {
        logError(ZV_HERE, "Tournament file %s is damaged (quick_check: %s); it is kept as it is, neither replaced "
                          "nor upgraded.  Copy it away and repair it, or open another tournament file.",
                 file.c_str(), findings.c_str());
        lastOutcome = VerifyOutcome::Damaged;
        return false;
    }

    std::string why;
    if (!CanBeWritten(file, &why)) {
        logError(ZV_HERE, "Tournament file %s cannot be written (%s); nothing will be stored in it until it can be",
                 file.c_str(), why.c_str());
        lastOutcome = VerifyOutcome::ReadOnly;
        return true;
    }

    Step("upgrade");
    UpgradeDatabase(path);
    if (metLock)
        return LeaveFileInUse(path);
    Step("tables");
    for (void (*create)(const wxString&) : {CreateJobsTable, CreateStatItemsTable, CreatePropItemsTable,
                                            CreateScheduleTable, CreateBldgRoomTable, CreateTeamIndTable}) {
        create(path);
        if (metLock)
            return LeaveFileInUse(path);
    }

    Step("contents again");
    const bool complete = PassesChecks(path, kGamesAll);
    if (metLock)
        return LeaveFileInUse(path);
    if (!complete)
        return ReplaceBadFile(path, recreateIfBad);
    Step("upgrade again");
    UpgradeDatabase(path);
    if (metLock)
        return LeaveFileInUse(path);
    return true;
}

bool VerifyDefaultDatabase()
{
    return VerifyDatabase(GetDatabasePath(), true);
}
