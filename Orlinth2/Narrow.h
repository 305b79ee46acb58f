// The narrow form of a text: Windows-1252 bytes, every character outside it
// written as "?".  Used wherever wide text becomes bytes (database, URLs,
// signatures, digests, the settings file, exchange files), so that stations
// on other computers compute the same digests over the same bytes.
#pragma once

#include <string>
#include <wx/string.h>

std::string toNarrow(const wxString& text);
wxString fromNarrow(const std::string& bytes);
wxString fromNarrow(const char* bytes);
