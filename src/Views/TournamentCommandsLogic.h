// The rules of the main window's commands that need no window: which grid
// cells name a quiz, a team or a quizzer in each report, the rename
// dialog's set-up, and the list of quizzes in which selected teams met.
// The handlers call these; tests call them without a display.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace commands {

// The cells of one grid row, by column.
using RowCells = std::function<wxString(int column)>;

// The grid rows whose column 0 is selected, in row order.
std::vector<int> SelectedRows(int rowCount, const std::function<bool(int row)>& columnZeroSelected);

struct QuizNames {
    wxString tournament, division, room, round;
};

// The quiz a row names: columns 0..3 in the quizzes report (kind 5), 2..5
// in the room-status report (kind 2); false in any other report.
bool QuizOfRow(int viewKind, const RowCells& row, QuizNames& quiz);

struct RenameSetup {
    wxString title;
    wxString oldTeam;
    wxString oldQuizzer;
};

// Team standings (10): "Team Rename" with the team of column 1; individual
// standings (21, 22): "Quizzer Rename" with the quizzer of column 1 and the
// team of column 2; any other report: everything empty.
RenameSetup RenameSetupFor(int viewKind, const RowCells& row);

// The team and quizzer a standings row names for "Score Sheets": kind 10
// the team of column 1 (no quizzer); kinds 21 and 22 the quizzer of
// column 1 and the team of column 2.  False for other kinds.
bool TeamAndQuizzerOfRow(int viewKind, const RowCells& row, wxString& team, wxString& quizzer);

// The team a selected row adds for "Score Sheet (selected only)": column 1
// in the team standings (10), column 2 in the individual standings (21);
// false in any other report (the by-round reports included).
bool TeamOfSelectedRow(int viewKind, const RowCells& row, wxString& team);

// The quizzes in which the named teams met, one entry per pair j < k that
// both took part: a quiz where three of them met comes three times.
// quizzes in the statistic's order; hasTeam(quiz, team).
std::vector<int> QuizzesWhereTeamsMet(const std::vector<int>& quizzes, const wxArrayString& teams,
                                      const std::function<bool(int quiz, const wxString& team)>& hasTeam);

// The nodes under each statistic in the main window's tree, in order, as
// the tree shows them.
inline constexpr std::array<const char*, 7> kStatisticNodes = {
    "Quizzes", "Schedule", "Team", "Team (by Round)", "Individual", "Individual(by Round)", "Summary"};

// The texts of one standings export command.
struct StandingsTexts {
    const char* wildcard;
    const char* fileName;
    const char* logText;         // one %s: the path
    const char* overwriteCaption;
    const char* doneText;        // one %d: whole seconds
    const char* doneCaption;
    const char* treeNode;        // the statistic's node whose standings it writes
};

enum class Standings { Team, TeamByRound, Individual, IndividualByRound };
const StandingsTexts& TextsOf(Standings which);

} // namespace commands
