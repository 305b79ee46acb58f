// The choice of rule set: the settings line "MainView=" names it once for
// the whole process.
#include <string>

#include "Config.h"
#include "GenericController.h"
#include "NazareneController.h"
#include "WesleyanController.h"

namespace {

bool SameNoCase(const std::string& a, const char* b)
{
    return wxString(a).IsSameAs(b, false);
}

std::unique_ptr<GenericController> MakeRuleSet(const ControllerLinks& links)
{
    std::string value;
    if (!lookupConfigCopy("MainView=", &value))
        value = "Nazarene";
    if (SameNoCase(value, "Nazarene"))
        return std::make_unique<NazareneController>(links);
    if (SameNoCase(value, "Wesleyan"))
        return std::make_unique<WesleyanController>(links);
    if (theConfig) {
        theConfig->setConfig("MainView", "Nazarene");
        theConfig->saveConfig();
    }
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
