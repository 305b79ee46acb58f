// A small tournament day with the built program, reached only as an
// operator and the stations reach it: keys and clicks on a 1024 x 768 screen
// under a window manager, signed score events over HTTP, and the tournament
// file read with sqlite3.
//
// - Started without a display the server takes score events at once.
// - Restarted with windows its room window holds the room's own quiz (the
//   newest one stored under the program's room key), not a station's or an
//   imported one, and the rulings made there continue it; no other quiz
//   changes.  Games that all carry an empty key (stored before rooms had
//   keys) give the practice quiz.
// - On a blank data folder the rulings continue the practice quiz: no quiz
//   row of a game without a games row.
// - With windows the network starts off until Network -> On.
// - A first start and a restart print no toolkit complaint; a second copy
//   says once that another one runs.
// - The jump dialog opens over the room window wherever that stands.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/init.h>

#include "HttpTestClient.h"
#include "RunProgram.h"
#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

namespace {

using namespace std::chrono_literals;
using zvtest::Desktop;
using zvtest::Eventually;
using zvtest::RunProgram;
using zvtest::ServerProcess;

const char kKey[] = "day-test-key";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The program as a child process; its output is read all the time.
using Program = ServerProcess;

// One signed score event as a station sends it.
struct Event {
    int question, number;
    std::string name;
    int team, quizzer;
    std::string code;
};

// A station's quiz: rules method, three teams of four with their captains
// and co-captains, and the questions answered, in the rows a room station
// sends.
std::vector<Event> StationQuiz(const std::vector<std::string>& teams, const std::vector<Event>& answers)
{
    std::vector<Event> events = {{1, 0, "Tournament", 0, 0, "RM"}, {1, 1, "N", 0, 0, "QT"}};
    int number = 2;
    for (int t = 0; t < 3; ++t)
        events.push_back({1, number++, teams[t], t, t, "TN"});
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < 4; ++s)
            events.push_back({1, number++, teams[t] + " " + std::to_string(s + 1), t, s, "QN"});
    for (int t = 0; t < 3; ++t) {
        events.push_back({1, number++, teams[t] + " 1", t, 0, "SC"});
        events.push_back({1, number++, teams[t] + " 2", t, 1, "SS"});
    }
    for (const Event& e : answers)
        events.push_back(e);
    return events;
}

