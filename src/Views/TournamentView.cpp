#include "TournamentView.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fs_inet.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include <wx/busyinfo.h>

#include "Config.h"
#include "Database.h"
#include "ExportDialog.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "Prompt.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "Secrets.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentCommandsAsk.h"
#include "TournamentController.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "ZvClock.h"

TournamentView* theMainFrame = nullptr;

namespace {
// Idle calls in which the tournament controller had nothing to do.
long idleCount = 0;
}

wxBEGIN_EVENT_TABLE(TournamentView, wxFrame)
    EVT_IDLE(TournamentView::OnIdle)
    EVT_CLOSE(TournamentView::OnCloseWindow)
    EVT_TIMER(TV_TIMER, TournamentView::OnTimer)
    EVT_MENU(TV_FILE_NEW, TournamentView::OnFileNew)
    EVT_MENU(TV_FILE_OPEN, TournamentView::OnFileOpen)
    EVT_MENU_RANGE(TV_RECENT_DEFAULT, TV_RECENT_LAST, TournamentView::OnFileOpen)
    EVT_MENU(TV_FILE_EXIT, TournamentView::OnFileExit)
    EVT_MENU(TV_PRINT, TournamentView::OnPrint)
    EVT_MENU(TV_PRINT_SETUP, TournamentView::OnPrintSetup)
    EVT_MENU(TV_PREVIEW, TournamentView::OnPrintPreview)
    EVT_LEFT_DOWN(TournamentView::OnMouse)
    EVT_LEFT_UP(TournamentView::OnMouse)
    EVT_RIGHT_DOWN(TournamentView::OnMouse)
    EVT_RIGHT_UP(TournamentView::OnMouse)
wxEND_EVENT_TABLE()

namespace {

wxString Setting(const char* key)
{
    return theConfig ? theConfig->getConfig(key) : wxString();
}

int SettingNumber(const char* key)
{
    wxString v = Setting(key);
    if (v.empty())
        v = "1";
    return std::atoi(toNarrow(v).c_str());
}

} // namespace

// "c:\" in a saved folder is the home folder on Linux.
wxString FileCommandFolder()
{
    return ExportStartFolder(Setting("/DefaultDir"));
}

TournamentView::TournamentView(wxWindow* parent, wxWindowID id, const wxString& title, int x, int y, int width,
                               int height, int split)
    : wxFrame(parent, id, title, wxPoint(x, y), wxSize(width, height), wxDEFAULT_FRAME_STYLE, "frame"),
      timer_(this, TV_TIMER), askedSize_(width, height)
{
    theMainFrame = this;
    // wxGTK holds the first showing of a frame back until the window
    // manager has told the size of its decorations, and meanwhile realizes
    // the frame at 2 x 1 pixels, where the toolkit lays out the menu bar and
    // the tool bar in no room at all (Gtk-CRITICAL).  The frame is shown at
    // once instead; when the decorations become known it is put back to the
    // outer size it was made with, so that the saved size does not grow
    // from one start to the next.
    // The decorations' arrival is the first change of the outer size that
    // keeps the client area; a change of the client area first (the operator
    // or the program resized the frame) leaves the size to whoever made it.
    m_deferShow = false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const wxSize client = GetClientSize();
        if (!askedSizeKept_ && IsShown() && lastClient_ != wxDefaultSize) {
            if (client != lastClient_) {
                askedSizeKept_ = true;
            } else if (event.GetSize() != askedSize_) {
                askedSizeKept_ = true;
                CallAfter([this] { SetSize(askedSize_); });
            }
        }
        lastClient_ = client;
        event.Skip();
    });
    printData_ = std::make_unique<wxPrintData>();
    printData_->SetOrientation(static_cast<wxPrintOrientation>(SettingNumber("/PrintoutOrientation")));
    printData_->SetPaperId(static_cast<wxPaperSize>(SettingNumber("/PaperSize")));
    pageSetupData_ = std::make_unique<wxPageSetupDialogData>();

    CreateToolBar(wxTB_DEFAULT_STYLE, -1, "toolbar");
    statusBar_ = CreateStatusBar(4, 0, 1, "StatBar");
    CreateMenuBar();
    BindCommands();

    splitter_ = new wxSplitterWindow(this, -1, wxDefaultPosition, wxDefaultSize, wxSP_3D, "Split");
    tree_ = new TournamentTreeCtrl(splitter_, TV_TREE, wxDefaultPosition, wxDefaultSize,
                                   wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    grid_ = new TournamentGrid(splitter_, TV_GRID, wxPoint(0, 0), wxSize(split, height));

    wxInitAllImageHandlers();
    static bool fileSystemsAdded = false;
    if (!fileSystemsAdded) {
        wxFileSystem::AddHandler(new wxInternetFSHandler);
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        fileSystemsAdded = true;
    }

    splitter_->SplitVertically(tree_, grid_, split);
    splitter_->SetMinimumPaneSize(20);
    SetViewKind(5, wxString());
    timer_.Start(100);
    ToggleSortColumn(-1);
}

