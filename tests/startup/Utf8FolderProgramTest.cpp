// The built program in a data folder whose path is not ASCII ("Zoë/Équipe"),
// with its web root configured under that folder as the README says (the
// program's web/templates and start page copied in): the schedule loads at
// start-up and says what it read, the log lands in the folder, "/" answers
// with the start page whose links resolve, and the once-a-minute work
// builds the web site into the configured root.  The start page is shot in
// headless Chromium at two sizes for a person to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "HttpTestClient.h"
#include "RunProgram.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;

const std::string kZoe = "Zo\xC3\xAB";         // Zoë in UTF-8
const std::string kEquipe = "\xC3\x89quipe";   // Équipe

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The Windows-1252 form of a UTF-8 text whose characters all have one.
std::string Narrow(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3 && i + 1 < utf8.size())
            out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string SqlText(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

TEST(Utf8FolderProgram, ScheduleLogStartPageAndWebSiteUnderTheFolder)
{
    const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
    const char* sourceDir = std::getenv("ZV_SOURCE_DIR");
    const char* appDataDir = std::getenv("APPDATA");
    ASSERT_NE(runtimeDir, nullptr);
    ASSERT_NE(sourceDir, nullptr);
    ASSERT_NE(appDataDir, nullptr);
    const std::string runtime = runtimeDir;
    const std::string appData = std::string(appDataDir) + "/" + kZoe + "/" + kEquipe;
    std::filesystem::remove_all(std::string(appDataDir) + "/" + kZoe);
    const int port = zvtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string data = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\n");

    // Two rounds, a name line and one line that is neither.
    std::ofstream(data + "/namesched.src", std::ios::binary)
        << "\"Eagles\",\"Zo\xEB Smith\"\r\n"
        << "\"2026-03-14-09:00:00\",\"Cup\",\"Senior\",\"Salle \xC9quipe\",\"1\",\"Eagles\",\"Hawks\",\"\","
           "\"QM\",\"CJ\",\"SK\",\"Prelims\"\r\n"
        << "\"14 March\",\"Cup\",\"Senior\",\"Room 2\",\"2\",\"Owls\",\"Crows\"\r\n"
        << "\"2026-03-14-09:30:00\",\"Cup\",\"Senior\",\"Room 2\",\"2\",\"Owls\",\"Crows\",\"\","
           "\"QM\",\"CJ\",\"SK\",\"Prelims\"\r\n";

    // The web root as an operator sets one up: the program's templates and
    // start page copied in, the folder stored in the settings' own form.
    const std::string site = appData + "/Site " + kEquipe;
    std::filesystem::create_directories(site);
    std::filesystem::copy(runtime + "/web/templates", site + "/templates", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(runtime + "/web/index.html", site + "/index.html");
    std::string sql = ReadFile(std::string(sourceDir) + "/data/ZorvaneBlank3.sql");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"/Tournament/WebRoot", Narrow(site)}, {"/Tournament/AutoUpdateWeb", "true"},
             {"/Tournament/WebTimer", "1"}, {"/Tournament/WebSize", "1"}, {"/Tournament/WebStat/0", "Prelims"}})
        sql += "INSERT INTO propitems VALUES (" + SqlText(name) + "," + SqlText(value) + ");\n";
    sql += "INSERT INTO statitems VALUES ('Prelims', 2);\n";
    int status = -1;
    const std::string script = appData + "/tournament.sql";
    std::ofstream(script, std::ios::binary) << sql;
    const std::string made =
        zvtest::RunProgram({"sqlite3", "-bail", data + "/ZVServer2.sdb", ".read '" + script + "'"}, &status, true);
    ASSERT_EQ(status, 0) << made;

    zvtest::ServerProcess server(runtime + "/ZVServer", runtime, appData);
    ASSERT_GT(server.pid(), 0);
    ASSERT_TRUE(server.WaitFor("Schedule: rounds read 2, lines skipped 1 from " + data + "/namesched.src", 120s))
        << Tail(server.output());

    ASSERT_TRUE(server.WaitFor("HTTP server started", 180s)) << Tail(server.output());
    // The start-up line names the folder the documents really come from.
    EXPECT_TRUE(server.WaitFor("HTTP server: port " + std::to_string(port) + ", documents from " + site + ",", 60s))
        << Tail(server.output());

    // "/" is the start page; each of its links answers.
    std::string page;
    for (int i = 0; i < 900 && page.compare(0, 12, "HTTP/1.1 200") != 0; ++i) {
        page = httptest::Get(port, "/");
        if (page.compare(0, 12, "HTTP/1.1 200") != 0) {
            server.WaitFor(std::string(1, '\x01'), 100ms);
        }
    }
    ASSERT_EQ(page.compare(0, 12, "HTTP/1.1 200"), 0) << page.substr(0, 300) << Tail(server.output());
    for (const char* link : {"href=\"/login\"", "href=\"/bldgcoord\"", "href=\"/tickertape\"", "href=\"statindex.html\""})
        EXPECT_NE(page.find(link), std::string::npos) << link;
    // The coordinators' page sends a visitor who is not logged in to the login.
    for (const char* path : {"/login", "/bldgcoord", "/tickertape"}) {
        const std::string answer = httptest::Get(port, path);
        const bool answered = answer.compare(0, 12, "HTTP/1.1 200") == 0 ||
                              (answer.compare(0, 12, "HTTP/1.1 302") == 0 && answer.find("/login") != std::string::npos);
        EXPECT_TRUE(answered) << path << "\n" << answer.substr(0, 300);
    }

    // The first minute's tick asks for the site; the idle work builds it.
    bool built = false;
    for (int i = 0; i < 2400 && !built; ++i) {
        built = Exists(site + "/statindex.html") && Exists(site + "/prelims_index.html");
        server.WaitFor(std::string(1, '\x01'), 100ms);
    }
    ASSERT_TRUE(built) << Tail(server.output());
    EXPECT_TRUE(server.WaitFor("Web built in idle", 60s)) << Tail(server.output());
    const std::string index = httptest::Get(port, "/statindex.html");
    EXPECT_EQ(index.compare(0, 12, "HTTP/1.1 200"), 0) << index.substr(0, 300);
    EXPECT_NE(index.find("prelims_index.html"), std::string::npos);
    EXPECT_EQ(server.output().find("Error opening file"), std::string::npos) << Tail(server.output());

    // The log is in the folder under its own name.
    EXPECT_TRUE(Exists(appData + "/ZVServer.1"));
    EXPECT_NE(ReadFile(appData + "/ZVServer.1").find("Schedule: rounds read 2, lines skipped 1"), std::string::npos);

    // The start page as a browser shows it, for a person to look at.
    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    const std::string shotDir = shots ? shots : "screenshots";
    std::filesystem::create_directories(shotDir);
    for (const char* size : {"1024,768", "1920,1080"}) {
        std::string tag = size;
        tag[tag.find(',')] = 'x';
        const std::string shot = shotDir + "/start-page-" + tag + ".png";
        std::remove(shot.c_str());
        const std::string out = zvtest::RunProgram(
            {"chromium", "--headless=old", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--user-data-dir=" + std::string(appDataDir) + "/chromium-profile", "--screenshot=" + shot,
             std::string("--window-size=") + size, "http://127.0.0.1:" + std::to_string(port) + "/"},
            &status, true);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(Exists(shot)) << out;
    }

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitExit(60s), 0) << Tail(server.output());
}

} // namespace
