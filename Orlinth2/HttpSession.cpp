#include "HttpSession.h"

#include <cstdio>
#include <limits>
#include <strings.h>

#include "LogFile.h"
#include "ZvClock.h"
#include "ZvRandom.h"

namespace {

std::uint32_t sessionCounter = 0;

// A full table is reported at most once a minute with its dump (256 lines):
// a flood of page views must not become a flood of log.
constexpr std::int64_t kReportSeconds = 60;
std::int64_t lastDumpAt = std::numeric_limits<std::int64_t>::min() / 2;
std::int64_t lastGiveWayReportAt = std::numeric_limits<std::int64_t>::min() / 2;
int gaveWaySinceReport = 0;

// 32 lower-case hexadecimal characters, like the MD5 digests the keys once
// were, but drawn from the kernel's random source: a key must not be
// guessable from the start time and a counter.
std::string NewSessionKey()
{
    unsigned char bytes[16];
    zv::RandomBytes(bytes, sizeof bytes);
    static const char hex[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

HttpSession* SessionTable()
{
    // Function-local so that it is built before any static initialiser of
    // another file asks for a session.
    static HttpSession table[kSessionCount];
    return table;
}

// Makes sure the table exists during static initialisation, as it always did.
[[maybe_unused]] const bool tableBuilt = (SessionTable(), true);

} // namespace

HttpSession::HttpSession()
{
    init();
    created_ = 0;
    lastUsed_ = 0;
}

void HttpSession::init()
{
    isNew_ = 1;
    created_ = zv::NowSeconds();
    ++sessionCounter;
    key_ = NewSessionKey();
    lastUsed_ = created_;
    reserved_ = 0;
    maxInactiveSeconds_ = 1800;
    attributes_.clear();
}

void HttpSession::renewKey()
{
    key_ = NewSessionKey();
}

bool HttpSession::hasLogin() const
{
    return strcasecmp(peekAttribute("/Login/isGood").c_str(), "true") == 0 && !peekAttribute("/Login/User").empty();
}

bool HttpSession::isExpired() const
{
    return lastUsed_ + maxInactiveSeconds_ < zv::NowSeconds();
}

void HttpSession::touch()
{
    lastUsed_ = zv::NowSeconds();
    isNew_ = 0;
}

void HttpSession::setAttribute(const std::string& name, const std::string& value)
{
    lastUsed_ = zv::NowSeconds();
    attributes_[name] = value;
}

std::string HttpSession::getAttribute(const std::string& name)
{
    lastUsed_ = zv::NowSeconds();
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

std::string HttpSession::peekAttribute(const std::string& name) const
{
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

std::string HttpSession::describe() const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, " %d %lld %lld ", maxInactiveSeconds_,
                  static_cast<long long>(lastUsed_), static_cast<long long>(created_));
    return host_ + buf + maskSessionKey(key_) + " " + (isNew_ ? "1" : "0") + " " + (reserved_ ? "1" : "0") + "\n";
}

HttpSession* createSession(const std::string& host)
{
    HttpSession* table = SessionTable();
    for (int i = 0; i < kSessionCount; ++i) {
        if (table[i].isExpired()) {
            table[i].init();
            table[i].setHost(host);
            return &table[i];
        }
    }
    // Every slot is live: the least recently used session without a login
    // gives way, the newcomer's own address first, so that a client making
    // sessions by the hundred mostly replaces its own.
    HttpSession* sameHost = nullptr;
    HttpSession* anyHost = nullptr;
    for (int i = 0; i < kSessionCount; ++i) {
        HttpSession& s = table[i];
        if (s.hasLogin())
            continue;
        if (!anyHost || s.getLastAccessedTime() < anyHost->getLastAccessedTime())
            anyHost = &s;
        if (s.getHost() == host && (!sameHost || s.getLastAccessedTime() < sameHost->getLastAccessedTime()))
            sameHost = &s;
    }
    const std::int64_t now = zv::NowSeconds();
    if (HttpSession* victim = sameHost ? sameHost : anyHost) {
        ++gaveWaySinceReport;
        if (now - lastGiveWayReportAt >= kReportSeconds) {
            logWarning(ZV_HERE, "Http sessions all in use: %d sessions without a login gave way, the last of %s",
                       gaveWaySinceReport, victim->getHost().c_str());
            gaveWaySinceReport = 0;
            lastGiveWayReportAt = now;
        }
        victim->init();
        victim->setHost(host);
        return victim;
    }
    if (now - lastDumpAt >= kReportSeconds) {
        std::string dump;
        for (int i = 0; i < kSessionCount; ++i)
            dump += table[i].describe();
        logError(ZV_HERE, "Unable to find a free HttpSession\nSessions:\n%s", dump.c_str());
        lastDumpAt = now;
    } else {
        logError(ZV_HERE, "Unable to find a free HttpSession (all %d logged in; listed at most once a minute)",
                 kSessionCount);
    }
    return nullptr;
}

HttpSession* findSession(const std::string& key)
{
    HttpSession* table = SessionTable();
    for (int i = 0; i < kSessionCount; ++i) {
        const std::string k = table[i].getKey();
        if (k.size() == key.size() && strncasecmp(k.c_str(), key.c_str(), k.size()) == 0 &&
            k.find('\0') == std::string::npos && key.find('\0') == std::string::npos)
            return table[i].isExpired() ? nullptr : &table[i];
    }
    return nullptr;
}

HttpSession* getSessionAt(int index)
{
    if (index < 0 || index >= kSessionCount)
        return nullptr;
    return &SessionTable()[index];
}

std::uint32_t sessionCounterValue()
{
    return sessionCounter;
}

std::string sessionCookie(const std::string& key)
{
    return kSessionCookieName + "=" + key + "; HttpOnly; SameSite=Lax";
}

std::string maskSessionKey(const std::string& key)
{
    if (key.size() <= 6)
        return std::string(key.size(), '*');
    return key.substr(0, 6) + "...";
}

void resetSessionTable()
{
    HttpSession* table = SessionTable();
    for (int i = 0; i < kSessionCount; ++i)
        table[i] = HttpSession();
    lastDumpAt = std::numeric_limits<std::int64_t>::min() / 2;
    lastGiveWayReportAt = std::numeric_limits<std::int64_t>::min() / 2;
    gaveWaySinceReport = 0;
}
