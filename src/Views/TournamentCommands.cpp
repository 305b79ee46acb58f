// The main window's administration commands: buildings and rooms,
// statistics, quiz selection, audit, deletion and resend, rename, the
// property and schedule dialogs, the network switch and test data.  Each
// asks the operator where needed, calls one controller or registry
// operation and refreshes the tree or the grid.
#include <wx/grid.h>

#include "AppValues.h"
#include "BldgInfo.h"
#include "Database.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentCommandsAsk.h"
#include "TournamentCommandsLogic.h"
#include "TournamentController.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"

using commands::AskText;
using commands::AskYesNo;

namespace {

// Reads the row's cells from the grid when called, not when made, and keeps the raw grid pointer.
commands::RowCells CellsOf(wxGrid* grid, int row)
{
    return [grid, row](int column) { return grid->GetCellValue(row, column); };
}

} // namespace

std::vector<int> TournamentView::SelectedRows() const
{
    // A row counts as selected when its first cell is in the grid's selection.
    return commands::SelectedRows(grid_->GetNumberRows(), [this](int row) { return grid_->IsInSelection(row, 0); });
}

bool TournamentView::SelectedBuilding(wxString& building, wxString& room) const
{
    // Answers whether the selected tree item is a building or room; the slot is not used.
    int slot = 0;
    return BldgInfo::FindByTreeItem(GetSelectedTreeItem().GetID(), building, room, slot);
}

bool TournamentView::SelectedStatistic(wxString& name) const
{
    // The node number the lookup gives is not used.
    int node = 0;
    return StatInfo::FindByTreeItem(GetSelectedTreeItem().GetID(), name, node);
}

// ---- buildings and rooms ----------------------------------------------------------

void TournamentView::OnAddBuilding(wxCommandEvent&)
{
    wxString name;
    // A cancelled question changes nothing; after each change the building branch of the tree is
    // rebuilt.
    if (!AskText(this, "Enter the Building's Name (i.e. \"Tolvarn\")", "Enter Building Name", name))
        return;
    theTournamentController->AddBuilding(name);
    tree_->AddBuildingNodes();
}

void TournamentView::OnAddRoom(wxCommandEvent&)
{
    wxString building, room;
    // Needs a building or room selected in the tree; the room found there is not used.
    if (!SelectedBuilding(building, room))
        return;
    wxString name;
    if (!AskText(this, "Enter the Room's Name (i.e. \"Tolvarn 120\")", "Enter Room's Name", name))
        return;
    theTournamentController->AddRoom(building, name);
    tree_->AddBuildingNodes();
}

void TournamentView::OnDeleteBuilding(wxCommandEvent&)
{
    wxString building, room;
    if (!SelectedBuilding(building, room))
        return;
    if (!AskYesNo(this, wxString::Format("Delete \"%s\"?", building), "Delete Building"))
        return;
    theTournamentController->DeleteBuilding(building);
    tree_->AddBuildingNodes();
}

void TournamentView::OnDeleteRoom(wxCommandEvent&)
{
    wxString building, room;
    if (!SelectedBuilding(building, room))
        return;
    if (!AskYesNo(this, wxString::Format("Delete \"%s\" in Building \"%s\"?", room, building), "Delete Room"))
        return;
    theTournamentController->DeleteRoom(building, room);
    tree_->AddBuildingNodes();
}

// With no building selected the dialog opens with an empty name.
void TournamentView::OnBuildingProperties(wxCommandEvent&)
{
    wxString building, room;
    if (!SelectedBuilding(building, room))
        building.clear();
    Dialogs().BuildingProperties(this, building);
}

// ---- statistics ------------------------------------------------------------------------

void TournamentView::OnAddStatistic(wxCommandEvent&)
{
    wxString name;
    if (!AskText(this, "Enter the Statistics Name (i.e. \"Division A Prelims\")", "Enter Stat Name", name))
        return;
    theTournamentController->AddStatistic(name);
    tree_->AddStatisticNodes();
}

void TournamentView::OnDeleteStatistic(wxCommandEvent&)
{
    wxString name;
    if (!SelectedStatistic(name))
        return;
    if (!AskYesNo(this, wxString::Format("Delete \"%s\"?", name), "Delete Statistic"))
        return;
    // The statistic branch is rebuilt after the deletion.
    theTournamentController->DeleteStatistic(name, -1);
    tree_->AddStatisticNodes();
}

void TournamentView::OnStatsProperties(wxCommandEvent&)
{
    wxString name;
    if (!SelectedStatistic(name))
        return;
    Dialogs().StatisticProperties(this, name);
    // Whatever closed the sheet, the standings follow what it may have changed.
    theTournamentController->ForceRecalculation(name);
}

void TournamentView::OnForceRecalc(wxCommandEvent&)
{
    // Does nothing when no statistic is selected.
    wxString name;
    if (SelectedStatistic(name))
        theTournamentController->ForceRecalculation(name);
}

void TournamentView::OnGeneralProperties(wxCommandEvent&) { Dialogs().GeneralProperties(this); }
// About opens the general properties dialog.
void TournamentView::OnAbout(wxCommandEvent& event) { OnGeneralProperties(event); }

// The schedule dialog is one for all three commands: which one opened it is
// not passed on.
void TournamentView::OnAddScheduledQuiz(wxCommandEvent&) { Dialogs().Schedule(this); }
void TournamentView::OnModifyScheduledQuiz(wxCommandEvent&) { Dialogs().Schedule(this); }
void TournamentView::OnDeleteScheduledQuiz(wxCommandEvent&) { Dialogs().Schedule(this); }

// ---- quizzes -----------------------------------------------------------------------------

