// Database: the tournament file and the one shared SQLite connection.
//
// Every user of the tournament database works inside a bracket:
//
//     if (!OpenDatabase(__FILE__, __LINE__)) { log; return failure; }
//     ... statements on DatabaseConnection ...
//     CloseDatabase(__FILE__, __LINE__);      // on every path
//
// Brackets nest on one thread.  Only the outermost OpenDatabase opens the
// file and runs "begin"; only the outermost CloseDatabase runs "commit" and
// closes it, so a whole import is one transaction.  The database mutex is
// recursive and is taken once per OpenDatabase and released once per
// CloseDatabase; a second thread waits (at most the database lock time-out)
// until the first thread's outermost close.  When that wait times out the
// open fails: the caller never runs statements on a connection that another
// thread owns.
//
// Values never go into statement texts: run statements with ExecSql, which
// binds each value as a parameter ("?" in the text).  Texts are stored in
// their narrow (Windows-1252) form, as the tournament files always held them.
//
// Private connections (OpenPrivateDatabase) take no mutex.  When the calling
// thread holds the bracket on the same file, the private work joins the
// bracket's connection instead of waiting on SQLite's file lock held by
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <wx/string.h>

struct sqlite3;

// Texts go to SQLite in their narrow form: toNarrow/fromNarrow of Config.h.

// ---- Folders and paths -----------------------------------------------------

// The data folder with a trailing "/"; created (with its parents) when missing.
wxString GetDataFolder();
// The tournament file in use: the override from SetDatabasePath, else the
// default "Zorvane2.sdb" in the data folder (then the data folder and its
// "rcds" folder are created).
wxString GetDatabasePath();
// Sets the override; an empty path returns to the default.  Never call it
// inside a bracket.
void SetDatabasePath(const wxString& path);
// The tournament file the program starts on, which its window's title and
// File menu call "(default)": "ZVServer2.sdb" in the data folder.  It is
// not the default above, which this layer keeps for callers that set none.
wxString GetStartupDatabasePath();

// ---- The shared connection -------------------------------------------------

// The shared connection; valid only between a successful OpenDatabase and its
// CloseDatabase, and only on the thread that opened the bracket.
extern sqlite3* DatabaseConnection;

void CreateDatabaseMutex();
bool OpenDatabase(const char* file, int line);
bool CloseDatabase(const char* file, int line);
// "BEGIN TRANSACTION"; inside a bracket SQLite refuses it (code 1, logged) and
// the statements still run in the bracket's transaction.
bool BeginTransaction();
// Last modification of the current tournament file (seconds since 1970), -1
// when it cannot be examined (logged, and the operator is told).
int64_t GetDatabaseFileTime();
// Nesting depth of the bracket (0: closed).  Meant for tests and diagnostics.
int GetDatabaseDepth();
// True when the calling thread holds the bracket.
bool DatabaseHeldByThisThread();
// Threads waiting in OpenDatabase for another thread's bracket (tests).
int GetDatabaseWaiters();

// OpenDatabase waits lockTimeout(kLockDatabase) ms (MutexLock.h) for the
// database mutex.
// SQLite's busy time-out on every connection of this layer (ms).
constexpr int DatabaseBusyTimeoutMs = 30000;
// Tests: a shorter busy time-out for the connections opened or reused from
// now on (0 restores DatabaseBusyTimeoutMs).
void SetDatabaseBusyTimeoutMs(int ms);

// Statistics of the shared connection, for tests: how often the file was
// opened and how often "begin" and "commit" ran.
struct DatabaseCounters
{
    int opens = 0;
    int begins = 0;
    int commits = 0;
};
DatabaseCounters GetDatabaseCounters();

// ---- Statements with bound values ------------------------------------------

// One value for a "?" of a statement.  Wide texts are bound in their narrow
// form; a std::string is bound as it is; std::monostate binds NULL.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, wxString>;
inline SqlValue SqlInt(int64_t v) { return SqlValue(v); }