class TournamentDay : public zvtest::ProgramFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) +
                                                      "\n/Tournament/ScoreEventKey=" + kKey + "\n");
    }

    // The program with windows on the desktop, or without any display.
    std::unique_ptr<Program> Start(const Desktop* desktop)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        return zvtest::StartOnDisplay(desktop ? desktop->name() : std::string(), runtime, appData);
    }

    void Stop(Program& server)
    {
        ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
        EXPECT_EQ(server.WaitExit(60s), 0) << Tail(server.output());
    }

    static std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

    // The main window's geometry as it saves it when the operator closes it
    // (the "Quit?" question is answered No).
    std::string SavedGeometry(const Desktop& desktop)
    {
        const std::string main = desktop.WaitWindow("^Zorvane Server");
        if (main.empty())
            return "no main window";
        desktop.Key(main, "alt+F4");
        const std::string quit = desktop.WaitWindow("^Quit\\?$");
        if (quit.empty())
            return "no Quit? question";
        desktop.Key(quit, "Escape");
        Eventually([&] { return desktop.Windows("^Quit\\?$").empty(); }, 30s);
        std::ifstream ini(folder + "/Zorvane.ini");
        for (std::string line; std::getline(ini, line);)
            if (line.rfind("/ZVServerPos=", 0) == 0)
                return line;
        return "nothing saved";
    }

    bool Listening()
    {
        return Eventually([this] { return httptest::Get(port, "/HttpStatus").compare(0, 12, "HTTP/1.1 200") == 0; }, 90s);
    }

    // The events of one station's room through the station's wire format;
    // the status of each ("200 ... 1" carries the proof).
    std::vector<std::string> Send(const std::string& room, const std::vector<Event>& events, bool expectProof)
    {
        // The key travels as it is (not encoded): no blanks in it.
        std::string key = "KEY-" + room;
        std::replace(key.begin(), key.end(), ' ', '-');
        std::ostringstream order;
        order << "{\"port\": " << port << ", \"secret\": \"" << kKey << "\", \"requests\": [";
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            order << (i ? "," : "") << "{\"expect\": \"" << (expectProof ? "proof" : "any")
                  << "\", \"fields\": {\"bldgroom\": \"Hall " << room << "\", \"key\": \"" << key
                  << "\", \"tn\": \"Day\", \"dn\": \"Junior\", \"rm\": \"" << room << "\", \"rd\": \"1\", \"qn\": \""
                  << e.question << "\", \"e\": \"" << e.number << "\", \"n\": \"" << e.name << "\", \"t\": \"" << e.team
                  << "\", \"q\": \"" << e.quizzer << "\", \"ec\": \"" << e.code << "\"}}";
        }
        order << "]}";
        const std::string file = appData + "/order.json";
        std::ofstream(file, std::ios::trunc) << order.str();
        const std::string script = std::string(std::getenv("ZV_SOURCE_DIR")) + "/tests/servlets/wire_station.py";
        std::istringstream lines(
            RunProgram({"sh", "-c", "exec python3 \"$0\" < \"$1\"", script, file}, nullptr, true));
        std::vector<std::string> statuses;
        for (std::string line; std::getline(lines, line);)
            statuses.push_back(line);
        return statuses;
    }

    // The whole screen for a person to look at.
    void SaveScreen(const Desktop& desktop, const std::string& name)
    {
        desktop.SaveScreen(name + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The program's file, also while it runs: waits for its brackets to
    // let go.  SqlBeside answers the shell's errors too.
    std::string Sql(const std::string& query) { return zvtest::SqliteBeside(folder + "/ZVServer2.sdb", query); }
    std::string SqlBeside(const std::string& query)
    {
        return zvtest::SqliteBeside(folder + "/ZVServer2.sdb", query, true);
    }

    // The room key in the program's settings file (empty when none).
    std::string RoomKey() const { return zvtest::IniSetting(folder, "/Tournament/Key4Server"); }

    // No window of an error box is up.
    static void NoErrorBox(const Desktop& desktop)
    {
        EXPECT_TRUE(desktop.Windows("Writing Scoring Event").empty());
        EXPECT_TRUE(desktop.Windows("Lineup").empty());
    }

    // The board takes its first jump report after start-up as the seats
    // settling and opens nothing: once the log shows the key was taken, no
    // jump dialog is up and the next key rules.
    static void SettleSeats(const Desktop& desktop, const Program& program, const std::string& room)
    {
        const size_t keys = Count(program.output(), "Key board event 49 ");
        desktop.Key(room, "1");
        ASSERT_TRUE(Eventually([&] { return Count(program.output(), "Key board event 49 ") > keys; }, 30s))
            << "the room window did not take the first key";
        ASSERT_TRUE(desktop.Windows("What a Jump").empty());
    }

    // The room window's ruling of one question: the seat's key, the jump
    // dialog, "c" (correct) and Enter.  The dialog's place is checked
    // against the room window's client area: (W/16, (H/12)*7) from its
    // origin.  bonus: the answer is its team's third, fourth or fifth
    // quizzer's first, which the board announces in a "Bonus Points" box.
    void RuleCorrect(const Desktop& desktop, const Program& program, const std::string& room,
                     const std::string& seatKey, bool bonus)
    {
        const size_t ruled = Count(program.output(), "Jump ruled, next question");
        desktop.Key(room, seatKey);
        const std::string jump = desktop.WaitWindow("What a Jump", 30s);
        if (jump.empty())
            SaveScreen(desktop, "tournament_day_no_jump_" + seatKey);
        ASSERT_FALSE(jump.empty()) << "no jump dialog after key " << seatKey << "; windows:\n"
                                   << desktop.X({"xwininfo", "-root", "-tree"});
        const Desktop::Box board = desktop.Geometry(room);
        const Desktop::Box dialog = desktop.Geometry(jump);
        EXPECT_EQ(dialog.outerX, board.x + board.width / 16) << "room at " << board.x << "," << board.y;
        EXPECT_EQ(dialog.outerY, board.y + (board.height / 12) * 7) << "room at " << board.x << "," << board.y;
        SaveScreen(desktop, "tournament_day_jump_" + seatKey);
        desktop.X({"xdotool", "windowactivate", "--sync", jump});
        desktop.X({"xdotool", "key", "--clearmodifiers", "c"});
        desktop.X({"xdotool", "key", "--clearmodifiers", "Return"});
        EXPECT_TRUE(Eventually([&] { return desktop.Windows("What a Jump").empty(); }, 30s));
        if (bonus) {
            const std::string box = desktop.WaitWindow("Bonus Points", 30s);
            ASSERT_FALSE(box.empty()) << "no bonus box after key " << seatKey;
            desktop.X({"xdotool", "windowactivate", "--sync", box});
            desktop.X({"xdotool", "key", "--clearmodifiers", "Return"});
        }
        // The log says the ruling is over once every box it brought has
        // been closed: none is left, and no other came.
        ASSERT_TRUE(Eventually([&] { return Count(program.output(), "Jump ruled, next question") > ruled; }, 30s))
            << "the ruling of key " << seatKey << " did not end; windows:\n"
            << desktop.X({"xwininfo", "-root", "-tree"});
        EXPECT_TRUE(desktop.Windows("Bonus Points").empty()) << "key " << seatKey;
    }

    // Three questions ruled in the room window for the first team's seats
    // 1, 2 and 3 (keys 1 to 3), the room window at two places on the screen.
    // bonuses: the keys whose ruling brings the team's bonus points.
    void RuleThreeQuestions(const Desktop& desktop, const Program& program, const std::set<std::string>& bonuses)
    {
        const std::string room = desktop.WaitWindow("^Zorvane$");
        ASSERT_FALSE(room.empty());
        ASSERT_NO_FATAL_FAILURE(SettleSeats(desktop, program, room));
        ASSERT_NO_FATAL_FAILURE(RuleCorrect(desktop, program, room, "1", bonuses.count("1") > 0));
        desktop.X({"xdotool", "windowmove", "--sync", room, "300", "250"});
        ASSERT_TRUE(Eventually([&] {
            const Desktop::Box moved = desktop.Geometry(room);
            return moved.outerX == 300 && moved.outerY == 250;
        }, 30s)) << "the room window did not move";
        ASSERT_NO_FATAL_FAILURE(RuleCorrect(desktop, program, room, "2", bonuses.count("2") > 0));
        ASSERT_NO_FATAL_FAILURE(RuleCorrect(desktop, program, room, "3", bonuses.count("3") > 0));
    }

    // A window the program shows without a title of its own (a menu) is
    // up, or gone.
    static bool MenuShown(const Desktop& desktop) { return !desktop.Windows("^ZVServer$").empty(); }

    // Network -> On in the main window's tree, by keys: the tree's second
    // node, its menu (the keyboard's menu key), the menu's last item but
    // one.  Whether the network is on shows in the stations' answers.
    void SwitchNetworkOn(const Desktop& desktop)
    {
        const std::string main = desktop.WaitWindow("^Zorvane Server");
        ASSERT_FALSE(main.empty());
        // Keys that come while the windows are still settling open no menu;
        // the operator presses again.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            desktop.X({"xdotool", "windowactivate", "--sync", main});
            desktop.X({"xdotool", "key", "--clearmodifiers", "Home", "Down", "Menu"});
            shown = Eventually([&] { return MenuShown(desktop); }, 10s);
        }
        ASSERT_TRUE(shown) << "no Network menu";
        // "Network Menu" (its title), "On", "Off".
        desktop.X({"xdotool", "key", "--clearmodifiers", "End", "Up", "Return"});
        ASSERT_TRUE(Eventually([&] { return !MenuShown(desktop); }, 30s)) << "the Network menu stayed up";
    }

    // What the window shows, without its bottom rows: the main window's
    // status bar counts idle passes all the time.
    static wxImage WindowArea(const Desktop& desktop, const std::string& window)
    {
        const Desktop::Box box = desktop.Geometry(window);
        const wxImage screen = zvtest::GrabScreen(desktop.name());
        const wxRect inside = wxRect(box.x, box.y, box.width, std::max(1, box.height - 40))
                                  .Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
        return inside.IsEmpty() ? wxImage() : screen.GetSubImage(inside);
    }

    // Waits until the window shows a picture other than before (its
    // WindowArea, when given) that stays the same between two looks: the
    // window has been painted.
    static void WaitPainted(const Desktop& desktop, const std::string& window, const wxImage& before = wxImage())
    {
        auto same = [](const wxImage& a, const wxImage& b) {
            return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
                   std::equal(a.GetData(), a.GetData() + 3L * a.GetWidth() * a.GetHeight(), b.GetData());
        };
        wxImage last = WindowArea(desktop, window);
        EXPECT_TRUE(Eventually([&] {
            const wxImage next = WindowArea(desktop, window);
            const bool settled = same(next, last) && !zvtest::MostlyOneColour(next) && !same(next, before);
            last = next;
            return settled;
        }, 30s)) << "window " << window << " was not painted";
    }

    std::string folder;
};

