#include "HttpServlet.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "AppValues.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "Utilities.h"

namespace {

std::atomic<bool> serverDebug{false};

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

// Removes CR and LF, so that no value can start a header line of its own.
std::string OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

void setHttpDebug(bool on)
{
    serverDebug = on;
}

bool httpDebug()
{
    return serverDebug;
}

std::string redactHttpText(const std::string& text)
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

// ---- Request ------------------------------------------------------------

HttpServletRequest::HttpServletRequest(const char* text, const std::string& peerAddress)
{
    remoteAddr_ = peerAddress;
    session_ = nullptr;
    const std::string whole(text);
    const std::string logged = redactHttpText(whole);
    if (serverDebug) {
        logInfo(ZV_HERE, "Input:\n%s", logged.c_str());
    } else {
        std::size_t lf = whole.find('\n');
        std::string first = whole.substr(0, lf == std::string::npos ? whole.size() : lf);
        if (first.size() > static_cast<std::size_t>(kMaxPath))
            first.resize(kMaxPath);
        logInfo(ZV_HERE, "Http Request: %s %s", peerAddress.c_str(), redactHttpText(first).c_str());
        logInfo(ZV_HERE, "Input: \n%s", logged.c_str());
    }

    const char* p = text;
    if (strncasecmp(p, "GET ", 4) == 0) {
        method_ = "GET";
        p += 4;
    } else if (strncasecmp(p, "POST ", 5) == 0) {
        method_ = "POST";
        isPost_ = true;
        p += 5;
    } else {
        logError(ZV_HERE, "Unsupported Request type\n%s", logged.c_str());
        return;
    }

    const char* q = p;
    while (*q && *q != ' ' && *q != '?' && *q != '\r' && *q != '\n')
        ++q;
    path_.assign(p, std::min<std::size_t>(q - p, kMaxPath));
    p = q;

    if (!isPost_) {
        if (*p == '?') {
            ++p;
            const char* e = p;
            while (*e && *e != ' ' && *e != '\n')
                ++e;
            parseParameters(p, static_cast<int>(e - p));
            const char* blank = std::strchr(e, ' ');
            p = blank ? blank + 1 : e + std::strlen(e);
            parseHeaders(p);
        } else {
            if (*p == ' ')
                ++p;
            parseHeaders(p);
        }
    } else {
        while (*p == ' ')
            ++p;
        parseHeaders(p);
        const char* body = std::strstr(p, "\r\n\r\n");
        if (body) {
            body += 4;
            const char* e = body;
            while (*e && *e != ' ' && *e != '\r' && *e != '\n')
                ++e;
            parseParameters(body, static_cast<int>(e - body));
        }
    }
}

void HttpServletRequest::parseHeaders(const char* text)
{
    bool reportedOverflow = false;
    const char* p = text;
    while (*p && *p != '\r' && *p != '\n') {
        const char* e = p;
        while (*e && *e != '\r' && *e != '\n')
            ++e;
        std::string line(p, e);
        if (*e == '\r') {
            ++e;
            if (*e == '\n')
                ++e;
        } else if (*e == '\n') {
            ++e;
        }
        p = e;
        if (strncasecmp(line.c_str(), "HTTP/", 5) == 0)
            continue;
        std::size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? line : line.substr(0, colon);
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        bool stored = false;
        for (auto& h : headers_) {
            if (h.first.empty()) {
                h.first = name;
                h.second = value;
                stored = true;
                break;
            }
        }
        // Logged once per request: a flood of header lines must not become
        // a flood of copies of the whole header text in the log.
        if (!stored && !reportedOverflow) {
            reportedOverflow = true;
            logError(ZV_HERE, "Too many http headers:\n%s", redactHttpText(text).c_str());
        }
    }
}

void HttpServletRequest::parseParameters(const char* text, int length)
{
    auto hex = [](unsigned char c) -> int {
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - '0';
    };
    std::string token;
    std::string name;
    auto add = [&token](char c) {
        if (token.size() < static_cast<std::size_t>(kMaxToken))
            token += c;
    };
    int i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 < length) {
                add(static_cast<char>((hex(text[i + 1]) * 16 + hex(text[i + 2])) & 0xff));
                i += 3;
            } else {
                ++i;   // a "%" at the end: dropped, what follows is taken as it is
            }
            continue;
        }
        if (c == '+')
            add(' ');
        else if (c == '=') {
            name = token;
            token.clear();
        } else if (c == '&') {
            parameters_[name] = token;
            token.clear();
        } else
            add(c);
        ++i;
    }
    parameters_[name] = token;
}

