// The standings of the built program follow the rows stored in its file,
// as an operator sees them: the statistic's team and individual standings
// exported from the main window (keys and clicks under a window manager)
// while another process re-codes rows in place with sqlite3, a station
// sends score events, and the operator forces a recalculation and deletes
// a quiz.  The first exports are the hand-written standings of the imported
// tournament; after each change the exports are compared byte for byte with
// those of a program started afresh on a copy of the same file.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"
#include "ShownMenus.h"

namespace {

using namespace std::chrono_literals;
using zvtest::Desktop;
using zvtest::Eventually;
using zvtest::RunProgram;
using zvtest::ServerProcess;

const char kKey[] = "standings-test-key";

std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

// What the operator exports: the team and the individual standings.
struct Standings {
    std::string team, individual;
    bool operator==(const Standings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Standings& s)
{
    return out << "team:\n" << s.team << "individuals:\n" << s.individual;
}

// One score event as a station sends it for game Round 4.
struct Event {
    int question, number;
    std::string name;
    int team, quizzer;
    std::string code;
};

// A station's ruling of no jump on each question from first to last.
std::vector<Event> NoJumps(int first, int last)
{
    std::vector<Event> events;
    for (int question = first; question <= last; ++question)
        events.push_back({question, 0, "", 0, 0, "NJ"});
    return events;
}

// The operator at the main window of one running program: the tree reached
// by keys, the menus by F10 and the menu key, files chosen in the file
// dialog by typing their path.
class Operator
{
public:
    Operator(const Desktop& desktop, const ServerProcess& program, std::string shots)
        : desktop_(desktop), program_(program), shots_(std::move(shots))
    {
    }

    std::string Main() const { return desktop_.WaitWindow("^Zorvane Server"); }

    // The tree's node at this many steps below its first one ("General"),
    // selected by keys; the tree gets the focus by a click on that first
    // node.  Every node passed on the way is selected in turn.
    void Select(int steps) const
    {
        const std::string main = Main();
        desktop_.X({"xdotool", "windowactivate", "--sync", main});
        desktop_.X({"xdotool", "mousemove", "--window", main, "58", "44", "click", "1"});
        std::vector<std::string> keys(static_cast<size_t>(steps), "Down");
        keys.insert(keys.begin(), "Home");
        Keys(keys);
    }
    // "Stats" and its one statistic opened: the statistic is at step 9,
    // its team standings at 12.
    void OpenStatistic() const
    {
        Select(8);
        Keys({"Right", "Right", "Right"});
    }
    static constexpr int kNetwork = 1, kQuizzes = 4, kStatistic = 9, kTeamStandings = 12;

    // A menu waited for (0: none came).
    unsigned long WaitMenu(const std::vector<unsigned long>& seen = {}) const
    {
        return zvtest::WaitForMenu(desktop_.name(), 10s, seen);
    }
    bool NoMenu() const { return zvtest::WaitNoMenu(desktop_.name(), 30s); }
    // Keys sent as they are.
    void Keys(std::vector<std::string> keys) const
    {
        keys.insert(keys.begin(), {"xdotool", "key", "--clearmodifiers"});
        desktop_.X(keys);
    }

    // The selected tree node's popup menu by the keyboard's menu key, then
    // keys in it.  Keys that come while the windows are still settling
    // open no menu; the operator presses again.
    void NodeMenu(int steps, const std::vector<std::string>& keys, const std::string& shot = std::string()) const
    {
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            Select(steps);
            Keys({"Menu"});
            shown = WaitMenu() != 0;
        }
        ASSERT_TRUE(shown) << "no menu at tree node " << steps;
        if (!shot.empty())
            Screen(shot);
        Keys(keys);
        ASSERT_TRUE(NoMenu()) << "the menu stayed up";
    }

