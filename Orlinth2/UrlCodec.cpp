#include "UrlCodec.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// True for the bytes UrlEncode copies (the blank among them, which becomes
// "+").  Bytes from 0x80 up are never safe: they are encoded.
constexpr std::array<bool, 256> MakeUrlSafeChars()
{
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (unsigned char c : {' ', '-', '_', '.', '*'})
        t[c] = true;
    return t;
}

constexpr std::array<bool, 256> urlSafeChars = MakeUrlSafeChars();

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Copies the bytes keep() accepts, turns a blank into "+" when plusForBlank
// (the blank must then be among the kept bytes), and every other byte into
// "%" and two digits from hex.
template <typename Keep>
std::string PercentEncode(std::string_view text, const char* hex, bool plusForBlank, Keep keep)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (plusForBlank && c == ' ')
            out += '+';
        else if (keep(c))
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string UrlEncode(const std::string& text)
{
    // Only the bytes before a zero byte are encoded.
    return PercentEncode(std::string_view(text.c_str(), std::strlen(text.c_str())), "0123456789abcdef", true,
                         [](unsigned char c) { return urlSafeChars[c]; });
}

std::string UrlEncodeString(const std::string& text)
{
    return PercentEncode(text, "0123456789ABCDEF", false, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~';
    });
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= n) {
                // fewer than two characters follow: the "%" is dropped
                continue;
            }
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                out += c;   // not an escape: kept, the two characters follow as text
                continue;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}
