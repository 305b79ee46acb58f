#include "AppValues.h"

#include "ZvClock.h"

std::string programTitle;
const char* const programVersion = "5.4 J90";
int applicationId = 0;
std::int64_t startTime = 0;
std::atomic<unsigned char> appReady{0};
std::atomic<unsigned char> networkOff{1};

bool IsAppReady()
{
    return appReady.load() != 0;
}

void InitAppValues()
{
    appReady = 0;
    programTitle = "ZVServer ";
    applicationId = 5;
    startTime = zv::NowSeconds();
    networkOff = 1;
}
