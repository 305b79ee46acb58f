// TournamentView: the tournament server's main window (theMainFrame).  The
// navigation tree on the left chooses the report that the grid on the right
// shows; other threads ask for redraws through the refresh flags of the
// TournamentStatus seam, which the 100 ms timer serves on the GUI thread.
// It also opens other tournament files and ends the program.
//
// Start-up creates it with the geometry of mainwindow::ParseFrameGeometry,
// installs it with SetTournamentStatus(frame) and shows it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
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
    TV_FILE_CLOSE = 8002,
    TV_IMPORT_QUIZZES = 8003,
    TV_EXPORT_QUIZZES = 8005,   // in the menu, no handler
    TV_EXPORT_NAMES = 8006,     // in the menu, no handler
    TV_EXPORT_TEAM_STATS = 8007,
    TV_EXPORT_INDIVIDUAL_STATS = 8008,
    TV_FILE_EXIT = 8009,
    TV_FILTER_SELECTIONS = 8010,
    TV_EXPORT_INDIVIDUAL_BY_ROUND = 8011,
    TV_EXPORT_TEAM_BY_ROUND = 8012,
    TV_HELP_CONTENTS = 8020,    // in the menu, no handler
    TV_HELP_SEARCH = 8021,      // in the menu, no handler
    TV_ABOUT = 8022,
    TV_DISPLAY_SCORESHEET = 8033,
    TV_DISPLAY_SELECTED_SCORESHEETS = 8034,
    TV_SELECT_QUIZ = 8035,
    TV_UNSELECT_QUIZ = 8036,
    TV_NETWORK_OFF = 8037,
    TV_NETWORK_ON = 8038,
    TV_DELETE_QUIZ = 8039,
    TV_EXPORT_SCORESHEETS = 8040,
    TV_TIMER = 8041,
    TV_ADD_STATISTIC = 8042,
    TV_DELETE_STATISTIC = 8043,
    TV_RENAME = 8044,
    TV_GENERAL_PROPERTIES = 8045,
    TV_TREE = 8048,
    TV_STATS_PROPERTIES = 8052,
    TV_AUDIT_QUIZ = 8053,
    TV_ADD_SCHEDULED_QUIZ = 8055,
    TV_DELETE_SCHEDULED_QUIZ = 8056,
    TV_MODIFY_SCHEDULED_QUIZ = 8057,
    TV_IMPORT_SCHEDULE = 8058,
    TV_EXPORT_SCHEDULE = 8059,
    TV_GENERATE_TEST_DATA = 8060,   // no menu carries it
    TV_ADD_BUILDING = 8061,
    TV_DELETE_BUILDING = 8062,
    TV_BUILDING_PROPERTIES = 8063,
    TV_ADD_ROOM = 8064,
    TV_DELETE_ROOM = 8065,
    TV_RESEND_QUIZ = 8070,
    TV_FORCE_RECALC = 8071,
    TV_GRID = 8100,
};

// The box that tells the operator a tournament file that failed its checks
// was set aside as its ".0" and a blank tournament put in its place, with
// the command that recovers what can still be read.  Start-up and the File
// menu's Rebuild show it; no bracket may be held.
void ShowSetAsideBox(const wxString& path);

// The property sheets, the schedule dialog and the rename dialog that the
// main window's commands open, each modal with the main window as parent.
// The window holds the default set (TournamentCommandsDialogs.cpp); tests
// install their own to script the answers.
class CommandDialogs
{
public:
    virtual ~CommandDialogs() = default;
    // "General Properties".
    virtual void GeneralProperties(wxWindow* parent);
    // "Bldg Properties" for building ("" when no building was selected).
    virtual void BuildingProperties(wxWindow* parent, const wxString& building);
    // "Stats Properties" for the statistic.
    virtual void StatisticProperties(wxWindow* parent, const wxString& statName);
    // "Schedule".
    virtual void Schedule(wxWindow* parent);
    // The rename dialog for view kind (10 team, 21/22 quizzer) with the old
    // names; true on OK with the new names typed.
    virtual bool Rename(wxWindow* parent, int kind, const wxString& title, const wxString& oldTeam,
                        const wxString& oldQuizzer, wxString& newQuizzer, wxString& newTeam);
};

class TournamentView : public wxFrame, public TournamentStatus
{
public:
    TournamentView(wxWindow* parent, wxWindowID id, const wxString& title, int x, int y, int width, int height,
                   int split);
    ~TournamentView() override;

    // TournamentStatus.  Both may be called from any thread: a status text
    // set off the GUI thread is drawn by the next timer tick.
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

