// The standings of the built program follow the rows stored in its file,
// as an operator sees them: the statistic's team and individual standings
// exported from the main window (keys and clicks under a window manager)
// while another process re-codes rows in place with sqlite3, a station
// sends score events, and the operator forces a recalculation and deletes
// a quiz.  The first exports, from the statistic's Quizzes node before its
// standings were ever shown, are the hand-written standings of the imported
// tournament; after each change the exports are compared byte for byte with
// those of a program started afresh on a copy of the same file.  An export
// without a chosen statistic says which node to choose; File -> New and
// File -> Open each audit the opened file's games, and File -> "(default)"
// opens the file the program started on.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "OperatedProgram.h"

namespace {

using namespace standings_program;
using zvtest::NoJumps;
using zvtest::Occurrences;

class StandingsProgram : public OperatedProgram, public ::testing::WithParamInterface<std::pair<int, int>>
{
public:
    StandingsProgram() : OperatedProgram(GetParam()) {}
};

TEST_P(StandingsProgram, TheStandingsFollowTheStoredRows)
{
    Desktop desktop(GetParam().first, GetParam().second);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto program = Start(desktop, appData);
    ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << OutputTail(program->output());
    const Operator op(desktop, *program, shots);
    const std::string exports = appData + "/exports/";

    // The hand-scored tournament imported the operator's way: the audit
    // pass the import asks for puts its four games into the statistic the
    // schedule names, and the standings are the hand-written ones.
    const size_t mark = program->output().size();
    ASSERT_NO_FATAL_FAILURE(op.ImportQuizzes(source + "/tests/standings/data/tournament.csv"));
    ASSERT_TRUE(PassAfter(*program, mark)) << OutputTail(program->output());
    ASSERT_EQ(Sql("select tdrri, round from games where tdrri > 1 order by tdrri;"),
              "2|Round 1\n3|Round 2\n4|Round 3\n5|Round 4\n");
    // Exported from the statistic's Quizzes node before anything showed its
    // standings: the exports calculate it first.
    op.OpenStatistic();
    const Standings imported = op.Export(exports + "imported", "export_box", Operator::kStatisticQuizzes);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string golden = source + "/tests/standings/golden/";
    ASSERT_EQ(imported,
              (Standings{zvtest::FileBytes(golden + "team.csv"), zvtest::FileBytes(golden + "individual.csv")}));

    // Network -> On, for the station.
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kNetwork, {"End", "Up", "Return"}));

    // Another process re-codes a correct answer of game 2 as an error;
    // then the station's next event (a question of game 5 without a jump)
    // asks for an audit pass, and the standings exported after it, again
    // from the Quizzes node, hold the re-coded row.
    ASSERT_EQ(Sql("update quiz set event = 'TE' where tdrri = 2 and question = 4 and event = 'TC';"
                  "select changes();"),
              "1\n");
    ASSERT_NO_FATAL_FAILURE(Send(*program, {{2, 0, "", 0, 0, "NJ"}}));
    const Standings afterPass = op.Export(exports + "pass", std::string(), Operator::kStatisticQuizzes);
    EXPECT_NE(afterPass.team, imported.team);
    Standings freshPass;
    ASSERT_NO_FATAL_FAILURE(Fresh("pass", &freshPass));
    EXPECT_EQ(afterPass, freshPass);

    // Which quizzer answered a question of game 3, re-coded in place;
    // no event asks for a pass: Force Recalc on the statistic's menu
    // (title, Force Recalc, Delete, Properties) brings it to the standings.
    ASSERT_EQ(Sql("update quiz set quizzer = 1 where tdrri = 3 and question = 2 and event = 'TC';"
                  "select changes();"),
              "1\n");
    ASSERT_NO_FATAL_FAILURE(op.NodeMenu(Operator::kStatistic, {"End", "Up", "Up", "Return"}, "stats_menu"));
    const Standings recalculated = op.Export(exports + "recalc");
    EXPECT_NE(recalculated.individual, afterPass.individual);
    Standings freshRecalc;
    ASSERT_NO_FATAL_FAILURE(Fresh("recalc", &freshRecalc));
    EXPECT_EQ(recalculated, freshRecalc);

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
        const size_t clicks = Occurrences(program->output(), "cell right GridEvent - ");
        desktop.X({"xdotool", "mousemove", "--window", main, "250", std::to_string(y), "click", "1"});
        desktop.X({"xdotool", "click", "3"});
        ASSERT_TRUE(Eventually([&] { return Occurrences(program->output(), "cell right GridEvent - ") > clicks; }, 30s));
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
    Standings freshDeleted;
    ASSERT_NO_FATAL_FAILURE(Fresh("deleted", &freshDeleted));
    EXPECT_EQ(deleted, freshDeleted);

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
    Standings freshReplayed;
    ASSERT_NO_FATAL_FAILURE(Fresh("replayed", &freshReplayed));
    EXPECT_EQ(replayed, freshReplayed);
    Stop(*program);
}

