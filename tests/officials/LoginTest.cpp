// The officials' login and the registration page behind it, over loopback
// HTTP with a session cookie like a browser's.
#include <cstring>
#include <set>

#include "Digest.h"
#include "ZvClock.h"
#include "OfficialsTestSupport.h"

namespace {

using officials_test::Browser;
using officials_test::ChallengeOf;
using officials_test::Page;

// A challenge may hold only these characters. The first test checks all 32 characters against
// them, and the escaping test relies on the & and ' among them.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()_-+=~`{}[]|:';?/.,abcdefghijklmnopqrstuvwxyz";

// What the login page's script sends for a secret.
std::string Answer(const std::string& secret, const std::string& challenge)
{
    // The answer is the SHA-1 of the secret followed by the challenge, in base64. The context
    // newSha1FromText allocates is deleted here.
    Sha1Context* sha = newSha1FromText((secret + challenge).c_str());
    const std::string answer = sha1Base64(sha);
    delete sha;
    return answer;
}

std::string LoginFields(const std::string& user, const std::string& password, const std::string& challenge)
{
    // Each field is URL-encoded, so challenge characters such as &, + and = arrive intact in the
    // form body.
    return "username=" + UrlEncode(user) + "&password=" + UrlEncode(password) + "&challenge=" + UrlEncode(challenge);
}

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class LoginTest : public officials_test::OfficialsEnv
{
};

TEST_F(LoginTest, RegistrationSendsToTheLoginAndTheAnsweredChallengeComesBack)
{
    Browser browser(port);
    // This first visit stores /registration as the page to return to, which is why a successful
    // login below redirects there rather than to "/".
    const Page first = browser.Get("/registration");
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.Header("Location"), "/login");

    const Page login = browser.Get("/login");
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(login.body.find("<meta charset=\"utf-8\">"), std::string::npos);
    const std::string challenge = ChallengeOf(login.body);
    // A challenge is 32 characters long.
    ASSERT_EQ(challenge.size(), 32u);
    for (char c : challenge)
        EXPECT_NE(std::strchr(kAlphabet, c), nullptr) << c;

    // LoginSecret() is the secret the fixture's server checks answers against.
    const Page answer = browser.Post("/login", LoginFields("Judge1", Answer(LoginSecret(), challenge), challenge));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.Header("Location"), "/registration");

    const Page registration = browser.Get("/registration");
    EXPECT_EQ(registration.status, 200);
    EXPECT_EQ(registration.body, "<center><h1>Registration</h1></center>\n");
}

TEST_F(LoginTest, LoginAnswersByPasswordAndChallenge)
{
    // hashed posts Answer(secret, challenge) instead of password. lowerCaseAnswer lowercases what
    // is posted, challengeInOtherCase swaps the case of each challenge letter, and staleChallenge
    // answers a challenge a later page has replaced.
    struct Case {
        const char* what;
        std::string password;   // "" + hashed flag below
        bool hashed;
        bool lowerCaseAnswer;
        bool challengeInOtherCase;
        bool staleChallenge;
        const char* location;
    };
    const std::string secret = LoginSecret();
    // Four cases log in: the script answer, that answer in lower case, the secret typed plainly,
    // and a case-swapped challenge. The name-derived password is 'J' (74) minus 97, giving
    // "-23Judge1", and must fail.
    const Case cases[] = {
        {"script answer", "", true, false, false, false, "/registration"},
        {"script answer in lower case", "", true, true, false, false, "/registration"},
        {"secret as typed", secret, false, false, false, false, "/registration"},
        {"challenge sent back in other case", "", true, false, true, false, "/registration"},
        {"wrong password", "not-the-secret", false, false, false, false, "/login"},
        {"empty password", "", false, false, false, false, "/login"},
        {"name-derived password", std::to_string('J' - 97) + "Judge1", false, false, false, false, "/login"},
        {"challenge of an earlier page", "", true, false, false, true, "/login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Browser browser(port);
        // Each case starts in a fresh session that has stored /registration, so only a successful
        // post leads there.
        browser.Get("/registration");
        std::string challenge = ChallengeOf(browser.Get("/login").body);
        if (c.staleChallenge) {
            // A second tab of the same session replaced the challenge.
            const std::string later = ChallengeOf(browser.Get("/login").body);
            ASSERT_NE(later, challenge);
        }
        std::string password = c.hashed ? Answer(secret, challenge) : c.password;
        if (c.lowerCaseAnswer)
            password = Lower(password);
        std::string posted = challenge;
        if (c.challengeInOtherCase) {
            for (char& ch : posted)
                ch = std::isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch))
                                                                   : static_cast<char>(std::toupper(ch));
        }
        const Page answer = browser.Post("/login", LoginFields("Judge1", password, posted));
        EXPECT_EQ(answer.status, 302);
        EXPECT_EQ(answer.Header("Location"), c.location);
        const Page registration = browser.Get("/registration");
        // Registration opens (200) only after a successful login; a refused one leaves the session
        // redirected to the login (302).
        EXPECT_EQ(registration.status, std::string(c.location) == "/login" ? 302 : 200);
    }
}

