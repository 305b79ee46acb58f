// Shared set-up of the servlet tests: a real tournament file copied from the
// blank template, the settings, empty room and game registries, a tournament
// controller whose requests the test reads, the headless status seam, and
// the tournament servlets on a loopback HTTP server.  Plus the outside
// tools the tests check with: the sqlite3 shell, raw HTTP exchanges, the
// wire-rules station script.
#pragma once

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "RoomInfo.h"
#include "RunProgram.h"
#include "TDRRInfo.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "TournamentServlets.h"

namespace servlet_test {

// The controller as the servlets see it, with its audit stage settable so a
// test can tell a fresh request from the start-up value.
class RecordingController : public TournamentController
{
public:
    void SetAuditStage(int stage) { auditStage_.store(stage); }
    void ClearNewData() { newData_.store(false); }
    // Runs on the requesting thread as each audit request sets its flag;
    // set and cleared from the test's thread while the server runs.
    void OnAuditRequest(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> hold(hookLock_);
        onAuditRequest_ = std::move(hook);
    }

protected:
    void AfterAuditFlagSet() override
    {
        std::lock_guard<std::mutex> hold(hookLock_);
        if (onAuditRequest_)
            onAuditRequest_();
    }

private:
    std::mutex hookLock_;
    std::function<void()> onAuditRequest_;
};

// One answer as a client sees it.
struct Answer {
    int status = 0;
    long contentLength = -1;
    std::string body;
};

inline Answer ParseAnswer(const std::string& raw)
{
    Answer a;
    const std::size_t end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, end);
    if (head.size() > 9)
        a.status = std::atoi(head.c_str() + 9);
    const std::size_t cl = head.find("Content-Length:");
    if (cl != std::string::npos)
        a.contentLength = std::atol(head.c_str() + cl + 15);
    if (end != std::string::npos)
        a.body = raw.substr(end + 4);
    return a;
}

// The local-time text table quiz and the event log use.
inline std::string LocalStamp(int64_t t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    struct tm local {};
    localtime_r(&tt, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d.%02d.%02d.000000", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

class ServletEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        dbPath = dbtest::FreshCopy("servlets");
        settingsPath = dbtest::DataFolder() + "zorvane.ini";
        dbtest::WriteFile(settingsPath, "/Tournament/UseServer=FALSE\n");
        config = new Config(wxString::FromUTF8(settingsPath.c_str()));
        previousConfig = theConfig;
        theConfig = config;
        CreateDatabaseMutex();
        SetDatabasePath(wxString::FromUTF8(dbPath.c_str()));
        RoomInfo::CreateMutex();
        RoomInfo::Clear();
        TDRRInfo::CreateMutex();
        TDRRInfo::Clear();
        SetTournamentStatus(nullptr);
        TheHeadlessTournamentStatus().TakeScreenUpdate(2);
        networkOff.store(0);
        std::remove(EventLogPath().c_str());

        // The controller makes the rule controller of the live quiz model;
        // the servlets themselves write through private models.
        theModel = GenericModel::CreateReplayModel().release();
        controller = std::make_unique<RecordingController>();
        theTournamentController = controller.get();

        for (const ServletRegistration& r : TournamentServletTable()) {
            servlets.emplace_back(r.make());
            server.registerServlet(r.path, servlets.back().get());
        }
        HttpServerTimings t;
        t.startDelayMs = 0;
        t.passTimeoutMs = 100;
        server.setTimings(t);
        server.setBindAddress("127.0.0.1");
        ASSERT_TRUE(server.start(0));
        ASSERT_TRUE(server.waitUntilListening(5000));
        port = server.listeningPort();
    }

    void TearDown() override
    {
        server.stop();
        theTournamentController = nullptr;
        controller.reset();
        delete theController;
        theController = nullptr;
        delete theModel;
        theModel = nullptr;
        networkOff.store(1);
        theConfig = previousConfig;
        delete config;
        SetDatabasePath(wxString());
    }

    static std::string EventLogPath() { return dbtest::DataFolder() + "eventlog"; }

    // The eventlog's lines without their CRLF ends.
    static std::vector<std::string> EventLogLines()
    {
        std::vector<std::string> lines;
        const std::string text = dbtest::ReadFile(EventLogPath());
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                lines.push_back("<no CRLF>" + text.substr(at));
                break;
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    // What the sqlite3 shell prints for sql, columns joined by "|".  The
    // servlets may be storing a peer's events this moment: the shell waits
    // for their lock.
    std::string Sqlite(const std::string& sql) const
    {
        int status = 0;
        std::string out =
            zvtest::RunProgram({"sqlite3", "-batch", "-cmd", ".timeout 10000", dbPath, sql}, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    // One raw request, the whole answer.
    Answer Exchange(const std::string& request) const
    {
        const int fd = httptest::Connect(port);
        EXPECT_GE(fd, 0);
        if (fd < 0)
            return {};
        httptest::SendAll(fd, request);
        const std::string raw = httptest::ReadAll(fd, 30000);
        close(fd);
        return ParseAnswer(raw);
    }

    Answer Get(const std::string& pathAndQuery) const
    {
        return Exchange("GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    }

    // Runs the wire-rules station with requestsJson (a JSON array); returns
    // its output lines ("status length proof-ok") and its exit status.
    std::vector<std::string> RunStation(const std::string& requestsJson, int* exitStatus) const
    {
        const std::string input = dbtest::DataFolder() + "station-input.json";
        dbtest::WriteFile(input, "{\"port\": " + std::to_string(port) + ", \"secret\": \"" + Secret() +
                                     "\", \"requests\": " + requestsJson + "}");
        const char* source = std::getenv("ZV_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".") + "/tests/servlets/wire_station.py";
        const std::string out =
            zvtest::RunProgram({"/bin/sh", "-c", "exec python3 \"$0\" < \"$1\"", script, input}, exitStatus, true);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }

    // The shared key the station and the server hold alike.
    static std::string Secret() { return "mxvbqrtz41029384756102kjhgfdsapoiuytrewqzxw"; }
    void UseSecret() { theConfig->setConfigBytes("/Tournament/ScoreEventKey", Secret()); }

    std::string dbPath;
    std::string settingsPath;
    Config* config = nullptr;
    Config* previousConfig = nullptr;
    std::unique_ptr<RecordingController> controller;
    std::vector<std::unique_ptr<HttpServlet>> servlets;
    HttpServer server;
    int port = 0;
};

} // namespace servlet_test