TournamentView::~TournamentView()
{
    timer_.Stop();
    if (theMainFrame == this)
        theMainFrame = nullptr;
}

// ---- the status seam ----------------------------------------------------------------

// A field is drawn at most every 100 ms: the idle work changes its texts
// with every step (a game audited, the idle count), and each change redraws
// the bar, which would slow the work down to the drawing's pace.  A newer
// text within that time waits for the next timer tick.
void TournamentView::SetStatusText(int field, const wxString& text)
{
    if (!statusBar_ || field < 0 || field >= 4)
        return;
    // Another thread (a replay of the HTTP server's) leaves its text for
    // the timer, which draws it on the GUI thread.
    if (!wxIsMainThread()) {
        std::lock_guard<std::mutex> hold(statusPostedLock_);
        statusPosted_[field] = text;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - statusShown_[field] < std::chrono::milliseconds(100)) {
        statusWaiting_[field] = text;
        return;
    }
    statusWaiting_[field].reset();
    statusShown_[field] = now;
    statusBar_->SetStatusText(text, field);
}

void TournamentView::RefreshNow()
{
    Refresh();
    Update();
}

void TournamentView::RequestScreenUpdate(int flag)
{
    if (flag > 0 && flag < 10)
        refreshFlags_[flag] = 1;
}

// ---- view state -------------------------------------------------------------------

void TournamentView::SetViewKind(int kind, const wxString& name)
{
    viewKind_ = kind;
    viewName_ = name;
}

wxTreeItemId TournamentView::GetSelectedTreeItem() const
{
    return tree_ ? tree_->GetSelection() : wxTreeItemId();
}

void TournamentView::ClearReport()
{
    grid_->ClearGrid();
    // Back to plain stored cells, all gone now: a computed mode would go on
    // drawing the previous report's records in the rows the grid keeps.
    grid_->SetMode(0, {});
    if (grid_->GetNumberCols() > 0)
        grid_->DeleteCols(0, grid_->GetNumberCols());
    grid_->InsertCols(0, 1);
    grid_->SetColLabelValue(0, " ");
    grid_->ForceRefresh();
}

void TournamentView::ToggleSortColumn(int col)
{
    sortColumn_ = col == sortColumn_ ? -1 : col;
}

void TournamentView::SetGridCell(int row, int col, const wxString& text)
{
    static const char* const labels[] = {"Tournament", "Division", "Room", "Round", "Selected"};
    for (int c = 0; c < 5; ++c)
        grid_->SetColLabelValue(c, labels[c]);
    if (row < grid_->GetNumberRows() && col < grid_->GetNumberCols()) {
        grid_->SetCellValue(row, col, text);
        grid_->EnableCellEditControl(false);
        grid_->EnableDragGridSize(false);
        grid_->EnableEditing(false);
    }
    grid_->AutoSizeColumns(true);
    grid_->AutoSizeRows(true);
}

int TournamentView::CompareGames(const TDRRInfo& a, const TDRRInfo& b) const
{
    return mainwindow::CompareGames(a, b, sortColumn_, grid_->GetNumberCols());
}

std::vector<int> TournamentView::SortGames(std::vector<int> indexes) const
{
    mainwindow::SortGameIndexes(indexes, sortColumn_, grid_->GetNumberCols());
    return indexes;
}

