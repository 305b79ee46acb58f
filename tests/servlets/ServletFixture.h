// Shared set-up of the help, name-list and quiz-data tests: a settings
// file, a real tournament file made from the blank database text, an empty
// room registry, our HTTP server on a loopback port with the servlets
// registered, a job queue of the test's own, and the network switched on.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "../http/HttpTestClient.h"
#include "../jobs/JobTestEnv.h"
#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "HttpServer.h"
#include "Job.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "TournamentModel.h"

namespace servlets_test {

using jobs_test::LocalTime;
using jobs_test::QueryRows;
using jobs_test::ReadFile;
using jobs_test::WriteFile;

// Runs one statement on its own connection with the values bound; narrow
// texts go in as the bytes given.
inline void RunSql(const std::string& path, const std::string& sql, const std::vector<SqlValue>& values = {})
{
    PrivateDatabase db(wxString::FromUTF8(path.c_str()));
    ASSERT_TRUE(db.ok());
    std::string error;
    ASSERT_EQ(ExecSql(db.get(), sql, values, nullptr, nullptr, &error), SQLITE_OK) << error;
}

// One HTTP answer split into its header block and body.
struct Answer
{
    int status = 0;
    std::string headers;
    std::string body;
};

inline Answer ParseAnswer(const std::string& raw)
{
    Answer a;
    const size_t end = raw.find("\r\n\r\n");
    a.headers = raw.substr(0, end);
    if (end != std::string::npos)
        a.body = raw.substr(end + 4);
    if (raw.compare(0, 9, "HTTP/1.1 ") == 0)
        a.status = std::atoi(raw.c_str() + 9);
    return a;
}

class ServletFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        InitAppValues();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char c : name)
            safeName += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        char cwd[1024];
        folder = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + safeName;
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
        WriteFile(folder + "/zorvane.ini", "/Tournament/UseServer=FALSE\n");
        config = new Config(wxString::FromUTF8((folder + "/zorvane.ini").c_str()));
        previousConfig = theConfig;
        theConfig = config;

        dbPath = folder + "/tournament.sdb";
        const char* source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        RunSql(dbPath, ReadFile(std::string(source) + "/data/ZorvaneBlank3.sql"));
        CreateDatabaseMutex();
        SetDatabasePath(wxString::FromUTF8(dbPath.c_str()));

        RoomInfo::CreateMutex();
        RoomInfo::Clear();
        SetJobServerHost("");
        queue = std::make_unique<JobQueue>();
        SetCurrentJobQueue(queue.get());
        TheHeadlessTournamentStatus().TakeScreenUpdate(2);

        HttpServerTimings timings;
        timings.startDelayMs = 0;
        server.setTimings(timings);
        server.setBindAddress("127.0.0.1");
        networkOff.store(0);
    }

    // Registers the servlets and starts the server (after the test has
    // made what the servlets are given).
    void Start(const std::vector<std::pair<std::string, HttpServlet*>>& servlets)
    {
        for (const auto& s : servlets)
            server.registerServlet(s.first, s.second);
        ASSERT_TRUE(server.start(0));
        ASSERT_TRUE(server.waitUntilListening(5000));
        port = server.listeningPort();
    }

    void TearDown() override
    {
        server.stop();
        SetCurrentJobQueue(nullptr);
        queue.reset();
        theTournamentModel = nullptr;
        RoomInfo::Clear();
        theConfig = previousConfig;
        delete config;
        SetDatabasePath(wxString());
        networkOff.store(1);
    }

    Answer Get(const std::string& pathAndQuery) { return ParseAnswer(httptest::Get(port, pathAndQuery)); }

    static std::string LogText() { return ReadFile(theLog->currentPath()); }

    std::string safeName;
    std::string folder;
    std::string dbPath;
    Config* config = nullptr;
    Config* previousConfig = nullptr;
    std::unique_ptr<JobQueue> queue;
    HttpServer server;
    int port = 0;
};

} // namespace servlets_test
