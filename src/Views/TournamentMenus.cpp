// The main window's menu bar and the table of its menu commands.
#include "TournamentView.h"

#include <wx/filename.h>
#include <wx/menu.h>

#include "MainWindowMenus.h"

// Builds a whole new bar on each call, so the File menu always lists the recent files as they
// stand now. The frame calls it again after every open attempt, whether the attempt succeeded or
// not.
void TournamentView::CreateMenuBar()
{
    // The File menu of an earlier build goes with its bar: the new bar holds
    // a fresh one with the recent list as it is now.
    wxMenu* file = new wxMenu;
    file->Append(TV_FILE_NEW, "New", "Create a new Tournament");
    file->Append(TV_FILE_OPEN, "Open", "Open an existing Tournament");
    file->Append(TV_FILE_CLOSE, "Close", "Close the Tournament file");
    file->AppendSeparator();
    // Handled by OpenDatabase, which reopens the file the program started on rather than a recent
    // entry.
    file->Append(TV_RECENT_DEFAULT, "(default)");
    // Only entries 0..6 have a place in the menu (5052..5058); 5059 stays
    // bound for a command that arrives without one.
    for (int id = TV_RECENT_FIRST; id < TV_RECENT_LAST; ++id) {
        // The entry is the id minus TV_RECENT_FIRST, so id 5054 shows entry 2. An empty entry is
        // skipped but keeps its id, which lets OpenDatabase read the same entry back from the
        // command's id.
        const wxString& path = recent_[static_cast<size_t>(id - TV_RECENT_FIRST)];
        // Only the name is shown, without its folder or extension: "C:\data\spring.sdb" appears as
        // "spring".
        if (!path.empty())
            file->Append(id, wxFileName(path).GetName());
    }
    file->AppendSeparator();
    file->Append(TV_FILE_EXIT, "Exit", "Exit the program.");

    // Each item is given as its text, its status-bar help and its command id.
    wxMenu* exports = mainwindow::MakeMenu("", {
        {"Import Quizzes", "Import a quiz csv file", TV_IMPORT_QUIZZES},
        {"Import Names/Schedule", "Import a names/Schedule csv file", TV_IMPORT_SCHEDULE},
        {"Export Quizzes", "Export a quiz csv file", TV_EXPORT_QUIZZES},
        {"Export Names", "Export a names csv file", TV_EXPORT_NAMES},
        {"Export Team Stats", "Export team stats csv file", TV_EXPORT_TEAM_STATS},
        {"Export Individual Stats", "Export individual stats csv file", TV_EXPORT_INDIVIDUAL_STATS},
    });
    wxMenu* help = mainwindow::MakeMenu("", {
        {"Contents", "Help Contents", TV_HELP_CONTENTS},
        {"Search", "Search the help files.", TV_HELP_SEARCH},
        {nullptr, nullptr, 0},
        {"About ZVServer", "What is ZVServer all about!", TV_ABOUT},
    });

    // The order of these three Append calls is the order of the menus on the bar from left to
    // right.
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "File");
    bar->Append(exports, "Export/Import");
    bar->Append(help, "Help");
    // Every slot is cleared first, so no slot keeps a menu of the previous bar, which is freed
    // below.
    for (wxMenu*& m : menus_)
        m = nullptr;
    // Slots 0 to 2 follow the bar's order: File, Export/Import, Help.
    menus_[0] = file;
    menus_[1] = exports;
    menus_[2] = help;
    // The old bar is fetched before SetMenuBar replaces it and freed only afterwards, so the frame
    // is never left showing a deleted bar.
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(bar);
    delete old;
}