// ---- the refill protocol ---------------------------------------------------------

void TournamentView::SetColumnCount(int n)
{
    const int have = grid_->GetNumberCols();
    if (have > n)
        grid_->DeleteCols(0, have - n);
    else if (have < n)
        grid_->InsertCols(0, n - have);
}

void TournamentView::SetRowCount(int n)
{
    const int have = grid_->GetNumberRows();
    if (have > n)
        grid_->DeleteRows(0, have - n);
    else if (have < n)
        grid_->InsertRows(0, n - have);
}

void TournamentView::BeginFill(int mode, const wxArrayString& labels)
{
    grid_->ClearGrid();
    grid_->SetMode(mode, {});
    grid_->EnableCellEditControl(false);
    grid_->EnableDragGridSize(true);
    grid_->EnableEditing(false);
    SetColumnCount(static_cast<int>(labels.size()));
    for (size_t c = 0; c < labels.size(); ++c)
        grid_->SetColLabelValue(static_cast<int>(c), labels[c]);
    ++fillCount_;
}

void TournamentView::EnsureRow(int row)
{
    if (grid_->GetNumberRows() < row + 1)
        grid_->InsertRows(row, 1);
}

void TournamentView::TrimRows(int rows)
{
    if (grid_->GetNumberRows() > rows)
        grid_->DeleteRows(rows, grid_->GetNumberRows() - rows);
}

void TournamentView::EndFill()
{
    grid_->FitColumnsAndRows();
    grid_->ClearSelection();
    grid_->ForceRefresh();
}

static wxArrayString Labels(std::initializer_list<const char*> texts)
{
    wxArrayString out;
    for (const char* t : texts)
        out.Add(t);
    return out;
}

void TournamentView::FillRoomStatus()
{
    if (viewKind_ != 2)
        return;
    wxBusyCursor busy;
    BeginFill(2, Labels({"Bldg/Room", "Chkd In", "Tournament", "Division", "Room", "Round", "Question", "Host/IP",
                         "ZVVersion", "Pending", "Status/Error", "Resend"}));
    const wxColour red("RED"), white("WHITE"), black("BLACK");
    const int64_t now = zv::NowSeconds();
    int row = 0;
    for (int i = 0;; ++i) {
        RoomInfo* room = RoomInfo::At(i);
        if (!room)
            break;
        mainwindow::RoomStatusRow cells;
        if (!mainwindow::FormatRoomRow(room->Snapshot(), room->PeekCommands(), now, cells))
            continue;
        EnsureRow(row);
        const wxColour& text = cells.red ? white : black;
        const wxColour& back = cells.red ? red : white;
        for (int c = 0; c < mainwindow::RoomStatusColumns; ++c)
            grid_->SetCellTextColour(row, c, text);
        for (int c = 0; c < mainwindow::RoomStatusColumns; ++c)
            grid_->SetCellValue(row, c, cells.cells[static_cast<size_t>(c)]);
        for (int c = 0; c < mainwindow::RoomStatusColumns; ++c)
            grid_->SetCellBackgroundColour(row, c, back);
        ++row;
    }
    TrimRows(row);
    EndFill();
}

void TournamentView::FillSchedule(const wxString& name)
{
    wxBusyCursor busy;
    BeginFill(4, Labels({"Date/Time", "Tournament", "Division", "Room", "Round", "Team 1", "Team 2", "Team 3",
                         "Quiz Master", "Content Judge", "Score Keeper", "Stats"}));
    grid_->BeginBatch();
    std::vector<int> keys;
    int row = 0;
    for (int i = 0;; ++i) {
        ScheduleInfo* round = ScheduleInfo::At(i);
        if (!round)
            break;
        if (!name.empty()) {
            bool found = false;
            const std::string narrowName = toNarrow(name);
            for (const wxString& stat : round->GetStats()) {
                logInfo(ZV_HERE, "Sched name = %s (%d) statname = %s (%d)", EscapeLogText(narrowName).c_str(),
                        static_cast<int>(narrowName.size()), EscapeLogText(toNarrow(stat)).c_str(),
                        static_cast<int>(toNarrow(stat).size()));
                if (stat.CmpNoCase(name) == 0) {
                    found = true;
                    break;
                }
            }
            if (!found)
                continue;
        }
        keys.push_back(i);
        EnsureRow(row);
        ++row;
    }
    grid_->SetMode(4, keys);
    grid_->EndBatch();
    TrimRows(row);
    EndFill();
}

