/*
 * Checks the fixed-size session table: key creation, case-insensitive lookup, expiry after 1800
 * seconds, attribute reads that do or do not refresh the access time, key renewal, eviction when
 * the table is full, and lookup from request cookies. Each test runs against a manual clock
 * starting at 1700000000 that the session code reads through zv::SetClock, so time moves only when
 * a test sets or advances it. The table is reset before and after every test, and the clock hook
 * is cleared at teardown, so no test sees slots or time left by another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "HttpServlet.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "ZvClock.h"

namespace {

// clock_ is installed as the global clock in SetUp by address and removed only in TearDown, so it
// must stay alive for every session call in a test.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        clock_.Set(1700000000);
        zv::SetClock(&clock_);
        resetSessionTable();
    }
    void TearDown() override
    {
        resetSessionTable();
        zv::SetClock(nullptr);
    }
    zv::ManualClock clock_;
};

// Upper-cases a copy byte by byte, used to show that keys match regardless of case.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST_F(SessionTest, SlotsStartExpiredAndKeysAreRandomHex)
{
    // Every slot exists before any create call; each starts expired, with creation time 0 and a
    // key already set. The set gathers those keys so new keys can be checked against them.
    std::set<std::string> keys;
    for (int i = 0; i < kSessionCount; ++i) {
        HttpSession* s = getSessionAt(i);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isExpired());
        EXPECT_EQ(s->getCreationTime(), 0);
        keys.insert(s->getKey());
    }
    // Indexes outside 0 to kSessionCount-1 give null.
    EXPECT_EQ(getSessionAt(-1), nullptr);
    EXPECT_EQ(getSessionAt(kSessionCount), nullptr);
    HttpSession* a = createSession();
    HttpSession* b = createSession();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (HttpSession* s : {a, b}) {
        // A key is 32 lower-case hex characters and differs from every preset key and from the
        // other new one.
        EXPECT_EQ(s->getKey().size(), 32u);
        EXPECT_EQ(s->getKey().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(keys.insert(s->getKey()).second) << "key repeated";
        EXPECT_TRUE(s->isNew());
        EXPECT_EQ(s->getCreationTime(), 1700000000);
    }
}

TEST_F(SessionTest, FindIgnoresCaseAndEachClientFindsItsOwn)
{
    HttpSession* a = createSession();
    HttpSession* b = createSession();
    a->setAttribute("/Login/User", "ann");
    b->setAttribute("/Login/User", "bob");
    EXPECT_EQ(findSession(a->getKey()), a);
    EXPECT_EQ(findSession(Upper(b->getKey())), b);
    // The whole argument must equal a key: trailing cookie text prevents a match, and an empty
    // string matches nothing.
    EXPECT_EQ(findSession(a->getKey() + "; other=1"), nullptr);
    EXPECT_EQ(findSession(""), nullptr);
}

TEST_F(SessionTest, ExpiryIsStrictlyMoreThan1800Seconds)
{
    HttpSession* s = createSession();
    const std::string key = s->getKey();
    s->touch();
    clock_.Set(1700000000 + 1800);
    EXPECT_EQ(findSession(key), s);
    clock_.Set(1700000000 + 1801);
    // Found at 1800 seconds after the touch and gone at 1801, so expiry needs strictly more than
    // 1800 seconds.
    EXPECT_EQ(findSession(key), nullptr);
    // The expired slot is the first one free again and gets a new key and
    // no attributes from its previous user.
    s->setAttribute("secret", "x");   // revives it; expire it again
    // Another 1801 seconds expires the revived slot again. Being the first free slot, it is handed
    // out again with a fresh key and with the old attribute cleared.
    clock_.Set(1700000000 + 1801 + 1801);
    HttpSession* again = createSession();
    EXPECT_EQ(again, s);
    EXPECT_NE(again->getKey(), key);
    EXPECT_EQ(again->peekAttribute("secret"), "");
}

TEST_F(SessionTest, PeekDoesNotExtendLifeButGetDoes)
{
    HttpSession* s = createSession();
    s->setAttribute("/Login/User", "ann");
    clock_.Set(1700000000 + 1000);
    EXPECT_EQ(s->peekAttribute("/Login/User"), "ann");
    // peekAttribute leaves the last-access time at creation, while getAttribute below moves it
    // 1000 seconds on to the current time.
    EXPECT_EQ(s->getLastAccessedTime(), 1700000000);
    EXPECT_EQ(s->getAttribute("/Login/User"), "ann");
    EXPECT_EQ(s->getLastAccessedTime(), 1700000000 + 1000);
    EXPECT_EQ(s->getAttribute("missing"), "");
}

// Sets the two login attributes this file relies on to make a session count as logged in.
void LogIn(HttpSession* s, const std::string& user)
{
    s->setAttribute("/Login/isGood", "true");
    s->setAttribute("/Login/User", user);
}

// Counts occurrences, resuming one character past each hit so overlapping ones count too.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(SessionTest, FullTableGivesUpTheLeastRecentlyUsedSessionWithoutALoginOwnAddressFirst)
{
    // Slot i is last used at second i; every third is logged in; the
    // stranger at 10.0.0.66 holds the slots from 201 on.
    for (int i = 0; i < kSessionCount; ++i) {
        clock_.Set(1700000000 + i);
        HttpSession* s = createSession(i >= 201 ? "10.0.0.66" : "10.0.0.1");
        ASSERT_EQ(s, getSessionAt(i));
        if (i % 3 == 0)
            LogIn(s, "official" + std::to_string(i));
    }
    // At second 300 the table is full, so each create below must reuse a slot.
    clock_.Set(1700000000 + 300);
    // The stranger's oldest session without a login (201 is logged in).
    const std::string oldKey = getSessionAt(202)->getKey();
    HttpSession* mine = createSession("10.0.0.66");
    // Slot 201 is logged in (201 is a multiple of 3), so 202 is this address's least recently used
    // slot without a login.
    EXPECT_EQ(mine, getSessionAt(202));
    // Reuse gives the slot a new key, so the old key finds nothing; it also records the new host
    // and creation time and drops the previous user's attributes.
    EXPECT_NE(mine->getKey(), oldKey);
    EXPECT_EQ(findSession(oldKey), nullptr);
    EXPECT_EQ(mine->getHost(), "10.0.0.66");
    EXPECT_EQ(mine->getCreationTime(), 1700000000 + 300);
    EXPECT_EQ(mine->peekAttribute("/Login/User"), "");
    // Newcomers of other addresses: the oldest without a login of any
    // (slot 0 is logged in), until an address has sessions of its own.
    EXPECT_EQ(createSession("10.0.0.77"), getSessionAt(1));
    EXPECT_EQ(createSession("10.0.0.88"), getSessionAt(2));
    EXPECT_EQ(createSession("10.0.0.77"), getSessionAt(1)) << "its own";

    // Logged-in sessions are never taken: with only those left, no session.
    for (int i = 0; i < kSessionCount; ++i)
        if (!getSessionAt(i)->hasLogin())
            LogIn(getSessionAt(i), "late");
    EXPECT_EQ(createSession("10.0.0.88"), nullptr);
    // The failed create left every original login in place.
    for (int i = 0; i < kSessionCount; i += 3)
        EXPECT_EQ(getSessionAt(i)->peekAttribute("/Login/User"), "official" + std::to_string(i));

    // A request whose cookie names no live session gets none either.
    HttpServletRequest r("GET /x HTTP/1.0\r\nCookie: sendrasessionid=nothing\r\n\r\n", "10.0.0.9");
    EXPECT_EQ(r.getSession(true), nullptr);
}

TEST_F(SessionTest, FullTableOfLoginsIsListedInTheLogAtMostOnceAMinuteWithoutWholeKeys)
{
    // Fills every slot with a logged-in session, so every later create is refused.
    for (int i = 0; i < kSessionCount; ++i)
        LogIn(createSession("10.0.0.1"), "u" + std::to_string(i));
    // describe() gives one newline-ended line showing the masked key, never the full key.
    const std::string line = getSessionAt(0)->describe();
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find(getSessionAt(0)->getKey()), std::string::npos);
    EXPECT_NE(line.find(maskSessionKey(getSessionAt(0)->getKey())), std::string::npos);

    const std::string log = theLog->currentPath();
    // Rereads the log file on each call and counts both the full-table dumps (the refusal followed
    // by the session list) and all refusal messages.
    auto dumps = [&] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return std::make_pair(Count(text.str(), "Unable to find a free HttpSession\nSessions:"),
                              Count(text.str(), "Unable to find a free HttpSession"));
    };
    const auto before = dumps();
    // Thirty refusals one second apart fall inside one minute, so only the first writes the list,
    // while every one logs the refusal.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(createSession("10.0.0.2"), nullptr);
        clock_.Advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(dumps().first - before.first, 1u) << "one dump in the first 30 s";
    EXPECT_EQ(dumps().second - before.second, 30u) << "every refusal is still an ERROR entry";
    // The clock now stands 60 seconds after the first dump, which allows the next one.
    clock_.Advance(std::chrono::seconds(30));
    EXPECT_EQ(createSession("10.0.0.2"), nullptr);
    EXPECT_EQ(dumps().first - before.first, 2u) << "the next a minute after";
}

TEST_F(SessionTest, RenewedKeyKeepsTheSessionAndEndsTheOldKey)
{
    HttpSession* s = createSession("10.0.0.1");
    s->setAttribute("/Login/nexturl", "/registration");
    const std::string planted = s->getKey();
    // renewKey changes only the key: the slot and its attributes stay, and the old key stops
    // matching.
    s->renewKey();
    EXPECT_NE(s->getKey(), planted);
    EXPECT_EQ(s->getKey().size(), 32u);
    EXPECT_EQ(findSession(planted), nullptr);
    EXPECT_EQ(findSession(s->getKey()), s);
    EXPECT_EQ(s->peekAttribute("/Login/nexturl"), "/registration");
}

TEST_F(SessionTest, RequestFindsSessionFromFirstMatchingCookieAndSetsHost)
{
    HttpSession* s = createSession();
    // The header name and the cookie name match regardless of case and so does the key, and an
    // earlier Cookie header without the session cookie does not stop the search.
    const std::string text = "GET /x HTTP/1.1\r\nCookie: other=1\r\nCOOKIE: SendraSessionId=" + Upper(s->getKey()) +
                             "\r\n\r\n";
    HttpServletRequest r(text.c_str(), "10.0.0.7");
    // Finding the session through a request also stores that request's remote address as its host.
    EXPECT_EQ(r.getSession(false), s);
    EXPECT_EQ(s->getHost(), "10.0.0.7");

    // The session cookie is found wherever it stands among several, and only
    // a cookie of exactly that name counts.
    const std::string key = s->getKey();
    struct Case {
        std::string cookie;
        bool found;
    };
    // The name must stand alone at a cookie boundary, blanks around separators and after the key
    // are ignored. A prefixed name, the name inside another value, a key split across cookies or
    // an empty value finds nothing.
    const Case cases[] = {
        {"sendrasessionid=" + key + "; theme=dark", true},
        {"theme=dark; sendrasessionid=" + key, true},
        {"a=1;sendrasessionid=" + key + ";b=2", true},
        {"theme=dark;  sendrasessionid=" + key + " ", true},
        {"xsendrasessionid=" + key, false},
        {"theme=sendrasessionid=" + key, false},
        {"sendrasessionid=" + key.substr(0, 31) + "; b=" + key.substr(31), false},
        {"sendrasessionid=; other=" + key, false},
    };
    for (const auto& c : cases) {
        const std::string text = "GET /x HTTP/1.1\r\nCookie: " + c.cookie + "\r\n\r\n";
        HttpServletRequest t(text.c_str(), "10.0.0.7");
        EXPECT_EQ(t.getSession(false), c.found ? s : nullptr) << c.cookie;
    }

    // A request without a matching cookie gets a new session on demand.
    const std::string unmatched = "GET /x HTTP/1.1\r\nCookie: theme=dark\r\n\r\n";
    HttpServletRequest u(unmatched.c_str(), "10.0.0.7");
    // With create true and no matching cookie, a different slot is handed out.
    HttpSession* fresh = u.getSession(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, s);
}

} // namespace