// The lines the toolkit writes when it is handed sizes it refuses.
void NoToolkitComplaints(const std::string& out)
{
    EXPECT_EQ(out.find("Gtk-CRITICAL"), std::string::npos) << out;
    EXPECT_EQ(out.find("pixman"), std::string::npos) << out;
}

TEST_F(TournamentDay, RestartedServerRulesIntoItsOwnRoomsQuiz)
{
    // Without a display nobody could switch the network on: it is on.  Two
    // stations' quizzes arrive under their keys (games 2 and 3).
    {
        auto server = Start(nullptr);
        ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
        EXPECT_NE(server->output().find("Network switched on: no windows"), std::string::npos);
        ASSERT_TRUE(Listening());
        const std::vector<Event> roomA = StationQuiz({"Eagles", "Hawks", "Owls"},
            {{1, 30, "Eagles 1", 0, 0, "TC"}, {2, 0, "Hawks 2", 1, 1, "TE"}, {3, 0, "Owls 3", 2, 2, "TC"}});
        const std::vector<Event> roomB = StationQuiz({"Lions", "Bears", "Wolves"},
            {{1, 30, "Bears 1", 1, 0, "TC"}, {2, 0, "Wolves 2", 2, 1, "TC"}, {3, 0, "Bears 3", 1, 2, "TE"},
             {4, 0, "Wolves 1", 2, 0, "TC"}});
        for (const std::string& status : Send("Room A", roomA, true))
            EXPECT_EQ(status.substr(0, 4), "200 ") << status;
        for (const std::string& status : Send("Room B", roomB, true))
            EXPECT_EQ(status.substr(0, 4), "200 ") << status;
        Stop(*server);
    }
    ASSERT_EQ(Sql("select tdrri, room, key4server from games where tdrri > 1 order by tdrri;"),
              "2|Room A|KEY-Room-A\n3|Room B|KEY-Room-B\n");
    // The server made its own room key at its first start.
    const std::string serverKey = RoomKey();
    ASSERT_EQ(serverKey.size(), 48u) << serverKey;

    // The server's own room's quiz at question 3 (game 4, under its key),
    // then the games of an imported file, newer than all the others: some
    // with an empty key, some with another server's.
    auto rows = [](int tdrri, const std::vector<Event>& events) {
        std::string sql;
        for (const Event& e : events)
            sql += "INSERT INTO quiz VALUES (" + std::to_string(tdrri) + "," + std::to_string(e.question) + "," +
                   std::to_string(e.number) + ",'" + e.name + "'," + std::to_string(e.team) + "," +
                   std::to_string(e.quizzer) + ",'" + e.code + "','','','2026-12-13-09.00.00.000000','');\n";
        return sql;
    };
    std::string sql = "BEGIN;\nINSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
                      "VALUES ('Day','Junior','Server Room','1',4,'N','" + serverKey + "');\n";
    sql += rows(4, StationQuiz({"Doves", "Finches", "Robins"},
                               {{1, 30, "Finches 1", 1, 0, "TC"}, {2, 0, "Robins 1", 2, 0, "TC"}}));
    constexpr int kImported = 300;
    for (int game = 5; game < 5 + kImported; ++game) {
        const std::string n = std::to_string(game);
        sql += "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) VALUES ('Import Test','Senior',"
               "'Hall " + n + "','R" + n + "'," + n + ",'N','" + (game % 2 ? "" : "00000000another-server") + "');\n";
        sql += rows(game, {{1, 0, "Tournament", 0, 0, "RM"}, {1, 1, "Red " + n, 0, 0, "TN"},
                           {1, 2, "Blue " + n, 1, 1, "TN"}, {1, 3, "Red " + n + " 1", 0, 0, "QN"},
                           {1, 4, "Red " + n + " 1", 0, 0, "TC"}});
    }
    sql += "COMMIT;\n";
    const std::string sqlFile = appData + "/games.sql";
    std::ofstream(sqlFile, std::ios::trunc) << sql;
    ASSERT_EQ(RunProgram({"sh", "-c", "exec sqlite3 \"$0\" < \"$1\"", folder + "/ZVServer2.sdb", sqlFile}, nullptr, true), "");
    const std::string ownRows = Sql("select * from quiz where tdrri = 4 order by question, eventnum;");
    const std::string otherRows = Sql("select * from quiz where tdrri <> 4 order by tdrri, question, eventnum;");
    const std::string games = Sql("select * from games order by tdrri;");
    ASSERT_FALSE(ownRows.empty());

    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto server = Start(&desktop);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
    EXPECT_NE(server->output().find("Room quiz: game 4 (this room's newest)"), std::string::npos)
        << Tail(server->output());
    ASSERT_TRUE(Listening());
    const std::string board = desktop.WaitWindow("^Zorvane$");
    ASSERT_FALSE(board.empty());
    WaitPainted(desktop, board);
    SaveScreen(desktop, "tournament_day_own_quiz");
    // Doves had no answer yet: the third one to answer brings the bonus.
    RuleThreeQuestions(desktop, *server, {"3"});
    NoErrorBox(desktop);

    // The three rulings continue the room's own quiz at question 3, one
    // question each, for its first team.
    EXPECT_TRUE(Eventually([&] { return Sql("select count(*) from quiz where tdrri = 4 and question > 2;") == "3\n"; }, 30s))
        << Sql("select * from quiz where tdrri = 4 and question > 2;") << Tail(server->output());
    EXPECT_EQ(Sql("select question, name, team, quizzer, event from quiz where tdrri = 4 and question > 2 "
                  "order by question, eventnum;"),
              "3|Doves 2|0|1|TC\n4|Doves 3|0|2|TC\n5|Doves 4|0|3|TC\n");
    EXPECT_EQ(Sql("select * from quiz where tdrri = 4 and question <= 2 order by question, eventnum;"), ownRows);
    // Every other game, its rows and the games table stay byte for byte.
    EXPECT_EQ(Sql("select * from quiz where tdrri <> 4 order by tdrri, question, eventnum;"), otherRows);
    EXPECT_EQ(Sql("select * from games order by tdrri;"), games);
    EXPECT_EQ(Sql("select count(*) from quiz where tdrri not in (select tdrri from games);"), "0\n");
    EXPECT_EQ(server->output().find("UNIQUE constraint"), std::string::npos);
    Stop(*server);

    // On a large screen the room window comes back on the same quiz, now
    // at question 6.
    {
        Desktop large(1920, 1080);
        ASSERT_TRUE(large.ok()) << "Xvfb or openbox did not start";
        auto again = Start(&large);
        ASSERT_TRUE(again->WaitFor("LoadTournament done", 90s)) << Tail(again->output());
        EXPECT_NE(again->output().find("Room quiz: game 4 (this room's newest)"), std::string::npos);
        const std::string largeBoard = large.WaitWindow("^Zorvane$");
        ASSERT_FALSE(largeBoard.empty());
        WaitPainted(large, largeBoard);
        SaveScreen(large, "tournament_day_own_quiz");
        Stop(*again);
    }

    // A file whose games all carry an empty key (kept before rooms had
    // keys) restarts on the practice quiz.
    Sql("update games set key4server = '';");
    auto old = Start(nullptr);
    ASSERT_TRUE(old->WaitFor("LoadTournament done", 90s)) << Tail(old->output());
    EXPECT_NE(old->output().find("Room quiz: game 1 (practice quiz)"), std::string::npos) << Tail(old->output());
    Stop(*old);
}

