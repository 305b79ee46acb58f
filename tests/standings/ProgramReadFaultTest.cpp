// The built program with windows, its network switched on through the
// menu, a hand-scored tournament imported and a room heard, while its file
// cannot be read: table quiz or games renamed by another program, or the
// file held by another sqlite3 process in "BEGIN EXCLUSIVE".  Under each
// fault every road that reads the file is taken in turn (the ticker tape,
// a rename, Calculate of the statistic, the standings export, an audit, a
// station's signed events for a stored game and for a new one):
//
// - every request answers, "/HttpStatus" within 2 s while the tables are
//   renamed, and within 2 s of the lock's release; under the lock each
//   request waits only as long as its reads wait for the file;
// - no "Lineup" box comes up, and the operator's actions end with their
//   one message (screenshots after each road), the export's naming the
//   games its standings leave out;
// - a score event is answered with its proof when it was stored, else with
//   400 and an empty body; sent again once the fault is undone, every event
//   is stored exactly once, with no restart;
// - the log names each failing game once;
// - the standings exported afterwards equal those of a program started
//   afresh on a copy of the file, and SIGTERM ends the program with 0.
//
// The lock's busy wait is the program's own, capped by a preloaded library
// so that the run takes minutes, not a quarter of an hour.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "HttpTestClient.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "OperatedProgram.h"

