// The settings file: lines of key=value, read whole into one process-wide
// table of lines that every Config object shares.
//
// Keys match without regard to letter case; "=" is appended to the key
// before matching, so "/Tournament/Key" never hits "/Tournament/Key4Server".
// Lines that match no key (blank lines, lines without "=") are kept and
// written back in place.  The table is guarded by its own lock, so any
// thread may read and write; values come back as copies.
//
// Texts in the file are Windows-1252 bytes; the wxString forms convert.
#pragma once

#include <string>
#include <wx/string.h>

#include "Narrow.h"

class Config
{
public:
    Config();                              // empty path; loads nothing
    explicit Config(const wxString& path); // stores the path and loads it
    ~Config();

    wxString getConfig(const wxString& key) const;
    wxString getConfig(const wxString& key, const wxString& fallbackKey) const;
    wxString getConfig(const wxString& key, const wxString& fallbackKey, const wxString& defaultValue) const;
    void setConfig(const wxString& key, const wxString& value);
    void setConfigInt(const wxString& key, int value);
    bool saveConfig();
    bool saveConfigAs(const wxString& path);

    // The narrow (byte) forms behind the ones above.
    std::string getConfigBytes(const std::string& key) const;
    void setConfigBytes(const std::string& key, const std::string& value);

    const wxString& path() const { return path_; }

private:
    wxString path_;
};

// The station's settings object, set by start-up; null before.
extern Config* theConfig;

// Replaces the shared table by the file's lines.  False when the file could
// not be opened: that is logged, the table then stays as it was (an empty
// table when there was none), and the caller decides (start-up writes the
// defaults).
bool loadcfg(const char* path);

// Pointer just after the prefix in the first line that starts with it
// (case-insensitive, no "=" added, nothing trimmed); null when none.  The
// pointer is only good until that line changes or the table is reloaded;
// code on other threads should use lookupConfigCopy.
const char* lookupConfig(const char* prefix);
const char* lookupConfigNext(const char* prefix, int* index);

// Copy-returning forms: true and the rest of the line when found.
bool lookupConfigCopy(const char* prefix, std::string* rest);
bool lookupConfigNextCopy(const char* prefix, int* index, std::string* rest);

// Table facts for tests and diagnostics.
int configLastIndex();               // -1 before any load
int configLineCount();               // non-free slots
void unloadConfig();                 // back to "no table" (tests)
