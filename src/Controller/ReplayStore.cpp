#include "ReplayStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <typeinfo>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "Narrow.h"

KeptReplay KeptReplay::Of(GenericModel& model, GenericController& controller)
{
    KeptReplay kept;
    kept.lastEventTime = model.GetLastEventTime();
    kept.question = model.GetQuestionNumber();
    kept.done = controller.IsQuizDone();
    kept.dataOk = model.ValidateQuiz();
    kept.validation = model.GetValidationError();
    kept.tournament = model.GetTournament();
    kept.division = model.GetDivision();
    kept.room = model.GetRoom();
    kept.round = model.GetRound();
    kept.key4server = model.GetKey4Server();
    const int n = model.GetNumberOfTeams();
    // A negative team count gives an empty list instead of a huge size from the cast.
    kept.teams.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int t = 0; t < n; ++t) {
        Team& team = kept.teams[static_cast<std::size_t>(t)];
        team.name = model.GetTeamName(t);
        team.score = model.GetTeamScore(t);
        team.overtimePlace = controller.GetOvertimePlace(t);
        for (int s = 0; s < 5; ++s) {
            Seat& seat = team.seats[s];
            seat.name = model.GetQuizzerName(t, s);
            // A seat without a name keeps the zero counts of a fresh Seat.
            if (seat.name.empty())
                continue;
            seat.points = model.GetQuizzerPoints(t, s);
            seat.correct = model.GetQuizzerCorrect(t, s);
            seat.errors = model.GetQuizzerErrors(t, s);
            seat.lateErrors = model.GetQuizzerLateErrors(t, s);
            seat.bonusPoints = model.GetQuizzerBonusPoints(t, s);
            seat.bonusAttempts = model.GetQuizzerBonusAttempts(t, s);
        }
    }
    return kept;
}

std::string ReplayStore::Context(const wxString& databasePath, GenericModel& model)
{
    std::string context = typeid(model).name();
    // Closing each part with a newline keeps the parts apart, and the row text a caller appends
    // starts at context.size().
    context += '\n';
    context += toNarrow(model.GetPracticeBonusType());
    context += '\n';
    context += databasePath.utf8_string();
    context += '\n';
    return context;
}

ReplayStore::~ReplayStore()
{
    CloseWatch();
}

void ReplayStore::CloseWatch()
{
    if (watch_)
        sqlite3_close_v2(watch_);
    watch_ = nullptr;
    watchPath_.clear();
}

FileStamp ReplayStore::Stamp(const wxString& databasePath)
{
    FileStamp stamp;
    // Writes this thread holds are not committed, so the data version would not show them; the
    // invalid stamp makes every check fall back to re-reading.
    if (DatabaseHeldByThisThread())
        return stamp;
    const std::string path = databasePath.utf8_string();
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) {
        CloseWatch();
        return stamp;
    }
    // A changed path, device or inode means another file now has the name, so the old connection's
    // data version no longer describes it.
    if (watch_ && (path != watchPath_ || file.st_dev != watchDevice_ || file.st_ino != watchInode_))
        CloseWatch();
    if (!watch_) {
        // The identity is the one seen before the open: should another file
        // take the name in between, the next stamp sees it and opens again.
        if (sqlite3_open_v2(path.c_str(), &watch_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            CloseWatch();
            return stamp;
        }
        sqlite3_busy_timeout(watch_, DatabaseBusyTimeoutMs);
        watchPath_ = path;
        watchDevice_ = file.st_dev;
        watchInode_ = file.st_ino;
        // Counting openings keeps stamps taken on different connections apart, since data version
        // values are comparable only within one connection.
        ++openings_;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(watch_, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        CloseWatch();
        return stamp;
    }
    const bool read = sqlite3_step(statement) == SQLITE_ROW;
    const std::int64_t version = read ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    // A failed step keeps the connection open but yields an invalid stamp.
    if (!read)
        return stamp;
    stamp.connection = openings_;
    stamp.dataVersion = version;
    stamp.device = file.st_dev;
    stamp.inode = file.st_ino;
    stamp.size = file.st_size;
    stamp.changed = file.st_mtim;
    return stamp;
}

const KeptReplay* ReplayStore::FindUnchanged(int tdrri, const std::string& context, const FileStamp& now) const
{
    const auto found = entries_.find(tdrri);
    // An invalid stamp never compares equal, so it always misses here.
    if (found == entries_.end() || !(found->second.stamp == now))
        return nullptr;
    // Kept entries are complete: their rows begin with the games row.
    const std::string& inputs = found->second.inputs;
    // The kept inputs must begin with this context and continue with the games row's 'G'; another
    // tournament file or rule set misses.
    if (inputs.size() <= context.size() || inputs[context.size()] != 'G' || inputs.compare(0, context.size(), context) != 0)
        return nullptr;
    ++hits_;
    return &found->second.result;
}

const KeptReplay* ReplayStore::Find(int tdrri, const std::string& inputs, const FileStamp& stamp)
{
    const auto found = entries_.find(tdrri);
    if (found == entries_.end() || found->second.inputs != inputs)
        return nullptr;
    ++hits_;
    ++compared_;
    // The stamp taken before this read replaces the old one, so the next FindUnchanged can answer
    // without re-reading.
    found->second.stamp = stamp;
    return &found->second.result;
}

void ReplayStore::Keep(int tdrri, std::string inputs, const KeptReplay& result, bool complete, const FileStamp& stamp)
{
    // The old entry's inputs no longer match the rows, so it is dropped and nothing incomplete
    // takes its place.
    if (!complete) {
        entries_.erase(tdrri);
        return;
    }
    entries_[tdrri] = Entry{std::move(inputs), result, stamp};
}

bool ReplayStore::Complete(const std::string& inputs, std::size_t contextSize, GenericModel& model)
{
    // With a 10-byte context, inputs must be longer than 10 bytes with 'G' at index 10, and the
    // model must hold at least one event.
    return inputs.size() > contextSize && inputs[contextSize] == 'G' && model.GetEventCount() > 0;
}
