// The narrow form of a text: Windows-1252 bytes, every character outside it
// written as "?".  Used wherever wide text becomes bytes (database, URLs,
// signatures, digests, the settings file, exchange files), so that stations
// on other computers compute the same digests over the same bytes.
#pragma once

#include <string>
#include <wx/string.h>

std::string toNarrow(const wxString& text);
// Appends the narrow form of text to out: toNarrow without a string of its
// own, for keys built over and over.
void appendNarrow(std::string& out, const wxString& text);
wxString fromNarrow(const std::string& bytes);
wxString fromNarrow(const char* bytes);

// The number at the start of the narrow text, read as the C decimal
// conversion (atoi) reads it: leading blanks skipped, an optional sign, the
// digits that follow; text that does not begin with a number gives 0.
int leadingDecimal(const wxString& text);
