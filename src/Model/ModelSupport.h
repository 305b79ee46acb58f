// Small helpers the quiz model uses on the support library: narrow text,
// settings, the C-style number conversion and the program title.
#pragma once

#include <string>

#include <wx/string.h>

namespace model_support {

// The narrow (Windows-1252) form of a text and back.
std::string Narrow(const wxString& text);
wxString Wide(const std::string& text);

// Case-insensitive equality of the narrow forms (letters A-Z folded).
bool SameNarrow(const wxString& a, const wxString& b);
// The narrow form with A-Z folded to lower case: a lookup key.
std::string FoldedKey(const wxString& text);

// A number as a C decimal conversion reads it: leading blanks skipped,
// optional sign, digits; anything else gives 0.
int CNumber(const std::string& text);
inline int CNumber(const wxString& text) { return CNumber(Narrow(text)); }

// Settings of the station.
wxString ReadSetting(const wxString& key);
void WriteSetting(const wxString& key, const wxString& value);
void SaveSettings();
// The raw settings line "key=value": true and the value when present.
bool LookupSettingLine(const wxString& key, wxString& value);

// The process-wide program title (narrow) and its replacement.
std::string GetProgramTitle();
void SetProgramTitle(const std::string& title);

}  // namespace model_support