// The standings exports of the menu bar with no statistic's report node
// chosen: the Quizzes node, or the node of the statistic "Prelims" reached
// by keys over the nodes of "Finals" after Finals' team standings were on
// show.  No statistic, so no file is asked for and none is written (not the
// standings shown before either); the command's box names the node to
// choose instead.
TEST_P(StandingsProgram, AnExportWithoutAChosenStatisticSaysWhichNodeToChoose)
{
    ASSERT_EQ(Sql("insert into statitems values ('Finals', -1);"), "");
    Desktop desktop(GetParam().first, GetParam().second);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto program = Start(desktop, appData);
    ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << OutputTail(program->output());
    const Operator op(desktop, *program, shots);
    // "Stats" and its first statistic, "Finals", opened: Finals' team
    // standings at step 12, its last node (Properties) at 16, "Prelims" at
    // 17.
    op.OpenStatistic();
    const struct {
        int steps;
        const char* name;
    } nodes[] = {{Operator::kQuizzes, "quizzes"}, {17, "other_statistic"}};
    const struct {
        int item;
        const char* box;
        const char* shot;
    } exports[] = {{5, "Export Team Stats", "team_box"}, {6, "Export Individual Stats", "individual_box"}};
    for (const auto& n : nodes) {
        for (const auto& e : exports) {
            SCOPED_TRACE(std::string(n.name) + ": " + e.box);
            op.Select(Operator::kTeamStandings);
            op.Select(n.steps);
            ASSERT_NO_FATAL_FAILURE(op.ExportImportMenu(e.item));
            ASSERT_NO_FATAL_FAILURE(op.CloseBox(e.box, std::string("no_statistic_") + n.name + "_" + e.shot));
            EXPECT_TRUE(desktop.Windows("^Select a file$").empty()) << "a file dialog after the box";
        }
    }
    EXPECT_EQ(program->output().find("Exporting "), std::string::npos) << OutputTail(program->output());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(appData))
        EXPECT_EQ(entry.path().filename().string().find("Stats"), std::string::npos) << entry.path();
    Stop(*program);
}