TEST_F(LoginTest, AChallengeAnswersOneLoginPostOnly)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    // A failed post clears the challenge, so the correct secret sent with it afterwards is refused
    // too.
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", "wrong", challenge)).Header("Location"), "/login");
    // The right answer to the same challenge comes too late.
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", LoginSecret(), challenge)).Header("Location"), "/login");
    // An empty challenge never matches the cleared one.
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", LoginSecret(), "")).Header("Location"), "/login");
    // None of the three posts logged the session in.
    EXPECT_EQ(browser.Get("/registration").status, 302);
}

TEST_F(LoginTest, WithoutAStoredPageTheLoginLeadsHome)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    const Page answer = browser.Post("/login", LoginFields("Judge1", LoginSecret(), challenge));
    // No page was stored because /registration was never visited, so success leads to "/". The
    // challenge is printed in case of a failure.
    EXPECT_EQ(answer.Header("Location"), "/") << challenge;
}

TEST_F(LoginTest, AnEmptyUserNameGetsANewLoginPageWhateverElseCame)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    // An empty user name gets a 200 page with a fresh 32-character challenge instead of a
    // redirect, and the session stays logged out.
    const Page again = browser.Post("/login", LoginFields("", LoginSecret(), challenge));
    EXPECT_EQ(again.status, 200);
    const std::string fresh = ChallengeOf(again.body);
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_NE(fresh, challenge);
    EXPECT_EQ(browser.Get("/registration").status, 302);
}

TEST_F(LoginTest, ChallengesWithAmpersandOrApostropheAreEscapedInThePageAndStillLogIn)
{
    Browser browser(port);
    browser.Get("/registration");
    // Each challenge lacks both characters with a chance of about one half.
    std::string challenge;
    std::string raw;
    // There are at most 40 tries, so failing to meet either character has a chance of roughly
    // 2^-40.
    for (int i = 0; i < 40 && challenge.find_first_of("&'") == std::string::npos; ++i) {
        raw = browser.Get("/login").body;
        challenge = ChallengeOf(raw);
    }
    ASSERT_NE(challenge.find_first_of("&'"), std::string::npos);
    const std::size_t value = raw.find("id=\"challenge\" value=\"");
    // field runs from the challenge input's value to its closing quote and bracket. It must hold
    // no raw apostrophe and must show &amp; or &#39;.
    const std::string field = raw.substr(value, raw.find("\">", value) - value);
    EXPECT_EQ(field.find('\''), std::string::npos) << field;
    EXPECT_TRUE(field.find("&amp;") != std::string::npos || field.find("&#39;") != std::string::npos) << field;

    // The unescaped challenge is what gets posted, and it still logs in.
    const Page answer = browser.Post("/login", LoginFields("Judge1", Answer(LoginSecret(), challenge), challenge));
    EXPECT_EQ(answer.Header("Location"), "/registration");
}

