// The officials' login and the registration page behind it, over loopback
// HTTP with a session cookie like a browser's.
#include <cstring>
#include <set>

#include "Digest.h"
#include "OfficialsTestSupport.h"

namespace {

using officials_test::Browser;
using officials_test::ChallengeOf;
using officials_test::Page;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()_-+=~`{}[]|:';?/.,abcdefghijklmnopqrstuvwxyz";

// What the login page's script sends for a secret.
std::string Answer(const std::string& secret, const std::string& challenge)
{
    Sha1Context* sha = newSha1FromText((secret + challenge).c_str());
    const std::string answer = sha1Base64(sha);
    delete sha;
    return answer;
}

std::string LoginFields(const std::string& user, const std::string& password, const std::string& challenge)
{
    return "username=" + UrlEncode(user) + "&password=" + UrlEncode(password) + "&challenge=" + UrlEncode(challenge);
}

std::string Lower(std::string text)
{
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
    const Page first = browser.Get("/registration");
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.Header("Location"), "/login");

    const Page login = browser.Get("/login");
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(login.body.find("<meta charset=\"utf-8\">"), std::string::npos);
    const std::string challenge = ChallengeOf(login.body);
    ASSERT_EQ(challenge.size(), 32u);
    for (char c : challenge)
        EXPECT_NE(std::strchr(kAlphabet, c), nullptr) << c;

    const Page answer = browser.Post("/login", LoginFields("Judge1", Answer(LoginSecret(), challenge), challenge));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.Header("Location"), "/registration");

    const Page registration = browser.Get("/registration");
    EXPECT_EQ(registration.status, 200);
    EXPECT_EQ(registration.body, "<center><h1>Registration</h1></center>\n");
}

TEST_F(LoginTest, LoginAnswersByPasswordAndChallenge)
{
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
        EXPECT_EQ(registration.status, std::string(c.location) == "/login" ? 302 : 200);
    }
}

TEST_F(LoginTest, AChallengeAnswersOneLoginPostOnly)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", "wrong", challenge)).Header("Location"), "/login");
    // The right answer to the same challenge comes too late.
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", LoginSecret(), challenge)).Header("Location"), "/login");
    // An empty challenge never matches the cleared one.
    EXPECT_EQ(browser.Post("/login", LoginFields("Judge1", LoginSecret(), "")).Header("Location"), "/login");
    EXPECT_EQ(browser.Get("/registration").status, 302);
}

TEST_F(LoginTest, WithoutAStoredPageTheLoginLeadsHome)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
    const Page answer = browser.Post("/login", LoginFields("Judge1", LoginSecret(), challenge));
    EXPECT_EQ(answer.Header("Location"), "/") << challenge;
}

TEST_F(LoginTest, AnEmptyUserNameGetsANewLoginPageWhateverElseCame)
{
    Browser browser(port);
    const std::string challenge = ChallengeOf(browser.Get("/login").body);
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
    for (int i = 0; i < 40 && challenge.find_first_of("&'") == std::string::npos; ++i) {
        raw = browser.Get("/login").body;
        challenge = ChallengeOf(raw);
    }
    ASSERT_NE(challenge.find_first_of("&'"), std::string::npos);
    const std::size_t value = raw.find("id=\"challenge\" value=\"");
    const std::string field = raw.substr(value, raw.find("\">", value) - value);
    EXPECT_EQ(field.find('\''), std::string::npos) << field;
    EXPECT_TRUE(field.find("&amp;") != std::string::npos || field.find("&#39;") != std::string::npos) << field;

    const Page answer = browser.Post("/login", LoginFields("Judge1", Answer(LoginSecret(), challenge), challenge));
    EXPECT_EQ(answer.Header("Location"), "/registration");
}

TEST_F(LoginTest, TheConfiguredSecretReplacesTheDefault)
{
    const std::string builtIn = LoginSecret();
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
    std::filesystem::remove("web/templates/login.html");
    Browser browser(port);
    const Page page = browser.Get("/login");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "\n");
}

TEST_F(LoginTest, WithEverySessionSlotTakenBothPagesSaySo)
{
    for (int i = 0; i < kSessionCount; ++i)
        ASSERT_NE(createSession(), nullptr);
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
