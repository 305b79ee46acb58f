#include "ReplayStore.h"

#include <typeinfo>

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
    kept.teams.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int t = 0; t < n; ++t) {
        Team& team = kept.teams[static_cast<std::size_t>(t)];
        team.name = model.GetTeamName(t);
        team.score = model.GetTeamScore(t);
        team.overtimePlace = controller.GetOvertimePlace(t);
        for (int s = 0; s < 5; ++s) {
            Seat& seat = team.seats[s];
            seat.name = model.GetQuizzerName(t, s);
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
    context += '\n';
    context += toNarrow(model.GetPracticeBonusType());
    context += '\n';
    context += databasePath.utf8_string();
    context += '\n';
    return context;
}

const KeptReplay* ReplayStore::Find(int tdrri, const std::string& inputs) const
{
    const auto found = entries_.find(tdrri);
    if (found == entries_.end() || found->second.inputs != inputs)
        return nullptr;
    ++hits_;
    return &found->second.result;
}

void ReplayStore::Keep(int tdrri, std::string inputs, const KeptReplay& result, bool complete)
{
    if (!complete) {
        entries_.erase(tdrri);
        return;
    }
    entries_[tdrri] = Entry{std::move(inputs), result};
}

bool ReplayStore::Complete(const std::string& inputs, std::size_t contextSize, GenericModel& model)
{
    return inputs.size() > contextSize && inputs[contextSize] == 'G' && model.GetEventCount() > 0;
}