std::string HttpServletRequest::getParameter(const std::string& name) const
{
    auto it = parameters_.find(name);
    return it == parameters_.end() ? std::string() : it->second;
}

std::vector<std::string> HttpServletRequest::getParameterNames() const
{
    std::vector<std::string> names;
    for (const auto& p : parameters_)
        names.push_back(p.first);
    return names;
}

std::string HttpServletRequest::getHeader(const std::string& name, int& start) const
{
    if (start < 0 || start > kMaxHeaders) {
        logError(ZV_HERE, "Invalid header start %d", start);
        return std::string();
    }
    for (int i = start; i < kMaxHeaders; ++i) {
        if (!headers_[i].first.empty() && strcasecmp(headers_[i].first.c_str(), name.c_str()) == 0 &&
            headers_[i].first.size() == name.size()) {
            start = i;
            return headers_[i].second;
        }
    }
    start = -1;
    return std::string();
}

HttpSession* HttpServletRequest::getSession(bool create)
{
    if (session_)
        return session_;
    static const std::string cookieName = "sendrasessionid=";
    for (int i = 0; i < kMaxHeaders; ++i) {
        if (strcasecmp(headers_[i].first.c_str(), "Cookie") != 0)
            continue;
        const std::string& value = headers_[i].second;
        std::size_t at = toLower(value).find(cookieName);
        if (at == std::string::npos)
            continue;
        session_ = findSession(value.substr(at + cookieName.size()));
        break;
    }
    if (!session_ && create)
        session_ = createSession();
    if (session_)
        session_->setHost(remoteAddr_);
    return session_;
}

// ---- Writer and response ------------------------------------------------

void PrintWriter::printInt(int value)
{
    *body_ += std::to_string(value);
}

void PrintWriter::printlnInt(int value)
{
    *body_ += std::to_string(value);
    *body_ += '\n';
}

int PrintWriter::length() const
{
    return static_cast<int>(std::strlen(body_->c_str()));
}

std::string HttpServletResponse::getHeaderValue(const std::string& name) const
{
    auto it = headers_.find(name);
    return it == headers_.end() ? std::string() : it->second;
}

void HttpServletResponse::sendRedirect(const std::string& url)
{
    setHeader("Location", url);
    setStatus(302);
}

std::string HttpServletResponse::buildHeaders() const
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "HTTP/1.1 %d OK\r\nServer: Vostrel %s\r\n", status_, programVersion);
    std::string out = buf;
    bool hasLength = false;
    bool hasType = false;
    for (const auto& h : headers_) {
        // Built without a fixed buffer, so long values (redirect URLs) stay
        // whole; line breaks are removed so that a value taken from a
        // request cannot add header lines of its own.
        out += OneLine(h.first) + ": " + OneLine(h.second) + "\r\n";
        if (strcasecmp(h.first.c_str(), "Content-Type") == 0)
            hasType = true;
        if (strcasecmp(h.first.c_str(), "Content-Length") == 0)
            hasLength = true;
    }
    out += "Cache-Control: no-cache\r\nCache-Control: no-store\r\nConnection: close\r\n";
    if (!hasLength)
        out += "Content-Length: " + std::to_string(writer_.length()) + "\r\n";
    if (!hasType)
        out += "Content-Type: text/html\r\n";
    out += "\r\n";
    return out;
}
