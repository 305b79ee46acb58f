// The station settings: the one list of keys of the settings file with
// their defaults, typed readers, and WriteDefaultSettings.
//
// Readers follow the file's rules: a missing key and an empty value read
// alike; booleans are true only for "TRUE" in any letter case; numbers are
// a plain decimal conversion (empty or non-numeric reads 0).
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

#include "SettingKeys.h"

class Config;

// The keys themselves live with the support library, whose HTTP server reads
// some of them; StationKey names every key the program reads.

// One entry of the catalogue.
struct StationSetting {
    const char* key;
    const char* defaultValue;   // what a reader takes when the value is absent or invalid
    const char* form;           // the value's form, for people
};
const std::vector<StationSetting>& StationSettingsCatalogue();
const StationSetting* FindStationSetting(const std::string& key);

// The placeholder tournament-server host written by WriteDefaultSettings.
inline constexpr const char* kDefaultTournamentServerHost = "tournament.local";

// Typed readers on a given settings object, or on theConfig (an absent
// theConfig reads as an empty file).
wxString SettingText(const Config& config, const wxString& key);
bool SettingBool(const Config& config, const wxString& key);
long SettingInt(const Config& config, const wxString& key);
// The number, or fallback when empty, non-numeric or outside [low, high].
long SettingIntInRange(const Config& config, const wxString& key, long low, long high, long fallback);

wxString SettingText(const wxString& key);
bool SettingBool(const wxString& key);
long SettingInt(const wxString& key);
long SettingIntInRange(const wxString& key, long low, long high, long fallback);

// The HTTP server's port from "/Http/Port": 80 when the key is absent or
// empty; a text that is not a whole number from 1 to 65535 is reported
// with a WARNING and 80 is used.
int HttpPortSetting(const Config& config);
int HttpPortSetting();   // theConfig, or 80 without it

// Boolean forms as written: "TRUE"/"FALSE".
inline const char* SettingBoolText(bool value) { return value ? "TRUE" : "FALSE"; }

// Writes the 24 default lines (15 dropped seats, interface, server, rules
// method) into theConfig, or into config, and saves the file.
void WriteDefaultSettings();
void WriteDefaultSettings(Config& config);
