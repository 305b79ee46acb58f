// URL encoding of query values, path segments and links, and decoding of
// request paths and query texts.  Narrow texts (Windows-1252 bytes); no
// state, safe from any thread.
#pragma once

#include <string>

// Form encoding for query values: letters, digits, "-", "_", ".", "*" stay,
// a blank becomes "+", every other byte "%xx" in lower-case hexadecimal.
// Stops at the first zero byte.
std::string UrlEncode(const std::string& text);

// Encoding for path segments and links: letters, digits, "-", "_", ".", "~"
// stay, every other byte (the blank included) becomes "%XX" in upper case.
std::string UrlEncodeString(const std::string& text);

// "+" becomes a blank; "%" and two hexadecimal digits become that byte.  A
// "%" with fewer than two characters after it is dropped; a "%" followed by
// two characters that are not both hexadecimal digits is kept as it is.
std::string UrlDecode(const std::string& text);
