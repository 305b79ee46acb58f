#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "HttpServlet.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "ZvClock.h"

namespace {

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

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST_F(SessionTest, SlotsStartExpiredAndKeysAreRandomHex)
{
    std::set<std::string> keys;
    for (int i = 0; i < kSessionCount; ++i) {
        HttpSession* s = getSessionAt(i);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isExpired());
        EXPECT_EQ(s->getCreationTime(), 0);
        keys.insert(s->getKey());
    }
    EXPECT_EQ(getSessionAt(-1), nullptr);
    EXPECT_EQ(getSessionAt(kSessionCount), nullptr);
    HttpSession* a = createSession();
    HttpSession* b = createSession();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (HttpSession* s : {a, b}) {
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
    EXPECT_EQ(findSession(key), nullptr);
    // The expired slot is the first one free again and gets a new key and
    // no attributes from its previous user.
    s->setAttribute("secret", "x");   // revives it; expire it again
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
    EXPECT_EQ(s->getLastAccessedTime(), 1700000000);
    EXPECT_EQ(s->getAttribute("/Login/User"), "ann");
    EXPECT_EQ(s->getLastAccessedTime(), 1700000000 + 1000);
    EXPECT_EQ(s->getAttribute("missing"), "");
}

TEST_F(SessionTest, FullTableRefusesAndLogsDumpWithoutWholeKeys)
{
    std::set<std::string> keys;
    for (int i = 0; i < kSessionCount; ++i) {
        HttpSession* s = createSession();
        ASSERT_NE(s, nullptr) << i;
        keys.insert(s->getKey());
    }
    EXPECT_EQ(createSession(), nullptr);
    const std::string line = getSessionAt(0)->describe();
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find(getSessionAt(0)->getKey()), std::string::npos);
    EXPECT_NE(line.find(maskSessionKey(getSessionAt(0)->getKey())), std::string::npos);

    // A request whose cookie names no live session gets none when the
    // table is full.
    HttpServletRequest r("GET /x HTTP/1.0\r\nCookie: sendrasessionid=nothing\r\n\r\n", "10.0.0.9");
    EXPECT_EQ(r.getSession(true), nullptr);
}

TEST_F(SessionTest, RequestFindsSessionFromFirstMatchingCookieAndSetsHost)
{
    HttpSession* s = createSession();
    const std::string text = "GET /x HTTP/1.1\r\nCookie: other=1\r\nCOOKIE: SendraSessionId=" + Upper(s->getKey()) +
                             "\r\n\r\n";
    HttpServletRequest r(text.c_str(), "10.0.0.7");
    EXPECT_EQ(r.getSession(false), s);
    EXPECT_EQ(s->getHost(), "10.0.0.7");

    // The session cookie is found wherever it stands among several, and only
    // a cookie of exactly that name counts.
    const std::string key = s->getKey();
    struct Case {
        std::string cookie;
        bool found;
    };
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
    HttpSession* fresh = u.getSession(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, s);
}

} // namespace
