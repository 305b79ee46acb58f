// Small shared pieces of the job module's own files (not for other callers).
#pragma once

#include <string>

#include "Config.h"
#include "LogFile.h"
#include "Secrets.h"
#include "SettingKeys.h"

#define JobLogInfo(...) logInfo(ZV_HERE, __VA_ARGS__)
#define JobLogWarning(...) logWarning(ZV_HERE, __VA_ARGS__)
#define JobLogError(...) logError(ZV_HERE, __VA_ARGS__)
#define JobLogCritical(...) logCritical(ZV_HERE, __VA_ARGS__)

// Text from a job or the peer it talks to as one log entry shows it:
// secrets masked, control characters escaped so it cannot forge entries.
inline std::string JobShownText(const std::string& text)
{
    return EscapeLogText(MaskSecrets(text));
}

// The raw rest of the settings line "NOJOBS=" ("" when there is none).
inline std::string JobLabFlagValue()
{
    std::string rest;
    if (!lookupConfigCopy(StationKey::NoJobs, &rest))
        return std::string();
    return rest;
}

// The station setting "/Jobs/PortOverride" (0 when empty or absent).
int JobPortOverride();

// The parts of a request URL, scheme "://" host [":" port] ["/" path]
// (port 80 when none is given; the path without its leading "/").  False
// when the URL has no ":".
struct JobUrlParts
{
    std::string host;
    int port = 80;
    std::string path;
};
bool SplitJobUrl(const std::string& url, JobUrlParts* parts);
