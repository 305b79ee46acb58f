// The officials' pages tests: the servlet environment of the servlet tests
// (real tournament file, the servlet table on a loopback HTTP server), plus
// a small browser that keeps its session cookie and sees every header.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../servlets/ServletTestEnv.h"
#include "HttpSession.h"
#include "LoginServlet.h"
#include "UrlCodec.h"

namespace officials_test {

struct Page {
    int status = 0;
    std::string headers;
    std::string body;

    // The value of the first header of that name, "" when absent.
    std::string Header(const std::string& name) const
    {
        const std::string key = "\r\n" + name + ": ";
        const std::size_t at = headers.find(key);
        if (at == std::string::npos)
            return std::string();
        const std::size_t start = at + key.size();
        return headers.substr(start, headers.find("\r\n", start) - start);
    }
};

// A browser of its own: the session cookie it was handed goes along with
// every later request.
class Browser
{
public:
    // source: the loopback address the browser's computer has ("" for
    // 127.0.0.1 by the kernel's choice).
    explicit Browser(int port, std::string source = std::string()) : port_(port), source_(std::move(source)) {}

    Page Get(const std::string& pathAndQuery) { return Send("GET " + pathAndQuery + " HTTP/1.0\r\n" + Extra() + "\r\n"); }

    // fields already form-encoded: "a=1&b=2"
    Page Post(const std::string& path, const std::string& fields)
    {
        return Send("POST " + path + " HTTP/1.0\r\n" + Extra() +
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(fields.size()) + "\r\n\r\n" + fields);
    }

    const std::string& Cookie() const { return cookie_; }
    // A cookie set by someone else (a planted session key).
    void SetCookie(const std::string& key) { cookie_ = key; }

private:
    std::string Extra() const
    {
        std::string extra = "Host: 127.0.0.1\r\n";
        if (!cookie_.empty())
            extra += "Cookie: " + kSessionCookieName + "=" + cookie_ + "\r\n";
        return extra;
    }

    Page Send(const std::string& request)
    {
        std::string raw;
        if (source_.empty()) {
            raw = httptest::Exchange(port_, {request});
        } else {
            const int fd = httptest::ConnectFrom(port_, source_.c_str());
            if (fd >= 0) {
                httptest::SendAll(fd, request);
                raw = httptest::ReadAll(fd, 5000);
                close(fd);
            }
        }
        Page page;
        const std::size_t end = raw.find("\r\n\r\n");
        page.headers = raw.substr(0, end == std::string::npos ? raw.size() : end + 2);
        if (end != std::string::npos)
            page.body = raw.substr(end + 4);
        if (raw.size() > 9)
            page.status = std::atoi(raw.c_str() + 9);
        const std::string set = page.Header("Set-Cookie");
        const std::string prefix = kSessionCookieName + "=";
        if (set.rfind(prefix, 0) == 0)
            cookie_ = set.substr(prefix.size(), set.find(';') - prefix.size());
        return page;
    }

    int port_;
    std::string source_;
    std::string cookie_;
};

// The challenge a login page carries (its hidden field's value, unescaped).
inline std::string ChallengeOf(const std::string& page)
{
    const std::string marker = "name=\"challenge\" id=\"challenge\" value=\"";
    const std::size_t at = page.find(marker);
    if (at == std::string::npos)
        return std::string();
    std::string escaped = page.substr(at + marker.size(), page.find('"', at + marker.size()) - at - marker.size());
    std::string plain;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '&') {
            plain += escaped[i];
            continue;
        }
        const std::size_t semi = escaped.find(';', i);
        const std::string entity = escaped.substr(i, semi - i + 1);
        plain += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&quot;" ? "\"" : "'";
        i = semi;
    }
    return plain;
}

class OfficialsEnv : public servlet_test::ServletEnv
{
protected:
    void SetUp() override
    {
        resetSessionTable();
        namespace fs = std::filesystem;
        const fs::path own = fs::current_path();
        ServletEnv::SetUp();
        // The environment enters the shared runtime folder; the pages'
        // templates come from a web site of this test's own, since some
        // tests change them.
        fs::current_path(own);
        fs::create_directories("web/templates");
        const char* source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        for (const char* name : {"login.html", "bldgcoord.html"})
            fs::copy_file(fs::path(source) / "web/templates" / name, fs::path("web/templates") / name,
                          fs::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        ServletEnv::TearDown();
        resetSessionTable();
    }

    // Logs the browser in as user with the secret as typed.
    void LogIn(Browser& browser, const std::string& user)
    {
        const Page login = browser.Get("/login");
        ASSERT_EQ(login.status, 200);
        const std::string challenge = ChallengeOf(login.body);
        ASSERT_EQ(challenge.size(), 32u) << login.body;
        const Page answer = browser.Post("/login", "username=" + UrlEncode(user) + "&password=" +
                                                       UrlEncode(LoginSecret()) + "&challenge=" + UrlEncode(challenge));
        ASSERT_EQ(answer.status, 302);
    }
};

} // namespace officials_test
