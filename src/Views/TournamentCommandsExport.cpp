// The main window's standings exports and score sheets: the file is chosen
// here, the tournament controller writes it; score sheets are shown one
// modal dialog after another until the operator ends the series.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/utils.h>

#include "LogFile.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentCommandsAsk.h"
#include "TournamentCommandsLogic.h"
#include "TournamentController.h"
#include "TournamentGrid.h"
#include "TournamentView.h"
#include "ZvClock.h"

using commands::Standings;

// Pairs the texts of one standings report with the controller member that writes it; each export
// handler builds one and ExportStandings calls the member through the pointer.
struct TournamentView::StandingsExport {
    Standings which;
    bool (TournamentController::*exporter)(const wxString& statName, const wxString& path, int mode);
};

// Checks that the view has standings, asks for a file, remembers its folder, confirms any
// overwrite, times the controller's export and reports the outcome in one box. Any cancel along
// the way ends the command with nothing written.
void TournamentView::ExportStandings(const StandingsExport& what)
{
    const commands::StandingsTexts& t = commands::TextsOf(what.which);
    // The standings are a statistic's: without one chosen in the tree there
    // is nothing to write, so no file is asked for and the operator is told
    // which node to choose.
    if (!theTournamentController->HasStandings(viewName_)) {
        commands::ShowMessage(this,
                              wxString::Format("No statistic is chosen: nothing was exported.\n"
                                               "Choose a statistic's \"%s\" node under \"Stats\" in the tree first.",
                                               t.treeNode),
                              t.doneCaption, wxOK | wxICON_ERROR | wxCENTRE);
        return;
    }
    // The dialog opens in the command folder with the report's suggested name, for example
    // "TeamStats" for team standings, and offers three filters, CSV, HTML and text, in that order.
    wxFileDialog dialog(this, "Select a file", FileCommandFolder(), t.fileName, t.wildcard, wxFD_SAVE,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The format is the filter picked, whatever extension the name has.
    const int format = dialog.GetFilterIndex();
    const wxString path = commands::ChosenPath(dialog);
    logInfo(ZV_HERE, t.logText, toNarrow(path).c_str());
    // Hidden before the overwrite question and the export, so no box appears while the file dialog
    // is still showing.
    dialog.Hide();
    // The folder is stored even if the operator then declines to overwrite.
    commands::SaveDefaultFolder(wxFileName(path).GetPath());

    // Only an explicit Yes goes on; No leaves the existing file untouched.
    if (wxFileName::FileExists(path) &&
        commands::ShowMessage(this, wxString::Format("%s exists! Overwrite?", path), t.overwriteCaption,
                              wxYES_NO | wxICON_ERROR | wxCENTRE) != wxID_YES)
        return;

    // Only the export itself is timed, in whole seconds: a start of 100 and an end of 103 fill
    // doneText's %d with 3.
    const std::int64_t start = zv::NowSeconds();
    // The member is called on the global controller with the view's statistic name and the filter
    // index as the format.
    const bool written = (theTournamentController->*what.exporter)(viewName_, path, format);
    const std::int64_t end = zv::NowSeconds();
    // The exporter holds nothing any more: the boxes come now.  An export
    // not built gets neither.
    // Standings whose last calculation could not read every game say so.
    const wxString notRead =
        GamesNotReadText(theTournamentController->GamesNotRead(viewName_), "the standings leave them out");
    // Four outcomes: written but missing games gives the not-read text and path; written gives the
    // time and path; not written with a failure text shows that text; not written without one
    // shows no box.
    if (written && !notRead.empty())
        commands::ShowMessage(this, notRead + "\n" + path, t.doneCaption, wxOK | wxICON_ERROR | wxCENTRE);
    else if (written)
        commands::ShowMessage(this, wxString::Format(t.doneText, static_cast<int>(end - start)) + "\n" + path,
                              t.doneCaption, wxOK | wxICON_ERROR | wxCENTRE);
    else if (!theTournamentController->StandingsExportFailure().empty())
        commands::ShowMessage(this, theTournamentController->StandingsExportFailure(), t.doneCaption,
                              wxOK | wxICON_ERROR | wxCENTRE);
}

// The four handlers differ only in the report and the controller member they pass.
void TournamentView::OnExportTeamStats(wxCommandEvent&)
{
    ExportStandings({Standings::Team, &TournamentController::ExportTeamStats});
}

void TournamentView::OnExportTeamStatsByRound(wxCommandEvent&)
{
    ExportStandings({Standings::TeamByRound, &TournamentController::ExportTeamStatsByRound});
}

void TournamentView::OnExportIndividualStats(wxCommandEvent&)
{
    ExportStandings({Standings::Individual, &TournamentController::ExportIndividualStats});
}

void TournamentView::OnExportIndividualStatsByRound(wxCommandEvent&)
{
    ExportStandings({Standings::IndividualByRound, &TournamentController::ExportIndividualStatsByRound});
}

// ---- score sheets --------------------------------------------------------------------

bool TournamentView::ShowScoreSheet(int tdrri)
{
    // Any answer other than cancel continues the series; cancel returns false so the calling loop
    // stops.
    return theTournamentController->PrintScoreSheets(tdrri) != wxID_CANCEL;
}

// For each selected row, a quizzes or room-status row names one quiz and shows its sheet; a
// standings row names a team or quizzer, and every quiz of the view's statistic in which it took
// part is shown. One cancel ends the whole series.
void TournamentView::OnDisplayScoreSheet(wxCommandEvent&)
{
    const int kind = viewKind_;
    for (int row : SelectedRows()) {
        // Reads the cells of this row only, by column, for the logic functions.
        const commands::RowCells cells = [this, row](int column) { return grid_->GetCellValue(row, column); };
        commands::QuizNames q;
        wxString team, quizzer;
        if (commands::QuizOfRow(kind, cells, q)) {
            // A row naming no known game is passed over silently.
            if (TDRRInfo* game = TDRRInfo::FindByTDRR(q.tournament, q.division, q.room, q.round))
                if (!ShowScoreSheet(game->GetTdrri()))
                    return;
        } else if (commands::TeamAndQuizzerOfRow(kind, cells, team, quizzer)) {
            // Without the view's statistic the row is skipped and the next row is tried.
            StatInfo* stat = StatInfo::Find(viewName_);
            if (!stat)
                continue;
            for (int key : stat->GetQuizzes()) {
                TDRRInfo* game = TDRRInfo::Find(key);
                if (game && theTournamentController->QuizHasTeamOrQuizzer(game->GetTdrri(), team, quizzer) &&
                    !ShowScoreSheet(game->GetTdrri()))
                    return;
            }
        }
    }
}

void TournamentView::OnDisplaySelectedScoreSheets(wxCommandEvent&)
{
    wxArrayString teams;
    for (int row : SelectedRows()) {
        wxString team;
        if (commands::TeamOfSelectedRow(viewKind_, [this, row](int c) { return grid_->GetCellValue(row, c); },
                                        team))
            teams.Add(team);
    }
    // Fewer than two teams skips the lookup, so one selected team and a missing statistic both
    // give the same message.
    StatInfo* stat = teams.size() < 2 ? nullptr : StatInfo::Find(viewName_);
    if (!stat) {
        commands::ShowMessage(this, "Select more than one row.", "Display Scoresheets", wxOK | wxCENTRE);
        return;
    }
    // Statistic keys are turned into quiz ids; keys without a game are dropped.
    std::vector<int> quizzes;
    for (int key : stat->GetQuizzes())
        if (TDRRInfo* game = TDRRInfo::Find(key))
            quizzes.push_back(game->GetTdrri());
    // The team test passes an empty quizzer, so only team membership counts; a quiz in which three
    // selected teams met is shown three times in the series.
    const std::vector<int> met = commands::QuizzesWhereTeamsMet(quizzes, teams, [](int quiz, const wxString& team) {
        return theTournamentController->QuizHasTeamOrQuizzer(quiz, team, wxString());
    });
    for (int tdrri : met)
        if (!ShowScoreSheet(tdrri))
            return;
}

// Asks for a CSV file, remembers its folder, and has the controller write the score sheets of the
// selected statistic to it.
void TournamentView::OnExportScoreSheetsCsv(wxCommandEvent&)
{
    // A save-style dialog: the file named here is usually a new one.  The
    // controller replaces an existing file without asking.
    wxFileDialog dialog(this, "Select a file", FileCommandFolder(), "QuizSC", "Quiz db Files (*.csv)|*.csv",
                        wxFD_SAVE, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = commands::ChosenPath(dialog);
    commands::SaveDefaultFolder(wxFileName(path).GetPath());

    // The busy cursor lasts until the function returns, covering the controller's export.
    wxBusyCursor busy;
    wxArrayString names;
    wxString statName;
    // With no statistic selected, the controller receives an empty list.
    if (SelectedStatistic(statName))
        names.Add(statName);
    theTournamentController->ExportScoreSheets(names, path);
}
