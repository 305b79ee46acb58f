// Table jobs: storing a job and loading the stored ones at start-up.
//
// Job parameters can hold secrets (a webhook URL), so these statements are
// logged with their "?" placeholders, never with their values.
#include "Database.h"

#include <cstdlib>

#include <sqlite3.h>

#include "Config.h"
#include "Job.h"
#include "LogFile.h"

namespace {

// Thirteen placeholders in column order; both InsertJob overloads pass their values in this same
// order: key, created, state, ordered, type, maxwait, headers, contents, parm0 to parm4.
const char* const insertJobSql =
    "insert into jobs (jobkey,jobdatetime,state,ordered,jobtype,maxwait,headers,contents,parm0,parm1,parm2,parm3,parm4) "
    "values(?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Counts reported by LoadJobs: every row read, and the rows that became queued jobs again; the
// difference is the completed rows.
struct JobLoad {
    int rows = 0;
    int jobs = 0;
};

// A missing column or a NULL value becomes "", so atoi turns an absent key or maxwait into 0.
std::string Column(int columns, char** values, char** names, const char* name)
{
    const char* v = RowValue(columns, values, names, name);
    return v ? v : "";
}

// A stored row becomes a job again unless it has run ("C"); every row keeps
// later keys above its own.
int JobRowCallback(void* context, int columns, char** values, char** names)
{
    JobLoad& load = *static_cast<JobLoad*>(context);
    ++load.rows;
    int key = atoi(Column(columns, values, names, "jobkey").c_str());
    int maxWait = atoi(Column(columns, values, names, "maxwait").c_str());
    std::string state = Column(columns, values, names, "state");
    // The state is compared without case, so "c" also marks a completed row.
    if (strcasecmp(state.c_str(), "C") != 0) {
        // parm0 goes to the constructor; parms[i] is stored as parameter i + 1, so "parm1" becomes
        // parameter 1.
        Job* job = new Job(maxWait, Column(columns, values, names, "ordered"), Column(columns, values, names, "parm0"));
        job->SetHeaders(Column(columns, values, names, "headers"));
        job->SetContents(Column(columns, values, names, "contents"));
        static const char* const parms[] = {"parm1", "parm2", "parm3", "parm4"};
        for (int i = 0; i < 4; ++i)
            job->SetParm(i + 1, Column(columns, values, names, parms[i]));
        job->SetKey(key);
        job->Submit(false);
        ++load.jobs;
    }
    // Called for completed rows too, and rows arrive in jobkey order, so a new key is never one a
    // stored row already uses.
    KeepJobKeyAbove(key);
    return 0;
}

// Opens the database, inserts one row and closes it again; false on a failed open, a failed
// insert, or a failed close after a good insert, with errorText saying why.
bool StoreJobRow(const std::vector<SqlValue>& values, std::string& errorText)
{
    errorText.clear();
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Failed to opend database");
        errorText = "Failed to opend database";
        return false;
    }
    int rc = ExecSql(nullptr, insertJobSql, values, UnexpectedRowCallback, nullptr, &errorText);
    if (rc != SQLITE_OK) {
        if (!errorText.empty())
            logError(ZV_HERE, "Unable to write db %s\n%s", insertJobSql, errorText.c_str());
        else
            logError(ZV_HERE, "Unable to write db %s", insertJobSql);
    }
    // When this is the outermost bracket the row exists only once its
    // commit succeeded; the queue then tries again under another key.
    if (!CloseDatabase(__FILE__, __LINE__) && rc == SQLITE_OK) {
        // Only reached when the insert itself succeeded, so an insert failure keeps its own SQL
        // error text.
        errorText = "Unable to commit the job row";
        return false;
    }
    return rc == SQLITE_OK;
}

} // namespace

bool InsertJob(int key, const std::string& created, const std::string& state, bool ordered,
               const std::string& jobType, int maxWait, const std::string& headers, const std::string& contents,
               const std::string& parm0, const std::string& parm1, const std::string& parm2,
               const std::string& parm3, const std::string& parm4, std::string& errorText)
{
    // ordered is stored as "Y" or "N"; the key and maxWait go in as integers.
    return StoreJobRow({SqlInt(key), created, state, std::string(ordered ? "Y" : "N"), jobType, SqlInt(maxWait),
                        headers, contents, parm0, parm1, parm2, parm3, parm4},
                       errorText);
}

bool InsertJob(const wxString& path, int key, const wxString& created, const wxString& state, bool ordered,
               const wxString& jobType, int maxWait, const wxString& headers, const wxString& contents,
               const wxString& parm0, const wxString& parm1, const wxString& parm2, const wxString& parm3,
               const wxString& parm4)
{
    // This overload keeps the error text to itself and reports only success or failure.
    std::string errorText;
    return StoreJobRow({SqlInt(key), created, state, std::string(ordered ? "Y" : "N"), jobType, SqlInt(maxWait),
                        headers, contents, parm0, parm1, parm2, parm3, parm4},
                       errorText);
}

bool LoadJobs(const wxString& path, int* rowsRead, int* jobsMade)
{
    JobLoad load;
    bool ok = false;
    {
        PrivateDatabase db(path);
        if (db.ok()) {
            const char* sql = "select * from jobs order by jobkey";
            std::string err;
            // ok is set only when the whole select succeeds, but the counts of the rows handled
            // before a failure are still reported.
            if (ExecSql(db.get(), sql, {}, JobRowCallback, &load, &err) == SQLITE_OK)
                ok = true;
            else if (!err.empty())
                logError(ZV_HERE, "Unable to read db %s\n%s", sql, err.c_str());
            else
                logError(ZV_HERE, "Unable to read db %s", sql);
        }
    }
    // Either count pointer may be null, and a null one is not written.
    if (rowsRead)
        *rowsRead = load.rows;
    if (jobsMade)
        *jobsMade = load.jobs;
    return ok;
}

bool LoadJobs(const wxString& path)
{
    return LoadJobs(path, nullptr, nullptr);
}
