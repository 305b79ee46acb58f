// The quiz audit: every stored game is replayed, one per idle call, and its
// record learns how far the quiz came, whether it is finished and whether
// its events are consistent.  Statistics holding an audited game are marked
// for recalculation, and a game joins the statistics its schedule entry
// names.
//
// The replay runs in the controller's own private model: the live quiz
// model belongs to the room window and must never be swapped under it.
// On the controller's own thread, a replay kept from exactly the rows
// stored now (see ReplayStore) gives the same result and stands in for a
// new one.  A game that cannot be read keeps its record's last good
// result, and nothing of the failed replay is kept.
#include "TournamentController.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include <wx/arrstr.h>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "ModelLoading.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "ReplayStore.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace {

// The main window's refresh flag of the Quizzes report.
constexpr int kQuizzesReportFlag = 5;

void ShowAuditStatus(const wxString& text)
{
    TheTournamentStatus().SetStatusText(3, text);
    logInfo(ZV_HERE, "In Idle: %s", toNarrow(text).c_str());
}

bool Holds(const std::vector<int>& quizzes, int tdrri)
{
    return std::find(quizzes.begin(), quizzes.end(), tdrri) != quizzes.end();
}

} // namespace

bool TournamentController::AuditStep()
{
    switch (auditStage_.load()) {
    case 1: {
        int count = 0;
        while (TDRRInfo::At(count))
            ++count;
        auditGameCount_ = count;
        // One stamp for the pass rather than a look at the file per game.
        auditStamp_ = OnOwnerThread() ? replayStore_.Stamp(GetDatabasePath()) : FileStamp();
        ShowAuditStatus("Auditing Quizzes");
        auditIndex_ = count;
        auditStage_.store(2);
        return true;
    }
    case 2: {
        if (auditIndex_ < 0) {
            auditStage_.store(3);
            return true;
        }
        const int index = auditIndex_--;
        TDRRInfo* game = TDRRInfo::At(index);
        if (!game)
            return true;
        ShowAuditStatus(wxString::Format("Auditing Quizzes (%d/%d)", auditGameCount_ - index, auditGameCount_));
        AuditGameStamped(game->GetTdrri(), auditStamp_);
        return true;
    }
    case 3:
        ShowAuditStatus("Auditing Quizzes Done");
        if (showReportAfterPass_.exchange(false))
            TheTournamentStatus().RequestScreenUpdate(kQuizzesReportFlag);
        auditStage_.store(0);
        // A request that came during the pass starts the next one; one that
        // comes after this test finds stage 0 and sets 1 itself.
        if (newData_.exchange(false))
            auditStage_.store(1);
        return false;
    default:
        return false;
    }
}

void TournamentController::AuditGame(int tdrri)
{
    FileStamp stamp;
    if (OnOwnerThread() && TDRRInfo::Find(tdrri))
        stamp = replayStore_.Stamp(GetDatabasePath());
    AuditGameStamped(tdrri, stamp);
}

void TournamentController::AuditGameStamped(int tdrri, const FileStamp& stamp)
{
    TDRRInfo* game = TDRRInfo::Find(tdrri);
    if (!game)
        return;
    if (!auditReplay_)
        auditReplay_ = std::make_unique<PrivateReplay>();
    PrivateReplay& replay = *auditReplay_;
    GenericModel& model = replay.Model();
    // The statistics reuse what this replay yields (the store is the owner
    // thread's own), with the rows it was read from.
    const bool keep = OnOwnerThread();
    std::string inputs;
    if (keep)
        inputs = ReplayStore::Context(GetDatabasePath(), model);
    const std::size_t contextSize = inputs.size();
    // Replays game into the model, keeping the rows it reads when keep.
    const auto load = [&](int number) {
        model.KeepInputText(keep ? &inputs : nullptr);
        const bool read = replay.Load(number);
        model.KeepInputText(nullptr);
        return read;
    };

    // A replay kept from exactly the rows stored now stands in for a new
    // one: at once while nothing was written since its rows were read,
    // else after reading them again and comparing.
    const KeptReplay* kept = nullptr;
    if (keep) {
        kept = replayStore_.FindUnchanged(tdrri, inputs, stamp);
        if (!kept && OpenDatabase(__FILE__, __LINE__)) {
            std::string now = inputs;
            const bool read = model_loading::ReadInputText(nullptr, tdrri, now);
            CloseDatabase(__FILE__, __LINE__);
            if (read)
                kept = replayStore_.Find(tdrri, now, stamp);
        }
    }
    KeptReplay result;
    if (kept) {
        result = *kept;
        auditModelInStep_ = false;
    } else {
        bool read = load(tdrri);
        bool complete = read && keep && ReplayStore::Complete(inputs, contextSize, model);
        if (read && !complete && !auditModelInStep_ && auditLastGame_ != 0) {
            // A replay without a games row or events would keep some of what
            // the model held from the game audited before it, which a kept
            // replay stood in for: that game is replayed first, as it was
            // before kept replays.
            load(auditLastGame_);
            inputs.resize(contextSize);
            read = load(tdrri);
            complete = read && keep && ReplayStore::Complete(inputs, contextSize, model);
        }
        auditModelInStep_ = true;
        auditLastGame_ = tdrri;
        if (!read) {
            // Nothing of it is kept, and the record keeps its last good
            // result: the next pass replays the game again.
            if (keep)
                replayStore_.Drop(tdrri);
            return;
        }
        result = KeptReplay::Of(model, replay.Controller());
        if (keep)
            replayStore_.Keep(tdrri, std::move(inputs), result, complete, stamp);
    }
    auditLastGame_ = tdrri;
    game->SetQuestion(result.question);
    game->SetDone(result.done);
    game->SetDataOk(result.dataOk);
    game->SetInformation(result.validation);

    for (int i = 0;; ++i) {
        StatInfo* stat = StatInfo::At(i);
        if (!stat)
            break;
        if (Holds(stat->GetQuizzes(), tdrri))
            stat->SetDirty(true);
    }

    ScheduleInfo* entry = ScheduleInfo::FindByTDRR(result.tournament, result.division, result.room, result.round);
    if (!entry)
        return;
    const wxArrayString names = entry->GetStats();
    for (const wxString& name : names) {
        StatInfo* stat = StatInfo::Find(name);
        if (!stat || Holds(stat->GetQuizzes(), tdrri))
            continue;
        stat->AddQuiz(tdrri);
        InsertStatItem(stat->GetName(), tdrri);
    }
}

void TournamentController::AuditQuiz(const wxString& tournament, const wxString& division, const wxString& room,
                                     const wxString& round)
{
    if (TDRRInfo* game = TDRRInfo::FindByTDRR(tournament, division, room, round))
        AuditGame(game->GetTdrri());
}