// The row callback convention of sqlite3_exec: (context, column count, values
// as narrow texts or null, column names); return 0 to go on.
using SqlRowCallback = int (*)(void* context, int columns, char** values, char** names);

// Runs every statement of sql (usually one) on db with the values bound in
// order to its "?" parameters, calling callback once per row.  Returns
// SQLite's result code (SQLITE_OK on success); on failure errorText receives
// SQLite's message.  db null means DatabaseConnection (the caller holds a
// bracket).
int ExecSql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values = {},
            SqlRowCallback callback = nullptr, void* context = nullptr,
            std::string* errorText = nullptr);

// The statement as a log line: each "?" replaced by its value in single
// quotes (numbers bare).  Never use it for statements that carry secrets.
std::string ExpandSqlForLog(const std::string& sql, const std::vector<SqlValue>& values);

// The callback for statements that should return no rows: logs
// "What are we doing here!" per row and goes on.
int UnexpectedRowCallback(void* context, int columns, char** values, char** names);

// Value of the column named name (compared ignoring case) of a row, or null.
const char* RowValue(int columns, char** values, char** names, const char* name);

// ---- Private connections ---------------------------------------------------

// A connection of its own on path.  When the calling thread holds the bracket
// on that very file, it uses the bracket's connection (same transaction)
// instead, so the thread never waits on its own lock.  ok() is false when the
// open failed ("Unable to open db %d" is logged).
class PrivateDatabase
{
public:
    explicit PrivateDatabase(const wxString& path);
    ~PrivateDatabase();
    PrivateDatabase(const PrivateDatabase&) = delete;
    PrivateDatabase& operator=(const PrivateDatabase&) = delete;

    bool ok() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }
    int openResult() const { return result_; }

private:
    sqlite3* db_ = nullptr;
    bool own_ = false;
    int result_ = 0;
};

// ---- Schema, verification, upgrade -----------------------------------------

// The blank template, relative to the working folder.
extern const char* const DatabaseTemplatePath;   // "data/ZorvaneBlank3.sdb"

// The exact statements that create the six tables and their indexes.
extern const char* const CreateJobsSql;
extern const char* const CreateJobsIndexSql;
extern const char* const CreateStatItemsSql;
extern const char* const CreateStatItemsIndexSql;
extern const char* const CreatePropItemsSql;
extern const char* const CreatePropItemsIndexSql;
extern const char* const CreateScheduleSql;
extern const char* const CreateScheduleIndexSql;
extern const char* const CreateBldgRoomSql;
extern const char* const CreateBldgRoomIndexSql;
extern const char* const CreateTeamIndSql;
extern const char* const CreateTeamIndIndexSql;