void TournamentView::FillQuizzes(const wxString& name)
{
    wxBusyCursor busy;
    const int highest = TDRRInfo::GetHighestTdrri();
    BeginFill(5, Labels({"Tournament", "Division", "Room", "Round", "Question", "Done", "DataOk", "Selected",
                         "Information"}));
    grid_->BeginBatch();
    std::vector<int> tdrris;
    std::vector<int> statQuizzes;
    if (StatInfo* stat = StatInfo::Find(name)) {
        statQuizzes = stat->GetQuizzes();
        for (int key : statQuizzes)
            if (TDRRInfo* game = TDRRInfo::Find(key)) {
                game->SetSelected(true);
                tdrris.push_back(key);
            }
    }
    for (int t = 2; t <= highest; ++t) {
        if (std::find(statQuizzes.begin(), statQuizzes.end(), t) != statQuizzes.end())
            continue;
        if (TDRRInfo* game = TDRRInfo::Find(t)) {
            game->SetSelected(false);
            tdrris.push_back(t);
        }
    }
    const int rows = static_cast<int>(tdrris.size());
    if (grid_->GetNumberRows() < rows)
        grid_->InsertRows(grid_->GetNumberRows(), rows - grid_->GetNumberRows());

    // Registry index of each game: one pass over the registry.
    std::unordered_map<int, int> indexOf;
    for (int i = 0;; ++i) {
        TDRRInfo* game = TDRRInfo::At(i);
        if (!game)
            break;
        indexOf.emplace(game->GetTdrri(), i);
    }
    std::vector<int> indexes;
    indexes.reserve(tdrris.size());
    for (int t : tdrris) {
        auto it = indexOf.find(t);
        if (it != indexOf.end())
            indexes.push_back(it->second);
    }
    grid_->SetMode(5, SortGames(indexes));
    grid_->EndBatch();
    TrimRows(rows);
    EndFill();
}

void TournamentView::FillTeams()
{
    wxBusyCursor busy;
    BeginFill(7, Labels({"Team Name"}));
    const int highest = TDRRInfo::GetHighestTdrri();
    int row = 0;
    grid_->BeginBatch();
    for (int t = 0; t <= highest; ++t)
        if (TDRRInfo::Find(t)) {
            EnsureRow(row);
            grid_->SetCellValue(row, 0, "Somplace, USA");
            ++row;
        }
    grid_->EndBatch();
    TrimRows(row);
    EndFill();
}

std::vector<int> TournamentView::CalculateForView(const wxString& name)
{
    if (!theTournamentController)
        return {};
    std::vector<int> unread = theTournamentController->CalculateStatistic(name);
    if (!tellGamesNotRead_)
        unread.clear();
    return unread;
}

void TournamentView::TellGamesNotRead(const wxString& name, const std::vector<int>& unread)
{
    // Asked once the calculation holds nothing and the grid is filled.
    if (!unread.empty())
        commands::ShowMessage(this, GamesNotReadText(unread, "the standings leave them out"),
                              "Zorvane -- Statistic " + name, wxOK | wxICON_ERROR | wxCENTRE);
}

void TournamentView::FillProperties(const wxString& name)
{
    std::vector<int> unread;
    {
        wxBusyCursor busy;
        unread = CalculateForView(name);
        BeginFill(23, Labels({"Meaning", "Value"}));
        TrimRows(0);
        EndFill();
    }
    TellGamesNotRead(name, unread);
}

void TournamentView::FillStatistic(const wxString& name, int firstMode, int finalMode, bool individuals,
                                   bool byRound)
{
    std::vector<int> unread;
    {
        wxBusyCursor busy;
        unread = CalculateForView(name);
        FillStatisticGrid(name, firstMode, finalMode, individuals, byRound);
    }
    TellGamesNotRead(name, unread);
}