TEST_F(TournamentDay, BlankFolderUnderAWindowManager)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto server = Start(&desktop);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
    ASSERT_TRUE(Listening());

    // A second copy on the same data folder: its line once, its log entry
    // once, and it ends.
    {
        auto second = Start(&desktop);
        EXPECT_EQ(second->WaitExit(60s), 255) << second->output();
        EXPECT_EQ(Count(second->output(), "Mutex creation failed"), 1u) << second->output();
        EXPECT_EQ(Count(second->output(), "Exiting (another instance exists?)"), 1u) << second->output();
        std::ifstream log(appData + "/ZVServer.1");
        const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Count(logged, "Mutex creation failed"), 1u);
    }

    // No game carries the room's key: the rulings continue the practice
    // quiz at question 6, and no game without a games row gets a row.  Red
    // 1 and Red 4 have answered there: Red 2 and Red 3 bring the bonus.
    RuleThreeQuestions(desktop, *server, {"1", "2"});
    NoErrorBox(desktop);
    EXPECT_TRUE(Eventually([&] { return Sql("select count(*) from quiz where question > 5;") == "3\n"; }, 30s))
        << Sql("select * from quiz where question > 5;");
    EXPECT_EQ(Sql("select tdrri, question, name, event from quiz where question > 5 order by question;"),
              "1|6|Red 2|TC\n1|7|Red 3|TC\n1|8|Red 4|TC\n");
    EXPECT_EQ(Sql("select count(*) from quiz where tdrri not in (select tdrri from games);"), "0\n");

    // With windows the network starts off: a station's event is refused
    // until Network -> On in the main window's tree.
    const Event probe{1, 0, "Tournament", 0, 0, "RM"};
    ASSERT_EQ(Send("Room C", {probe}, false).at(0).substr(0, 4), "400 ");
    ASSERT_NO_FATAL_FAILURE(SwitchNetworkOn(desktop));
    EXPECT_TRUE(Eventually([&] { return Send("Room C", {probe}, false).at(0).substr(0, 4) == "200 "; }, 30s));
    const std::string signedEvent = Send("Room C", {{1, 1, "N", 0, 0, "QT"}}, true).at(0);
    EXPECT_EQ(signedEvent.substr(0, 4), "200 ") << signedEvent;
    EXPECT_EQ(signedEvent.back(), '1') << "no proof: " << signedEvent;
    const std::string firstMain = desktop.WaitWindow("^Zorvane Server");
    ASSERT_FALSE(firstMain.empty());
    const Desktop::Box firstPlace = desktop.Geometry(firstMain);
    const std::string firstGeometry = SavedGeometry(desktop);
    EXPECT_EQ(firstGeometry.rfind("/ZVServerPos=", 0), 0u) << firstGeometry;
    Stop(*server);
    NoToolkitComplaints(server->output());

    // A restart on the same screen is as quiet, and the main window comes
    // back at the size it was saved with (no growth by its decorations).
    auto again = Start(&desktop);
    ASSERT_TRUE(again->WaitFor("LoadTournament done", 90s)) << Tail(again->output());
    ASSERT_FALSE(desktop.WaitWindow("^Zorvane$").empty());
    // The main window stands where and as large as it stood when it was
    // saved, frame and all, before it is closed again.
    const std::string mainAgain = desktop.WaitWindow("^Zorvane Server");
    ASSERT_FALSE(mainAgain.empty());
    Desktop::Box restored;
    EXPECT_TRUE(Eventually([&] {
        restored = desktop.Geometry(mainAgain);
        return restored.x == firstPlace.x && restored.y == firstPlace.y && restored.width == firstPlace.width &&
               restored.height == firstPlace.height && restored.outerX == firstPlace.outerX &&
               restored.outerY == firstPlace.outerY;
    }, 30s)) << "stood at " << firstPlace.x << "," << firstPlace.y << " " << firstPlace.width << "x"
             << firstPlace.height << ", came back at " << restored.x << "," << restored.y << " " << restored.width
             << "x" << restored.height;
    EXPECT_EQ(SavedGeometry(desktop), firstGeometry);
    Stop(*again);
    NoToolkitComplaints(again->output());
}

