/*
 * Serves the officials' login page and the registration page behind it. A request without a
 * username gets a fresh challenge, kept in the session under "challenge" and filled into the login
 * template. A request with a username is first checked against LoginBrake's failure record for its
 * peer address, then must echo the stored challenge and answer with the secret or its hash, and
 * the challenge is cleared whatever the outcome. Success renews the session key, marks the session
 * logged in and redirects to the stored "/Login/nexturl" or "/". Failure is counted in the brake
 * and redirects back to "/login".
 */
#include "LoginServlet.h"

#include <strings.h>

#include "Config.h"
#include "Digest.h"
#include "HttpServer.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "LoginState.h"
#include "MLTemplate.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "Secrets.h"
#include "StationSettings.h"
#include "TextReading.h"
#include "ZvClock.h"
#include "ZvRandom.h"

using namespace officials_web;

namespace {

const char kChallengeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()_-+=~`{}[]|:';?/.,abcdefghijklmnopqrstuvwxyz";
// sizeof counts the terminating NUL, hence the -1; the static_assert stops the build if an edit
// changes the count.
constexpr int kAlphabetSize = sizeof kChallengeAlphabet - 1;   // 90
constexpr int kChallengeLength = 32;

static_assert(kAlphabetSize == 90, "the login alphabet has 90 characters");

} // namespace

std::string LoginSecret()
{
    // A configured secret wins only when non-empty; otherwise the catalogue default applies, and
    // with neither the result is empty, which CheckPassword always refuses.
    if (theConfig) {
        const std::string secret = theConfig->getConfigBytes(StationKey::LoginSecret);
        if (!secret.empty())
            return secret;
    }
    const StationSetting* setting = FindStationSetting(StationKey::LoginSecret);
    return setting ? setting->defaultValue : std::string();
}

void LoginBrake::Forget(std::deque<std::int64_t>& times, std::int64_t now)
{
    // Failed appends the current time, so the deque is oldest first and popping from the front
    // drops exactly the aged entries: with now 100, entries 30, 40 and 50 lose 30 and 40 (ages 70
    // and 60) and keep 50.
    while (!times.empty() && now - times.front() >= kWindowSeconds)
        times.pop_front();
}

std::int64_t LoginBrake::WaitFor(const std::string& address, std::int64_t now)
{
    auto it = failures_.find(address);
    if (it == failures_.end())
        return 0;
    Forget(it->second, now);
    // Dropping an emptied entry keeps addresses without live failures out of the table.
    if (it->second.empty()) {
        failures_.erase(it);
        return 0;
    }
    if (static_cast<int>(it->second.size()) < kMaxFailures)
        return 0;
    // Forget left the front younger than the window, so this is positive: failures at 10 to 50 and
    // now 55 give 10 + 60 - 55 = 15 seconds.
    return it->second.front() + kWindowSeconds - now;
}

bool LoginBrake::Failed(const std::string& address, std::int64_t now)
{
    // The table holds at most kMaxAddresses addresses, so that failures
    // from ever new addresses cost neither unbounded memory nor a search of
    // a growing table at every post.  When it is full, addresses whose
    // failures have aged out go first; if none has, the one whose last
    // failure is oldest is forgotten.
    if (failures_.size() >= kMaxAddresses && failures_.find(address) == failures_.end()) {
        auto oldest = failures_.end();
        for (auto it = failures_.begin(); it != failures_.end();) {
            Forget(it->second, now);
            if (it->second.empty()) {
                it = failures_.erase(it);
                continue;
            }
            // back() is each address's newest failure; the smallest one marks the address that has
            // failed least recently.
            if (oldest == failures_.end() || it->second.back() < oldest->second.back())
                oldest = it;
            ++it;
        }
        if (failures_.size() >= kMaxAddresses && oldest != failures_.end())
            failures_.erase(oldest);
    }
    std::deque<std::int64_t>& times = failures_[address];
    Forget(times, now);
    times.push_back(now);
    // Equality, not at-least, so only the failure that reaches the count reports, and the warning
    // is logged once.
    return static_cast<int>(times.size()) == kMaxFailures;
}

std::string LoginServlet::MakeChallenge()
{
    std::string challenge;
    challenge.reserve(kChallengeLength);
    // Every character equally likely.
    while (challenge.size() < static_cast<std::size_t>(kChallengeLength))
        challenge += kChallengeAlphabet[zv::RandomBelow(kAlphabetSize)];
    return challenge;
}

bool LoginServlet::CheckPassword(const std::string& password, const std::string& challenge,
                                 const std::string& secret)
{
    // An unset secret thus never matches, not even an empty password.
    if (password.empty() || secret.empty())
        return false;
    if (password == secret)
        return true;
    if (challenge.empty())
        return false;
    // The page's script hashes the secret as the browser holds it: UTF-8.
    const std::string text = Utf8(fromNarrow(secret)) + challenge;
    Sha1Context* sha = newSha1FromText(text.c_str());
    const std::string expected = sha1Base64(sha);
    // The context is deleted once its digest has been read.
    delete sha;
    return strcasecmp(password.c_str(), expected.c_str()) == 0;
}

void LoginServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

void LoginServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    // The brake applies only to posts with a username, so plain page loads are never refused with
    // 429.
    const std::string username = toNarrow(DecodeText(request.getParameter("username")));
    const std::string address = request.getRemoteAddr();
    if (!username.empty()) {
        // A refused attempt is not counted as a failure and leaves the session's challenge
        // untouched.
        if (const std::int64_t wait = brake_.WaitFor(address, zv::NowSeconds())) {
            response.setStatus(429);
            response.setHeader("Retry-After", std::to_string(wait));
            SetHtmlUtf8(response);
            PrintWriter& out = response.getWriter();
            out.println(htmlHeaderShort(0));
            out.println("<CENTER><H3>Login Manager</H3></CENTER>");
            out.println("<HR><CENTER><H4>Too many failed logins from this computer. Please try again in a "
                        "minute.</H4><A HREF=\"/login\">Back to the login page</A></CENTER>");
            out.println(htmlFooter());
            return;
        }
    }
    // Page and post must share this session, since the challenge is kept in it between them.
    HttpSession* session = request.getSession(true);
    if (!session) {
        WriteSessionFailure(response);
        return;
    }
    const std::string password = request.getParameter("password");
    const std::string challenge = request.getParameter("challenge");

    // No username means a page request; the new challenge replaces any earlier one.
    if (username.empty()) {
        const std::string fresh = MakeChallenge();
        session->setAttribute("challenge", fresh);
        MLTemplate page(TemplatePath("login.html"));
        // The alphabet holds "&" and "'": the page gets the escaped form,
        // its form field hands the script the challenge itself.
        page.replace("<!CHALLENGE>", htmlEscape(fresh));
        SetHtmlUtf8(response);
        response.getWriter().println(page.getText());
        response.setStatus(200);
        return;
    }

    // A challenge answers one login post only, whatever its outcome.
    const std::string expected = session->getAttribute("challenge");
    session->setAttribute("challenge", "");
    // Refused when no challenge was issued, the echoed one differs, or the password fails; each
    // refusal is logged and counted against the address.
    if (expected.empty() || strcasecmp(challenge.c_str(), expected.c_str()) != 0 ||
        !CheckPassword(password, expected, LoginSecret())) {
        logWarning(ZV_HERE, "Web login refused for user %s from %s", EscapeLogText(username).c_str(),
                   EscapeLogText(address).c_str());
        if (brake_.Failed(address, zv::NowSeconds()))
            logWarning(ZV_HERE, "Web logins from %s refused for a minute after %d failures",
                       EscapeLogText(address).c_str(), LoginBrake::kMaxFailures);
        response.sendRedirect("/login");
        return;
    }

    const std::string stored = session->getAttribute("/Login/nexturl");
    const std::string next = stored.empty() ? std::string("/") : stored;
    // The logged-in session gets a key of its own: whoever knew the key
    // before (or planted it in this browser) is not logged in with it.
    session->renewKey();
    session->setAttribute("/Login/isGood", "true");
    session->setAttribute("/Login/User", username);
    // Clears the address's record so earlier failures count toward no later lockout.
    brake_.Succeeded(address);
    logInfo(ZV_HERE, "Web login of user %s from %s", EscapeLogText(username).c_str(),
            EscapeLogText(address).c_str());
    response.sendRedirect(next);
}

void RegistrationServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

void RegistrationServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    HttpSession* session = request.getSession(true);
    if (!session) {
        WriteSessionFailure(response);
        return;
    }
    // The next URL is stored first so that a successful login comes back here.
    if (!SessionLoggedIn(session)) {
        session->setAttribute("/Login/nexturl", "/registration");
        response.sendRedirect("/login");
        return;
    }
    SetHtmlUtf8(response);
    response.getWriter().println("<center><h1>Registration</h1></center>");
    response.setStatus(200);
}
