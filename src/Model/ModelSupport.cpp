/*
 * Thin wrappers that send the model's text conversion, case folding, number reading, settings and
 * program title to the support library's functions and globals. Each settings call does nothing,
 * or gives an empty text, while theConfig is null.
 */
#include "ModelSupport.h"

#include <cstdlib>

#include "AppValues.h"
#include "Config.h"
#include "RegistryText.h"

namespace model_support {

std::string Narrow(const wxString& text) { return toNarrow(text); }
wxString Wide(const std::string& text) { return fromNarrow(text); }

// The registries' narrow case rule (A-Z folded on the Windows-1252 bytes).
std::string FoldedKey(const wxString& text) { return FoldNarrow(text); }

bool SameNarrow(const wxString& a, const wxString& b) { return EqualsNarrowNoCase(a, b); }

int CNumber(const std::string& text) { return std::atoi(text.c_str()); }

wxString ReadSetting(const wxString& key)
{
    return theConfig ? theConfig->getConfig(key) : wxString();
}

void WriteSetting(const wxString& key, const wxString& value)
{
    if (theConfig)
        theConfig->setConfig(key, value);
}

void SaveSettings()
{
    if (theConfig)
        theConfig->saveConfig();
}

bool LookupSettingLine(const wxString& key, wxString& value)
{
    std::string rest;
    // The key is looked up with "=" appended, and the rest of the line is widened from narrow text
    // into value.
    if (!lookupConfigCopy((toNarrow(key) + "=").c_str(), &rest))
        return false;
    value = fromNarrow(rest);
    return true;
}

// The program title is returned as a copy of the global.
std::string GetProgramTitle() { return programTitle; }
void SetProgramTitle(const std::string& title) { programTitle = title; }

}  // namespace model_support