    // The item that many steps down the menu bar's "Export/Import" menu:
    // F10 opens "File", Right the next one.
    void ExportImportMenu(int item) const
    {
        unsigned long file = 0;
        for (int attempt = 0; attempt < 5 && file == 0; ++attempt) {
            desktop_.X({"xdotool", "windowactivate", "--sync", Main()});
            Keys({"F10"});
            file = WaitMenu();
        }
        ASSERT_NE(file, 0u) << "no File menu";
        Keys({"Right"});
        ASSERT_NE(WaitMenu({file}), 0u) << "no Export/Import menu";
        // Nothing is selected yet: the first Down reaches the first item.
        std::vector<std::string> keys(static_cast<size_t>(item), "Down");
        keys.push_back("Return");
        Keys(keys);
        ASSERT_TRUE(NoMenu()) << "the menu stayed up";
    }

    // The path typed into the file dialog: into the location field of an
    // open dialog, over the proposed name of a save dialog.  The dialog's
    // completion may take the first Return: again until it has gone.
    void ChooseFile(const std::string& path, bool save, const std::string& shot = std::string()) const
    {
        const std::string chooser = desktop_.WaitWindow("^Select a file$", 30s);
        ASSERT_FALSE(chooser.empty()) << "no file dialog";
        desktop_.X({"xdotool", "windowactivate", "--sync", chooser});
        Keys({save ? "ctrl+a" : "ctrl+l"});
        desktop_.X({"xdotool", "type", "--delay", "5", path});
        if (!shot.empty())
            Screen(shot);
        for (int attempt = 0; attempt < 5 && !desktop_.Windows("^Select a file$").empty(); ++attempt) {
            desktop_.X({"xdotool", "windowactivate", "--sync", chooser});
            Keys({"Return"});
            Eventually([&] { return desktop_.Windows("^Select a file$").empty(); }, 5s);
        }
        ASSERT_TRUE(desktop_.Windows("^Select a file$").empty()) << "the file dialog stayed up";
    }

    // The box with this title closed by its default button (OK).
    void CloseBox(const std::string& title, const std::string& shot = std::string()) const
    {
        const std::string box = desktop_.WaitWindow("^" + title + "$", 60s);
        ASSERT_FALSE(box.empty()) << "no box " << title << "\n" << Tail(program_.output());
        if (!shot.empty())
            Screen(shot);
        desktop_.X({"xdotool", "windowactivate", "--sync", box});
        Keys({"Return"});
        ASSERT_TRUE(Eventually([&] { return desktop_.Windows("^" + title + "$").empty(); }, 30s));
    }

    // The quiz file imported by Export/Import -> Import Quizzes.
    void ImportQuizzes(const std::string& file) const
    {
        ASSERT_NO_FATAL_FAILURE(ExportImportMenu(1));
        ASSERT_NO_FATAL_FAILURE(ChooseFile(file, false));
        ASSERT_NO_FATAL_FAILURE(CloseBox("Import Quizzes from CSV", "import_box"));
    }

    // The team standings shown (which recalculates the statistic when it
    // is marked for that), then both exports of the statistic shown.
    Standings Export(const std::string& folder, const std::string& shot = std::string()) const
    {
        Select(kTeamStandings);
        Standings s;
        const struct {
            int item;
            const char* name;
            const char* box;
            std::string* text;
        } exports[] = {{5, "team.csv", "Export Team Stats", &s.team},
                       {6, "individual.csv", "Export Individual Stats", &s.individual}};
        for (const auto& e : exports) {
            const std::string path = folder + "/" + e.name;
            std::filesystem::create_directories(folder);
            std::filesystem::remove(path);
            ExportImportMenu(e.item);
            const std::string shotName = shot.empty() ? shot : shot + "_" + std::to_string(e.item);
            ChooseFile(path, true, shotName.empty() ? shotName : shotName + "_dialog");
            CloseBox(e.box, shotName);
            *e.text = zvtest::FileBytes(path);
            if (::testing::Test::HasFatalFailure())
                break;
        }
        return s;
    }