    // ---- menu commands (TournamentMenus.cpp, TournamentCommands*.cpp) ----
    void OnFileClose(wxCommandEvent& event);
    void OnFilterSelections(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnGeneralProperties(wxCommandEvent& event);
    void OnAddBuilding(wxCommandEvent& event);
    void OnDeleteBuilding(wxCommandEvent& event);
    void OnBuildingProperties(wxCommandEvent& event);
    void OnAddRoom(wxCommandEvent& event);
    void OnDeleteRoom(wxCommandEvent& event);
    void OnAddStatistic(wxCommandEvent& event);
    void OnDeleteStatistic(wxCommandEvent& event);
    void OnStatsProperties(wxCommandEvent& event);
    void OnForceRecalc(wxCommandEvent& event);
    void OnAddScheduledQuiz(wxCommandEvent& event);
    void OnModifyScheduledQuiz(wxCommandEvent& event);
    void OnDeleteScheduledQuiz(wxCommandEvent& event);
    void OnSelectQuiz(wxCommandEvent& event);
    void OnUnselectQuiz(wxCommandEvent& event);
    void OnAuditQuiz(wxCommandEvent& event);
    void OnDeleteQuiz(wxCommandEvent& event);
    void OnResendQuiz(wxCommandEvent& event);
    void OnRenameTeamOrQuizzer(wxCommandEvent& event);
    void OnNetworkOff(wxCommandEvent& event);
    void OnNetworkOn(wxCommandEvent& event);
    void OnGenerateTestData(wxCommandEvent& event);
    // Standings exports of the statistic shown.
    void OnExportTeamStats(wxCommandEvent& event);
    void OnExportIndividualStats(wxCommandEvent& event);
    void OnExportIndividualStatsByRound(wxCommandEvent& event);
    void OnExportTeamStatsByRound(wxCommandEvent& event);
    // Score sheets of the selected rows, of the quizzes where selected teams
    // met, and the score-sheet CSV export.
    void OnDisplayScoreSheet(wxCommandEvent& event);
    void OnDisplaySelectedScoreSheets(wxCommandEvent& event);
    void OnExportScoreSheetsCsv(wxCommandEvent& event);


    // The grid rows whose column 0 is selected, in row order.
    std::vector<int> SelectedRows() const;
    // The dialogs the commands open; null restores the default set.
    void SetCommandDialogs(CommandDialogs* dialogs);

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
    // Imports folder/name for each name ("%s doesn't exist!" for a missing
    // one, the others go on), restarts the audit and shows the total with
    // the lines stored and skipped.  A cancel ends the command; its box
    // names the quiz it cut, which is not counted.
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
    void FillStatisticGrid(const wxString& name, int firstMode, int finalMode, bool individuals, bool byRound);
    // The statistic calculated for a view, and the games it could not read
    // (none while tellGamesNotRead_ is off), told in one box.
    std::vector<int> CalculateForView(const wxString& name);
    void TellGamesNotRead(const wxString& name, const std::vector<int>& unread);
    // Off while a command that tells the games it could not read itself
    // (a rename) fills the view again.
    bool tellGamesNotRead_ = true;
    // Steps 1 to 9 of opening another tournament file; id picks the file.
    void OpenDatabase(int id);
    void ReloadTournamentFile();
    // After an open: the report on show, of the new file.
    void ShowReportOfNewFile();
    // Binds the menu commands (called once by the constructor).
    void BindCommands();
    // The standings exports' common steps; exporter null: by round, not built.
    struct StandingsExport;
    void ExportStandings(const StandingsExport& what);
    // The building or room of the tree selection; false when it is neither.
    bool SelectedBuilding(wxString& building, wxString& room) const;
    // The statistic of the tree selection; false when it is none of its nodes.
    bool SelectedStatistic(wxString& name) const;
    // Adds the selected quizzes to the statistic of the tree selection (or
    // takes them out), then refills the quizzes report.
    void ChangeStatisticQuizzes(bool add);
    // Shows one game's score sheet; false when the operator ended the series.
    bool ShowScoreSheet(int tdrri);
    CommandDialogs& Dialogs();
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
    wxSize askedSize_;         // the outer size the frame was made with
    bool askedSizeKept_ = false;
    wxSize lastClient_ = wxDefaultSize;   // the client area at the last size event
    int countdown_ = 600;
    mainwindow::IdleSlice idleSlice_;   // the idle handler's share of the controller's work
    // The status bar's fields: when each was last drawn, and a newer text
    // that waits for the timer (see SetStatusText).
    std::array<std::chrono::steady_clock::time_point, 4> statusShown_{};
    std::array<std::optional<wxString>, 4> statusWaiting_{};
    // Texts set from other threads, taken over by the timer.
    std::mutex statusPostedLock_;
    std::array<std::optional<wxString>, 4> statusPosted_{};
    long fillCount_ = 0;
    FileChooser chooser_;
    CommandDialogs* dialogs_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

extern TournamentView* theMainFrame;

// The start folder of the main window's file commands: "/DefaultDir", the
// home folder when it is empty or the old "c:\\".
wxString FileCommandFolder();