bool VerifyDefaultDatabase();
bool VerifyDatabase(const wxString& path, bool recreateIfBad);
// What the last VerifyDatabase found and did, for the start-up report.
enum class VerifyOutcome {
    Good,             // sound, upgraded, tables complete
    MadeFromTemplate, // there was no file: a copy of the template
    Recreated,        // failed the checks: kept as backup ".0", template copied
    OldFormatSetAside, // an SQLite 2 file: kept as backup ".0", template copied, rows not carried over
    Bad,              // failed the checks and was left as it is
    Damaged,          // readable, but SQLite's quick_check finds damage: left as it is
    ReadOnly,         // sound, but the file or its folder cannot be written
    InUse,            // another program held it locked past the check's wait: left as it is, not judged
};
VerifyOutcome LastVerifyOutcome();
// How long each statement of the check waits for another program's lock
// before the check reports the file in use (ms).  The program's own
// statements wait DatabaseBusyTimeoutMs; the check waits only briefly, so
// that start-up and File -> Open can say at once that the file is in use.
constexpr int VerifyBusyWaitMs = 2000;
// Tests: another wait (0 restores VerifyBusyWaitMs).
void SetVerifyBusyWaitMs(int ms);
// Tests: how often a statement of the check has met another program's lock
// and begun to wait for it.
int GetVerifyLockWaits();
// Tests: called with the name of each step of VerifyDatabase before it runs
// ("contents", "quick_check", "upgrade", "tables", "contents again",
// "upgrade again"); null for none.
using VerifyStepHook = void (*)(const char* step);
void SetVerifyStepHook(VerifyStepHook hook);
// The ERROR line that says a file that failed its checks was set aside as
// its ".0" and a blank tournament put in its place, with the command that
// recovers what can still be read.
void LogFileSetAside(const wxString& path);
const char* DescribeVerifyOutcome(VerifyOutcome outcome);
// The shell command that copies what can still be read from the backup
// ".0" of the tournament file at path into "recovered.sdb" beside it.
std::string SetAsideRecoveryCommand(const wxString& path);
bool IsOldFormatDatabase(const wxString& path);
bool HasDatabaseMagic(const wxString& path);
bool CheckDatabaseContents(const wxString& path);
void ConvertOldDatabase(const wxString& path);
// Keeps the file as backup ".0" (older backups move up) and copies the
// template in its place.  False when the file could not be set aside: then
// the template is not copied and the file is untouched.
bool RecreateDatabase(const wxString& path);
void UpgradeDatabase(const wxString& path);
void CreateJobsTable(const wxString& path);
void CreateStatItemsTable(const wxString& path);
void CreatePropItemsTable(const wxString& path);
void CreateScheduleTable(const wxString& path);
void CreateBldgRoomTable(const wxString& path);
void CreateTeamIndTable(const wxString& path);
// Column bits of games row 1 found by the last successful upgrade probe
// (tdrri 1, tournament 2, division 4, room 8, round 16, ignore 32,
// key4server 64).
int GetGameColumnsProbe();

// ---- Table operations ------------------------------------------------------

// Games.  The path argument of the bracket operations is not used: the
// bracket always works on GetDatabasePath().
bool SelectGameByTdrri(const wxString& path, int tdrri, wxString& tournament, wxString& division,
                       wxString& room, wxString& round, wxString& ignore, wxString& key4server);
// The same with one more out text, which receives SQLite's error text when the
// statement failed (empty otherwise).
bool SelectGameByTdrri(const wxString& path, int tdrri, wxString& tournament, wxString& division,
                       wxString& room, wxString& round, wxString& ignore, wxString& key4server,
                       wxString& errorText);
// The game with these names, -1 when there is none.  SelectHighestTdrri:
// the highest game number, -1 for an empty table.  Either answers -1 when
// the read fails too (logged); failed, when given, tells that case apart.
int SelectGameTdrri(const wxString& path, const wxString& tournament, const wxString& division,
                    const wxString& room, const wxString& round, bool* failed = nullptr);
int SelectHighestTdrri(const wxString& path, bool* failed = nullptr);
// The newest game (highest number) whose row carries this room key; 0 when
// none does or the key is empty (games stored before rooms had keys), -1
// when the file cannot be read.
int SelectNewestGameOfKey(const wxString& path, const wxString& key4server);
bool InsertGame(const wxString& path, int tdrri, const wxString& tournament, const wxString& division,
                const wxString& room, const wxString& round, const wxString& ignore,
                const wxString& key4server);
// The same; errorText receives SQLite's error text on failure.
bool InsertGame(const wxString& path, int tdrri, const wxString& tournament, const wxString& division,
                const wxString& room, const wxString& round, const wxString& ignore,
                const wxString& key4server, wxString& errorText);
void DeleteGame(const wxString& path, int tdrri);

// A failed write's message for the operator.  Without a RenameFailure a
// rename shows it itself once its bracket is closed; a caller that holds a
// bracket or lock of its own takes it here and shows it after letting go.
struct RenameFailure {
    wxString message;
    wxString caption;
};

