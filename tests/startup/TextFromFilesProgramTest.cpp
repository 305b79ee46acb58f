// The built program handed a schedule file written as UTF-8 with a
// byte-order mark (as a spreadsheet saves it), with dates that are no
// calendar time among its lines: the start-up load reads the names as
// written and skips those lines, "/namelist" hands stations the narrow
// (Windows-1252) form, and the web site's schedule page of a team named
// "Éclair" is "éclair_schedule.html" with the names right in it.  The
// program runs without windows, so its network is on from the start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "HttpTestClient.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

std::string Body(const std::string& answer)
{
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// "Éclair", "Zoë Brûlé" and "Brûlé" in UTF-8 and in Windows-1252.
const std::string kEclair = "\xC3\x89" "clair";
const std::string kZoe = "Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9";
const std::string kBrule = "Br\xC3\xBBl\xC3\xA9";
const std::string kEclairNarrow = "\xC9" "clair";
const std::string kZoeNarrow = "Zo\xEB Br\xFBl\xE9";
const std::string kBruleNarrow = "Br\xFBl\xE9";

std::string Round(const std::string& stamp, const std::string& room)
{
    return "\"" + stamp + "\",\"Cup\",\"Senior\",\"" + room + "\",\"1\",\"" + kEclair + "\",\"" + kBrule +
           "\",\"\",\"QM\",\"CJ\",\"SK\",\"Prelims\"\r\n";
}

class TextFromFilesProgram : public zvtest::ProgramFixture {};

TEST_F(TextFromFilesProgram, Utf8ScheduleIsReadAsWrittenAndHandedOnNarrow)
{
    const char* sourceDir = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    const std::string data = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");

    // A name line, three rounds (one on 29 February of a leap year, one in
    // the hour Chicago's clocks skip) and two dates that do not exist.
    ::setenv("TZ", "America/Chicago", 1);
    std::ofstream(data + "/namesched.src", std::ios::binary)
        << "\xEF\xBB\xBF\"" + kEclair + "\",\"" + kZoe + "\"\r\n"
        << Round("2026-03-14-09:00:00.000000", "Room 1") << Round("2028-02-29-09:00:00.000000", "Room 2")
        << Round("2026-03-08-02:30:00.000000", "Room 3") << Round("2026-13-45-09:00:00.000000", "Room 4")
        << Round("2027-02-29-09:00:00.000000", "Room 5");

    // The web root as an operator sets one up, building every minute.
    const std::string site = appData + "/site";
    std::filesystem::create_directories(site);
    std::filesystem::copy(runtime + "/web/templates", site + "/templates", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(runtime + "/web/index.html", site + "/index.html");
    std::string sql = zvtest::FileBytes(std::string(sourceDir) + "/data/ZorvaneBlank3.sql");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"/Tournament/WebRoot", site}, {"/Tournament/AutoUpdateWeb", "true"}, {"/Tournament/WebTimer", "1"},
             {"/Tournament/WebSize", "1"}, {"/Tournament/WebStat/0", "Prelims"}})
        sql += "INSERT INTO propitems VALUES ('" + name + "','" + value + "');\n";
    sql += "INSERT INTO statitems VALUES ('Prelims', 2);\n";
    const std::string script = appData + "/tournament.sql";
    std::ofstream(script, std::ios::binary) << sql;
    int status = -1;
    const std::string made =
        zvtest::RunProgram({"sqlite3", "-bail", data + "/ZVServer2.sdb", ".read '" + script + "'"}, &status, true);
    ASSERT_EQ(status, 0) << made;

    // Without windows, as a server in a rack runs: it answers stations from
    // the start.
    const std::unique_ptr<zvtest::ServerProcess> started = zvtest::StartOnDisplay("", runtime, appData);
    zvtest::ServerProcess& server = *started;
    ::unsetenv("TZ");
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("Schedule: rounds read 3, lines skipped 2 from " + data + "/namesched.src", 120s))
        << Tail(server.output());
    EXPECT_TRUE(server.WaitFor("Schedule file " + data + "/namesched.src read as UTF-8, 0 characters", 10s))
        << Tail(server.output());
    ASSERT_TRUE(server.WaitFor("HTTP server started", 180s)) << Tail(server.output());

    // What a station downloads is narrow text, names intact.
    std::string answer;
    for (int i = 0; i < 900 && answer.compare(0, 12, "HTTP/1.1 200") != 0; ++i) {
        answer = httptest::Get(port, "/namelist");
        if (answer.compare(0, 12, "HTTP/1.1 200") != 0)
            server.WaitFor(std::string(1, '\x01'), 100ms);
    }
    ASSERT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << answer.substr(0, 300) << Tail(server.output());
    const std::string list = Body(answer);
    const std::string nameLine = "\"" + kEclairNarrow + "\",\"" + kZoeNarrow + "\"\n";
    EXPECT_EQ(list.substr(0, nameLine.size()), nameLine);
    EXPECT_EQ(list.find("\xC3"), std::string::npos) << list;
    EXPECT_EQ(list.find("\xEF\xBB\xBF"), std::string::npos) << list;
    EXPECT_NE(list.find("\"" + kEclairNarrow + "\",\"" + kBruleNarrow + "\""), std::string::npos) << list;

    // The team's schedule page: a UTF-8 file name, the names right inside.
    const std::string page = site + "/\xC3\xA9" "clair_schedule.html";
    bool built = false;
    for (int i = 0; i < 2400 && !built; ++i) {
        built = std::filesystem::exists(page);
        if (!built)
            server.WaitFor(std::string(1, '\x01'), 100ms);
    }
    ASSERT_TRUE(built) << Tail(server.output());
    EXPECT_TRUE(server.WaitFor("Web built in idle", 60s)) << Tail(server.output());
    const std::string html = zvtest::FileBytes(page);
    EXPECT_NE(html.find(kEclair), std::string::npos) << html;
    EXPECT_NE(html.find(kBrule), std::string::npos) << html;
    EXPECT_EQ(html.find("\xC3\x83"), std::string::npos) << "read twice: " << html;
    for (const char* room : {"Room 1", "Room 2", "Room 3"})
        EXPECT_NE(html.find(room), std::string::npos) << room;
    for (const char* room : {"Room 4", "Room 5"})
        EXPECT_EQ(html.find(room), std::string::npos) << room;

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(60s), 0) << Tail(server.output());
}

} // namespace
