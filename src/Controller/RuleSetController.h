// RuleSetController: what the Nazarene and Wesleyan controllers share.  Each
// rule set is this class with its own replay rules (RuleSet) and the few
// operations whose rules differ: overtime places, the end of the quiz,
// time-outs, the error-penalty query and the removable-drive exchange.
#pragma once

#include "GenericController.h"
#include "ReplayEngine.h"

class RuleSetController : public GenericController
{
public:
    wxString GetRulesMethodName(int index) override;
    void RewindToQuestion(int question) override;
    void ReplayEvents(int fromIndex, bool updateView) override;
    void Rescore(int fromIndex) override;
    void RefreshEnabledSeats() override;
    void UpholdChallenge(int team, int question) override;
    // Both rule sets rescore in full.
    void OverruleChallenge(int team, int question) override;

protected:
    // Replays the stored quiz of the model; sets up the default quiz ("Red",
    // "Blue", "Green", without events) when there is none.
    RuleSetController(const ControllerLinks& links, const RuleSet& rules);

private:
    const RuleSet& rules;
};