    // The whole screen for a person to look at.
    void Screen(const std::string& name) const
    {
        if (shots_.empty())
            return;
        std::filesystem::create_directories(shots_);
        zvtest::GrabScreen(desktop_.name())
            .SaveFile(shots_ + "/standings_program_" + name + "_" + desktop_.size() + ".png", wxBITMAP_TYPE_PNG);
    }

private:
    const Desktop& desktop_;
    const ServerProcess& program_;
    std::string shots_;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class StandingsProgram : public zvtest::ProgramFixture, public ::testing::WithParamInterface<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        source = std::getenv("ZV_SOURCE_DIR");
        const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
        shots = dir ? dir : "";
        folder = Prepare(appData, port);
        file = folder + "/ZVServer2.sdb";
        // A blank tournament file with the statistic "Prelims".
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", file);
        ASSERT_EQ(RunProgram({"sqlite3", file, "insert into statitems values ('Prelims', -1);"}), "");
    }

    // A data folder with the schedule that puts every round into the
    // statistic; answers the folder.
    std::string Prepare(const std::string& data, int httpPort)
    {
        const std::string f = zvtest::FreshDataFolder(
            data, "/Http/Port=" + std::to_string(httpPort) + "\n/Tournament/ScoreEventKey=" + kKey + "\n");
        std::filesystem::copy_file(source + "/tests/standings/data/schedule.src", f + "/namesched.src");
        return f;
    }

    std::unique_ptr<ServerProcess> Start(const Desktop& desktop, const std::string& data)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        return zvtest::StartOnDisplay(desktop.name(), runtime, data);
    }

    static void Stop(ServerProcess& program)
    {
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.WaitExit(60s), 0) << Tail(program.output());
        EXPECT_EQ(program.output().find("Gtk-CRITICAL"), std::string::npos) << Tail(program.output());
    }

    // sqlite3 on the running program's file: it waits for the program's
    // brackets to let go.
    std::string Sql(const std::string& statements)
    {
        return RunProgram({"sqlite3", "-cmd", ".timeout 10000", file, statements}, nullptr, true);
    }

    // Waits until an audit pass that started after mark (a place in the
    // program's output) has ended.
    static bool PassAfter(const ServerProcess& program, size_t mark)
    {
        return Eventually([&] {
            const std::string out = program.output();
            const size_t start = out.rfind("In Idle: Auditing Quizzes\n");
            return start != std::string::npos && start >= mark &&
                   out.find("In Idle: Auditing Quizzes Done", start) != std::string::npos;
        }, 120s);
    }

    // A station's signed score events for game Round 4 of the tournament,
    // each answered with the proof of its storing.
    void Station(const std::vector<Event>& events)
    {
        std::ostringstream order;
        order << "{\"port\": " << port << ", \"secret\": \"" << kKey << "\", \"requests\": [";
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            order << (i ? "," : "") << "{\"expect\": \"proof\", \"fields\": {\"bldgroom\": \"Hall 1\", "
                  << "\"key\": \"ROOM-1\", \"tn\": \"Spring Meet\", \"dn\": \"Open\", \"rm\": \"Room 1\", "
                  << "\"rd\": \"Round 4\", \"qn\": \"" << e.question << "\", \"e\": \"" << e.number
                  << "\", \"n\": \"" << e.name << "\", \"t\": \"" << e.team << "\", \"q\": \"" << e.quizzer
                  << "\", \"ec\": \"" << e.code << "\"}}";
        }
        order << "]}";
        const std::string orderFile = appData + "/order.json";
        std::ofstream(orderFile, std::ios::trunc) << order.str();
        int status = -1;
        const std::string answers =
            RunProgram({"sh", "-c", "exec python3 \"$0\" < \"$1\"", source + "/tests/servlets/wire_station.py",
                        orderFile},
                       &status, true);
        ASSERT_EQ(status, 0) << answers;
    }

    // The station's events, then the audit pass they ask for.  A pass that
    // began while they arrived may have missed the last ones, and the one
    // it leaves asked for may have begun before the test looks: the
    // station sends its last event once more (as it does until it sees the
    // proof), and the pass awaited begins after every event was stored.
    void Send(const ServerProcess& program, const std::vector<Event>& events)
    {
        ASSERT_NO_FATAL_FAILURE(Station(events));
        const size_t mark = program.output().size();
        ASSERT_NO_FATAL_FAILURE(Station({events.back()}));
        ASSERT_TRUE(PassAfter(program, mark)) << Tail(program.output());
    }

    // What a program started afresh on a copy of the running program's
    // file gives, on a screen of its own.
    Standings Fresh(const std::string& step)
    {
        const std::string data = appData + "-fresh";
        const std::string freshFolder = Prepare(data, zvtest::FreePort());
        EXPECT_EQ(Sql(".backup '" + freshFolder + "/ZVServer2.sdb'"), "");
        if (!freshDesktop)
            freshDesktop = std::make_unique<Desktop>(GetParam().first, GetParam().second);
        EXPECT_TRUE(freshDesktop->ok()) << "Xvfb or openbox did not start";
        auto program = Start(*freshDesktop, data);
        EXPECT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << Tail(program->output());
        const Operator fresh(*freshDesktop, *program, std::string());
        fresh.OpenStatistic();
        const Standings s = fresh.Export(data + "/exports/" + step);
        Stop(*program);
        return s;
    }

    std::string source, shots, folder, file;
    std::unique_ptr<Desktop> freshDesktop;
};

