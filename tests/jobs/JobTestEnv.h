// Shared set-up of the job tests: a settings file, a real tournament file
// with table jobs, a queue of the test's own made current, and a clock the
// test moves.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Config.h"
#include "Database.h"
#include "Job.h"
#include "LocalTime.h"
#include "LogFile.h"

namespace jobs_test {

inline std::string TestFolder()
{
    // Falls back to "." when getcwd fails, for instance when the path does not fit in 1024 bytes.
    char cwd[1024];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".");
}

inline std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    // The file is truncated first, so the text replaces whatever was there.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Set-up and checks on the file through the database layer's own
// statements on a private connection.
inline void RunSql(const std::string& path, const std::string& sql)
{
    PrivateDatabase db(wxString::FromUTF8(path.c_str()));
    // A failed ASSERT here only returns from RunSql; the calling test goes on running, with the
    // failure recorded.
    ASSERT_TRUE(db.ok());
    std::string error;
    ASSERT_EQ(ExecSql(db.get(), sql, {}, nullptr, nullptr, &error), 0) << error;
}

// Rows of a query, each as its values joined by "|".
inline std::vector<std::string> QueryRows(const std::string& path, const std::string& sql)
{
    std::vector<std::string> rows;
    PrivateDatabase db(wxString::FromUTF8(path.c_str()));
    if (!db.ok())
        return rows;
    // The callback gets the rows vector through its context pointer and adds one joined row per
    // result row, showing NULL values as "<null>". A database that cannot be opened yields no
    // rows.
    ExecSql(db.get(), sql, {}, [](void* context, int columns, char** values, char**) {
        std::string row;
        for (int i = 0; i < columns; ++i)
            row += (i ? "|" : "") + std::string(values[i] ? values[i] : "<null>");
        static_cast<std::vector<std::string>*>(context)->push_back(row);
        return 0;
    }, &rows);
    return rows;
}

using zv_test::LocalTime;

class JobEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // Each test gets a folder named after itself, removed and made again, so it starts with
        // fresh settings and database files.
        folder = TestFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string cmd = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        settingsPath = folder + "/zorvane.ini";
        WriteFile(settingsPath, SettingsText());
        config = new Config(wxString::FromUTF8(settingsPath.c_str()));
        previousConfig = theConfig;
        // The test's Config becomes the global one; the previous one is kept so TearDown can put
        // it back.
        theConfig = config;
        dbPath = folder + "/jobs.sdb";
        CreateDatabaseMutex();
        SetDatabasePath(wxString::FromUTF8(dbPath.c_str()));
        CreateJobsTable(wxString::FromUTF8(dbPath.c_str()));
        SetJobServerHost("");
        // A fixed local time; tests move it by changing now.
        now = LocalTime(2026, 3, 10, 12, 0, 0);
        queue = new JobQueue();
        // The clock reads the fixture's now through this, so each change a test makes is seen by
        // the queue.
        queue->SetClock([this] { return now; });
        SetCurrentJobQueue(queue);
    }

    void TearDown() override
    {
        // Clears the current queue before deleting it, so nothing is left pointing at a freed
        // queue.
        SetCurrentJobQueue(nullptr);
        delete queue;
        queue = nullptr;
        SetJobServerHost("");
        theConfig = previousConfig;
        delete config;
        SetDatabasePath(wxString());
    }

    // Derived fixtures override this to start with other settings.
    virtual std::string SettingsText() { return "/Tournament/UseServer=FALSE\n"; }

    void SetSetting(const std::string& key, const std::string& value) { theConfig->setConfigBytes(key, value); }

    // A job for the loopback peer's path.
    Job* NewJob(int port, const std::string& path, bool ordered, int maxWait = 1)
    {
        Job* j = new Job(maxWait, "http://127.0.0.1:" + std::to_string(port) + "/" + path);
        j->SetOrdered(ordered);
        return j;
    }

    std::vector<Job::Snapshot> Snapshots()
    {
        std::vector<Job::Snapshot> out;
        // Reads the queue's list through WithJobs, in list order, so tests index the snapshots by
        // submission order.
        queue->WithJobs([&](std::list<Job*>& jobs) {
            for (Job* j : jobs)
                out.push_back(j->GetSnapshot());
        });
        return out;
    }

    // What the log holds so far.
    static std::string LogText() { return ReadFile(theLog->currentPath()); }
    static size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // The search restarts one character past each match, so overlapping matches are counted
        // too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    std::vector<std::string> JobRows(const std::string& columns = "jobkey,state,ordered,parm0")
    {
        // Rows come in key order, so index 0 is the lowest key.
        return QueryRows(dbPath, "select " + columns + " from jobs order by jobkey");
    }

    std::string folder;
    std::string settingsPath;
    std::string dbPath;
    Config* config = nullptr;
    Config* previousConfig = nullptr;
    JobQueue* queue = nullptr;
    int64_t now = 0;
};

// The request line of a raw request.
inline std::string RequestLine(const std::string& request)
{
    // With no CRLF in the request, find gives npos and the whole text is returned.
    return request.substr(0, request.find("\r\n"));
}

} // namespace jobs_test
