/*
 * Replays one stored game at a time into a model of its own, driven by a controller linked to that
 * model, and words the lists of games an action could not read.
 */
#include "PrivateReplay.h"

#include "GenericController.h"
#include "GenericModel.h"
#include "ModelLoading.h"

// model_ is declared first, so it is built before the controller whose Replay links are taken from
// it.
PrivateReplay::PrivateReplay()
    : model_(GenericModel::CreateReplayModel()),
      controller_(GenericController::CreateFor(ControllerLinks::Replay(*model_)))
{
}

PrivateReplay::~PrivateReplay() = default;

bool PrivateReplay::Load(int tdrri)
{
    GenericModel& model = *model_;
    model.ClearScoreTable();
    model.ResetRuleOptions();
    model.ForgetStoredGame();
    // Taking the failure flag once here discards any left from earlier, so the check after
    // LoadQuiz sees only this load's failures.
    model.TakeReadFailure();
    controller_->LoadQuiz(tdrri, false);
    if (model.TakeReadFailure())
        return false;
    // Its next failure, should the file become unreadable again, is told
    // again.
    model_loading::ReadFailureMemo::Process().Forget(tdrri);
    return true;
}

std::string GameNumbers(const std::vector<int>& games)
{
    std::string text;
    for (int game : games)
        text += (text.empty() ? "" : ", ") + std::to_string(game);
    return text;
}

wxString GamesNotReadText(const std::vector<int>& games, const wxString& result)
{
    if (games.empty())
        return wxString();
    constexpr std::size_t kNamed = 10;
    wxString numbers;
    // Only the first ten numbers are named; twelve games give "12 games could not be read (1, ...,
    // 10, ...)".
    for (std::size_t i = 0; i < games.size() && i < kNamed; ++i)
        numbers += (i ? ", " : "") + wxString::Format("%d", games[i]);
    if (games.size() > kNamed)
        numbers += ", ...";
    const wxString count = games.size() == 1 ? wxString("1 game could not be read")
                                             : wxString::Format("%zu games could not be read", games.size());
    return wxString::Format("%s (%s); %s.\nThe log gives the reason.", count, numbers, result);
}