TEST_P(StandingsProgram, TheStandingsFollowTheStoredRows)
{
    Desktop desktop(GetParam().first, GetParam().second);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto program = Start(desktop, appData);
    ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << Tail(program->output());
    const Operator op(desktop, *program, shots);
    const std::string exports = appData + "/exports/";

    // The hand-scored tournament imported the operator's way: the audit
    // pass the import asks for puts its four games into the statistic the
    // schedule names, and the standings are the hand-written ones.
    const size_t mark = program->output().size();
    ASSERT_NO_FATAL_FAILURE(op.ImportQuizzes(source + "/tests/standings/data/tournament.csv"));
    ASSERT_TRUE(PassAfter(*program, mark)) << Tail(program->output());
    ASSERT_EQ(Sql("select tdrri, round from games where tdrri > 1 order by tdrri;"),
              "2|Round 1\n3|Round 2\n4|Round 3\n5|Round 4\n");
    op.OpenStatistic();
    const Standings imported = op.Export(exports + "imported", "export_box");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string golden = source + "/tests/standings/golden/";
    ASSERT_EQ(imported,
              (Standings{zvtest::FileBytes(golden + "team.csv"), zvtest::FileBytes(golden + "individual.csv")}));

    // Network -> On, for the station.
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kNetwork, {"End", "Up", "Return"}));

    // Another process re-codes a correct answer of game 2 as an error;
    // then the station's next event (a question of game 5 without a jump)
    // asks for an audit pass, and the standings shown after it hold the
    // re-coded row.
    ASSERT_EQ(Sql("update quiz set event = 'TE' where tdrri = 2 and question = 4 and event = 'TC';"
                  "select changes();"),
              "1\n");
    ASSERT_NO_FATAL_FAILURE(Send(*program, {{2, 0, "", 0, 0, "NJ"}}));
    const Standings afterPass = op.Export(exports + "pass");
    EXPECT_NE(afterPass.team, imported.team);
    EXPECT_EQ(afterPass, Fresh("pass"));

    // Which quizzer answered a question of game 3, re-coded in place;
    // no event asks for a pass: Force Recalc on the statistic's menu
    // (title, Force Recalc, Delete, Properties) brings it to the standings.
    ASSERT_EQ(Sql("update quiz set quizzer = 1 where tdrri = 3 and question = 2 and event = 'TC';"
                  "select changes();"),
              "1\n");
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kStatistic, {"End", "Up", "Up", "Return"}, "stats_menu"));
    const Standings recalculated = op.Export(exports + "recalc");
    EXPECT_NE(recalculated.individual, afterPass.individual);
    EXPECT_EQ(recalculated, Fresh("recalc"));

    // The station ends game 5: no jump on questions 3 to 20.  Once its
    // audit pass has found it finished, the game's result counts.
    ASSERT_NO_FATAL_FAILURE(Send(*program, NoJumps(3, 20)));
    const Standings finished = op.Export(exports + "finished");
    EXPECT_NE(finished.team, recalculated.team);

    // Delete Quiz on game 5 (the quiz list's fourth row) in the
    // Quizzes view: its popup (title, Audit, Delete, Scoresheet, Resend)
    // and the question answered Yes.  The game's result leaves the
    // standings.
    op.Select(Operator::kQuizzes);
    const std::string main = op.Main();
    int y = 149;   // the fourth row below the column labels
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t clicks = Count(program->output(), "cell right GridEvent - ");
        desktop.X({"xdotool", "mousemove", "--window", main, "250", std::to_string(y), "click", "1"});
        desktop.X({"xdotool", "click", "3"});
        ASSERT_TRUE(Eventually([&] { return Count(program->output(), "cell right GridEvent - ") > clicks; }, 30s));
        const std::string out = program->output();
        const int row = std::atoi(out.c_str() + out.rfind("cell right GridEvent - ") + 23);
        ASSERT_NE(op.WaitMenu(), 0u);
        if (row == 3)
            break;
        op.Keys({"Escape"});
        ASSERT_TRUE(op.NoMenu());
        y += (3 - row) * 25;
    }
    op.Screen("quizzes_menu");
    op.Keys({"End", "Up", "Up", "Return"});
    const std::string question = desktop.WaitWindow("^Delete Quiz$", 30s);
    ASSERT_FALSE(question.empty()) << "no question after Delete";
    op.Screen("delete_question");
    desktop.X({"xdotool", "windowactivate", "--sync", question});
    op.Keys({"alt+y"});
    ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Delete Quiz$").empty(); }, 30s));
    ASSERT_TRUE(Eventually([&] { return Sql("select count(*) from quiz where tdrri = 5;") == "0\n"; }, 30s));
    EXPECT_EQ(Sql("select tdrri from games where tdrri > 1 order by tdrri;"), "2\n3\n4\n");
    EXPECT_EQ(Sql("select tdrri from statitems order by tdrri;"), "-1\n2\n3\n4\n");
    const Standings deleted = op.Export(exports + "deleted");
    EXPECT_NE(deleted.team, finished.team);
    EXPECT_EQ(deleted, Fresh("deleted"));

    // The station plays Round 4 again with another quizzer, to the end: a
    // new game takes number 5, its audit pass puts it into the statistic,
    // and the standings hold its own result.
    std::vector<Event> again = {{1, 0, "Nazarene", 0, 0, "RM"}, {1, 1, "Lions", 0, 0, "TN"},
                                {1, 2, "Nia New", 0, 0, "QN"},  {1, 3, "Eagles", 1, 1, "TN"},
                                {1, 4, "Quizzer Two", 1, 0, "QN"}, {1, 5, "", 0, 0, "TC"},
                                {2, 0, "", 1, 0, "TE"},         {3, 0, "", 0, 0, "TC"}};
    for (const Event& e : NoJumps(4, 20))
        again.push_back(e);
    ASSERT_NO_FATAL_FAILURE(Send(*program, again));
    EXPECT_EQ(Sql("select tdrri, key4server from games where round = 'Round 4';"), "5|ROOM-1\n");
    EXPECT_EQ(Sql("select tdrri from statitems order by tdrri;"), "-1\n2\n3\n4\n5\n");
    const Standings replayed = op.Export(exports + "replayed");
    EXPECT_NE(replayed.individual.find("\"Nia New\",\"Lions\""), std::string::npos) << replayed;
    EXPECT_NE(replayed.team, finished.team);
    EXPECT_EQ(replayed, Fresh("replayed"));
    Stop(*program);
}

INSTANTIATE_TEST_SUITE_P(Screens, StandingsProgram, zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