// Binds each command id in the table to its member handler on this frame. The constructor calls it
// once; a second call would add a second handler for every id.
void TournamentView::BindCommands()
{
    // 8000, 8001, 5051..5059, 8009 and the printing ids are in the event
    // table.  8005, 8006, 8020, 8021 and the tree's own id 8048 have no
    // handler: those items do nothing.
    struct Command {
        int id;
        // Every handler is a member of this frame that takes the menu's command event.
        void (TournamentView::*handler)(wxCommandEvent&);
    };
    // Static, so the table is built only once however often the binding runs.
    static const Command commands[] = {
        {TV_FILE_CLOSE, &TournamentView::OnFileClose},
        {TV_IMPORT_QUIZZES, &TournamentView::OnImportQuizzesCsv},
        {TV_EXPORT_TEAM_STATS, &TournamentView::OnExportTeamStats},
        {TV_EXPORT_INDIVIDUAL_STATS, &TournamentView::OnExportIndividualStats},
        {TV_FILTER_SELECTIONS, &TournamentView::OnFilterSelections},
        {TV_EXPORT_INDIVIDUAL_BY_ROUND, &TournamentView::OnExportIndividualStatsByRound},
        {TV_EXPORT_TEAM_BY_ROUND, &TournamentView::OnExportTeamStatsByRound},
        {TV_ABOUT, &TournamentView::OnAbout},
        {TV_DISPLAY_SCORESHEET, &TournamentView::OnDisplayScoreSheet},
        {TV_DISPLAY_SELECTED_SCORESHEETS, &TournamentView::OnDisplaySelectedScoreSheets},
        {TV_SELECT_QUIZ, &TournamentView::OnSelectQuiz},
        {TV_UNSELECT_QUIZ, &TournamentView::OnUnselectQuiz},
        {TV_NETWORK_OFF, &TournamentView::OnNetworkOff},
        {TV_NETWORK_ON, &TournamentView::OnNetworkOn},
        {TV_DELETE_QUIZ, &TournamentView::OnDeleteQuiz},
        {TV_EXPORT_SCORESHEETS, &TournamentView::OnExportScoreSheetsCsv},
        {TV_ADD_STATISTIC, &TournamentView::OnAddStatistic},
        {TV_DELETE_STATISTIC, &TournamentView::OnDeleteStatistic},
        {TV_RENAME, &TournamentView::OnRenameTeamOrQuizzer},
        {TV_GENERAL_PROPERTIES, &TournamentView::OnGeneralProperties},
        {TV_STATS_PROPERTIES, &TournamentView::OnStatsProperties},
        {TV_AUDIT_QUIZ, &TournamentView::OnAuditQuiz},
        {TV_ADD_SCHEDULED_QUIZ, &TournamentView::OnAddScheduledQuiz},
        {TV_DELETE_SCHEDULED_QUIZ, &TournamentView::OnDeleteScheduledQuiz},
        {TV_MODIFY_SCHEDULED_QUIZ, &TournamentView::OnModifyScheduledQuiz},
        {TV_IMPORT_SCHEDULE, &TournamentView::OnImportScheduleCsv},
        {TV_EXPORT_SCHEDULE, &TournamentView::OnExportScheduleCsv},
        {TV_GENERATE_TEST_DATA, &TournamentView::OnGenerateTestData},
        {TV_ADD_BUILDING, &TournamentView::OnAddBuilding},
        {TV_DELETE_BUILDING, &TournamentView::OnDeleteBuilding},
        {TV_BUILDING_PROPERTIES, &TournamentView::OnBuildingProperties},
        {TV_ADD_ROOM, &TournamentView::OnAddRoom},
        {TV_DELETE_ROOM, &TournamentView::OnDeleteRoom},
        {TV_RESEND_QUIZ, &TournamentView::OnResendQuiz},
        {TV_FORCE_RECALC, &TournamentView::OnForceRecalc},
    };
    // Bind with a member pointer and this as the handler object sends each menu event with that id
    // to the paired method.
    for (const Command& c : commands)
        Bind(wxEVT_MENU, c.handler, this, c.id);
}

void TournamentView::OnFileClose(wxCommandEvent&) {}
void TournamentView::OnFilterSelections(wxCommandEvent&) {}