// The hand-scored tournament's quiz-export lines as rows of a tournament
// file: a games row for each game (numbered from 2 as they first come,
// under the line's key) and a quiz row for each event.  The lines' fields
// are SQL literals as they stand.
std::string TournamentRows(const std::string& csvPath)
{
    std::ifstream csv(csvPath);
    std::map<std::string, int> games;
    std::string sql;
    for (std::string line; std::getline(csv, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> f(1);
        bool quoted = false;
        for (char c : line) {
            // A doubled quote inside a text turns twice: still inside.
            if (c == '\'')
                quoted = !quoted;
            if (c == ',' && !quoted)
                f.emplace_back();
            else
                f.back() += c;
        }
        if (f.size() != 14)
            return "bad line: " + line;
        const std::string game = f[1] + "," + f[2] + "," + f[3] + "," + f[4];
        auto [at, added] = games.emplace(game, static_cast<int>(games.size()) + 2);
        const std::string tdrri = std::to_string(at->second);
        if (added)
            sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values (" + game +
                   "," + tdrri + ",'N'," + f[0] + ");\n";
        sql += "insert into quiz values (" + tdrri;
        for (size_t i = 5; i < 14; ++i)
            sql += "," + f[i];
        sql += ",'');\n";
    }
    return sql;
}

// The program started on a file with stored games audits them at start-up.
// File -> New and File -> Open each ask for an audit pass the same way, with
// no station event and no import: the log shows a pass after each file is
// opened, and the Quizzes report on show, without a click, comes to show
// for the file opened again what it showed after start-up's pass (each
// game's question, Done and DataOk as audited), not the unaudited question
// 0, N, N.  After another file, File -> "(default)" opens the file the
// program started on, without a question.
TEST_P(StandingsProgram, OpeningAFileAuditsItsGames)
{
    ASSERT_EQ(Sql(TournamentRows(source + "/tests/standings/data/tournament.csv") +
                  "select count(*) from games where tdrri > 1;"),
              "4\n");
    Desktop desktop(GetParam().first, GetParam().second);
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    auto program = Start(desktop, appData);
    ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << OutputTail(program->output());
    const Operator op(desktop, *program, shots);
    const auto log = [&] { return program->output(); };

    // The report as the main window shows it, raised over the room window:
    // the grid's pane, right of the splitter, down to above the status bar
    // (whose idle count never stops changing).  The pane starts where the
    // grid's empty white below the rows ends, going left.
    const auto report = [&] {
        const std::string main = op.Main();
        desktop.X({"xdotool", "windowactivate", "--sync", main});
        const Desktop::Box box = desktop.Geometry(main);
        const wxImage screen = zvtest::GrabScreen(desktop.name());
        const wxRect shown =
            wxRect(box.x, box.y, box.width, box.height - 40).Intersect(wxRect(screen.GetSize()));
        if (shown.GetWidth() < 20 || shown.GetHeight() < 20)
            return wxImage();
        const wxImage window = screen.GetSubImage(shown);
        const int y = window.GetHeight() - 10;
        const auto white = [&](int x) {
            return window.GetRed(x, y) == 255 && window.GetGreen(x, y) == 255 && window.GetBlue(x, y) == 255;
        };
        int left = window.GetWidth() - 5;
        while (left > 0 && white(left - 1))
            --left;
        // No pane that wide: the grid is not on show.
        if (left > window.GetWidth() / 2)
            return wxImage();
        return window.GetSubImage(wxRect(left, 0, window.GetWidth() - left, window.GetHeight()));
    };
    const auto same = [](const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3L * a.GetWidth() * a.GetHeight(), b.GetData());
    };
    // The report once two looks in a row agree.
    const auto settled = [&] {
        wxImage last, now = report();
        EXPECT_TRUE(Eventually([&] {
            last = now;
            now = report();
            return same(last, now);
        }, 30s));
        return now;
    };
    op.Select(Operator::kQuizzes);
    const wxImage audited = settled();
    ASSERT_TRUE(audited.IsOk()) << "no Quizzes report on show";
    op.Screen("quizzes_at_start");

    // The file opened (logged after from), then a pass that begins after it.
    const auto passAfterOpening = [&](const std::string& path, size_t from) {
        size_t opened = std::string::npos;
        ASSERT_TRUE(Eventually([&] {
            opened = log().find("Opening Database file: " + path, from);
            return opened != std::string::npos;
        }, 60s)) << OutputTail(log());
        ASSERT_TRUE(PassAfter(*program, opened)) << OutputTail(log());
    };

    // The item that many steps down the File menu: New, Open, Close,
    // "(default)" (the separator is passed over).
    const auto fileMenuItem = [&](int item) {
        unsigned long fileMenu = 0;
        for (int attempt = 0; attempt < 5 && fileMenu == 0; ++attempt) {
            desktop.X({"xdotool", "windowactivate", "--sync", op.Main()});
            op.Keys({"F10"});
            fileMenu = op.WaitMenu();
        }
        ASSERT_NE(fileMenu, 0u) << "no File menu";
        std::vector<std::string> keys(static_cast<size_t>(item), "Down");
        keys.push_back("Return");
        op.Keys(keys);
        ASSERT_TRUE(op.NoMenu());
    };

    // File -> New: a file of its own name, made when the box asks.
    const std::string blank = appData + "/other.sdb";
    size_t mark = log().size();
    ASSERT_NO_FATAL_FAILURE(fileMenuItem(1));
    ASSERT_NO_FATAL_FAILURE(op.ChooseFile(blank, true));
    ASSERT_NO_FATAL_FAILURE(op.CloseBox("Open Quiz Database"));
    ASSERT_NO_FATAL_FAILURE(passAfterOpening(blank, mark));

    // File -> Open of the tournament again: with the Quizzes node still
    // chosen and nothing clicked, the report shown comes to be the same as
    // after start-up's pass once the opened file's pass is done.
    mark = log().size();
    ASSERT_EQ(desktop.OpenFileFromMainWindow(file), "");
    ASSERT_NO_FATAL_FAILURE(passAfterOpening(file, mark));
    wxImage reopened;
    EXPECT_TRUE(Eventually([&] {
        reopened = report();
        return same(reopened, audited);
    }, 60s)) << "the Quizzes report differs from start-up's: " << reopened.GetWidth() << "x" << reopened.GetHeight()
             << " against " << audited.GetWidth() << "x" << audited.GetHeight();
    op.Screen("quizzes_after_open");

    // File -> Open of the other file, then File -> "(default)": the file
    // the program started on opens again, with no question, and the report
    // shows its audited games again.
    mark = log().size();
    ASSERT_EQ(desktop.OpenFileFromMainWindow(blank), "");
    ASSERT_NO_FATAL_FAILURE(passAfterOpening(blank, mark));
    mark = log().size();
    ASSERT_NO_FATAL_FAILURE(fileMenuItem(4));
    ASSERT_NO_FATAL_FAILURE(passAfterOpening(file, mark));
    EXPECT_TRUE(desktop.Windows("^Open Quiz Database$").empty()) << "a box after File -> (default)";
    EXPECT_FALSE(desktop.WaitWindow("^Zorvane Server : ZVServer2$", 30s).empty());
    wxImage byDefault;
    EXPECT_TRUE(Eventually([&] {
        byDefault = report();
        return same(byDefault, audited);
    }, 60s)) << "the Quizzes report differs from start-up's after File -> (default)";
    op.Screen("quizzes_after_default");
    Stop(*program);
}

INSTANTIATE_TEST_SUITE_P(Screens, StandingsProgram, zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
