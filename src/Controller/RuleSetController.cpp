/*
 * Forwards each shared rule-set operation to a GenericController helper and passes the stored
 * RuleSet into quiz replays. Only a reference to the RuleSet is held, so that object must outlive
 * the controller. Rescore is a full replay from the given event index with the view updated.
 */
#include "RuleSetController.h"

#include <wx/translation.h>

RuleSetController::RuleSetController(const ControllerLinks& links, const RuleSet& rules_)
    : GenericController(links), rules(rules_)
{
    // Called on this class directly: the stored quiz, if any, is rebuilt.
    RuleSetController::Rescore(0);
    SetUpDefaultQuizIfEmpty();
    RuleSetController::RefreshEnabledSeats();
}

// Only indexes 0 and 1 have a name, and it is translated; any other index yields an empty string.
wxString RuleSetController::GetRulesMethodName(int index)
{
    if (index == 0)
        return wxGetTranslation("Tournament");
    if (index == 1)
        return wxGetTranslation("Practice");
    return wxString();
}

void RuleSetController::ReplayEvents(int fromIndex, bool updateView)
{
    ReplayQuizEvents(Model(), rules, View(), fromIndex, updateView, OddRowMemo::Process(), ReplayThroughQuestion());
}

void RuleSetController::Rescore(int fromIndex)
{
    ReplayEvents(fromIndex, true);
}

void RuleSetController::RefreshEnabledSeats()
{
    EnableSeats(true);
}

void RuleSetController::RewindToQuestion(int question)
{
    RewindEvents(question);
}

void RuleSetController::UpholdChallenge(int team, int question)
{
    ReverseLastRuling(team, question);
}

void RuleSetController::OverruleChallenge(int team, int question)
{
    RecordOverruledChallenge(team, question);
}
