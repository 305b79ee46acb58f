// The room key: made once per station and kept in the settings.
#include <exception>

#include "Config.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Network.h"
#include "SettingKeys.h"
#include "StationMessages.h"
#include "ZvClock.h"
#include "ZvRandom.h"

void StationGenKey4Server(GenericModel& model)
{
    if (!theConfig || !theConfig->getConfig(StationKey::Key4Server).empty())
        return;
    std::string addresses;
    try {
        for (const std::string& mac : GetMacAddresses())
            addresses += mac;
        for (const std::string& ip : GetLocalIpAddresses())
            addresses += ip;
    } catch (const std::exception& e) {
        logError(ZV_HERE, "GenKey4Server Handler Exception:\n%s", e.what());
    }
    std::string noise;
    const int n = 1 + static_cast<int>(zv::RandomBelow(61));
    for (int i = 0; i < n; ++i)
        noise += std::to_string(zv::RandomBelow(32768));
    const std::string key = MakeKey4Server(zv::NowSeconds(), addresses, GetLocalHostName(), noise);
    theConfig->setConfig(StationKey::Key4Server, fromNarrow(key));
    // Unsaved, the key lasts until the program ends: the next start makes
    // another, and the server takes this room's later quizzes for another
    // room's.
    if (!theConfig->saveConfig())
        logError(ZV_HERE, "Unable to save the room key to %s: a new key will be made at the next start",
                 theConfig->path().utf8_string().c_str());
    model.SetKey4Server(fromNarrow(key));
}
