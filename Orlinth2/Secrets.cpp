#include "Secrets.h"

#include "Config.h"
#include "LogFile.h"
#include "SettingKeys.h"
#include "UrlCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

// The length rule shared by every kind of secret.
std::string MaskValue(std::string_view value)
{
    if (value.empty())
        return std::string();
    if (value.size() >= 24)
        return std::string(value.substr(0, 6)) + kMaskMark;
    return kMaskMark;
}

// Header names whose whole value is a credential.
bool IsSecretHeader(std::string_view name)
{
    const std::string n = Lower(name);
    return n == "authorization" || n == "proxy-authorization" || n == "cookie" || n == "set-cookie" ||
           Contains(n, "key") || Contains(n, "token") || Contains(n, "secret");
}

// Query, form, cookie, settings and JSON field names whose value is a
// secret: the room key (key, Key4Server), the tournament key (tk), the
// session cookie, passwords (any name holding "pass" or "pwd": pass,
// passcode, userpwd) and anything named like a key, token or secret.
// nonce and s1s are public: the signature proves a request without
// revealing the shared key.
bool IsSecretField(std::string_view name)
{
    std::string n = Lower(name);
    const std::size_t slash = n.rfind('/');
    if (slash != std::string::npos)
        n = n.substr(slash + 1);
    return n == "tk" || Contains(n, "key") || Contains(n, "pass") || Contains(n, "pwd") ||
           Contains(n, "secret") || Contains(n, "token") || Contains(n, "sessionid");
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/' ||
           c == '[' || c == ']' || c == '%' || c == '+';
}

bool IsWholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsFieldStart(char before)
{
    return before == '?' || before == '&' || before == ';' || before == ' ' || before == '\t' || before == ',' ||
           before == '"' || before == '\'' || before == '{' || before == '(';
}

bool EndsFieldValue(char c)
{
    return c == '&' || c == ';' || c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\r' || c == '\n' ||
           c == ',' || c == ')' || c == '}' || c == '#';
}

// Every occurrence of a configured secret (the shared score-event key, the
// login secret), wherever it stands.
std::string MaskKnownValues(std::string text)
{
    if (!theConfig)
        return text;
    for (const char* key : {StationKey::ScoreEventKey, StationKey::LoginSecret}) {
        const std::string value = theConfig->getConfigBytes(key);
        if (value.size() < 4)
            continue;
        const std::string masked = MaskValue(value);
        for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + masked.size()))
            text.replace(at, value.size(), masked);
    }
    return text;
}

// The built-in form of the shared score-event key (8 lower-case letters,
// 14 digits, 21 lower-case letters) is masked wherever a run of letters and
// digits has exactly that shape, even when the settings do not name it.
std::string MaskKeyShapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view run(text.data() + i, end - i);
        bool shaped = run.size() == 43;
        for (std::size_t k = 0; shaped && k < run.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(run[k]);
            shaped = (k >= 8 && k < 22) ? std::isdigit(c) != 0 : std::islower(c) != 0;
        }
        out += shaped ? MaskValue(run) : std::string(run);
        i = end;
    }
    return out;
}

