// Process-wide values that the start-up sets and the library reads (page
// title and version in the HTTP server, session keys, the seat threads'
// ready test).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

extern const char* const programVersion;  // "5.4 J90"
extern int applicationId;                 // 5
extern std::int64_t startTime;            // seconds since 1970 at start-up
extern std::atomic<unsigned char> appReady;   // 1 once the main window is shown
extern std::atomic<unsigned char> networkOff; // 1 at start-up

bool IsAppReady();

// The program title, "ZVServer " once start-up ran.  A station's tournament
// and room names rewrite it on the GUI thread while the HTTP thread reads it
// for its pages, so it is kept behind a lock: read a copy, replace it whole.
std::string ProgramTitle();
void SetProgramTitle(const std::string& title);

// Sets the program title, applicationId, startTime, appReady 0 and networkOff 1.
void InitAppValues();
