// Station utilities: the data folder, the working folder, the host name, the
// local address towards a server, and one field of a delimited line.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

// The data folder (no trailing "/"), its folders created; computed anew.
// Without APPDATA it logs ERROR "Application data missing? %s" and uses the
// XDG data folder.
std::string GetAppDataFolder();
// The same, computed once per process (thread-safe); valid for the process's life.
const std::string& GetAppDataFolderCached();
std::string GetCurrentDir();
// Nothing to start on this platform; kept so start-up reads as before.
void StartWinsock();
std::string GetHostName();
// The local IPv4 address through which destination:80 is reached (a real
// TCP connect); "" and a WARNING on failure.  Cached, re-checked about once
// in 1000 calls and whenever the cache holds "127.0.0.1".  The connect gives
// up after kMyIpAddressConnectMs: callers build score-event and heartbeat
// URLs on the room window's thread, which must not stall while the server
// is unreachable.
inline constexpr int kMyIpAddressConnectMs = 5000;
std::string GetMyIpAddress(const std::string& destination);
// Port and time-out form for tests (production uses 80 and the constant
// above); the cache is the same.
std::string GetMyIpAddress(const std::string& destination, int port, int connectTimeoutMs = kMyIpAddressConnectMs);
void ClearMyIpAddressCache();

// Field n (from 0) of a delimited line; quote encloses a field and is
// doubled inside it; blanks and non-breaking spaces trimmed at both ends.
std::string GetCsvField(const std::string& line, int n, char separator, char quote);
std::string GetCsvField(const char* line, int n, char separator, char quote);
wxString GetCsvField(const wxString& line, int n, char separator, char quote);
// Fields 0 to count-1 of the line, each as GetCsvField gives it, in one
// pass over the line.  *unclosedQuote, when given, tells whether one of
// them opened a quote that the line never closes: the line was cut inside
// that field, whose text then runs to the line's end.
std::vector<wxString> GetCsvFields(const wxString& line, int count, char separator, char quote,
                                   bool* unclosedQuote = nullptr);
