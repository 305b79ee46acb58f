// The main window's administrative commands: buildings, rooms, statistics,
// deleting a quiz, renaming a team or quizzer in stored events, resend
// requests to room stations and score sheets.  GUI thread.  Every replay
// runs in a private model, never in the room's live quiz.
#include "TournamentController.h"

#include <memory>

#include "BldgInfo.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "Prompt.h"
#include "RoomInfo.h"
#include "Secrets.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace {

TournamentController::GamesGrid* gamesGrid = nullptr;

void ErrorBox(const wxString& text)
{
    ThePrompt().Message(text, "Error", wxOK | wxCENTRE);
}

bool HasTeamOrQuizzer(GenericModel& model, const wxString& team, const wxString& quizzer)
{
    for (int i = 0; i < model.GetNumberOfTeams(); ++i) {
        if (!model.GetTeamName(i).IsSameAs(team, false))
            continue;
        if (quizzer.empty())
            return true;
        for (int seat = 0; seat < 5; ++seat)
            if (model.GetQuizzerName(i, seat).IsSameAs(quizzer, false))
                return true;
    }
    return false;
}

} // namespace

// Takes the statistics mutex for one administrative operation; logs the
// deadlock when it cannot be had.
class StatisticsHold
{
public:
    StatisticsHold() : lock_(TournamentController::StatisticsMutex(), 0)
    {
        held_ = TournamentController::StatisticsMutex() &&
                lock_.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) == 0;
        if (!held_)
            logError(ZV_HERE, "StatInfo deadlock");
    }
    bool held() const { return held_; }

private:
    MutexLock lock_;
    bool held_ = false;
};

void TournamentController::AddBuilding(const wxString& building)
{
    if (BldgInfo::Find(building))
        return;
    if (InsertBldgRoom(building, building))
        BldgInfo::Add(new BldgInfo(building));
    else
        ErrorBox("Unable to add building.  Duplicate?");
}

void TournamentController::AddRoom(const wxString& building, const wxString& room)
{
    BldgInfo* record = BldgInfo::Find(building);
    if (!record)
        return;
    // The building's own row has the building's name as its room, and a
    // delete of that name takes every room of the building with it: a room
    // spelt like its building (in any letter case) would be that row.
    if (room.CmpNoCase(building) != 0 && InsertBldgRoom(building, room))
        record->AddRoom(room);
    else
        ErrorBox("Unable to add building/room.  Duplicate?");
}

void TournamentController::AddStatistic(const wxString& statName)
{
    // The database's unique index decides what is a duplicate.
    if (InsertStatItem(statName, -1))
        StatInfo::Add(new StatInfo(statName));
    else
        ErrorBox("Unable to add statistic.  Duplicate?");
}

void TournamentController::DeleteBuilding(const wxString& building)
{
    DeleteBldgRoom(building, building);
    BldgInfo::Remove(building);
}

void TournamentController::DeleteRoom(const wxString& building, const wxString& room)
{
    BldgInfo* record = BldgInfo::Find(building);
    if (!record)
        return;
    if (DeleteBldgRoom(building, room))
        record->RemoveRoom(room);
    else
        ErrorBox(wxString::Format("Unable to delete room \"%s\" of building \"%s\".", room, building));
}

void TournamentController::DeleteStatistic(const wxString& statName, int tdrri)
{
    DeleteStatItem(statName, tdrri);
    StatInfo::Remove(statName);
}

void TournamentController::DeleteQuiz(const wxString& tournament, const wxString& division, const wxString& room,
                                      const wxString& round)
{
    TDRRInfo* game = TDRRInfo::FindByTDRR(tournament, division, room, round);
    if (!game)
        return;
    const int tdrri = game->GetTdrri();
    if (OnOwnerThread())
        replayStore_.Drop(tdrri);
    TDRRInfo::Remove(tdrri);
    const wxString path = GetDatabasePath();
    DeleteQuizEvents(path, tdrri);
    DeleteGame(path, tdrri);
    for (unsigned i = 0; StatInfo* stat = StatInfo::At(i); ++i) {
        stat->RemoveQuiz(tdrri);
        DeleteStatItem(stat->GetName(), tdrri);
    }
}

void TournamentController::ForceRecalculation(const wxString& statName)
{
    StatisticsHold hold;
    if (!hold.held())
        return;
    StatInfo* stat = StatInfo::Find(statName);
    if (stat) {
        // Recalculated from new replays of its games.
        if (OnOwnerThread())
            for (int tdrri : stat->GetQuizzes())
                replayStore_.Drop(tdrri);
        stat->SetDirty(true);
    } else
        logError(ZV_HERE, "Statistic %s not found", EscapeLogText(toNarrow(statName)).c_str());
}

bool TournamentController::QuizHasTeamOrQuizzer(int tdrri, const wxString& team, const wxString& quizzer)
{
    StatisticsHold hold;
    if (!hold.held())
        return false;
    PrivateReplay replay;
    return replay.Load(tdrri) && HasTeamOrQuizzer(replay.Model(), team, quizzer);
}

