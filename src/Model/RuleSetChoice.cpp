/*
 * Reads the rule set named in the settings and writes Nazarene back in place of any value it does
 * not recognise.
 */
#include "RuleSetChoice.h"

#include <string>

#include "Config.h"
#include "SettingKeys.h"

RuleSetName ChosenRuleSet()
{
    // The raw rest of the line, untrimmed: "Wesleyan " names no rule set.
    std::string value;
    if (!lookupConfigCopy((std::string(StationKey::MainView) + "=").c_str(), &value))
        return RuleSetName::Nazarene;
    const wxString name = fromNarrow(value);
    if (name.IsSameAs("Nazarene", false))
        return RuleSetName::Nazarene;
    if (name.IsSameAs("Wesleyan", false))
        return RuleSetName::Wesleyan;
    // Without a configuration object the unrecognised value stays as it is and Nazarene is only
    // returned.
    if (theConfig) {
        theConfig->setConfig(StationKey::MainView, "Nazarene");
        theConfig->saveConfig();
    }
    return RuleSetName::Nazarene;
}
