/*
 * Parses raw HTTP request text into a method, a path, query or form parameters and up to
 * kMaxHeaders header pairs, finds or creates the request's session from its cookie, and builds the
 * response's header block. The request constructor drives the parsing: it logs the masked first
 * line, takes the method and path, then hands the query string or form body to parseParameters and
 * the header lines to parseHeaders. getSession reads the Cookie pairs that parseHeaders stored, so
 * it only works on a constructed request. buildHeaders takes Content-Length from the writer's
 * body, so it gives the right length only once the body is complete.
 */
#include "HttpServlet.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "AppValues.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "Secrets.h"
#include "UrlCodec.h"
#include "Utilities.h"

namespace {

// Atomic, so the switch may be set from another thread while requests are being parsed and logged.
std::atomic<bool> serverDebug{false};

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

namespace {

std::string FirstLine(const std::string& text)
{
    // Text up to the first LF, at most kMaxPath characters; with no LF, find gives npos and the
    // cap decides. For "GET /a HTTP/1.1\r\nHost: x" this gives "GET /a HTTP/1.1".
    std::string first = text.substr(0, std::min(text.find('\n'), static_cast<std::size_t>(HttpServletRequest::kMaxPath)));
    if (!first.empty() && first.back() == '\r')
        first.pop_back();   // the line end, not part of the line
    return first;
}

// On the jobs page "key" is a job number, which the log may show, and
// "parm0" may be a webhook's address, whose path the log must not show.
SecretText RequestKind(const std::string& firstLine)
{
    // The path lies between the first blank and the next blank or "?"; when neither follows,
    // pathEnd is npos and substr takes the rest of the line.
    const std::size_t pathStart = firstLine.find(' ');
    const std::size_t pathEnd = firstLine.find_first_of(" ?", pathStart + 1);
    // The && stops before substr when the line has no blank. The path is decoded first, so
    // "/%4Aobs" counts as the jobs page too.
    const bool jobsPage = pathStart != std::string::npos &&
                          UrlDecode(firstLine.substr(pathStart + 1, pathEnd - pathStart - 1)) == "/Jobs";
    return jobsPage ? SecretText::JobsPage : SecretText::Any;
}

} // namespace

std::string requestLineForLog(const std::string& text)
{
    const std::string first = FirstLine(text);
    return EscapeLogText(MaskSecrets(first, RequestKind(first)));
}

// For "Connection : close" the name is "Connection" and *valueStart is 12, so the value keeps its
// leading blank (" close").
std::string httpHeaderName(const std::string& line, std::size_t* valueStart)
{
    const std::size_t colon = line.find(':');
    *valueStart = colon == std::string::npos ? std::string::npos : colon + 1;
    std::size_t end = colon == std::string::npos ? line.size() : colon;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    return line.substr(0, end);
}

// ---- Request ------------------------------------------------------------

HttpServletRequest::HttpServletRequest(const char* text, const std::string& peerAddress)
{
    remoteAddr_ = peerAddress;
    session_ = nullptr;
    // One entry per request: its line and its size.  The whole text, masked
    // and on one line, only when debugging.
    const std::string whole(text);
    logInfo(ZV_HERE, "Http Request: %s %s (%zu bytes)", EscapeLogText(peerAddress).c_str(),
            requestLineForLog(whole).c_str(), whole.size());
    if (serverDebug)
        logInfo(ZV_HERE, "Input: %s", EscapeLogText(MaskSecrets(whole, RequestKind(FirstLine(whole)))).c_str());

    const char* p = text;
    // The method is matched ignoring case; any other method returns here with an empty path and no
    // headers or parameters.
    if (strncasecmp(p, "GET ", 4) == 0) {
        method_ = "GET";
        p += 4;
    } else if (strncasecmp(p, "POST ", 5) == 0) {
        method_ = "POST";
        isPost_ = true;
        p += 5;
    } else {
        logError(ZV_HERE, "Unsupported Request type\n%s", requestLineForLog(whole).c_str());
        return;
    }

    const char* q = p;
    while (*q && *q != ' ' && *q != '?' && *q != '\r' && *q != '\n')
        ++q;
    // Longer paths are cut to kMaxPath characters.
    path_.assign(p, std::min<std::size_t>(q - p, kMaxPath));
    p = q;

    if (!isPost_) {
        if (*p == '?') {
            ++p;
            const char* e = p;
            while (*e && *e != ' ' && *e != '\n')
                ++e;
            // Query parameters end at a blank or LF; a CR just before the LF is taken into the
            // last value.
            parseParameters(p, static_cast<int>(e - p));
            const char* blank = std::strchr(e, ' ');
            // Jumps past the blank before "HTTP/1.1", so parseHeaders sees that version text as
            // its first line and skips it through its "HTTP/" check.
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
        // Form parameters are read only when a CRLF CRLF separates the body; a body after bare LFs
        // gives none.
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
    // An empty line (one starting with CR or LF) ends the header block, so the body is never read
    // as headers.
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
        std::size_t valueStart = 0;
        std::string name = httpHeaderName(line, &valueStart);
        std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        bool stored = false;
        // Each header goes into the first pair whose name is empty; once all 64 are used, further
        // lines are dropped.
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
            // The logged text runs from the first header line to the end of the request, body
            // included, masked and escaped.
            logError(ZV_HERE, "Too many http headers:\n%s", EscapeLogText(MaskSecrets(text)).c_str());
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
        // Characters beyond kMaxToken are dropped, so a value or name is at most 4096 bytes.
        if (token.size() < static_cast<std::size_t>(kMaxToken))
            token += c;
    };
    int i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '%') {
            // A "%" needs two characters after it: in "a=%41" (length 5) i is 2 and 4 < 5, so "A"
            // is added. A "%4" at the end drops the "%" and keeps "4".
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
            // A later pair with the same name replaces the earlier value.
            parameters_[name] = token;
            token.clear();
        } else
            add(c);
        ++i;
    }
    // Also runs for empty input, so an empty query leaves one entry whose name and value are both
    // empty.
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
    // A start of kMaxHeaders is allowed and simply finds nothing; to find the next match, the
    // caller passes the returned index plus one.
    if (start < 0 || start > kMaxHeaders) {
        logError(ZV_HERE, "Invalid header start %d", start);
        return std::string();
    }
    for (int i = start; i < kMaxHeaders; ++i) {
        // The length check together with the case-insensitive compare requires the whole name to
        // match.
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
    // The first result is cached, so later calls neither search again nor create a second session.
    if (session_)
        return session_;
    // A Cookie header may carry several cookies ("a=1; b=2"): the session
    // key is the value of the one named sendrasessionid, up to its ";".
    bool found = false;
    for (int i = 0; i < kMaxHeaders && !found; ++i) {
        if (strcasecmp(headers_[i].first.c_str(), "Cookie") != 0)
            continue;
        const std::string& value = headers_[i].second;
        std::size_t pos = 0;
        // The <= lets the last segment after a trailing ";" be visited; the loop ends once pos
        // passes the end. For "a=1; sendrasessionid=abc " the second segment matches and the key
        // is "abc", with trailing blanks cut.
        while (pos <= value.size() && !found) {
            std::size_t end = std::min(value.find(';', pos), value.size());
            std::size_t nameStart = value.find_first_not_of(" \t", pos);
            std::size_t eq = value.find('=', pos);
            if (nameStart < end && eq < end && eq - nameStart == kSessionCookieName.size() &&
                strncasecmp(value.c_str() + nameStart, kSessionCookieName.c_str(), eq - nameStart) == 0) {
                std::size_t keyEnd = end;
                while (keyEnd > eq + 1 && (value[keyEnd - 1] == ' ' || value[keyEnd - 1] == '\t'))
                    --keyEnd;
                session_ = findSession(value.substr(eq + 1, keyEnd - eq - 1));
                found = true;
            }
            pos = end + 1;
        }
    }
    if (!session_ && create)
        session_ = createSession(remoteAddr_);
    // Each lookup that finds or makes a session records the client's current address on it.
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
    // strlen stops at the first zero byte, so a body holding NULs reports a shorter length.
    return static_cast<int>(std::strlen(body_->c_str()));
}

std::string HttpServletResponse::getHeaderValue(const std::string& name) const
{
    auto it = headers_.find(name);
    return it == headers_.end() ? std::string() : it->second;
}

void HttpServletResponse::sendRedirect(const std::string& url)
{
    // setHeader replaces any Location set before.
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
    // Headers come out in the map's byte order of their names, one line per name.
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
    // Always sent, whatever the servlet set.
    out += "Cache-Control: no-cache\r\nCache-Control: no-store\r\nConnection: close\r\n";
    if (!hasLength)
        out += "Content-Length: " + std::to_string(writer_.length()) + "\r\n";
    if (!hasType)
        out += "Content-Type: text/html\r\n";
    out += "\r\n";
    return out;
}