namespace {

// The renames of RenameTeamOrQuizzer under the statistics mutex; a failed
// write ends them and hands back its message.  A game that cannot be read
// is left as it is and listed in unread.
void RenameInStatistic(const wxString& statName, const wxString& oldTeam, const wxString& oldQuizzer,
                       const wxString& newTeam, const wxString& newQuizzer, RenameFailure& failure,
                       std::vector<int>& unread)
{
    StatisticsHold hold;
    if (!hold.held())
        return;
    Prompt& prompt = ThePrompt();
    // Application-modal: the statistics mutex is held until it closes.
    prompt.ProgressStart("Rename searching Quizzes", "Searching Quizzes", 100,
                         {.elapsedAndEstimated = false, .remaining = false, .applicationModal = true});
    struct EndProgress {
        Prompt& p;
        ~EndProgress() { p.ProgressEnd(); }
    } end{prompt};

    if (oldTeam.empty() || newTeam.empty()) {
        logError(ZV_HERE, "Rename failed. OldTeam='%s' NewTeam='%s'", EscapeLogText(toNarrow(oldTeam)).c_str(),
                 EscapeLogText(toNarrow(newTeam)).c_str());
        return;
    }
    const bool quizzerMode = !oldQuizzer.empty() && !newQuizzer.empty();
    StatInfo* stat = StatInfo::Find(statName);
    if (!stat) {
        logError(ZV_HERE, "Statistic %s not found", EscapeLogText(toNarrow(statName)).c_str());
        return;
    }
    const std::vector<int> games = stat->GetQuizzes();
    const int n = static_cast<int>(games.size());
    PrivateReplay replay;
    for (int i = 0; i < n; ++i) {
        if (!prompt.ProgressUpdate(i * 100 / n, wxString()))
            break;
        const int tdrri = games[static_cast<size_t>(i)];
        if (!TDRRInfo::Find(tdrri))
            continue;
        if (!replay.Load(tdrri)) {
            unread.push_back(tdrri);
            continue;
        }
        GenericModel& model = replay.Model();
        // Names match ignoring case; the rows are updated by the spelling
        // the game stores, or a differently cased name would change nothing.
        for (int team = 0; team < model.GetNumberOfTeams(); ++team) {
            const wxString storedTeam = model.GetTeamName(team);
            if (!storedTeam.IsSameAs(oldTeam, false))
                continue;
            if (!quizzerMode) {
                if (!RenameTeamInQuizzes(tdrri, storedTeam, newTeam, &failure))
                    return;
                continue;
            }
            for (int seat = 0; seat < 5; ++seat) {
                const wxString storedQuizzer = model.GetQuizzerName(team, seat);
                if (storedQuizzer.IsSameAs(oldQuizzer, false) &&
                    !RenameQuizzerInQuizzes(tdrri, team, storedQuizzer, newQuizzer, &failure))
                    return;
            }
        }
    }
}

} // namespace

void TournamentController::RenameTeamOrQuizzer(const wxString& statName, const wxString& oldTeam,
                                               const wxString& oldQuizzer, const wxString& newTeam,
                                               const wxString& newQuizzer)
{
    RenameFailure failure;
    std::vector<int> unread;
    RenameInStatistic(statName, oldTeam, oldQuizzer, newTeam, newQuizzer, failure, unread);
    if (!unread.empty())
        logError(ZV_HERE, "Rename leaves out games that could not be read: %s", GameNumbers(unread).c_str());
    // Asked only now: the statistics mutex and the progress are gone.
    if (!failure.message.empty())
        ThePrompt().Message(failure.message, failure.caption, wxOK | wxICON_ERROR | wxCENTRE);
    else if (!unread.empty())
        ThePrompt().Message(GamesNotReadText(unread, "the names in them were not changed"),
                            !oldQuizzer.empty() && !newQuizzer.empty() ? "Updating Quizzer names"
                                                                       : "Updating team names",
                            wxOK | wxICON_ERROR | wxCENTRE);
}

void TournamentController::RequestQuizResend(const wxString& tournament, const wxString& division,
                                             const wxString& room, const wxString& round)
{
    for (int i = 0; RoomInfo* record = RoomInfo::At(i); ++i)
        if (record->GetRoom().CmpNoCase(room) == 0)
            record->QueueResend(tournament, division, room, round);
}

void TournamentController::RequestGameResend(int tdrri)
{
    // The stored names are what the room asked for; the room's live quiz
    // is left alone.
    wxString tournament, division, room, round, ignore, key;
    if (SelectGameByTdrri(GetDatabasePath(), tdrri, tournament, division, room, round, ignore, key))
        RequestQuizResend(tournament, division, room, round);
}

void TournamentController::ReloadQuizzes()
{
    if (!theTournamentModel)
        return;
    theTournamentModel->Reload();
    theTournamentModel->LoadAllQuizzes(&TheTournamentStatus());
}

void TournamentController::SetGamesGrid(GamesGrid* grid)
{
    gamesGrid = grid;
}

void TournamentController::ShowGames()
{
    if (!gamesGrid)
        return;
    const wxString path = GetDatabasePath();
    const int highest = SelectHighestTdrri(path);
    int row = 0;
    for (int tdrri = 1; tdrri <= highest; ++tdrri) {
        wxString names[4], ignore, key;
        if (!SelectGameByTdrri(path, tdrri, names[0], names[1], names[2], names[3], ignore, key) ||
            ignore == "Y")
            continue;
        gamesGrid->EnsureRows(row + 1);
        for (int column = 0; column < 4; ++column)
            gamesGrid->SetCell(row, column, names[column]);
        ++row;
    }
}

int TournamentController::PrintScoreSheets(int tdrri)
{
    const wxString path = GetDatabasePath();
    const int highest = SelectHighestTdrri(path);
    if (tdrri < 2 || tdrri > highest)
        return 5100;
    wxString tournament, division, room, round, ignore, key;
    if (!SelectGameByTdrri(path, tdrri, tournament, division, room, round, ignore, key) ||
        ignore.IsSameAs("Y", false))
        return 5100;
    // A game that cannot be read has no sheet to show (the log and the
    // status field say why); the series goes on.
    PrivateReplay replay;
    if (!replay.Load(tdrri))
        return 5100;
    return ThePrompt().ShowScoreSheet(replay.Model(), replay.Controller()) == 5101 ? 5101 : 5100;
}