// Quiz rows.  StoreQuizEvent runs on the caller's bracket, so it never asks
// anything itself: when failure is given, the message for the operator is
// handed back there (the caller shows it after closing its bracket);
// without it the store is quiet.
bool StoreQuizEvent(const wxString& path, int tdrri, int question, int eventNumber, const wxString& name,
                    int team, int quizzer, const wxString& eventCode, const wxString& parm1,
                    const wxString& parm2, const wxString& timestamp, RenameFailure* failure,
                    const wxString& digest);
void DeleteQuizEvents(const wxString& path, int tdrri);
bool RenameQuizzerInQuizzes(int tdrri, int team, const wxString& oldName, const wxString& newName,
                            RenameFailure* failure = nullptr);
bool RenameTeamInQuizzes(int tdrri, const wxString& oldName, const wxString& newName,
                         RenameFailure* failure = nullptr);

// Buildings and rooms, statistics definitions.
bool InsertBldgRoom(const wxString& building, const wxString& room);
bool DeleteBldgRoom(const wxString& building, const wxString& room);
bool LoadBldgRooms();
bool InsertStatItem(const wxString& statName, int tdrri);
bool DeleteStatItem(const wxString& statName, int tdrri);
bool LoadStatItems();

// Jobs.
bool InsertJob(const wxString& path, int key, const wxString& created, const wxString& state, bool ordered,
               const wxString& jobType, int maxWait, const wxString& headers, const wxString& contents,
               const wxString& parm0, const wxString& parm1, const wxString& parm2, const wxString& parm3,
               const wxString& parm4);
// The job queue's form: no path; errorText receives SQLite's error text (or
// "Failed to opend database") when it returns false.  The statement is never
// logged with its values: job parameters can hold secrets.
// Its values are narrow texts, as the job queue holds them.
bool InsertJob(int key, const std::string& created, const std::string& state, bool ordered,
               const std::string& jobType, int maxWait, const std::string& headers, const std::string& contents,
               const std::string& parm0, const std::string& parm1, const std::string& parm2,
               const std::string& parm3, const std::string& parm4, std::string& errorText);
bool LoadJobs(const wxString& path);
// The same, telling how many rows were read and how many became jobs (either
// pointer may be null).
bool LoadJobs(const wxString& path, int* rowsRead, int* jobsMade);

// ---- Quiz export and name-list import --------------------------------------

// Appends the events of games 2.. whose time stamps lie from `from` up to and
// including `to` + 86400 to file; returns the number of games exported
// completely.  Each game goes out in question order up to its first event
// stamped outside the range; an event whose stamp cannot be read as a date
// and time stays with its game, its stamp written as stored.  cut, when
// given, receives the number of games the range ended after some of their
// events were written.
int ExportQuizzes(const wxString& path, const wxString& file, int64_t from, int64_t to, int* cut = nullptr);
int ExportQuizzesWithoutProgress(const wxString& path, const wxString& file, int64_t from, int64_t to);
bool ExportQuizEvents(const wxString& path, const wxString& file, int tdrri);
// A quiz row's ts text ("YYYY-MM-DD-hh.mm.ss...") as local time in seconds
// since 1970; the calendar decides daylight saving.  Read as StampLocalTime
// (CalendarTime.h) reads it, the same as GenericModel::ParseTimestamp.
int64_t ReadLocalTime(const std::string& ts);
// One quoted field of a quiz-export line (the export and the server's
// eventlog), without its apostrophes: the line's reader splits on commas
// between apostrophes, so an embedded apostrophe is doubled, and a CR or LF
// would end the line early, so each becomes a blank.
std::string ExportLineField(std::string_view text);
// Copies input to folder + "namelist.1" in the narrow form (read as UTF-8 or
// Windows-1252, see TextReading.h) and installs it as "namelist.0".
bool ImportNameList(const wxString& folder, const wxString& input);
