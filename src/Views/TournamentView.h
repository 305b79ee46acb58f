// TournamentView: the tournament server's main window (theMainFrame).  The
// navigation tree on the left chooses the report that the grid on the right
// shows; other threads ask for redraws through the refresh flags of the
// TournamentStatus seam, which the 100 ms timer serves on the GUI thread.
// It also opens other tournament files and ends the program.
//
// Start-up creates it with the geometry of mainwindow::ParseFrameGeometry,
// installs it with SetTournamentStatus(frame) and shows it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <wx/cmndata.h>
#include <wx/frame.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include "MainWindowLogic.h"
#include "TournamentModel.h"

class TDRRInfo;
class TournamentGrid;
class TournamentTreeCtrl;

// Window and command ids of the main window.
enum TournamentViewId {
    TV_PRINT = 5010,
    TV_PRINT_SETUP = 5011,
    TV_PREVIEW = 5013,
    TV_RECENT_DEFAULT = 5051,   // 5052..5059: the recent databases
    TV_RECENT_FIRST = 5052,
    TV_RECENT_LAST = 5059,
    TV_FILE_NEW = 8000,
    TV_FILE_OPEN = 8001,
    TV_FILE_EXIT = 8009,
    TV_TIMER = 8041,
    TV_TREE = 8048,
    TV_GRID = 8100,
};

class TournamentView : public wxFrame, public TournamentStatus
{
public:
    TournamentView(wxWindow* parent, wxWindowID id, const wxString& title, int x, int y, int width, int height,
                   int split);
    ~TournamentView() override;

    // TournamentStatus.  RequestScreenUpdate may be called from any thread.
    void SetStatusText(int field, const wxString& text) override;
    void RefreshNow() override;
    void RequestScreenUpdate(int flag) override;
    using wxFrame::SetStatusText;

    void SetViewKind(int kind, const wxString& name);
    int GetViewKind() const { return viewKind_; }
    wxString GetViewName() const { return viewName_; }
    TournamentGrid* GetGrid() const { return grid_; }
    TournamentTreeCtrl* GetTree() const { return tree_; }
    int GetSortColumn() const { return sortColumn_; }
    wxTreeItemId GetSelectedTreeItem() const;
    const mainwindow::RecentList& GetRecent() const { return recent_; }
    wxSplitterWindow* GetSplitter() const { return splitter_; }
    wxPrintData& GetPrintData() { return *printData_; }

    void ClearReport();
    void ToggleSortColumn(int col);
    void SetGridCell(int row, int col, const wxString& text);
    int CompareGames(const TDRRInfo& a, const TDRRInfo& b) const;
    // Orders registry indexes of games by the sort column.
    std::vector<int> SortGames(std::vector<int> indexes) const;

    void FillRoomStatus();
    void FillSchedule(const wxString& name);
    void FillQuizzes(const wxString& name);
    void FillTeams();
    void FillProperties(const wxString& name);
    void FillTeamStats(const wxString& name);
    void FillTeamStatsByRound(const wxString& name);
    void FillIndividualStats(const wxString& name);
    void FillIndividualStatsByRound(const wxString& name);
    // Report fills run so far (each Fill* that reached the grid counts one).
    long GetFillCount() const { return fillCount_; }

    // Rebuilds the menu bar (the recent list included).
    void CreateMenuBar();
    void SavePosition();

    void OnCloseWindow(wxCloseEvent& event);
    void OnFileExit(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnPrintSetup(wxCommandEvent& event);
    void OnMouse(wxMouseEvent& event);

    // ---- quiz and schedule files, software update (TournamentFiles.cpp) ----
    // Import Quizzes (8003): several score-event CSV files at once, then an
    // audit restart and the count.
    void OnImportQuizzesCsv(wxCommandEvent& event);
    // Import (8058) / Export (8059) the schedule file; the folder is kept in
    // the tournament property "/ScheduleCSVDir".
    void OnImportScheduleCsv(wxCommandEvent& event);
    void OnExportScheduleCsv(wxCommandEvent& event);
    // The forced software-update check.
    void OnCheckForUpdates(wxCommandEvent& event);
    // The same handlers under the names the menu table binds.
    void OnImportQuizzes(wxCommandEvent& event) { OnImportQuizzesCsv(event); }
    void OnImportSchedule(wxCommandEvent& event) { OnImportScheduleCsv(event); }
    void OnExportSchedule(wxCommandEvent& event) { OnExportScheduleCsv(event); }
    // Imports folder/name for each name ("%s doesn't exist!" for a missing
    // one, the others go on), restarts the audit and shows the total.
    int ImportQuizFiles(const wxString& folder, const wxArrayString& names);
    // ---- end of the file commands ----

    // Asks for a tournament file to open (save-style for New) starting in
    // folder; "" when cancelled.  The default shows the file dialog.
    using FileChooser = std::function<wxString(bool newFile, const wxString& folder)>;
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

private:
    // Refill protocol steps 1 to 5: clear, mode, editing off, N columns with
    // their labels.
    void BeginFill(int mode, const wxArrayString& labels);
    void EnsureRow(int row);
    void TrimRows(int rows);
    void EndFill();
    void SetColumnCount(int n);
    void SetRowCount(int n);
    void FillStatistic(const wxString& name, int firstMode, int finalMode, bool individuals, bool byRound);
    // Steps 1 to 9 of opening another tournament file; id picks the file.
    void OpenDatabase(int id);
    void ReloadTournamentFile();
    // The schedule commands: the file dialog, then the controller's import
    // or export, then a schedule-view refresh.
    void ScheduleFileCommand(bool import);

    mainwindow::RecentList recent_;
    TournamentTreeCtrl* tree_ = nullptr;
    int viewKind_ = 0;
    wxString viewName_;
    wxStatusBar* statusBar_ = nullptr;
    TournamentGrid* grid_ = nullptr;
    wxMenu* menus_[10] = {};
    wxSplitterWindow* splitter_ = nullptr;
    std::atomic<unsigned char> refreshFlags_[10] = {};
    int sortColumn_ = -1;
    std::unique_ptr<wxPrintData> printData_;
    std::unique_ptr<wxPageSetupDialogData> pageSetupData_;
    wxTimer timer_;
    int countdown_ = 600;
    long fillCount_ = 0;
    FileChooser chooser_;

    wxDECLARE_EVENT_TABLE();
};

extern TournamentView* theMainFrame;
