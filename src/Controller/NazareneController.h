// NazareneController: the rule controller of the "Nazarene" rule set, the
// default one: tie-break keys and overtime places, time-outs limited by the
// number of teams, and the removable-drive exchange.
#pragma once

#include "DriveExchange.h"
#include "RuleSetController.h"

class NazareneController : public RuleSetController
{
public:
    explicit NazareneController(const ControllerLinks& links = ControllerLinks::Live());

    int GetOvertimePlace(int team) override;
    bool CanCallTimeOut(int team) override;
    bool IsErrorPenalized(int question, int team, int seat) override;
    bool IsQuizDone() override;
    bool AlwaysTrue() override;
    void OnDriveArrived(const wxString& drive) override;

    std::int64_t GetLastTransferTime() const { return driveExchange.GetLastTransferTime(); }

private:
    DriveExchange driveExchange;
};
