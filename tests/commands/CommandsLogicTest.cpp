// Which cells of a report row the commands read, and the quizzes in which
// selected teams met.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "TournamentCommandsLogic.h"

using namespace commands;

namespace {

// A row whose cell c reads "c<c>".
wxString Cell(int c) { return wxString::Format("c%d", c); }

// Only rows below the count of 6 are asked, so 7 is dropped. The result is ascending, and zero
// rows give an empty list even with an always-true test.
TEST(CommandsLogic, SelectedRowsAreThoseWithColumnZeroSelectedInOrder)
{
    const std::set<int> selected = {4, 1, 7};
    EXPECT_EQ(SelectedRows(6, [&](int r) { return selected.count(r) > 0; }), (std::vector<int>{1, 4}));
    EXPECT_TRUE(SelectedRows(0, [](int) { return true; }).empty());
}

TEST(CommandsLogic, QuizNamesComeFromTheReportsOwnColumns)
{
    struct Case { int kind; bool found; const char* first; const char* last; };
    // Kind 5 reads the tournament to the round from cells 0 to 3, and kind 2 reads them from cells
    // 2 to 5. Kinds 7, 10 and 4 find no quiz and leave every name empty.
    for (const Case& c : {Case{5, true, "c0", "c3"}, Case{2, true, "c2", "c5"}, Case{7, false, "", ""},
                          Case{10, false, "", ""}, Case{4, false, "", ""}}) {
        QuizNames q;
        EXPECT_EQ(QuizOfRow(c.kind, Cell, q), c.found) << c.kind;
        EXPECT_EQ(q.tournament, c.first) << c.kind;
        EXPECT_EQ(q.round, c.last) << c.kind;
        if (c.found) {
            // Joining division and room checks both middle cells in one comparison: c1c2 for kind
            // 5, c3c4 for kind 2.
            EXPECT_EQ(q.division + q.room, c.kind == 5 ? "c1c2" : "c3c4");
        }
    }
}

TEST(CommandsLogic, RenameSetUpByViewKind)
{
    struct Case { int kind; const char* title; const char* team; const char* quizzer; };
    // Kind 10 renames a team from cell 1. Kinds 21 and 22 rename a quizzer from cell 1 of team
    // cell 2. Other kinds give an empty title, so no rename is offered.
    for (const Case& c : {Case{10, "Team Rename", "c1", ""}, Case{21, "Quizzer Rename", "c2", "c1"},
                          Case{22, "Quizzer Rename", "c2", "c1"}, Case{5, "", "", ""}, Case{24, "", "", ""}}) {
        const RenameSetup s = RenameSetupFor(c.kind, Cell);
        EXPECT_EQ(s.title, c.title) << c.kind;
        EXPECT_EQ(s.oldTeam, c.team) << c.kind;
        EXPECT_EQ(s.oldQuizzer, c.quizzer) << c.kind;
    }
}

TEST(CommandsLogic, TeamsOfStandingsRows)
{
    // "Score Sheets": team and quizzer.
    struct Case { int kind; bool found; const char* team; const char* quizzer; };
    // The same columns as rename, and kinds 24 and 5 find nothing.
    for (const Case& c : {Case{10, true, "c1", ""}, Case{21, true, "c2", "c1"}, Case{22, true, "c2", "c1"},
                          Case{24, false, "", ""}, Case{5, false, "", ""}}) {
        wxString team, quizzer;
        EXPECT_EQ(TeamAndQuizzerOfRow(c.kind, Cell, team, quizzer), c.found) << c.kind;
        EXPECT_EQ(team, c.team) << c.kind;
        EXPECT_EQ(quizzer, c.quizzer) << c.kind;
    }
    // "Selected only": the individual standings by round add nothing.
    struct Pick { int kind; bool found; const char* team; };
    // Kind 22 is refused here although TeamAndQuizzerOfRow accepts it.
    for (const Pick& c : {Pick{10, true, "c1"}, Pick{21, true, "c2"}, Pick{22, false, ""}, Pick{24, false, ""}}) {
        wxString team;
        EXPECT_EQ(TeamOfSelectedRow(c.kind, Cell, team), c.found) << c.kind;
        EXPECT_EQ(team, c.team) << c.kind;
    }
}

TEST(CommandsLogic, QuizzesWhereTeamsMetOncePerPair)
{
    // Quiz 10: A, B, C; quiz 11: A, B; quiz 12: B, C; quiz 13: A alone.
    const std::map<int, std::set<wxString>> teams = {
        {10, {"A", "B", "C"}}, {11, {"A", "B"}}, {12, {"B", "C"}}, {13, {"A"}}};
    // at() would throw on an unknown quiz, so only the quizzes listed below may be asked.
    auto has = [&](int quiz, const wxString& team) { return teams.at(quiz).count(team) > 0; };
    auto names = [](std::initializer_list<const char*> list) {
        wxArrayString out;
        for (const char* n : list)
            out.Add(n);
        return out;
    };
    const std::vector<int> quizzes = {10, 11, 12, 13};
    struct Case { wxArrayString teams; std::vector<int> met; };
    // With A, B and C, quiz 10 appears once for each of the pairs AB, AC and BC, 11 for AB and 12
    // for BC. The order of the names does not matter. Quiz 13 never appears, and fewer than two
    // teams give nothing.
    for (const Case& c : {Case{names({"A", "B"}), {10, 11}}, Case{names({"A", "B", "C"}), {10, 10, 10, 11, 12}},
                          Case{names({"C", "A"}), {10}}, Case{names({"A"}), {}}, Case{names({}), {}}})
        EXPECT_EQ(QuizzesWhereTeamsMet(quizzes, c.teams, has), c.met) << c.teams.size();
}

TEST(CommandsLogic, StandingsExportTexts)
{
    EXPECT_STREQ(TextsOf(Standings::IndividualByRound).fileName, "IndividualStatsByRound");
    // The by-round individual export reuses the individual export's done text.
    EXPECT_STREQ(TextsOf(Standings::IndividualByRound).doneText, TextsOf(Standings::Individual).doneText);
    EXPECT_STREQ(TextsOf(Standings::TeamByRound).overwriteCaption, "Export Team Round stats");
    EXPECT_STREQ(TextsOf(Standings::TeamByRound).doneCaption, "Export Team Stats");
    // The filters come in the order CSV, HTML, TXT, so filter index 1 is HTML.
    EXPECT_STREQ(TextsOf(Standings::Team).wildcard,
                 "Team Stat CSV Files (*.csv)|*.csv|Team Stat Html (*.html)|*.html|Team Stat Txt (*.txt)|*.txt");
    EXPECT_STREQ(TextsOf(Standings::Individual).wildcard,
                 "Individual Stat CSV Files (*.csv)|*.csv|Individual Stat Html (*.html)|*.html|Individual Stat Txt "
                 "(*.txt)|*.txt");
}

} // namespace
