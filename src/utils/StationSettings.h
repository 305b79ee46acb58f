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

class Config;

namespace StationKey {
inline constexpr const char* MainView = "MainView";
inline constexpr const char* RuleMethod = "/RuleMethod";
inline constexpr const char* DemoMode = "/DemoMode";
inline constexpr const char* UseSystemSpeakerBeep = "/UseSystemSpeakerBeep";
inline constexpr const char* UseImportedNames = "/UseImportedNames";
inline constexpr const char* UseServer = "/Tournament/UseServer";
inline constexpr const char* IpName = "/Tournament/IpName";
inline constexpr const char* TournamentKey = "/Tournament/Key";
inline constexpr const char* BldgRoom = "/Tournament/BldgRoom";
inline constexpr const char* Key4Server = "/Tournament/Key4Server";
inline constexpr const char* InterfaceType = "/InterfaceType";
inline constexpr const char* SeatType = "/SeatType";
inline constexpr const char* DropSeatFormat = "/DropSeat/%d/%d";   // team 0-2, seat 0-4
inline constexpr const char* LptIOAddress = "/LptIOAddress";
inline constexpr const char* LptType = "/LptType";
inline constexpr const char* ClockDelay = "/ClockDelay";
inline constexpr const char* BonusClockDelay = "/BonusClockDelay";
inline constexpr const char* PracticeBonusType = "/PracticeBonusType";
inline constexpr const char* DefaultDir = "/DefaultDir";
inline constexpr const char* ZVServerPos = "/ZVServerPos";
inline constexpr const char* PrintoutOrientation = "/PrintoutOrientation";
inline constexpr const char* PaperSize = "/PaperSize";
inline constexpr const char* LastUpdateCheck = "/LastUpdateCheck=";  // the "=" is part of the key
inline constexpr const char* NextUpdateCheck = "/NextUpdateCheck=";
inline constexpr const char* JobsPortOverride = "/Jobs/PortOverride";
inline constexpr const char* NoJobs = "NOJOBS=";                    // found with lookupConfig
inline constexpr const char* HttpDebug = "/Http/Debug";
inline constexpr const char* HttpPort = "/Http/Port";
inline constexpr const char* ScoreEventKey = "/Tournament/ScoreEventKey";
inline constexpr const char* LoginSecret = "/Web/LoginSecret";
inline constexpr const char* FontPrefix = "font/";                  // "font/%s/%d/%d"
}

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

// Boolean forms as written: "TRUE"/"FALSE".
inline const char* SettingBoolText(bool value) { return value ? "TRUE" : "FALSE"; }

// Writes the 24 default lines (15 dropped seats, interface, server, rules
// method) into theConfig, or into config, and saves the file.
void WriteDefaultSettings();
void WriteDefaultSettings(Config& config);