TEST_F(LoginTest, TheConfiguredSecretReplacesTheDefault)
{
    const std::string builtIn = LoginSecret();
    // After the configured secret is set, an answer built from the built-in one is refused. The
    // configured one is taken, and leads to "/" since no page was stored.
    theConfig->setConfigBytes("/Web/LoginSecret", "Tabernacle 7, pew 3");
    ASSERT_EQ(LoginSecret(), "Tabernacle 7, pew 3");
    for (const std::string& secret : {builtIn, std::string("Tabernacle 7, pew 3")}) {
        Browser browser(port);
        const std::string challenge = ChallengeOf(browser.Get("/login").body);
        const Page answer = browser.Post("/login", LoginFields("Judge1", Answer(secret, challenge), challenge));
        EXPECT_EQ(answer.Header("Location"), secret == builtIn ? "/login" : "/") << secret;
    }
}

TEST_F(LoginTest, AMissingTemplateGivesAnEmptyLine)
{
    // Without the template the login page is still a 200, with a body of a single newline.
    std::filesystem::remove("web/templates/login.html");
    Browser browser(port);
    const Page page = browser.Get("/login");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "\n");
}

TEST_F(LoginTest, APlantedSessionKeyIsNotLoggedInAfterTheVictimLogsIn)
{
    Browser attacker(port);
    attacker.Get("/login");
    ASSERT_FALSE(attacker.Cookie().empty());
    Browser victim(port, "127.0.0.2");
    victim.SetCookie(attacker.Cookie());
    // Fetching the login page with the planted key keeps that key, so the login post below comes
    // from the shared session.
    const std::string challenge = ChallengeOf(victim.Get("/login").body);
    EXPECT_EQ(victim.Cookie(), attacker.Cookie()) << "the planted key is the victim's session";
    const Page answer = victim.Post("/login", LoginFields("Judge1", LoginSecret(), challenge));
    EXPECT_EQ(answer.status, 302);
    // A successful login issues a new key, and the planted one stays logged out.
    EXPECT_NE(victim.Cookie(), attacker.Cookie()) << "a login gets a key of its own";
    EXPECT_EQ(victim.Get("/registration").status, 200);
    EXPECT_EQ(attacker.Get("/registration").status, 302);
    EXPECT_NE(attacker.Cookie(), victim.Cookie());
}

