/*
 * Applies the Wesleyan rules on top of RuleSetController: every team's overtime place is 0,
 * time-outs stop once the question number passes 18, and error penalties go to
 * ErrorPenalizedByMarks.
 */
#include "WesleyanController.h"

WesleyanController::WesleyanController(const ControllerLinks& links)
    : RuleSetController(links, RuleSet::Wesleyan())
{
}

int WesleyanController::GetOvertimePlace(int)
{
    return 0;
}

bool WesleyanController::CanCallTimeOut(int team)
{
    if (Model().GetQuestionNumber() > 18)
        return false;
    return TimeOutAllowed(team);
}

bool WesleyanController::IsErrorPenalized(int question, int team, int seat)
{
    // Marks compared as written, not through the catalogue.
    return ErrorPenalizedByMarks(question, team, seat, false);
}
