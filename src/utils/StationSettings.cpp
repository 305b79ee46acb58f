/*
 * Holds the catalogue of station settings, with each key's value when absent and the form its
 * value takes. Also holds the readers that turn a setting's text into text, a flag or a number.
 * Each reader has two forms: one takes a Config, and the other reads theConfig and answers as if
 * the key were absent when theConfig is null. WriteDefaultSettings puts the first-start values
 * into a Config and saves it.
 */
#include "StationSettings.h"

#include "Config.h"
#include "LogFile.h"
#include "Secrets.h"

#include <cstdio>
#include <cstdlib>

// Built once on the first call as a function-local static, so the references and pointers handed
// out stay valid for the program's life.
const std::vector<StationSetting>& StationSettingsCatalogue()
{
    // key, value when absent/empty/invalid, form of the value
    static const std::vector<StationSetting> catalogue = {
        {StationKey::MainView, "Nazarene", "\"Nazarene\" or \"Wesleyan\""},
        {StationKey::RuleMethod, "", "a rules-method name (\"Tournament\", \"Practice\")"},
        {StationKey::DemoMode, "FALSE", "TRUE/FALSE"},
        {StationKey::UseSystemSpeakerBeep, "false", "true/false (lower case)"},
        {StationKey::UseImportedNames, "FALSE", "TRUE/FALSE"},
        {StationKey::UseServer, "FALSE", "TRUE/FALSE"},
        {StationKey::IpName, "", "tournament-server host name or IPv4 address"},
        {StationKey::TournamentKey, "", "tournament key, free text"},
        {StationKey::BldgRoom, "", "building/room label, free text"},
        {StationKey::Key4Server, "", "room key, made at the first start: 48 lower-case hexadecimal digits, the first eight \"0\""},
        {StationKey::InterfaceType, "Kestavar USB Trellan",
         "\"Lpt Interface\", \"Kestavar USB Trellan\" or \"USB Halvern\""},
        {StationKey::SeatType, "1", "\"1\" or \"2\""},
        {StationKey::DropSeatFormat, "0", "\"1\" dropped, anything else not (team 0-2, seat 0-4)"},
        {StationKey::LptIOAddress, "888", "parallel-port base address, decimal, 1 to 65535"},
        {StationKey::LptType, "", "empty"},
        {StationKey::ClockDelay, "35", "question-clock start delay, tenths of a second"},
        {StationKey::BonusClockDelay, "101", "bonus-clock start delay, tenths of a second"},
        {StationKey::PracticeBonusType, "Opposing Team(s)", "\"Randomly\" or \"Opposing Team(s)\""},
        {StationKey::DefaultDir, "", "folder of the last file chosen"},
        {StationKey::ZVServerPos, "", "x,y,width,height,split of the main window"},
        {StationKey::PrintoutOrientation, "1", "printing orientation code"},
        {StationKey::PaperSize, "1", "paper code"},
        {StationKey::LastUpdateCheck, "", "seconds since 1970 of the last update run"},
        {StationKey::NextUpdateCheck, "", "seconds since 1970 of the next update prompt"},
        {StationKey::UpdateSite, "", "software-update site, \"http://host[:port]\"; its list is \"/updates\"; empty: none"},
        {StationKey::JobsPortOverride, "", "TCP port for outgoing jobs"},
        {StationKey::NoJobs, "", "\"true\" drops new jobs"},
        {StationKey::HttpDebug, "FALSE", "TRUE logs every servlet answer"},
        {StationKey::HttpPort, "80", "TCP port of the HTTP server, 1 to 65535"},
        {StationKey::HttpMaxConnectionsPerAddress, "64", "connections one peer address may hold, 1 to 1023"},
        // Secrets: absent means the built-in value of their reader; never logged.
        {StationKey::ScoreEventKey, "", "shared score-event key (43 characters)"},
        {StationKey::LoginSecret, "quiz,4me", "web login secret (change it: the default is the same everywhere)"},
        {StationKey::MailDomain, "", "mail domain of help-request senders; empty: this host's domain name, else its name"},
        {StationKey::FontFormat, "", "size/family/style/weight/underlined/face/encoding"},
    };
    return catalogue;
}

const StationSetting* FindStationSetting(const std::string& key)
{
    // Linear search: the first entry with an equal key wins, and an unknown key gives null.
    for (const auto& s : StationSettingsCatalogue())
        if (key == s.key)
            return &s;
    return nullptr;
}