void TournamentView::FillStatisticGrid(const wxString& name, int firstMode, int finalMode, bool individuals,
                                       bool byRound)
{
    if (byRound) {
        grid_->ClearGrid();
        grid_->SetMode(firstMode, {});
    }
    StatInfo* stat = StatInfo::Find(name);
    if (!stat)
        return;
    grid_->SetStatistic(stat);
    wxArrayString labels;
    if (finalMode == 21)
        labels = Labels({"Place", "Individual", "Team Name", "Rnds", "Score", "Avg", "Correct", "Errors",
                         "Bonus Pts", "Bonus Attempts", "Errs 16+/5+", "Generals", "Memory", "According",
                         "Context", "Special"});
    else if (finalMode == 22) {
        labels = Labels({"Place", "Individual", "Team Name"});
        const int n = mainwindow::ByRoundColumnCount(*stat);
        for (int c = 3; c < n; c += 3) {
            labels.Add("Round");
            labels.Add("Score");
            labels.Add("Errors");
        }
    } else if (finalMode == 10)
        labels = Labels({"Place", "Team Name", "#Quizzes", "Wins", "Losses", "Olympic Pts", "Mod. Olympic Pts",
                         "Total Pts", "Tie Breaker\n(Manual)"});
    else
        labels = Labels({"Team A", "Round", "Pts", "Place", "Team B", "Pts", "Place", "Team C", "Pts", "Place"});
    BeginFill(firstMode, labels);
    grid_->BeginBatch();
    SetRowCount(individuals ? stat->GetQuizzerCount() : stat->GetTeamCount());
    grid_->SetMode(finalMode, {});
    grid_->EndBatch();
    EndFill();
}

void TournamentView::FillTeamStats(const wxString& name) { FillStatistic(name, 10, 10, false, false); }
void TournamentView::FillTeamStatsByRound(const wxString& name) { FillStatistic(name, 10, 24, false, false); }
void TournamentView::FillIndividualStats(const wxString& name) { FillStatistic(name, 21, 21, true, false); }
void TournamentView::FillIndividualStatsByRound(const wxString& name)
{
    FillStatistic(name, 21, 22, true, true);
}

// ---- timer and idle -------------------------------------------------------------

void TournamentView::OnTimer(wxTimerEvent&)
{
    {
        std::lock_guard<std::mutex> hold(statusPostedLock_);
        for (int field = 0; field < 4; ++field)
            if (statusPosted_[field]) {
                statusWaiting_[field] = std::move(*statusPosted_[field]);
                statusPosted_[field].reset();
            }
    }
    for (int field = 0; field < 4; ++field)
        if (statusWaiting_[field] && statusBar_) {
            statusBar_->SetStatusText(*statusWaiting_[field], field);
            statusShown_[field] = std::chrono::steady_clock::now();
            statusWaiting_[field].reset();
        }
    for (int flag = 0; flag < 10; ++flag) {
        if (refreshFlags_[flag].load() != 1)
            continue;
        switch (flag) {
        case 2:
            if (viewKind_ == 2)
                FillRoomStatus();
            break;
        case 4:
            if (viewKind_ == 4)
                FillSchedule(wxString());
            break;
        case 5:
            // Only a Quizzes report on show (of every game or of a
            // statistic's) is filled again.
            if (viewKind_ == 5 && grid_->GetSparseTable()->GetMode() == 5)
                FillQuizzes(viewName_);
            break;
        case 7:
            if (viewKind_ == 7)
                FillTeams();
            break;
        default: logError(ZV_HERE, "Illegal screen update"); break;
        }
        refreshFlags_[flag] = 0;
    }
    // Late rooms change colour without any traffic: room status at least
    // once a minute.
    if (countdown_-- <= 0) {
        countdown_ = 600;
        refreshFlags_[2] = 1;
    }
}

