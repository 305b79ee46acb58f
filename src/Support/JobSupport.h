// Small shared pieces of the job module's own files (not for other callers).
#pragma once

#include <string>

#include "Config.h"
#include "LogFile.h"

#define JobLogInfo(...) logInfo(__FILE__, __LINE__, nullptr, __VA_ARGS__)
#define JobLogWarning(...) logWarning(__FILE__, __LINE__, nullptr, __VA_ARGS__)
#define JobLogError(...) logError(__FILE__, __LINE__, nullptr, __VA_ARGS__)
#define JobLogCritical(...) logCritical(__FILE__, __LINE__, nullptr, __VA_ARGS__)

// The raw rest of the settings line "NOJOBS=" ("" when there is none).
inline std::string JobLabFlagValue()
{
    std::string rest;
    if (!lookupConfigCopy("NOJOBS=", &rest))
        return std::string();
    return rest;
}

// The station setting "/Jobs/PortOverride" (0 when empty or absent).
int JobPortOverride();
