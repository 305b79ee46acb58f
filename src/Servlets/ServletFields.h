// Small readers shared by the servlets that take a room station's fields.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace servlet_fields {

// A number field read as the C decimal conversion reads it: leading blanks
// and a sign accepted, reading stops at the first non-digit, no digits give
// 0.  Out-of-range texts saturate instead of being undefined.
inline int64_t ReadInt64(const std::string& text)
{
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

inline int ReadInt(const std::string& text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(v);
}

} // namespace servlet_fields