// The one driver of the tournament controller's idle work while there are
// windows.  While work waits the toolkit is asked for the next idle event at
// once; it still handles input and drawing first, so the window answers
// while a pass or a build runs.  With nothing waiting it sends the next one
// when its queue has emptied again.
//
// One event makes dispatcher calls for up to 10 ms while work waits (see
// mainwindow::IdleSlice): a toolkit idle event costs far more than a call
// that finds nothing to do, and most calls of a build's cycle are such.
void TournamentView::OnIdle(wxIdleEvent& event)
{
    struct ControllerWork : mainwindow::IdleWork {
        bool Call() override { return theTournamentController && theTournamentController->OnIdle(); }
        bool Pending() const override { return theTournamentController && theTournamentController->HasPendingWork(); }
    } work;
    const mainwindow::IdleSliceOutcome outcome = idleSlice_.Run(work);
    idleCount += outcome.idleCalls;
    if (outcome.more)
        event.RequestMore();
    SetStatusText(2, wxString::Format("Idle: %ld Resend: %ld", idleCount,
                                      static_cast<long>(RoomInfo::GetHandedOutCount())));
}

void TournamentView::OnMouse(wxMouseEvent&) {}

// ---- closing ------------------------------------------------------------------------

void TournamentView::SavePosition()
{
    mainwindow::FrameGeometry g;
    GetPosition(&g.x, &g.y);
    GetSize(&g.width, &g.height);
    g.split = splitter_->GetSashPosition();
    if (theConfig) {
        theConfig->setConfig("/ZVServerPos", mainwindow::FormatFrameGeometry(g));
        theConfig->saveConfig();
    }
}

void TournamentView::OnCloseWindow(wxCloseEvent&)
{
    SavePosition();
    const int answer =
        ThePrompt().Message("Do you really want to exit?", "Quit?", wxYES_NO | wxNO_DEFAULT | wxCENTRE);
    if (answer != wxYES)
        return;
    // The orderly stop runs before the process ends (threads, job queue,
    // HTTP server); exit code -1 as ever.
    if (theTournamentController)
        theTournamentController->ExitProgram(-1);
    std::exit(-1);
}

void TournamentView::OnFileExit(wxCommandEvent&)
{
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
    OnCloseWindow(close);
}

// (TournamentMenus.cpp builds the menu bar and binds the menu commands.)

// ---- opening another tournament file ------------------------------------------

void ShowSetAsideBox(const wxString& path)
{
    const wxString text = wxString::Format(
        _("The tournament file\n%s\ncould not be read and was set aside, byte for byte, as\n%s.0\n\n"
          "A blank tournament is in its place: the games, schedule and statistics of the old file are not "
          "shown.\n\nTo recover what can still be read from the old file, stop Zorvane and run:\n%s\n\n"
          "The log holds the same command on one line, and the details."),
        path, path, wxString::FromUTF8(SetAsideRecoveryCommand(path)));
    ThePrompt().Message(text, _("Tournament file set aside"), wxOK | wxICON_ERROR);
}

void TournamentView::OnFileNew(wxCommandEvent& event) { OnFileOpen(event); }

void TournamentView::OnFileOpen(wxCommandEvent& event)
{
    OpenDatabase(event.GetId());
}