namespace {

using namespace standings_program;
using Clock = std::chrono::steady_clock;
using zvtest::Occurrences;

// How long the program's reads wait for the locked file, and what a
// loaded machine may add to a request's wait beyond its reads' waits.  The
// bounds stay well under the 30 s that an uncapped wait would take, so a
// starved machine (every core busy) cannot fail them, and a read that
// ignores the cap still does.
constexpr int kBusyWaitMs = 2000;
constexpr double kBusyWait = kBusyWaitMs / 1000.0, kSlack = 10.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One request and its whole answer, timed; the answer is empty when none
// came within the limit.
struct Answer {
    std::string text;
    Clock::time_point start, end;
    double seconds() const { return Seconds(end - start); }
    bool ok() const { return text.rfind("HTTP/1.1 200", 0) == 0; }
};

Answer TimedGet(int port, const std::string& path, int limitMs = 120000)
{
    Answer a;
    a.start = Clock::now();
    const int fd = httptest::Connect(port);
    if (fd >= 0) {
        httptest::SendAll(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        a.text = httptest::ReadAll(fd, limitMs);
        ::close(fd);
    }
    a.end = Clock::now();
    return a;
}

// "/HttpStatus" asked again and again while the test works, as a monitor
// would; every answer kept with its times.
class StatusWatch
{
public:
    explicit StatusWatch(int port)
        : thread_([this, port] {
              while (!stop_) {
                  Answer a = TimedGet(port, "/HttpStatus");
                  {
                      std::lock_guard<std::mutex> hold(lock_);
                      answers_.push_back(std::move(a));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          })
    {
    }
    ~StatusWatch()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<Answer> Answers() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return answers_;
    }
    // Waits until an answer to a request sent after t has come.
    bool AnsweredAfter(Clock::time_point t) const
    {
        return Eventually([&] {
            for (const Answer& a : Answers())
                if (a.start >= t)
                    return true;
            return false;
        }, 120s);
    }

private:
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<Answer> answers_;
    std::thread thread_;
};

// Another program's sqlite3 shell holding the file in "BEGIN EXCLUSIVE"
// until Release: every read of the program waits its busy time and fails.
class LockingShell
{
public:
    explicit LockingShell(const std::string& file)
    {
        int fds[2];
        if (!zvtest::ClosedOnExecPipe(fds))
            return;
        zvtest::ChildSetup setup;
        setup.args = {"sqlite3", "-batch", file};
        setup.in = fds[0];
        setup.out = setup.err = zvtest::ChildSetup::kNull;
        pid_ = zvtest::StartTiedChild(setup);
        ::close(fds[0]);
        in_ = fds[1];
        // The program may be writing this moment: the shell waits for it.
        Say(".timeout 30000\nbegin exclusive;\n");
        held_ = Eventually([&] { return Locked(file); }, 60s);
    }
    ~LockingShell() { Release(); }
    bool held() const { return held_; }
    void Release()
    {
        if (in_ < 0)
            return;
        Say("commit;\n.quit\n");
        ::close(in_);
        in_ = -1;
        ::waitpid(pid_, nullptr, 0);
    }

private:
    void Say(const std::string& text)
    {
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            held_ = false;
    }
    // A connection that does not wait finds the file busy.
    static bool Locked(const std::string& file)
    {
        sqlite3* db = nullptr;
        bool busy = false;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            busy = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_close(db);
        return busy;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    bool held_ = false;
};

// A way the file becomes unreadable, its undoing, and the screen it is
// looked at on.
struct Fault {
    const char* name;
    const char* tag;     // in the screenshots' names
    const char* apply;   // sqlite3 statements; null: the file held locked
    const char* undo;
    std::pair<int, int> screen;
};

std::ostream& operator<<(std::ostream& out, const Fault& f) { return out << f.name; }

class ReadFaultProgram : public OperatedProgram, public ::testing::WithParamInterface<Fault>
{
public:
    ReadFaultProgram() : OperatedProgram(GetParam().screen) {}

protected:
    // The program with its busy wait capped.
    std::unique_ptr<ServerProcess> StartCapped(const Desktop& desktop)
    {
        ::setenv("LD_PRELOAD", ZV_BUSY_WAIT_CAP_LIBRARY, 1);
        ::setenv("ZV_BUSY_WAIT_CAP_MS", std::to_string(kBusyWaitMs).c_str(), 1);
        auto program = Start(desktop, appData);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("ZV_BUSY_WAIT_CAP_MS");
        return program;
    }

    // The events of a station for one game, answered as they come: each
    // "<status> <length> <proof-ok>".
    std::vector<std::string> StationAnswers(const std::string& round, const std::vector<Event>& events)
    {
        int status = -1;
        std::istringstream lines(zvtest::StationSends(port, kKey, source, appData + "/order.json", round, events,
                                                      "any", &status));
        std::vector<std::string> answers;
        for (std::string line; std::getline(lines, line);)
            answers.push_back(line);
        return answers;
    }
};

TEST_P(ReadFaultProgram, EveryRoadAnswersAndNothingIsLost)
{
    const Fault& fault = GetParam();
    const bool locked = fault.apply == nullptr;
    Desktop desktop(fault.screen.first, fault.screen.second);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto program = StartCapped(desktop);
    ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << OutputTail(program->output());
    const Operator op(desktop, *program, shots, std::string("read_fault_") + fault.tag);
    const auto log = [&] { return program->output(); };
    // A right click on the grid's first row, taken once the main window has
    // done all it was asked before; its popup menu waited for.
    const auto rightClickFirstRow = [&] {
        const std::string main = op.Main();
        const size_t clicks = Occurrences(log(), "cell right GridEvent - ");
        desktop.X({"xdotool", "mousemove", "--window", main, "250", "74", "click", "1"});
        desktop.X({"xdotool", "click", "3"});
        ASSERT_TRUE(Eventually([&] { return Occurrences(log(), "cell right GridEvent - ") > clicks; }, 120s))
            << OutputTail(log());
        ASSERT_NE(op.WaitMenu(), 0u);
    };

    // The tournament imported and its standings shown; the network on;
    // the station of Room 1 heard with an event of game Round 4.
    size_t mark = program->output().size();
    ASSERT_NO_FATAL_FAILURE(op.ImportQuizzes(source + "/tests/standings/data/tournament.csv"));
    ASSERT_TRUE(PassAfter(*program, mark)) << OutputTail(log());
    op.OpenStatistic();
    op.Select(Operator::kTeamStandings);
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kNetwork, {"End", "Up", "Return"}));
    ASSERT_TRUE(program->WaitFor("HTTP server started on port", 60s)) << OutputTail(log());
    ASSERT_NO_FATAL_FAILURE(Send(*program, {{2, 0, "", 0, 0, "NJ"}}));
    const Answer heard = TimedGet(port, "/tickertape");
    ASSERT_TRUE(heard.ok()) << heard.text;
    ASSERT_NE(heard.text.find("<td>Room 1</td>"), std::string::npos) << heard.text;
    ASSERT_NE(heard.text.find("<td>Eagles</td>"), std::string::npos) << heard.text;
    // The standings shown again, calculated with the event.
    op.Select(Operator::kTeamStandings);
    ASSERT_NO_FATAL_FAILURE(rightClickFirstRow());
    op.Keys({"Escape"});
    ASSERT_TRUE(op.NoMenu());
    const size_t before = log().size();
    const auto windows = [&] {
        std::vector<std::string> shown = desktop.Windows(".");
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    const std::vector<std::string> mainAndRoom = windows();

    // The fault.
    std::unique_ptr<LockingShell> lock;
    if (locked) {
        lock = std::make_unique<LockingShell>(file);
        ASSERT_TRUE(lock->held());
    } else {
        ASSERT_EQ(Sql(fault.apply), "");
    }
    StatusWatch status(port);
    const auto faultStart = Clock::now();
    std::map<std::string, double> took;
    // After each road: no Lineup box, nor any other box or dialog left.
    const auto noLineup = [&](const std::string& road) {
        desktop.X({"xdotool", "windowactivate", "--sync", op.Main()});
        op.Screen(road);
        EXPECT_TRUE(desktop.Windows("^Lineup$").empty()) << "a Lineup box after " << road;
        EXPECT_TRUE(Eventually([&] { return windows() == mainAndRoom; }, 10s)) << "a window left after " << road;
    };

    // The ticker tape: the room's row, and once the page shown a moment
    // ago has been let go, without the game's teams.
    Answer ticker;
    double tickerMost = 0;
    EXPECT_TRUE(Eventually([&] {
        ticker = TimedGet(port, "/tickertape");
        tickerMost = std::max(tickerMost, ticker.seconds());
        return !ticker.ok() || ticker.text.find("<td>Eagles</td>") == std::string::npos;
    }, 60s)) << ticker.text;
    took["/tickertape"] = tickerMost;
    // Under the lock its one read of the games waits the busy time.
    if (locked) {
        EXPECT_LT(tickerMost, kBusyWait + kSlack);
    }
    EXPECT_TRUE(ticker.ok()) << ticker.text;
    EXPECT_NE(ticker.text.find("<td>Room 1</td>"), std::string::npos) << ticker.text;
    noLineup("tickertape");

    // Rename a Team on the team standings' first row (the statistic still
    // holds its last good standings): its one message.
    auto start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(rightClickFirstRow());
    op.Keys({"End", "Return"});
    ASSERT_TRUE(op.NoMenu());
    const std::string rename = desktop.WaitWindow("^Team Rename$", 30s);
    ASSERT_FALSE(rename.empty()) << "no rename dialog";
    desktop.X({"xdotool", "windowactivate", "--sync", rename});
    op.Keys({"shift+Tab", "ctrl+a"});
    desktop.X({"xdotool", "type", "--delay", "5", "Tigers"});
    op.Screen("rename_dialog");
    op.Keys({"Tab", "Return"});
    ASSERT_NO_FATAL_FAILURE(op.CloseBox("Updating team names", "rename_box"));
    took["rename"] = Seconds(Clock::now() - start);
    EXPECT_NE(log().find("Rename leaves out games that could not be read: 2, 3, 4, 5", before), std::string::npos)
        << OutputTail(log());
    noLineup("rename");

    // Force Recalc on the statistic's menu (title, Force Recalc, Delete,
    // Properties), then its team standings shown: the calculation ends with
    // its one message.
    start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kStatistic, {"End", "Up", "Up", "Return"}));
    op.Select(Operator::kTeamStandings);
    ASSERT_NO_FATAL_FAILURE(op.CloseBox("Zorvane -- Statistic Prelims", "calculate_box"));
    took["calculate"] = Seconds(Clock::now() - start);
    EXPECT_NE(log().find("Statistic Prelims leaves out games that could not be read: 2, 3, 4, 5", before),
              std::string::npos)
        << OutputTail(log());
    noLineup("calculate");

    // Export/Import -> Export Team Stats: the export's one message.
    start = Clock::now();
    const std::string exported = appData + "/exports/during/team.csv";
    std::filesystem::create_directories(appData + "/exports/during");
    ASSERT_NO_FATAL_FAILURE(op.ExportImportMenu(5));
    ASSERT_NO_FATAL_FAILURE(op.ChooseFile(exported, true));
    ASSERT_FALSE(desktop.WaitWindow("^Export Team Stats$", 60s).empty()) << OutputTail(log());
    op.Screen("export_box");
    const std::string exportBox = op.BoxText("Export Team Stats");
    EXPECT_EQ(exportBox.rfind("4 games could not be read (2, 3, 4, 5); the standings leave them out.\n", 0), 0u)
        << exportBox;
    EXPECT_NE(exportBox.find(exported), std::string::npos) << exportBox;
    ASSERT_NO_FATAL_FAILURE(op.CloseBox("Export Team Stats"));
    took["export"] = Seconds(Clock::now() - start);
    noLineup("export");

    // Audit on the Quizzes view's first row; the next right click is
    // taken once the audit is over.
    start = Clock::now();
    op.Select(Operator::kQuizzes);
    ASSERT_NO_FATAL_FAILURE(rightClickFirstRow());
    op.Keys({"Down", "Return"});
    ASSERT_TRUE(op.NoMenu());
    ASSERT_NO_FATAL_FAILURE(rightClickFirstRow());
    op.Keys({"Escape"});
    ASSERT_TRUE(op.NoMenu());
    took["audit"] = Seconds(Clock::now() - start);
    noLineup("audit");

    // A whole audit pass in idle time, which every import asks for, also
    // one that brings nothing in.
    start = Clock::now();
    const std::string nothing = appData + "/nothing.csv";
    std::ofstream(nothing, std::ios::trunc).flush();
    mark = log().size();
    ASSERT_NO_FATAL_FAILURE(op.ImportQuizzes(nothing));
    ASSERT_TRUE(PassAfter(*program, mark)) << OutputTail(log());
    took["audit pass"] = Seconds(Clock::now() - start);
    noLineup("audit_pass");

    // The station's events: one for the stored game Round 4, one that
    // opens game Round 5.  Each is answered: with the proof when stored,
    // else 400 with nothing in the body.
    const std::vector<std::pair<std::string, Event>> events = {{"Round 4", {3, 0, "", 0, 0, "NJ"}},
                                                               {"Round 5", {1, 0, "Nazarene", 0, 0, "RM"}}};
    for (const auto& [round, event] : events) {
        start = Clock::now();
        const std::vector<std::string> answers = StationAnswers(round, {event});
        const double waited = Seconds(Clock::now() - start);
        took["score event " + round + (answers.empty() ? std::string() : ", answered " + answers[0])] = waited;
        ASSERT_EQ(answers.size(), 1u) << round;
        int code = 0, length = 0, proof = 0;
        std::istringstream(answers[0]) >> code >> length >> proof;
        const bool stored = code == 200 && proof == 1;
        const bool refused = code == 400 && length <= 0 && proof == 0;
        EXPECT_TRUE(stored || refused) << round << ": " << answers[0];
        // Its insert, then the rewrite tried in its place, each wait.
        if (locked) {
            EXPECT_LT(waited, 2 * kBusyWait + kSlack) << round;
        }
    }
    noLineup("score_events");

    // While the tables were renamed, "/HttpStatus" answered within 2 s all
    // along; under the lock it waited at most for the request in hand.
    ASSERT_TRUE(status.AnsweredAfter(Clock::now()));
    for (const Answer& a : status.Answers()) {
        EXPECT_TRUE(a.ok()) << a.text;
        EXPECT_LT(a.seconds(), locked ? 2 * kBusyWait + kSlack : 2.0)
            << "at " << Seconds(a.start - faultStart) << " s into the fault";
    }

    // Undone: the lock let go, or the table named back.  "/HttpStatus"
    // answers within 2 s of it.
    if (locked)
        lock->Release();
    else
        ASSERT_EQ(Sql(fault.undo), "");
    const auto undone = Clock::now();
    ASSERT_TRUE(status.AnsweredAfter(undone));
    for (const Answer& a : status.Answers())
        if (a.end > undone) {
            EXPECT_TRUE(a.ok()) << a.text;
            EXPECT_LT(Seconds(a.end - std::max(a.start, undone)), 2.0)
                << "asked " << Seconds(a.start - undone) << " s after the fault was undone";
        }

    // Everything the station sends again is stored, once; no restart.
    for (const auto& [round, event] : events)
        ASSERT_NO_FATAL_FAILURE(Station({event}, round));
    ASSERT_NO_FATAL_FAILURE(Send(*program, {events.front().second}));
    EXPECT_EQ(Sql("select count(*) from quiz where tdrri = 5 and question = 3 and eventnum = 0;"), "1\n");
    EXPECT_EQ(Sql("select count(*) from games where round = 'Round 5';"), "1\n");
    EXPECT_EQ(Sql("select count(*) from quiz q join games g on q.tdrri = g.tdrri where g.round = 'Round 5';"),
              "1\n");

    // The log named each failing game once.
    const std::string during = log().substr(before);
    size_t named = 0;
    for (int game = 2; game <= 6; ++game) {
        const size_t lines = Occurrences(during, "Game " + std::to_string(game) + " could not be read: ");
        EXPECT_LE(lines, 1u) << "game " << game << "\n" << OutputTail(during);
        named += lines;
    }
    EXPECT_GE(named, 4u) << OutputTail(during);

    // The standings exported now are those of a program started afresh on
    // a copy of the file.
    const Standings now = op.Export(appData + "/exports/after", "after");
    Standings fresh;
    ASSERT_NO_FATAL_FAILURE(Fresh("after", &fresh));
    EXPECT_EQ(now, fresh);

    // SIGTERM ends the program with 0.
    const auto stop = Clock::now();
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitExit(30s), 0) << OutputTail(log());
    took["stop"] = Seconds(Clock::now() - stop);
    for (const auto& [road, seconds] : took)
        std::printf("%s: %.1f s\n", road.c_str(), seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFaultProgram,
    ::testing::Values(Fault{"QuizRenamed", "quiz", "alter table quiz rename to quiz_gone;",
                            "alter table quiz_gone rename to quiz;", {1920, 1080}},
                      Fault{"GamesRenamed", "games", "alter table games rename to games_gone;",
                            "alter table games_gone rename to games;", {1024, 768}},
                      Fault{"FileLocked", "locked", nullptr, nullptr, {1024, 768}}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