// "scheme://user:password@host": the password goes.
std::string MaskUserInfo(const std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t sep = text.find("://"); sep != std::string::npos; sep = text.find("://", pos)) {
        const std::size_t authority = sep + 3;
        std::size_t end = authority;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
               !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"')
            ++end;
        const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        const std::size_t colon = at != std::string::npos && at >= authority ? text.find(':', authority)
                                                                               : std::string::npos;
        if (colon != std::string::npos && colon < at) {
            out.append(text, pos, colon + 1 - pos);
            out += MaskValue(std::string_view(text).substr(colon + 1, at - colon - 1));
            out.append(text, at, end - at);
        } else {
            out.append(text, pos, end - pos);
        }
        pos = end;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string MaskWebhookUrl(std::string_view text);

// name=value fields (queries, form bodies, cookies, settings lines) and
// "name": "value" fields of JSON.
std::string MaskFields(const std::string& text, bool jobsPage)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool start = i == 0 || IsFieldStart(text[i - 1]);
        if (text[i] == '"') {
            // JSON: "name" : "value"
            const std::size_t nameEnd = text.find('"', i + 1);
            if (nameEnd != std::string::npos) {
                std::size_t k = nameEnd + 1;
                while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
                    ++k;
                if (k < text.size() && text[k] == ':') {
                    ++k;
                    while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
                        ++k;
                    if (k < text.size() && text[k] == '"' &&
                        IsSecretField(std::string_view(text).substr(i + 1, nameEnd - i - 1))) {
                        std::size_t v = k + 1;
                        while (v < text.size() && text[v] != '"') {
                            if (text[v] == '\\' && v + 1 < text.size())
                                ++v;
                            ++v;
                        }
                        out.append(text, i, k + 1 - i);
                        out += MaskValue(std::string_view(text).substr(k + 1, v - k - 1));
                        i = v;
                        continue;
                    }
                }
            }
        }
        if (start && IsNameChar(text[i])) {
            std::size_t nameEnd = i;
            while (nameEnd < text.size() && IsNameChar(text[nameEnd]))
                ++nameEnd;
            // Judged as the server reads the name: "%XX" and "+" decoded.
            const std::string name = UrlDecode(text.substr(i, nameEnd - i));
            // On the jobs page "key" is a job number, which stays readable,
            // and parm0 may be a webhook's new address, whose path is its
            // secret: masked as the page and the job log mask it.
            const bool address = jobsPage && Lower(name) == "parm0";
            if (nameEnd < text.size() && text[nameEnd] == '=' && (address || IsSecretField(name))) {
                std::size_t v = nameEnd + 1;
                while (v < text.size() && !EndsFieldValue(text[v]))
                    ++v;
                const std::string_view value = std::string_view(text).substr(nameEnd + 1, v - nameEnd - 1);
                out.append(text, i, nameEnd + 1 - i);
                if (address)
                    out += MaskWebhookUrl(UrlDecode(std::string(value)));
                else if (jobsPage && Lower(name) == "key" && IsWholeNumber(value))
                    out += value;
                else
                    out += MaskValue(value);
                i = v;
                continue;
            }
            out.append(text, i, nameEnd - i);
            i = nameEnd;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// A Cookie header's pairs, or a Set-Cookie header's cookie: each value is
// masked by the length rule and the names stay, so a log still tells which
// session a request carried.  Set-Cookie attributes (Path, HttpOnly, ...)
// are not secret.
std::string MaskCookies(std::string_view value, bool setCookie)
{
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    while (pos <= value.size()) {
        std::size_t end = value.find(';', pos);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view pair = value.substr(pos, end - pos);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && (first || !setCookie))
            out += std::string(pair.substr(0, eq + 1)) + MaskValue(pair.substr(eq + 1));
        else
            out += pair;
        first = false;
        if (end == value.size())
            break;
        out += ';';
        pos = end + 1;
    }
    return out;
}

// One line of a request, header block or form body.  A header line
// "Name: value" whose name marks a credential loses its whole value;
// every other line has its secret fields masked.
std::string MaskLine(const std::string& line, bool jobsPage)
{
    std::size_t nameEnd = 0;
    while (nameEnd < line.size() && (std::isalnum(static_cast<unsigned char>(line[nameEnd])) ||
                                     line[nameEnd] == '-' || line[nameEnd] == '_'))
        ++nameEnd;
    // Hand-written header blocks (a webhook's) may put blanks before the
    // colon; the name is still the header's.
    std::size_t colon = nameEnd;
    while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t'))
        ++colon;
    const bool header = nameEnd > 0 && colon < line.size() && line[colon] == ':' &&
                        line.compare(colon, 3, "://") != 0;
    if (header && IsSecretHeader(std::string_view(line).substr(0, nameEnd))) {
        std::size_t v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
            ++v;
        std::size_t end = line.size();
        if (end > v && line[end - 1] == '\r')
            --end;
        const std::string name = Lower(std::string_view(line).substr(0, nameEnd));
        if (name == "cookie" || name == "set-cookie")
            return line.substr(0, v) + MaskCookies(std::string_view(line).substr(v, end - v), name == "set-cookie") +
                   line.substr(end);
        return line.substr(0, v) + MaskValue(std::string_view(line).substr(v, end - v)) + line.substr(end);
    }
    return MaskFields(MaskUserInfo(line), jobsPage);
}

std::string MaskText(std::string_view text, bool jobsPage = false)
{
    const std::string known = MaskKeyShapes(MaskKnownValues(std::string(text)));
    std::string out;
    out.reserve(known.size());
    std::size_t pos = 0;
    while (pos <= known.size()) {
        std::size_t end = known.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = known.size();
        out += MaskLine(known.substr(pos, end - pos), jobsPage);
        if (last)
            break;
        out += '\n';
        pos = end + 1;
    }
    return out;
}

// A webhook's URL: everything after the host is its secret and goes whole,
// whatever its length (the page and the log still show where it points);
// user-info and the host are masked as in any other text.
std::string MaskWebhookUrl(std::string_view text)
{
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos)
        return text.empty() ? std::string() : std::string(kMaskMark);
    const std::size_t slash = text.find_first_of("/?#", sep + 3);
    if (slash == std::string_view::npos)
        return MaskText(text);
    return MaskText(text.substr(0, slash + 1)) + (slash + 1 < text.size() ? kMaskMark : "");
}

} // namespace

std::string MaskSecrets(std::string_view text, SecretText kind)
{
    switch (kind) {
    case SecretText::Value:
        return MaskValue(text);
    case SecretText::WebhookUrl:
        return MaskWebhookUrl(text);
    case SecretText::JobsPage:
        return MaskText(text, true);
    case SecretText::Any:
        break;
    }
    return MaskText(text);
}

std::string EscapeLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto escapeByte = [&out](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The line breaks of Unicode as UTF-8 (U+0085, U+2028, U+2029):
        // viewers that read the log as UTF-8 break lines there.
        const std::size_t lineBreak = Utf8LineBreakAt(text, i);
        if (lineBreak > 0) {
            for (std::size_t k = 0; k < lineBreak; ++k)
                escapeByte(static_cast<unsigned char>(text[i + k]));
            i += lineBreak - 1;
            continue;
        }
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7f)
                escapeByte(c);
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}
