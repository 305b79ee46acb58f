/*
 * Answers each rule query of the Nazarene rule set through the RuleSetController helpers, which
 * are built with RuleSet::Nazarene(), and hands each arrived drive to the DriveExchange member.
 */
#include "NazareneController.h"

NazareneController::NazareneController(const ControllerLinks& links)
    : RuleSetController(links, RuleSet::Nazarene())
{
}

int NazareneController::GetOvertimePlace(int team)
{
    return PlaceByTieBreak(team);
}

bool NazareneController::IsQuizDone()
{
    // The quiz is done only when every team has a nonzero overtime place; with no teams the loop
    // never runs and the answer is true.
    for (int t = 0; t < Model().GetNumberOfTeams(); ++t)
        if (GetOvertimePlace(t) == 0)
            return false;
    return true;
}

bool NazareneController::CanCallTimeOut(int team)
{
    return TimeOutAllowed(team);
}

bool NazareneController::IsErrorPenalized(int question, int team, int seat)
{
    return ErrorPenalizedByMarks(question, team, seat, true);
}

bool NazareneController::AlwaysTrue()
{
    return true;
}

void NazareneController::OnDriveArrived(const wxString& drive)
{
    driveExchange.OnDriveArrived(drive);
}