// A write of the room window that fails (a trigger stands in for a full
// disk) brings up its box; while the operator leaves it up, the server
// keeps taking stations' events for other games and answering pages.  Then
// the games table goes away: the quiz list says it could not read the file.
TEST_F(TournamentDay, FailedWriteBoxHoldsUpNeitherStationsNorPages)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto server = Start(&desktop);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
    ASSERT_TRUE(Listening());
    ASSERT_NO_FATAL_FAILURE(SwitchNetworkOn(desktop));
    const Event probe{1, 0, "Tournament", 0, 0, "RM"};
    ASSERT_TRUE(Eventually([&] { return Send("Room C", {probe}, false).at(0).substr(0, 4) == "200 "; }, 30s));

    // The room window holds the practice quiz (game 1): only its rows fail.
    ASSERT_EQ(SqlBeside("CREATE TRIGGER full_disk BEFORE INSERT ON quiz WHEN NEW.tdrri = 1 "
                  "BEGIN SELECT RAISE(ABORT,'full'); END;"),
              "");
    const std::string room = desktop.WaitWindow("^Zorvane$");
    ASSERT_FALSE(room.empty());
    ASSERT_NO_FATAL_FAILURE(SettleSeats(desktop, *server, room)) << Tail(server->output());
    desktop.Key(room, "1");
    const std::string jump = desktop.WaitWindow("What a Jump", 30s);
    ASSERT_FALSE(jump.empty()) << Tail(server->output());
    desktop.X({"xdotool", "windowactivate", "--sync", jump});
    desktop.X({"xdotool", "key", "--clearmodifiers", "c"});
    desktop.X({"xdotool", "key", "--clearmodifiers", "Return"});
    const std::string box = desktop.WaitWindow("Writing Scoring Event", 60s);
    ASSERT_FALSE(box.empty()) << Tail(server->output());
    EXPECT_NE(server->output().find("Unable to write db insert into quiz values(1,"), std::string::npos);

    // With the box up: a station's signed event to another game is stored
    // and answered with its proof, and the status page answers.
    const auto asked = std::chrono::steady_clock::now();
    const std::string answer = Send("Room D", {{1, 0, "Tournament", 0, 0, "RM"}}, true).at(0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
    EXPECT_EQ(answer.substr(0, 4), "200 ") << answer;
    EXPECT_EQ(answer.back(), '1') << "no proof: " << answer;
    EXPECT_EQ(Sql("select count(*) from quiz q join games g on g.tdrri = q.tdrri where g.room = 'Room D';"), "1\n");
    const auto statusAsked = std::chrono::steady_clock::now();
    EXPECT_EQ(httptest::Get(port, "/HttpStatus").compare(0, 12, "HTTP/1.1 200"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - statusAsked, 30s);
    EXPECT_EQ(desktop.Windows("Writing Scoring Event"), std::vector<std::string>{box});
    EXPECT_EQ(Sql("select count(*) from quiz where tdrri = 1 and event = 'TC' and question > 5;"), "0\n");
    SaveScreen(desktop, "failed_write_box");

    // The operator closes the box; the list of quizzes reads.
    desktop.X({"xdotool", "windowactivate", "--sync", box});
    desktop.X({"xdotool", "key", "--clearmodifiers", "Return"});
    EXPECT_TRUE(Eventually([&] { return desktop.Windows("Writing Scoring Event").empty(); }, 30s));
    const std::string list = httptest::Get(port, "/quizzes");
    EXPECT_EQ(list.compare(0, 12, "HTTP/1.1 200"), 0) << list;
    EXPECT_NE(list.find("Room D"), std::string::npos) << list;

    // Without its games table the list and an audit say the file could not
    // be read instead of showing an empty table.
    ASSERT_EQ(SqlBeside("ALTER TABLE games RENAME TO games_gone;"), "");
    const std::string unreadable = httptest::Get(port, "/quizzes");
    EXPECT_EQ(unreadable.compare(0, 12, "HTTP/1.1 503"), 0) << unreadable;
    EXPECT_NE(unreadable.find("The tournament file could not be read."), std::string::npos) << unreadable;
    EXPECT_EQ(unreadable.find("<table"), std::string::npos) << unreadable;
    ASSERT_EQ(SqlBeside("ALTER TABLE quiz RENAME TO quiz_gone;"), "");
    const std::string audit = httptest::Get(port, "/quizzes?cmd=Audit&tdrri=2");
    EXPECT_EQ(audit.compare(0, 12, "HTTP/1.1 503"), 0) << audit;
    Stop(*server);
}

// Line Ups -> Create new Quiz in the server's own room window: the quiz
// joins the game registry at once, so the next audit pass (which every
// ruling asks for, as a station's event does) shows it in the Quizzes grid
// and adds it to the statistic its round names, without a manual Audit.
TEST_F(TournamentDay, AQuizMadeInTheRoomWindowJoinsTheQuizzesAndItsStatistic)
{
    // A tournament with the statistic "Senior Stats" and a round of the
    // schedule that counts for it.
    std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", folder + "/ZVServer2.sdb");
    ASSERT_EQ(Sql("insert into statitems values('Senior Stats', 0); select count(*) from statitems;"), "1\n");
    std::ofstream(folder + "/namesched.src", std::ios::trunc)
        << "\"2026-12-13-10:00:00\",\"Day\",\"Senior\",\"Server Room\",\"1\",\"Red\",\"Blue\",\"Green\","
           "\"QM\",\"CJ\",\"SK\",\"Senior Stats\"\r\n";

    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto server = Start(&desktop);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
    const std::string room = desktop.WaitWindow("^Zorvane$");
    ASSERT_FALSE(room.empty());

    desktop.Key(room, "l");
    const std::string lineUps = desktop.WaitWindow("Zorvane Line Ups");
    ASSERT_FALSE(lineUps.empty());
    desktop.X({"xdotool", "key", "--clearmodifiers", "alt+c"});
    const std::string create = desktop.WaitWindow("Create a New Quiz");
    ASSERT_FALSE(create.empty());
    // Tournament, division and room (the rules method and round stay).
    const struct {
        int y;
        const char* text;
    } fields[] = {{116, "Day"}, {187, "Senior"}, {258, "Server Room"}};
    for (const auto& field : fields) {
        desktop.X({"xdotool", "mousemove", "--window", create, "100", std::to_string(field.y), "click", "--repeat",
                   "3", "1"});
        desktop.X({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        desktop.X({"xdotool", "type", "--delay", "30", field.text});
    }
    desktop.X({"xdotool", "mousemove", "--window", create, "56", "381", "click", "1"});
    ASSERT_TRUE(Eventually([&] { return desktop.Windows("Create a New Quiz").empty(); }, 30s));
    // Each team's first quizzer captain, its second co-captain; then OK.
    for (int x : {350, 635, 920}) {
        desktop.X({"xdotool", "mousemove", "--window", lineUps, std::to_string(x), "262", "click", "1"});
        desktop.X({"xdotool", "mousemove", "--window", lineUps, std::to_string(x + 27), "306", "click", "1"});
    }
    desktop.X({"xdotool", "mousemove", "--window", lineUps, "437", "496", "click", "1"});
    ASSERT_TRUE(Eventually([&] { return desktop.Windows("Zorvane Line Ups").empty(); }, 30s))
        << desktop.X({"xwininfo", "-root", "-tree"});
    EXPECT_TRUE(Eventually([&] { return Sql("select tdrri from games where room = 'Server Room';") == "2\n"; }, 30s));
    // The game is stored under the room key the program made at its start.
    const std::string key = RoomKey();
    EXPECT_EQ(key.size(), 48u) << key;
    EXPECT_EQ(Sql("select key4server from games where tdrri = 2;"), key + "\n");
    // The registry held no game before; the pass counts the new one.
    EXPECT_TRUE(server->WaitFor("Auditing Quizzes (1/1)", 60s)) << Tail(server->output());

    // A ruling asks for another pass, which finds the quiz at question 2.
    const size_t passes = Count(server->output(), "Auditing Quizzes (1/1)");
    ASSERT_NO_FATAL_FAILURE(SettleSeats(desktop, *server, room));
    ASSERT_NO_FATAL_FAILURE(RuleCorrect(desktop, *server, room, "1", false));
    EXPECT_TRUE(Eventually([&] { return Count(server->output(), "Auditing Quizzes (1/1)") > passes; }, 60s));
    EXPECT_TRUE(Eventually([&] {
        return Sql("select question, name, event from quiz where tdrri = 2 and event = 'TC';") == "1|Red 2|TC\n";
    }, 30s)) << Sql("select * from quiz where tdrri = 2;");
    EXPECT_TRUE(Eventually([&] { return Sql("select tdrri from statitems where statname = 'Senior Stats' and tdrri > 1;") == "2\n"; }, 60s))
        << Sql("select * from statitems;");

    // For a person to look at: the Quizzes grid with the new quiz.
    const std::string main = desktop.WaitWindow("^Zorvane Server");
    desktop.X({"xdotool", "windowactivate", "--sync", main});
    WaitPainted(desktop, main);
    const wxImage before = WindowArea(desktop, main);
    desktop.X({"xdotool", "mousemove", "--window", main, "58", "128", "click", "1"});
    WaitPainted(desktop, main, before);
    SaveScreen(desktop, "tournament_day_quizzes");
    Stop(*server);
    NoToolkitComplaints(server->output());
}

// File -> Open of another server's tournament file: the room window takes
// that file's practice quiz, not the other server's newest one, and its
// rulings continue the practice quiz there.
TEST_F(TournamentDay, FileOpenOfAnotherServersFileOpensOnItsPracticeQuiz)
{
    const std::string other = appData + "/Other.sdb";
    std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", other);
    std::string sql = "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
                      "VALUES ('Fall','Senior','Room 9','2',2,'N','00000000another-server');\n";
    for (const Event& e : StationQuiz({"Comets", "Stars", "Moons"}, {{1, 30, "Comets 1", 0, 0, "TC"}}))
        sql += "INSERT INTO quiz VALUES (2," + std::to_string(e.question) + "," + std::to_string(e.number) + ",'" +
               e.name + "'," + std::to_string(e.team) + "," + std::to_string(e.quizzer) + ",'" + e.code +
               "','','','2026-12-13-09.00.00.000000','');\n";
    ASSERT_EQ(RunProgram({"sqlite3", other, sql}, nullptr, true), "");
    auto otherSql = [&](const std::string& query) { return zvtest::SqliteBeside(other, query); };
    const std::string otherRows = otherSql("select * from quiz where tdrri = 2 order by question, eventnum;");

    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto server = Start(&desktop);
    ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail(server->output());
    ASSERT_EQ(desktop.OpenFileFromMainWindow(other), "");
    ASSERT_TRUE(server->WaitFor("Opening Database file: " + other + "\n", 30s)) << Tail(server->output());
    EXPECT_TRUE(Eventually([&] {
        const std::string out = server->output();
        return out.find("Room quiz: game 1 (practice quiz)", out.find("Opening Database file")) != std::string::npos;
    }, 30s)) << Tail(server->output());

    // The rulings continue the opened file's practice quiz at question 6
    // (Red 2 and Red 3 bring the bonus); the other server's quiz and the
    // first file stay as they were.
    RuleThreeQuestions(desktop, *server, {"1", "2"});
    NoErrorBox(desktop);
    EXPECT_TRUE(Eventually([&] { return otherSql("select count(*) from quiz where question > 5;") == "3\n"; }, 30s))
        << otherSql("select * from quiz where question > 5;");
    EXPECT_EQ(otherSql("select tdrri, question, name, event from quiz where question > 5 order by question;"),
              "1|6|Red 2|TC\n1|7|Red 3|TC\n1|8|Red 4|TC\n");
    EXPECT_EQ(otherSql("select * from quiz where tdrri = 2 order by question, eventnum;"), otherRows);
    EXPECT_EQ(Sql("select count(*) from quiz where question > 5;"), "0\n");
    Stop(*server);
}

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
