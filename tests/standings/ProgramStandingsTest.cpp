// The standings of the built program follow the rows stored in its file,
// as an operator sees them: the statistic's team and individual standings
// exported from the main window (keys and clicks under a window manager)
// while another process re-codes rows in place with sqlite3, a station
// sends score events, and the operator forces a recalculation and deletes
// a quiz.  The first exports are the hand-written standings of the imported
// tournament; after each change the exports are compared byte for byte with
// those of a program started afresh on a copy of the same file.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
