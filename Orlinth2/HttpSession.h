// Sessions of the embedded HTTP server: a fixed table of 256 slots, each
// with a key, creation and last-use times, the client's address and named
// text attributes.  A session travels as the cookie "sendrasessionid".
//
// Every slot starts out expired (created and last use 0) and is reused by
// createSession once it has been idle for more than 1800 s.  When every slot
// is live, a session without a login gives way (see createSession), so page
// views from strangers cannot lock officials out.  Slots never move, so
// pointers to them stay valid for the life of the process.  The table is
// used only on the HTTP server thread and takes no lock.
//
// Times come from zv::NowSeconds(), so tests move them with a ManualClock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class HttpSession
{
public:
    HttpSession();          // init(), then created := lastUsed := 0

    // A new key, creation time now, 1800 s idle limit, no attributes.
    void init();
    // True once lastUsed + maxInactiveSeconds lies before now.
    bool isExpired() const;
    void touch();           // lastUsed := now; no longer new
    // The same slot under a fresh key, its attributes kept: a key that was
    // known (or planted) before a login does not reach the logged-in
    // session.
    void renewKey();
    // "/Login/isGood" is "true" (any case) and "/Login/User" is not empty;
    // reads without extending the session's life.
    bool hasLogin() const;

    std::string getId() const { return key_; }
    std::string getKey() const { return key_; }
    std::int64_t getCreationTime() const { return created_; }
    std::int64_t getLastAccessedTime() const { return lastUsed_; }
    bool isNew() const { return isNew_ != 0; }
    bool isReserved() const { return reserved_ != 0; }
    void setMaxInactiveInterval(int seconds) { maxInactiveSeconds_ = seconds; }
    void setHost(const std::string& host) { host_ = host; }
    std::string getHost() const { return host_; }

    // Both keep the session alive (lastUsed := now).
    void setAttribute(const std::string& name, const std::string& value);
    std::string getAttribute(const std::string& name);
    // Reads without extending the session's life (the status page).
    std::string peekAttribute(const std::string& name) const;

    // "host maxInactive lastUsed created key isNew reserved\n"; the key is
    // masked, since the line goes to the log.
    std::string describe() const;

private:
    unsigned char reserved_ = 0;
    unsigned char isNew_ = 1;
    std::string key_;
    std::int64_t created_ = 0;
    std::int64_t lastUsed_ = 0;
    int maxInactiveSeconds_ = 1800;
    std::string host_;
    std::map<std::string, std::string> attributes_;
};

constexpr int kSessionCount = 256;

// The cookie a session travels in.
inline const std::string kSessionCookieName = "sendrasessionid";
// The Set-Cookie value for a session key: out of reach of page scripts and
// not sent along with requests that other sites start.
std::string sessionCookie(const std::string& key);

// The first expired slot, freshly initialised, for a client at host.  When
// all 256 are live, the least recently used session without a login gives
// way: first one of the same host, then one of any host.  A logged-in
// session is never taken.  Null when every live session is logged in; that
// is logged as an ERROR, with a dump of the table at most once a minute.
HttpSession* createSession(const std::string& host = std::string());
// The first slot whose key equals key ignoring case; null when none, or when
// that slot has expired.
HttpSession* findSession(const std::string& key);
// Slot index for 0..255, null otherwise.
HttpSession* getSessionAt(int index);

// How many slots have been initialised since the start (static set-up
// included).
std::uint32_t sessionCounterValue();

// A session key as it may be shown or logged: its first 6 characters and
// "...".  A whole key is never shown.
std::string maskSessionKey(const std::string& key);

// Test support: every slot back to its never-used state.
void resetSessionTable();
