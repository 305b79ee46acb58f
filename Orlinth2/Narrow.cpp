/*
 * Converts between wxString and Windows-1252 bytes. Code points below 0x80 and from 0xA0 to 0xFF
 * map to the byte of the same value, and bytes 0x80..0x9F go through kHigh in both directions. Any
 * other character narrows to "?".
 */
#include "Narrow.h"

#include <cstdlib>

namespace {
// Code points of the bytes 0x80..0x9F; the five unassigned bytes map to the
// C1 control of the same value, as Windows does.
const unsigned short kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char narrowOf(wxUniChar::value_type c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // Linear search: a code point found at index i gives the byte 0x80 + i, and a code point above
    // 0xFF that the table does not hold gives "?".
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

void appendNarrow(std::string& out, const wxString& text)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        out.push_back(narrowOf((*it).GetValue()));
}

std::string toNarrow(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    appendNarrow(out, text);
    return out;
}

wxString fromNarrow(const std::string& bytes)
{
    std::wstring out(bytes.size(), L'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // One wide character per byte, so the result has as many characters as the input has
        // bytes.
        out[i] = b >= 0x80 && b < 0xA0 ? static_cast<wchar_t>(kHigh[b - 0x80]) : static_cast<wchar_t>(b);
    }
    return wxString(out);
}

wxString fromNarrow(const char* bytes)
{
    // A null pointer is read as an empty string.
    return fromNarrow(std::string(bytes ? bytes : ""));
}

int leadingDecimal(const wxString& text)
{
    // Characters outside Windows-1252 are already "?" here, and atoi stops at them as it does at
    // any other non-digit.
    return std::atoi(toNarrow(text).c_str());
}
