#include "Secrets.h"

#include "HttpServlet.h"

#include <cstdio>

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
    return redactHttpText(std::string(text));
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
