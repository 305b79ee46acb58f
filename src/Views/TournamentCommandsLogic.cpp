/*
 * Pure rules for the main window's commands, kept apart from any window so they can run without a
 * display. Each function reads a grid row only through a RowCells callback, so the handlers pass a
 * lambda over the grid and tests can pass a table of strings. The report kind picks which columns
 * name a quiz, a team or a quizzer; the by-round reports are treated differently by different
 * functions. TextsOf holds the fixed texts for each standings export, tied to the statistic tree
 * nodes by index.
 */
#include "TournamentCommandsLogic.h"

namespace commands {

// Asks the predicate once for each row from 0 to rowCount - 1; a rowCount of 0 or less gives an
// empty list.
std::vector<int> SelectedRows(int rowCount, const std::function<bool(int row)>& columnZeroSelected)
{
    std::vector<int> rows;
    for (int r = 0; r < rowCount; ++r)
        if (columnZeroSelected(r))
            rows.push_back(r);
    return rows;
}

// Only the offset of the first column differs between the two reports: for kind 2 the quiz is read
// from columns 2, 3, 4 and 5 as tournament, division, room and round.
bool QuizOfRow(int viewKind, const RowCells& row, QuizNames& quiz)
{
    int first;
    if (viewKind == 5)
        first = 0;
    else if (viewKind == 2)
        first = 2;
    else
        return false;
    // The four cells go to QuizNames in member order, so the columns must keep the order
    // tournament, division, room, round.
    quiz = {row(first), row(first + 1), row(first + 2), row(first + 3)};
    return true;
}

RenameSetup RenameSetupFor(int viewKind, const RowCells& row)
{
    if (viewKind == 10)
        return {"Team Rename", row(1), wxString()};
    if (viewKind == 21 || viewKind == 22)
        return {"Quizzer Rename", row(2), row(1)};
    return {};
}

// Kind 22 is accepted here but not by TeamOfSelectedRow, so a by-round individual row can open
// score sheets but cannot join a selected-only series.
bool TeamAndQuizzerOfRow(int viewKind, const RowCells& row, wxString& team, wxString& quizzer)
{
    if (viewKind == 10) {
        team = row(1);
        quizzer.clear();
        return true;
    }
    if (viewKind == 21 || viewKind == 22) {
        quizzer = row(1);
        team = row(2);
        return true;
    }
    return false;
}

bool TeamOfSelectedRow(int viewKind, const RowCells& row, wxString& team)
{
    if (viewKind == 10)
        team = row(1);
    else if (viewKind == 21)
        team = row(2);
    else
        return false;
    return true;
}

// For each quiz, each team j that took part is paired with every later team k. With teams A, B and
// C all in quiz 7, the pairs A-B, A-C and B-C each add 7, so 7 appears three times. The test j + 1
// < count also keeps the unsigned index from wrapping when teams is empty, so fewer than two teams
// always give an empty list.
std::vector<int> QuizzesWhereTeamsMet(const std::vector<int>& quizzes, const wxArrayString& teams,
                                      const std::function<bool(int quiz, const wxString& team)>& hasTeam)
{
    std::vector<int> met;
    const size_t count = teams.size();
    for (int quiz : quizzes)
        for (size_t j = 0; j + 1 < count; ++j) {
            if (!hasTeam(quiz, teams[j]))
                continue;
            for (size_t k = j + 1; k < count; ++k)
                if (hasTeam(quiz, teams[k]))
                    met.push_back(quiz);
        }
    return met;
}

// The array is indexed by the enum's underlying value, so its entries must stay in the order Team,
// TeamByRound, Individual, IndividualByRound; each takes tree node 2 to 5 of kStatisticNodes in
// the same order.
const StandingsTexts& TextsOf(Standings which)
{
    static const char* const team =
        "Team Stat CSV Files (*.csv)|*.csv|Team Stat Html (*.html)|*.html|Team Stat Txt (*.txt)|*.txt";
    static const char* const individual = "Individual Stat CSV Files (*.csv)|*.csv|Individual Stat Html "
                                          "(*.html)|*.html|Individual Stat Txt (*.txt)|*.txt";
    static const StandingsTexts texts[] = {
        {team, "TeamStats", "Exporting team stats to a csv/txt/html file: %s", "Export Team stats",
         "Team statistics were exported in %d seconds!", "Export Team Stats", kStatisticNodes[2]},
        {team, "TeamStats", "Exporting team Round stats to a csv/txt/html file: %s", "Export Team Round stats",
         "Team Round statistics were exported in %d seconds!", "Export Team Stats", kStatisticNodes[3]},
        {individual, "IndividualStats", "Exporting individual stats to a csv/txt/html file: %s",
         "Export Individual stats", "Individual statistics were exported in %d seconds!", "Export Individual Stats",
         kStatisticNodes[4]},
        {individual, "IndividualStatsByRound", "Exporting individual stats to a csv/txt/html file: %s",
         "Export Individual stats", "Individual statistics were exported in %d seconds!", "Export Individual Stats",
         kStatisticNodes[5]},
    };
    return texts[static_cast<int>(which)];
}

} // namespace commands
