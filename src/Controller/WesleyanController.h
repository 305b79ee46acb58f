// WesleyanController: the rule controller of the "Wesleyan" rule set.  Its
// replay keeps no tie-break keys, ignores bonus answers after question 20,
// counts a quizzer's costly errors against the error-out option and charges
// every second team foul; time-outs end after question 18.
#pragma once

#include "RuleSetController.h"

class WesleyanController : public RuleSetController
{
public:
    explicit WesleyanController(const ControllerLinks& links = ControllerLinks::Live());

    int GetOvertimePlace(int team) override;
    bool CanCallTimeOut(int team) override;
    bool IsErrorPenalized(int question, int team, int seat) override;
};
