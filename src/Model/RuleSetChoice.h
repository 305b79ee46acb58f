// The rule set the station runs, named by the settings line "MainView=".
// The quiz model's factory and the rule controller's factory both ask here,
// so the two always agree.
#pragma once

enum class RuleSetName { Nazarene, Wesleyan };

// "Nazarene" or "Wesleyan" (any letter case) choose that rule set; without
// the line, Nazarene, and the settings file is not touched.  Any other value
// is replaced: "MainView" becomes "Nazarene" and the settings file is saved.
RuleSetName ChosenRuleSet();
