// The choice of rule set: the settings line "MainView=" names it once for
// the whole process, for the quiz model and the controller alike.
#include "GenericController.h"
#include "NazareneController.h"
#include "RuleSetChoice.h"
#include "WesleyanController.h"

namespace {

std::unique_ptr<GenericController> MakeRuleSet(const ControllerLinks& links)
{
    if (ChosenRuleSet() == RuleSetName::Wesleyan)
        return std::make_unique<WesleyanController>(links);
    return std::make_unique<NazareneController>(links);
}

} // namespace

GenericController* GenericController::Create()
{
    return MakeRuleSet(links).release();
}

std::unique_ptr<GenericController> GenericController::CreateFor(const ControllerLinks& links)
{
    return MakeRuleSet(links);
}
