// The score-sheet CSV export and the automatic quiz-data export of
// TournamentController.
//
// The score-sheet export replays every quiz in a private quiz model, so the
// room's live quiz (theModel) is never touched.  It holds the statistics
// mutex while it reads the statistics and replays, and lets go of it before
// it tells the operator anything: a box left open under the mutex would
// stall the background tick for as long as it stays open.
#include "TournamentController.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "Prompt.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace {

const char* const kExportCaption = "Export Scoresheet CSV";

// One CSV cell: the narrow text in double quotes, an embedded double quote
// doubled so that a spreadsheet reads the name back as it was.
std::string Cell(const wxString& text)
{
    std::string out = ",\"";
    for (char c : toNarrow(text)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

std::string Cell(const char* format, int value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(",\"") + buffer + '"';
}

// The games to export: every registered game from 2 up without names,
// else the quizzes of each named statistic in its order; each game once,
// at its first place.
std::vector<int> QuizList(const wxArrayString& statNames)
{
    std::vector<int> list;
    auto add = [&list](int tdrri) {
        if (std::find(list.begin(), list.end(), tdrri) == list.end())
            list.push_back(tdrri);
    };
    if (statNames.empty()) {
        const int highest = TDRRInfo::GetHighestTdrri();
        for (int tdrri = 2; tdrri <= highest; ++tdrri)
            if (TDRRInfo::Find(tdrri))
                add(tdrri);
        return list;
    }
    for (const wxString& name : statNames)
        if (const StatInfo* stat = StatInfo::Find(name))
            for (int tdrri : stat->GetQuizzes())
                add(tdrri);
    return list;
}

// The lines of one replayed quiz: per named team its quizzer lines, then
// its running-score and points lines.
std::string QuizLines(GenericModel& model, GenericController& controller)
{
    const std::string texts = Cell(model.GetTournament()) + Cell(model.GetDivision()) + Cell(model.GetRoom())
                              + Cell(model.GetRound());
    std::string lines;
    for (int t = 0; t < model.GetNumberOfTeams(); ++t) {
        const wxString team = model.GetTeamName(t);
        if (team.empty())
            continue;
        const std::string lead = texts + Cell(team);
        // The model keeps five seats per team.
        for (int s = 0; s < 5; ++s) {
            const wxString quizzer = model.GetQuizzerName(t, s);
            if (quizzer.empty())
                continue;
            std::string line = "\"Q\"" + lead + Cell(quizzer) + Cell("%d", s) + Cell("%d", model.GetQuizzerFouls(t, s));
            for (int q = 1; q <= 21; ++q) {
                wxString mark = model.GetQuizzerMark(t, s, q);
                // A correct answer in overtime shows as "C", as on the sheet.
                if (q == 21 && mark.CmpNoCase("20") == 0)
                    mark = "C";
                line += Cell(mark);
            }
            line += Cell("%d", model.GetQuizzerCorrect(t, s)) + Cell("%d", model.GetQuizzerErrors(t, s))
                    + Cell("%d", model.GetQuizzerPoints(t, s));
            lines += line + "\r\n";
        }
        std::string running = "\"TS\"" + lead;
        for (int q = 0; q <= 20; ++q)
            running += Cell(model.GetTeamRunningScore(t, q));
        running += Cell("%3d", model.GetTeamCorrect(t)) + Cell("%3d", model.GetTeamErrors(t))
                   + Cell("%3d", model.GetTeamScore(t)) + Cell("%d", std::max(0, controller.GetOvertimePlace(t)));
        lines += running + "\r\n";
        std::string points = "\"TB\"" + lead;
        for (int q = 1; q <= 20; ++q)
            points += Cell(model.GetTeamQuestionPoints(t, q));
        lines += points + "\r\n";
    }
    return lines;
}

// The box text: the failure with its error, then the file it concerns.
wxString ErrorText(const char* format, int error, const wxString& file)
{
    return wxString::Format(format, error, wxString(std::strerror(error))) + "\n" + file;
}

} // namespace

void TournamentController::ExportScoreSheets(const wxArrayString& statNames, const wxString& path)
{
    wxFileName name(path);
    name.SetExt("tmp");
    const wxString tmpPath = name.GetFullPath();
    name.SetExt("csv");
    const wxString csvPath = name.GetFullPath();

    // What to tell the operator once the mutex is free; empty: nothing.
    wxString failure;
    std::vector<int> unread;
    {
        MutexLock lock(StatisticsMutex(), 0);
        if (!StatisticsMutex() || lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
            logError(ZV_HERE, "StatInfo deadlock");
            return;
        }
        const std::vector<int> quizzes = QuizList(statNames);
        std::FILE* file = std::fopen(tmpPath.utf8_string().c_str(), "wb");
        if (!file) {
            failure = ErrorText("Unable to open csv file %d %s", errno, tmpPath);
        } else {
            PrivateReplay replay;
            GenericController& controller = replay.Controller();
            TournamentStatus& status = TheTournamentStatus();
            const int n = static_cast<int>(quizzes.size());
            bool written = true;
            int writeError = 0;
            for (int k = 1; k <= n; ++k) {
                status.SetStatusText(1, wxString::Format("Exporting %d/%d", k, n));
                if (!replay.Load(quizzes[k - 1])) {
                    unread.push_back(quizzes[k - 1]);
                    continue;
                }
                if (!controller.IsQuizDone())
                    continue;
                const std::string lines = QuizLines(replay.Model(), controller);
                if (written && std::fwrite(lines.data(), 1, lines.size(), file) != lines.size()) {
                    written = false;
                    writeError = errno;
                }
                logInfo(ZV_HERE, "In Idle: Exporting %d/%d", k, n);
            }
            if (std::fclose(file) != 0 && written) {
                written = false;
                writeError = errno;
            }
            if (!unread.empty())
                logError(ZV_HERE, "Score-sheet export leaves out games that could not be read: %s",
                         GameNumbers(unread).c_str());
            status.SetStatusText(1, wxString::Format("Exporting %d scoresheets", n));
            logInfo(ZV_HERE, "In Idle: Exporting %d scoresheets", n);
            // A sheet that was not written whole stays in the ".tmp" file.
            if (!written)
                failure = ErrorText("Unable to write csv file %d %s", writeError, tmpPath);
            else if (std::rename(tmpPath.utf8_string().c_str(), csvPath.utf8_string().c_str()) != 0)
                failure = ErrorText("Unable to rename csv file %d %s", errno, csvPath);
        }
    }
    if (!failure.empty())
        ThePrompt().Message(failure, kExportCaption, wxOK | wxICON_ERROR);
    else if (!unread.empty())
        ThePrompt().Message(GamesNotReadText(unread, "the exported score sheets leave them out") + "\n" + csvPath,
                            kExportCaption, wxOK | wxICON_ERROR);
}

// ---- automatic export ---------------------------------------------------------------

namespace {

// The export folder: the tournament's setting, or the data folder's
// "exports" when it is empty or still the old default.
wxString ExportFolder()
{
    wxString folder = theTournamentModel ? fromNarrow(theTournamentModel->GetExportDirectory()) : wxString();
    // The default as General Properties stores it is narrow text: a data
    // folder whose name holds characters beyond that form comes back with
    // "?" in their place, and still means the data folder's "exports".
    const wxString standard = GetDataFolder() + "exports";
    if (folder.empty() || folder.CmpNoCase("c:\\exports") == 0 || folder == fromNarrow(toNarrow(standard)))
        folder = standard;
    folder.Replace("\\", "/");
    while (folder.length() > 1 && folder.EndsWith("/"))
        folder.RemoveLast();
    return folder;
}

// Why the export cannot write, said shortly enough for the main window's
// status field at its default width: the system's own words ("Not a
// directory", "No such file or directory") would leave the field cut.
// making: the folder itself could not be made, else no file in it.
wxString ShortFailure(int error, bool making)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "Export: no access";
    case EROFS:
        return "Export: read-only";
    case ENOSPC:
    case EDQUOT:
        return "Export: disk full";
    default:
        return making ? "Export: no folder" : "Export: not writable";
    }
}