namespace {

// The game of each selected quizzes-report row that names a stored game.
std::vector<int> SelectedGames(wxGrid* grid, const std::vector<int>& rows)
{
    // Rows are read as quizzes-report rows (kind 5) whatever view is shown; a row naming no stored
    // game is skipped.
    std::vector<int> games;
    for (int row : rows) {
        commands::QuizNames q;
        commands::QuizOfRow(5, CellsOf(grid, row), q);
        if (TDRRInfo* game = TDRRInfo::FindByTDRR(q.tournament, q.division, q.room, q.round))
            games.push_back(game->GetTdrri());
    }
    return games;
}

} // namespace

void TournamentView::ChangeStatisticQuizzes(bool add)
{
    wxString name;
    // Without a selected statistic nothing changes and the quizzes report is refilled with an
    // empty name.
    const bool inStatistic = SelectedStatistic(name);
    if (!inStatistic)
        name.clear();
    if (StatInfo* stat = inStatistic ? StatInfo::Find(name) : nullptr)
        for (int tdrri : SelectedGames(grid_, SelectedRows())) {
            // The statistic and the view's statistic items change together, one game at a time.
            if (add) {
                stat->AddQuiz(tdrri);
                InsertStatItem(name, tdrri);
            } else {
                stat->RemoveQuiz(tdrri);
                DeleteStatItem(name, tdrri);
            }
        }
    FillQuizzes(name);
}

void TournamentView::OnSelectQuiz(wxCommandEvent&) { ChangeStatisticQuizzes(true); }
void TournamentView::OnUnselectQuiz(wxCommandEvent&) { ChangeStatisticQuizzes(false); }

void TournamentView::OnAuditQuiz(wxCommandEvent&)
{
    // Each row is read as a quizzes-report row; the result of QuizOfRow is not checked.
    for (int row : SelectedRows()) {
        commands::QuizNames q;
        commands::QuizOfRow(5, CellsOf(grid_, row), q);
        theTournamentController->AuditQuiz(q.tournament, q.division, q.room, q.round);
    }
    FillQuizzes(wxString());
}

void TournamentView::OnDeleteQuiz(wxCommandEvent&)
{
    // All names first: each deletion changes the registry under the rows.
    std::vector<commands::QuizNames> quizzes;
    for (int row : SelectedRows()) {
        commands::QuizNames q;
        commands::QuizOfRow(5, CellsOf(grid_, row), q);
        quizzes.push_back(q);
    }
    for (const commands::QuizNames& q : quizzes) {
        const wxString question =
            wxString::Format("Do you really want to delete (Tournament: %s Division: %s Room: %s Round: %s)?",
                             q.tournament, q.division, q.room, q.round);
        // A No stops the remaining deletions and skips the refill; quizzes already deleted stay
        // deleted.
        if (!AskYesNo(this, question, "Delete Quiz"))
            return;
        theTournamentController->DeleteQuiz(q.tournament, q.division, q.room, q.round);
    }
    FillQuizzes(wxString());
}

void TournamentView::OnResendQuiz(wxCommandEvent&)
{
    for (int row : SelectedRows()) {
        commands::QuizNames q;
        // Rows are read for the current view kind, and rows QuizOfRow cannot read are skipped; the
        // grid is not refilled.
        if (commands::QuizOfRow(viewKind_, CellsOf(grid_, row), q))
            theTournamentController->RequestQuizResend(q.tournament, q.division, q.room, q.round);
    }
}

void TournamentView::OnRenameTeamOrQuizzer(wxCommandEvent&)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const int kind = viewKind_;
    // Only the first selected row supplies the old team and quizzer names.
    const commands::RenameSetup setup = commands::RenameSetupFor(kind, CellsOf(grid_, rows.front()));
    wxString newQuizzer, newTeam;
    // A cancelled rename changes nothing.
    if (!Dialogs().Rename(this, kind, setup.title, setup.oldTeam, setup.oldQuizzer, newQuizzer, newTeam))
        return;
    const wxString statName = viewName_;
    // The recalculation is forced before the rename.
    theTournamentController->ForceRecalculation(statName);
    theTournamentController->RenameTeamOrQuizzer(statName, setup.oldTeam, setup.oldQuizzer, newTeam, newQuizzer);
    // The rename told the games it could not read; the standings shown
    // again leave out the same ones without a second box.
    const bool tell = tellGamesNotRead_;
    tellGamesNotRead_ = false;
    // Only kinds 10, 21 and 22 are shown again; any other kind keeps the grid as it is.
    switch (kind) {
    case 10:
        SetViewKind(kind, statName);
        FillTeamStats(statName);
        break;
    case 21:
        SetViewKind(kind, statName);
        FillIndividualStats(statName);
        break;
    case 22:
        SetViewKind(kind, statName);
        FillIndividualStatsByRound(statName);
        break;
    default: break;
    }
    // Restored so later refills tell about unread games again.
    tellGamesNotRead_ = tell;
}

// ---- network and test data ----------------------------------------------------------

void TournamentView::OnNetworkOff(wxCommandEvent&)
{
    // The tree's node 0 turns red while the network is off and black when it is on again.
    networkOff = 1;
    tree_->SetNodeColour(0, wxColour("RED"));
}

void TournamentView::OnNetworkOn(wxCommandEvent&)
{
    networkOff = 0;
    tree_->SetNodeColour(0, wxColour("BLACK"));
}

void TournamentView::OnGenerateTestData(wxCommandEvent&)
{
    // Generates only after the operator answers yes.
    if (AskYesNo(this, "Generate test data?", "Test Data"))
        theTournamentController->GenerateTestTournament();
}
