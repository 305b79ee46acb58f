// The keys of the station settings file (Zorvane.ini).  Every key the
// program reads is named here; the catalogue with defaults and forms is in
// src/utils/StationSettings.h.
#pragma once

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
inline constexpr const char* UpdateSite = "/Update/Site";              // "http://host[:port]"; empty: no site
inline constexpr const char* JobsPortOverride = "/Jobs/PortOverride";
inline constexpr const char* NoJobs = "NOJOBS=";                    // found with lookupConfig
inline constexpr const char* HttpDebug = "/Http/Debug";
inline constexpr const char* HttpPort = "/Http/Port";
inline constexpr const char* HttpMaxConnectionsPerAddress = "/Http/MaxConnectionsPerAddress";
inline constexpr const char* ScoreEventKey = "/Tournament/ScoreEventKey";
inline constexpr const char* LoginSecret = "/Web/LoginSecret";
inline constexpr const char* MailDomain = "/Web/MailDomain";
inline constexpr const char* FontPrefix = "font/";                  // "font/%s/%d/%d"
inline constexpr const char* FontFormat = "font/%s/%d/%d";             // size/family/... of one font
}