TEST_F(LoginTest, FiveFailuresInAMinuteBrakeThatAddressUntilTheMinuteHasPassed)
{
    const std::size_t logBefore = dbtest::ReadFile(theLog->currentPath()).size();
    // A manual clock lets the test step time. Failures fall at start, +10, +20, +30 and +40
    // seconds.
    zv::ManualClock clock(zv::NowSeconds());
    zv::SetClock(&clock);
    const std::int64_t start = zv::NowSeconds();
    Browser guesser(port);
    auto attempt = [&](Browser& browser, const std::string& password) {
        const std::string challenge = ChallengeOf(browser.Get("/login").body);
        return browser.Post("/login", LoginFields("Judge1", password, challenge));
    };
    for (int i = 0; i < 5; ++i) {
        clock.Set(start + i * 10);
        const Page refused = attempt(guesser, "guess" + std::to_string(i));
        EXPECT_EQ(refused.status, 302) << i;
        EXPECT_EQ(refused.Header("Location"), "/login") << i;
    }
    // The sixth post within the minute of the first, right or wrong, is
    // answered 429 at once; the login page itself is still shown.
    for (const std::string& password : {std::string("guess5"), LoginSecret()}) {
        const Page braked = attempt(guesser, password);
        EXPECT_EQ(braked.status, 429) << password;
        EXPECT_EQ(braked.headers.rfind("HTTP/1.1 429 OK\r\n", 0), 0u);
        // The brake ends a minute after the first failure. At start+40 that leaves 60 - 40 = 20
        // seconds.
        EXPECT_EQ(braked.Header("Retry-After"), "20");
        EXPECT_NE(braked.body.find("Too many failed logins"), std::string::npos);
    }
    // Only login posts are braked; the page itself still loads.
    EXPECT_EQ(guesser.Get("/login").status, 200);
    // Another computer is not braked.
    Browser official(port, "127.0.0.2");
    EXPECT_EQ(attempt(official, LoginSecret()).Header("Location"), "/");

    clock.Set(start + 59);
    // At start+59 the brake still holds; at start+60 it has lifted.
    EXPECT_EQ(attempt(guesser, LoginSecret()).status, 429);
    clock.Set(start + 60);
    const Page in = attempt(guesser, LoginSecret());
    EXPECT_EQ(in.status, 302);
    EXPECT_EQ(in.Header("Location"), "/");
    EXPECT_EQ(guesser.Get("/registration").status, 200) << "the braked address is logged in now";
    // The success cleared the address: five new failures are needed again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt(guesser, "again").status, 302) << i;
    // A success resets the count, so four more failures and then the right secret are not braked.
    EXPECT_EQ(attempt(guesser, LoginSecret()).status, 302);
    const std::string log = dbtest::ReadFile(theLog->currentPath()).substr(logBefore);
    // The address is the default Browser source, 127.0.0.1.
    EXPECT_NE(log.find("Web logins from 127.0.0.1 refused for a minute after 5 failures"), std::string::npos);
    // The real clock is restored for later tests.
    zv::SetClock(nullptr);
}

TEST(LoginBrakeTable, FailuresFromEverNewAddressesKeepTheTableBoundedAndTheRecentBrakeHeld)
{
    LoginBrake brake;
    const std::int64_t t = 1000000;
    auto flood = [&](int from, int count, std::int64_t at) {
        for (int i = from; i < from + count; ++i) {
            brake.Failed("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                             std::to_string(i % 256),
                         at);
            // The table never grows past kMaxAddresses, checked after every failure.
            ASSERT_LE(brake.Addresses(), LoginBrake::kMaxAddresses) << i;
        }
    };
    flood(0, 10000, t);
    for (int i = 0; i < LoginBrake::kMaxFailures; ++i)
        brake.Failed("192.168.1.50", t + 1);
    flood(10000, 1000, t + 2);
    EXPECT_EQ(brake.Addresses(), LoginBrake::kMaxAddresses);
    // The braked address failed at t+1 and is still held at t+2 with 60 - 1 = 59 seconds left.
    // Even with the table full, the older t entries are the ones dropped.
    EXPECT_EQ(brake.WaitFor("192.168.1.50", t + 2), 59) << "the oldest failures are forgotten first";
    // Once the minute has passed, the aged-out addresses make room.
    brake.Failed("192.168.1.51", t + 62);
    // At t+62 every earlier failure is over a minute old, so only the new address remains.
    EXPECT_EQ(brake.Addresses(), 1u);
}

TEST_F(LoginTest, WithEverySessionSlotLoggedInThePagesSaySo)
{
    for (int i = 0; i < kSessionCount; ++i) {
        HttpSession* s = createSession("10.0.0.1");
        ASSERT_NE(s, nullptr);
        s->setAttribute("/Login/isGood", "true");
        s->setAttribute("/Login/User", "official" + std::to_string(i));
    }
    for (const char* path : {"/login", "/registration", "/bldgcoord"}) {
        SCOPED_TRACE(path);
        Browser browser(port);
        const Page page = browser.Get(path);
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("<CENTER><H3>Login Manager</H3></CENTER>\n\n<HR><CENTER>\n<H4>Unable to get "
                                 "session</H4></CENTER>\n</BODY></HTML>\n"),
                  std::string::npos)
            << page.body;
    }
    EXPECT_NE(dbtest::ReadFile(theLog->currentPath()).find("Unable to get session"), std::string::npos);
}

} // namespace
