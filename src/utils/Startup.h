// The first start-up steps shared by ZVServer and its tests: the settings
// file in the data folder (copied from the working folder's "zorvane.ini"
// on first start, the defaults written when neither exists) and theConfig.
#pragma once

#include <string>
#include <vector>

struct SettingsStartup {
    std::string dataFolder;
    std::string settingsPath;
    bool copiedFromWorkingFolder = false;
    bool defaultsWritten = false;
    std::vector<std::string> steps;   // what was done, for the operator
};

// Finds, copies or writes the settings file and sets theConfig.
SettingsStartup LoadStationSettings(const std::string& dataFolder, const std::string& workingFolder);

// Returns only when this is the sole running program for the data folder
// (lock file "ZVServer.lock" there, or in the working folder without one).
// A second instance logs ERROR "Mutex creation failed %d Exiting (another
// instance exist?)" to the log file (not echoed), prints the same with
// "exists?" on standard output and ends with exit status -1.
void EnsureSingleInstance(const std::string& dataFolder);

// Dedicated quiz-room stations are named "ZVROOM…", "QUIZROOM…" or
// "JUMPSEAT…" (any case): they start without a splash screen, which their
// room window also takes into account for the speaker beep.
bool IsRoomStationHostName(const std::string& hostName);
