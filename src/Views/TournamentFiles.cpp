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
#include "Secrets.h"
#include "SoftwareUpdate.h"
#include "TournamentCommandsAsk.h"
#include "TournamentController.h"
#include "ZvClock.h"

namespace {

// The caption of every box the quiz import shows, from a missing file to the closing summary.
const char* const kImportCaption = "Import Quizzes from CSV";
// Kept in the tournament model's properties, not in the station's "/DefaultDir", so schedule files
// have their own remembered folder.
const char* const kScheduleDirProperty = "/ScheduleCSVDir";

// What became of the lines read, for the closing box.
wxString LinesText(const TournamentController::QuizImportCounts& counts)
{
    // For example 120 stored and 3 skipped reads "120 lines were stored, 3 were skipped", then the
    // breakdown in brackets and a full stop.
    wxString text = wxString::Format("%d lines were stored, %d were skipped", counts.linesStored,
                                     counts.LinesSkipped());
    if (counts.LinesSkipped() > 0)
        text += wxString::Format(" (%d cut short or unreadable, %d whose quiz or event could not be stored)",
                                 counts.linesIncomplete, counts.linesNotStored);
    text += ".";
    // The refused-quiz line appears only when at least one quiz was refused.
    if (counts.quizzesRefused > 0)
        text += wxString::Format("\n%d quizzes could not be stored; the log names them.", counts.quizzesRefused);
    return text;
}

} // namespace

// Imports the named files in order, each joined with folder, and sums the controller's per-file
// counts into total. A missing file gets its own box and the loop goes on; a cancel stops the
// loop. The summary box is shown in every case, and the return value is the number of quizzes
// counted.
int TournamentView::ImportQuizFiles(const wxString& folder, const wxArrayString& names)
{
    const int64_t start = zv::NowSeconds();
    int count = 0;
    TournamentController::QuizImportCounts total;
    bool filesLeft = false;
    // An index loop rather than a range loop, because a cancel needs the position to tell whether
    // files remain.
    for (size_t i = 0; i < names.size(); ++i) {
        const wxString path = wxFileName(folder, names[i]).GetFullPath();
        logInfo(ZV_HERE, "Importing quizzes from csv file: %s", toNarrow(path).c_str());
        if (!wxFileName::Exists(path)) {
            ThePrompt().Message(wxString::Format("%s doesn't exist!", path), kImportCaption,
                                wxOK | wxICON_ERROR | wxCENTRE);
            continue;
        }
        // Without a controller an existing file is neither read nor counted, but the audit request
        // is skipped and the summary box still appears.
        if (!theTournamentController)
            continue;
        const int games = theTournamentController->ImportQuizzes(path);
        const TournamentController::QuizImportCounts& counts = theTournamentController->LastQuizImport();
        total.linesStored += counts.linesStored;
        total.linesIncomplete += counts.linesIncomplete;
        total.linesNotStored += counts.linesNotStored;
        total.quizzesRefused += counts.quizzesRefused;
        // A cancelled file counts only its whole quizzes, not games minus refused; the cut quiz is
        // carried to the summary.
        if (counts.cancelled) {
            // The operator's cancel ends the command: later files are not read.
            count += counts.quizzesWhole;
            total.cancelled = true;
            total.cutQuiz = counts.cutQuiz;
            total.cutQuizLines = counts.cutQuizLines;
            // With three files and a cancel in the second (i = 1), 2 < 3 gives true and the
            // summary says later files were left.
            filesLeft = i + 1 < names.size();
            break;
        }
        // For example a file giving 10 games with 2 refused adds 8.
        count += games - counts.quizzesRefused;
    }
    // Re-scored in idle time, also when nothing came in.
    if (theTournamentController)
        theTournamentController->RequestAudit(false);
    // Whole seconds from before the first file to after the audit request, used only in the log.
    const int seconds = static_cast<int>(zv::NowSeconds() - start);
    wxString text;
    if (total.cancelled) {
        text = wxString::Format("The import was cancelled.\n%d quizzes were imported whole.\n", count);
        if (!total.cutQuiz.empty())
            text += wxString::Format("The quiz %s was cut: its %d lines read so far stay stored, and it is not "
                                     "counted.\n",
                                     total.cutQuiz, total.cutQuizLines);
        if (filesLeft)
            text += "The files after it were not imported.\n";
        logInfo(ZV_HERE, "Import cancelled after %d seconds: %d quizzes were imported whole; quiz cut: %s", seconds,
                count, total.cutQuiz.empty() ? "none" : EscapeLogText(toNarrow(total.cutQuiz)).c_str());
    } else {
        text = wxString::Format("%d quizzes were imported or updated\n", count);
        logInfo(ZV_HERE, "%d quizzes were imported or updated in %d seconds.", count, seconds);
    }
    // The line summary goes once into the box and is built again for the log.
    text += LinesText(total);
    logInfo(ZV_HERE, "%s", toNarrow(LinesText(total)).c_str());
    ThePrompt().Message(text, kImportCaption, wxOK | wxICON_ERROR | wxCENTRE);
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
    // The folder of the first chosen file; only file names are passed on, each joined again with
    // this folder in ImportQuizFiles.
    const wxString folder = paths.empty() ? dialog.GetDirectory() : wxFileName(paths[0]).GetPath();
    commands::SaveDefaultFolder(folder);
    wxArrayString names;
    for (const wxString& path : paths)
        names.Add(wxFileName(path).GetFullName());
    ImportQuizFiles(folder, names);
}

// Shared by schedule import and export: both open the same open-style dialog in the folder the
// model remembers. Without a model, props is null, the dialog starts with no folder and the chosen
// folder is not stored.
void TournamentView::ScheduleFileCommand(bool import)
{
    PropItems* props = theTournamentModel ? &theTournamentModel->GetPropItems() : nullptr;
    const wxString folder = props ? props->GetProperty(kScheduleDirProperty) : wxString();
    wxFileDialog dialog(this, "Select a file", folder, "Schedule", "Schedule csv Files (*.csv)|*.csv", wxFD_OPEN,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The folder is stored before the file is read or written, so it is remembered even when the
    // import then fails.
    if (props)
        props->SetProperty(kScheduleDirProperty, dialog.GetDirectory(), true);
    if (theTournamentController) {
        if (import) {
            // On a failed import the controller's own failure text is shown.
            if (!theTournamentController->ImportSchedules(commands::ChosenPath(dialog)))
                ThePrompt().Message(theTournamentController->ScheduleImportFailure(), "Import Names/Schedule",
                                    wxOK | wxICON_ERROR | wxCENTRE);
        } else
            theTournamentController->ExportSchedules(dialog.GetPath());
    }
    // Requested whether the command succeeded or not.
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