wxString SettingText(const Config& config, const wxString& key)
{
    return config.getConfig(key);
}

bool SettingBool(const Config& config, const wxString& key)
{
    // TRUE in any case counts; "1", "yes" or an empty value read false.
    return config.getConfig(key).CmpNoCase("TRUE") == 0;
}

long SettingInt(const Config& config, const wxString& key)
{
    // atol reads leading digits only, so "12abc" reads 12 and text without a number reads 0, with
    // no range check.
    return std::atol(config.getConfigBytes(toNarrow(key)).c_str());
}

long SettingIntInRange(const Config& config, const wxString& key, long low, long high, long fallback)
{
    const std::string text = config.getConfigBytes(toNarrow(key));
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Empty text, text not starting with a number, or a value outside low..high gives the
    // fallback. Characters after the digits are accepted, so "300x" with range 1-1023 reads 300.
    if (text.empty() || end == text.c_str() || v < low || v > high)
        return fallback;
    return v;
}

int HttpPortSetting(const Config& config)
{
    constexpr int kDefaultPort = 80;
    const std::string text = config.getConfigBytes(toNarrow(StationKey::HttpPort));
    if (text.empty())
        return kDefaultPort;
    long port = 0;
    // Text of more than five characters cannot be a port without leading zeros, so it is rejected
    // at once; "00080" still passes as 80.
    bool whole = text.size() <= 5;
    // Digits are added up only while the text can still be a port: a long
    // run of them would overflow.
    for (std::size_t i = 0; whole && i < text.size(); ++i) {
        whole = text[i] >= '0' && text[i] <= '9';
        port = port * 10 + (text[i] - '0');
    }
    // Zero, "65536" or any non-digit, such as the trailing space in "80 ", falls back to 80 with a
    // warning.
    if (!whole || port < 1 || port > 65535) {
        logWarning(ZV_HERE, "%s=%s is not a port number from 1 to 65535: the HTTP server uses port %d",
                   StationKey::HttpPort, EscapeLogText(text).c_str(), kDefaultPort);
        return kDefaultPort;
    }
    return static_cast<int>(port);
}

// Without theConfig (before start-up loaded the file) every key reads as
// absent.

int HttpPortSetting()
{
    // 80 here matches kDefaultPort of the Config form.
    return theConfig ? HttpPortSetting(*theConfig) : 80;
}

wxString SettingText(const wxString& key)
{
    return theConfig ? SettingText(*theConfig, key) : wxString();
}

bool SettingBool(const wxString& key)
{
    return theConfig ? SettingBool(*theConfig, key) : false;
}

long SettingInt(const wxString& key)
{
    return theConfig ? SettingInt(*theConfig, key) : 0;
}

long SettingIntInRange(const wxString& key, long low, long high, long fallback)
{
    // Without theConfig the caller's fallback is returned, not 0.
    return theConfig ? SettingIntInRange(*theConfig, key, low, high, fallback) : fallback;
}

void WriteDefaultSettings(Config& config)
{
    char key[48];   // room for any two numbers, so the compiler sees no cut
    // Fifteen keys, teams 0-2 by seats 0-4, each set to "0", which reads as not dropped.
    for (int team = 0; team < 3; ++team) {
        for (int seat = 0; seat < 5; ++seat) {
            std::snprintf(key, sizeof key, StationKey::DropSeatFormat, team, seat);
            config.setConfig(key, "0");
        }
    }
    config.setConfig(StationKey::LptType, "");
    // Written empty, while the catalogue gives 888 as the value for an absent or empty setting.
    config.setConfig(StationKey::LptIOAddress, "");
    // Written empty, while the catalogue names a USB box as the value for an empty setting.
    config.setConfig(StationKey::InterfaceType, "");
    config.setConfig(StationKey::UseImportedNames, "FALSE");
    config.setConfig(StationKey::UseServer, "FALSE");
    config.setConfig(StationKey::TournamentKey, "");
    config.setConfig(StationKey::IpName, kDefaultTournamentServerHost);
    config.setConfig(StationKey::Key4Server, "");
    config.setConfig(StationKey::RuleMethod, "Tournament");
    // One save after all keys are set, so the file is written once.
    config.saveConfig();
}

void WriteDefaultSettings()
{
    // Nothing is written when theConfig is null.
    if (theConfig)
        WriteDefaultSettings(*theConfig);
}
