#include "Secrets.h"

#include "HttpSession.h"
#include "Utilities.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsSecretFieldName(const std::string& name)
{
    std::string lower = toLower(name);
    return lower.find("pass") != std::string::npos || lower.find("pwd") != std::string::npos;
}

// Masks every value of a cookie list ("a=1; sendrasessionid=abc...").
std::string MaskCookieValues(const std::string& value)
{
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t end = value.find(';', i);
        if (end == std::string::npos)
            end = value.size();
        std::string item = value.substr(i, end - i);
        std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            out += item;
        else
            out += item.substr(0, eq + 1) + maskSessionKey(item.substr(eq + 1));
        if (end < value.size())
            out += ';';
        i = end + 1;
    }
    return out;
}

// Masks the values of form fields whose name holds "pass" or "pwd".
std::string MaskSecretFields(const std::string& line)
{
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t eq = line.find('=', i);
        if (eq == std::string::npos) {
            out.append(line, i, std::string::npos);
            break;
        }
        std::size_t nameStart = eq;
        while (nameStart > i && !std::strchr("?&; \t", line[nameStart - 1]))
            --nameStart;
        out.append(line, i, eq + 1 - i);
        std::size_t valueEnd = eq + 1;
        while (valueEnd < line.size() && !std::strchr("& \t;", line[valueEnd]))
            ++valueEnd;
        if (IsSecretFieldName(line.substr(nameStart, eq - nameStart)) && valueEnd > eq + 1)
            out += "***";
        else
            out.append(line, eq + 1, valueEnd - eq - 1);
        i = valueEnd;
    }
    return out;
}

// Masks the values of Cookie and Set-Cookie lines and of password fields
// in a request text or header block.
std::string MaskRequestText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t end = text.find('\n', i);
        bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(i, end - i);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && (StartsWithNoCase(line, "Cookie:") || StartsWithNoCase(line, "Set-Cookie:")))
            line = line.substr(0, colon + 1) + MaskCookieValues(line.substr(colon + 1));
        else
            line = MaskSecretFields(line);
        out += line;
        if (last)
            break;
        out += '\n';
        i = end + 1;
    }
    return out;
}

} // namespace

std::string MaskSecrets(std::string_view text, SecretText kind)
{
    switch (kind) {
    case SecretText::Value:
        if (text.size() >= 24)
            return std::string(text.substr(0, 6)) + kMaskMark;
        return kMaskMark;
    case SecretText::WebhookUrl: {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            return kMaskMark;
        const std::size_t hostStart = std::min(text.size(), colon + 3);
        const std::size_t slash = text.find('/', hostStart);
        if (slash == std::string_view::npos)
            return std::string(text);
        return std::string(text.substr(0, slash + 1)) + kMaskMark;
    }
    case SecretText::Any:
        break;
    }
    return MaskRequestText(std::string(text));
}

std::string EscapeLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}
