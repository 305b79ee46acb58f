#include "Startup.h"

#include "Config.h"
#include "LogFile.h"
#include "StationSettings.h"
#include "Utilities.h"
#include "ZvDataFolder.h"
#include "ZvInstanceLock.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <strings.h>

SettingsStartup LoadStationSettings(const std::string& dataFolder, const std::string& workingFolder)
{
    SettingsStartup r;
    r.dataFolder = dataFolder;
    const std::string workingCopy = (workingFolder.empty() ? std::string(".") : workingFolder) + "/zorvane.ini";

    if (dataFolder.empty()) {
        // No per-user folder at all: the working folder's file is used in
        // place (the very file a first start would otherwise copy).
        r.settingsPath = workingCopy;
        r.steps.push_back("No data folder: settings file " + workingCopy + " used in place");
    } else {
        r.settingsPath = dataFolder + "/Zorvane.ini";
        if (!zv::FileExists(r.settingsPath) && zv::FileExists(workingCopy)) {
            copyFile(workingCopy, r.settingsPath, 0);
            if (zv::FileExists(r.settingsPath)) {
                r.copiedFromWorkingFolder = true;
                r.steps.push_back("First start: copied " + workingCopy + " to " + r.settingsPath);
            }
        }
    }

    const bool present = zv::FileExists(r.settingsPath);
    Config* previous = theConfig;
    theConfig = new Config(wxString::FromUTF8(r.settingsPath));   // loads; an empty table when missing
    delete previous;
    if (present) {
        r.steps.push_back("Settings loaded from " + r.settingsPath);
    } else {
        // Neither file exists: the station starts from the defaults instead
        // of stopping without a word.
        logWarning(ZV_HERE, "No settings file found; writing the default settings to %s",
                   r.settingsPath.c_str());
        WriteDefaultSettings(*theConfig);
        r.defaultsWritten = true;
        r.steps.push_back("No settings file found: default settings written to " + r.settingsPath);
    }
    return r;
}

void EnsureSingleInstance(const std::string& dataFolder)
{
    // Held for the process's life.
    static zv::InstanceLock instanceLock;
    const std::string path = (dataFolder.empty() ? std::string(".") : dataFolder) + "/ZVServer.lock";
    int error = 0;
    if (instanceLock.Acquire(path, &error))
        return;
    // The log entry goes to the log file only: standard output gets the
    // program's own line, so each is written once.
    setLogEcho(false);
    if (zv::InstanceLock::HeldByAnother(error)) {
        logError(ZV_HERE, "Mutex creation failed %d Exiting (another instance exist?)", error);
        std::printf("Mutex creation failed %d Exiting (another instance exists?)\n", error);
    } else {
        logError(ZV_HERE, "Unable to create %s: %s.  The data folder cannot be written. Exiting", path.c_str(),
                 std::strerror(error));
        std::printf("Unable to create %s: %s.  The data folder cannot be written. Exiting\n", path.c_str(),
                    std::strerror(error));
    }
    std::fflush(stdout);
    std::exit(-1);
}

bool IsRoomStationHostName(const std::string& hostName)
{
    for (const char* prefix : {"ZVROOM", "QUIZROOM", "JUMPSEAT"})
        if (strncasecmp(hostName.c_str(), prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}
