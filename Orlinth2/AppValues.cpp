/*
 * Defines the process-wide start-up values; InitAppValues resets them, and the program title is
 * read and replaced only under titleLock.
 */
#include "AppValues.h"

#include <mutex>

#include "ZvClock.h"

namespace {
std::mutex titleLock;
std::string programTitle;
}  // namespace

const char* const programVersion = "5.4 J90";
int applicationId = 0;
std::int64_t startTime = 0;
std::atomic<unsigned char> appReady{0};
std::atomic<unsigned char> networkOff{1};

std::string ProgramTitle()
{
    std::lock_guard<std::mutex> hold(titleLock);
    // Returns a copy taken under the lock, never a reference into the shared string.
    return programTitle;
}

void SetProgramTitle(const std::string& title)
{
    std::lock_guard<std::mutex> hold(titleLock);
    programTitle = title;
}

bool IsAppReady()
{
    return appReady.load() != 0;
}

void InitAppValues()
{
    appReady = 0;
    SetProgramTitle("ZVServer ");
    applicationId = 5;
    startTime = zv::NowSeconds();
    networkOff = 1;
}