void TournamentView::OpenDatabase(int id)
{
    const wxString current = GetDatabasePath();
    wxString fn;
    if (id == TV_RECENT_DEFAULT) {
        // The file the program started on; the path in use changes only
        // once it has opened.
        fn = GetStartupDatabasePath();
    } else if (id >= TV_RECENT_FIRST && id <= TV_RECENT_LAST) {
        const size_t entry = static_cast<size_t>(id - TV_RECENT_FIRST);
        fn = recent_[entry];
        recent_[entry].clear();
        if (fn.empty())
            return;
    } else {
        const bool newFile = id == TV_FILE_NEW;
        if (chooser_)
            fn = chooser_(newFile, FileCommandFolder());
        else {
            wxFileDialog dialog(this, "Select a file", FileCommandFolder(), "QuizzesDB", "Quiz db Files (*.sdb)|*.sdb",
                                newFile ? wxFD_SAVE : wxFD_OPEN);
            if (dialog.ShowModal() == wxID_OK)
                fn = dialog.GetPath();
        }
        if (fn.empty())
            return;
    }
    mainwindow::PushRecent(recent_, fn);

    const wxString full = mainwindow::CanonicalDatabasePath(fn);
    if (full == mainwindow::CanonicalDatabasePath(current)) {
        ThePrompt().Message("Database already open", "Open Quiz Database", wxOK | wxICON_ERROR);
        SetDatabasePath(current);
        CreateMenuBar();
        return;
    }
    const wxFileName name(full);
    logInfo(ZV_HERE, "Opening Database file: %s", toNarrow(full).c_str());
    commands::SaveDefaultFolder(name.GetPath());
    // Another program holding the file is no reason to call it corrupted:
    // the open file stays open, and the operator tries again later.
    const auto inUse = [&] {
        if (LastVerifyOutcome() != VerifyOutcome::InUse)
            return false;
        ThePrompt().Message(wxString::Format("%s is in use by another program. Try again when it is free.", full),
                            "Open Quiz Database", wxOK | wxICON_ERROR);
        SetDatabasePath(current);
        CreateMenuBar();
        return true;
    };
    if (!wxFileName::FileExists(full)) {
        const int answer = ThePrompt().Message(wxString::Format("%s doesn't exist. Create?", name.GetFullName()),
                                               "Open Quiz Database", wxYES_NO | wxICON_ERROR);
        if (answer != wxYES) {
            SetDatabasePath(current);
            CreateMenuBar();
            return;
        }
        VerifyDatabase(full, true);
        if (inUse())
            return;
    }
    if (!VerifyDatabase(full, false)) {
        if (inUse())
            return;
        const int answer = ThePrompt().Message(wxString::Format("%s is corrupted.  Rebuild?", full),
                                               "Open/New Quiz Database", wxYES_NO | wxICON_ERROR);
        if (answer != wxYES) {
            SetDatabasePath(current);
            CreateMenuBar();
            return;
        }
        if (RecreateDatabase(full)) {
            LogFileSetAside(full);
            ShowSetAsideBox(full);
        }
    }
    SetDatabasePath(full);
    CreateMenuBar();
    ReloadTournamentFile();
    ShowReportOfNewFile();
    SetTitle(mainwindow::DatabaseTitle(full));
}

void TournamentView::ShowReportOfNewFile()
{
    // The report on show belonged to the file just left.  A fixed node's
    // report is filled again from the new file; a statistic's report went
    // with its statistic and tree nodes, so the Stats node takes over and
    // the grid lets go of the old statistic's record.
    if (!viewName_.empty()) {
        grid_->SetStatistic(nullptr);
        SetViewKind(8, wxString());
        ClearReport();
        tree_->SelectItem(tree_->GetFixedNode(8));
        return;
    }
    switch (viewKind_) {
    case 2: FillRoomStatus(); break;
    case 4: FillSchedule(wxString()); break;
    case 5: FillQuizzes(wxString()); break;
    case 7: FillTeams(); break;
    default: break;
    }
}

void TournamentView::ReloadTournamentFile()
{
    // What belongs to the file is read again, or one tournament's selections
    // and properties would be written into another.
    if (theTournamentModel) {
        MutexLock stats(TournamentController::StatisticsMutex(), 0);
        const bool locked = TournamentController::StatisticsMutex() &&
                            stats.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) == 0;
        // The registries and settings are read again only under the
        // statistics mutex: whoever holds it is still working on them.
        if (locked) {
            theTournamentModel->ReloadDatabase();
            stats.unlock();
        } else {
            logError(ZV_HERE, "Statistics busy: the opened file's statistics, buildings and settings were not read");
        }
    }
    TDRRInfo::Clear();
    // The room window takes its own room's quiz in the opened file, as at
    // start-up (the practice quiz when this room stored none there): its
    // rulings then continue a quiz of this file.
    if (theTournamentController) {
        theTournamentController->ReloadSettings();
        theTournamentController->LoadTournament();
    }
    tree_->AddBuildingNodes();
    tree_->AddStatisticNodes();
}

// ---- printing ------------------------------------------------------------------------
// (TournamentViewPrintOut.cpp holds the printout and the three handlers.)