struct FolderProblem
{
    wxString detail;   // with the folder and the system's words, for the log
    wxString shown;    // for the status field
};

// Makes the folder when it is missing and tries a file in it; why not, or
// an empty detail when a file can be written there.
FolderProblem FolderFailure(const wxString& folder)
{
    const std::string narrow = folder.utf8_string();
    std::error_code error;
    std::filesystem::create_directories(narrow, error);
    if (error)
        return {wxString::Format("the folder %s cannot be made: %s", folder, wxString(error.message())),
                ShortFailure(error.value(), true)};
    std::string probe = narrow + "/.zvexportXXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int cause = errno;
        return {wxString::Format("no file can be written in %s: %s", folder, wxString(std::strerror(cause))),
                ShortFailure(cause, false)};
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

} // namespace

bool TournamentController::ExportStep()
{
    if (exportStage_.load() <= 0)
        return false;
    // A request is finished within the call that finds it.
    exportStage_.store(5);
    const std::int64_t now = zv::NowSeconds();
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    const wxString folder = ExportFolder();
    const wxString file = folder
                          + wxString::Format("/QuizData%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d.csv", local.tm_year + 1900,
                                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                             local.tm_sec);
    // A failure is told once per cause, in the log and in the export's
    // status field, not at every minute's try.
    const FolderProblem problem = FolderFailure(folder);
    const wxString& failure = problem.detail;
    if (failure != exportFailure_) {
        if (!failure.empty()) {
            logError(ZV_HERE, "Automatic export failed: %s", failure.utf8_string().c_str());
            TheTournamentStatus().SetStatusText(1, problem.shown);
        } else {
            logInfo(ZV_HERE, "Automatic export writes to %s again", folder.utf8_string().c_str());
            TheTournamentStatus().SetStatusText(1, wxString());
        }
        exportFailure_ = failure;
    }
    if (failure.empty())
        ExportQuizzes(GetDatabasePath(), file, now - 432000, now);
    exportStage_.store(0);
    return false;
}
