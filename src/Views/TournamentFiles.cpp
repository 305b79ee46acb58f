// The main window's file commands: score-event CSV files into the
// tournament, and the schedule file in and out.  The tournament controller
// parses and writes the files; these handlers choose them, remember the
// folder and report.  The software-update command forces the update check.
#include "TournamentView.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "LogFile.h"
#include "Narrow.h"
#include "Prompt.h"
#include "PropItems.h"
#include "SoftwareUpdate.h"
#include "TournamentCommandsAsk.h"
#include "TournamentController.h"
#include "ZvClock.h"

namespace {

const char* const kImportCaption = "Import Quizzes from CSV";
const char* const kScheduleDirProperty = "/ScheduleCSVDir";

} // namespace

int TournamentView::ImportQuizFiles(const wxString& folder, const wxArrayString& names)
{
    const int64_t start = zv::NowSeconds();
    int count = 0;
    for (const wxString& name : names) {
        const wxString path = wxFileName(folder, name).GetFullPath();
        logInfo(ZV_HERE, "Importing quizzes from csv file: %s", toNarrow(path).c_str());
        if (!wxFileName::Exists(path)) {
            ThePrompt().Message(wxString::Format("%s doesn't exist!", path), kImportCaption,
                                wxOK | wxICON_ERROR | wxCENTRE);
            continue;
        }
        if (theTournamentController)
            count += theTournamentController->ImportQuizzes(path);
    }
    // Re-scored in idle time, also when nothing came in.
    if (theTournamentController)
        theTournamentController->RequestAudit(false);
    const int seconds = static_cast<int>(zv::NowSeconds() - start);
    logInfo(ZV_HERE, "%d quizzes were imported or updated in %d seconds.", count, seconds);
    ThePrompt().Message(wxString::Format("%d quizzes were imported or updated", count), kImportCaption,
                        wxOK | wxICON_ERROR | wxCENTRE);
    return count;
}

void TournamentView::OnImportQuizzesCsv(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Select a file", FileCommandFolder(), "Quizzes.csv", "Quiz db Files (*.csv)|*.csv",
                        wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    dialog.Hide();
    // The chosen files' own folder: a path typed into the dialog names a
    // file outside the folder the dialog was showing.
    wxArrayString paths;
    dialog.GetPaths(paths);
    const wxString folder = paths.empty() ? dialog.GetDirectory() : wxFileName(paths[0]).GetPath();
    commands::SaveDefaultFolder(folder);
    wxArrayString names;
    for (const wxString& path : paths)
        names.Add(wxFileName(path).GetFullName());
    ImportQuizFiles(folder, names);
}

void TournamentView::ScheduleFileCommand(bool import)
{
    PropItems* props = theTournamentModel ? &theTournamentModel->GetPropItems() : nullptr;
    const wxString folder = props ? props->GetProperty(kScheduleDirProperty) : wxString();
    wxFileDialog dialog(this, "Select a file", folder, "Schedule", "Schedule csv Files (*.csv)|*.csv", wxFD_OPEN,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (props)
        props->SetProperty(kScheduleDirProperty, dialog.GetDirectory(), true);
    if (theTournamentController) {
        if (import) {
            if (!theTournamentController->ImportSchedules(commands::ChosenPath(dialog)))
                ThePrompt().Message(theTournamentController->ScheduleImportFailure(), "Import Names/Schedule",
                                    wxOK | wxICON_ERROR | wxCENTRE);
        } else
            theTournamentController->ExportSchedules(dialog.GetPath());
    }
    RequestScreenUpdate(4);
}

void TournamentView::OnImportScheduleCsv(wxCommandEvent&)
{
    ScheduleFileCommand(true);
}

void TournamentView::OnExportScheduleCsv(wxCommandEvent&)
{
    ScheduleFileCommand(false);
}

void TournamentView::OnCheckForUpdates(wxCommandEvent&)
{
    CheckForUpdates(true);
}
