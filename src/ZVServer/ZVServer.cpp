// ZVServer: start-up of the tournament server.
//
// The steps run in the order the program always used; each later step
// (database, models, main window, HTTP server, job thread) is added in its
// place below.  Until the application shell exists the program says what it
// did and exits 0.
#include "AppValues.h"
#include "Config.h"
#include "LogFile.h"
#include "Startup.h"
#include "StationUtils.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main()
{
    // The log is opened before anything else runs (it may already be open
    // if a static initialiser logged).
    LogFile& log = theLogInstance();

    InitAppValues();

    // Data folder, then the settings file: copied from the working folder on
    // first start, the defaults written when there is none at all.
    const std::string& dataFolder = GetAppDataFolderCached();
    const SettingsStartup settings = LoadStationSettings(dataFolder, GetCurrentDir());

    // Rotate the log now that the settings are in.
    theLog->rotateLog();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::printf("%s%s\n", programTitle.c_str(), programVersion);
    std::printf("Data folder: %s\n", dataFolder.empty() ? "(none: working folder)" : dataFolder.c_str());
    for (const std::string& step : settings.steps)
        std::printf("%s\n", step.c_str());
    std::printf("Log file: %s (rotated when larger than 1073741823 bytes)\n",
                log.isOpen() ? log.currentPath().c_str() : "(not open)");
    logInfo(__FILE__, __LINE__, nullptr, "%s%s started; settings %s", programTitle.c_str(), programVersion,
            settings.settingsPath.c_str());

    // ---- later start-up steps go below ----

    return 0;
}
