/*
 * Checks the HTTP request parser, the response header builder and its body writer, the log masking
 * helpers and the HTML page-frame helpers, all driven from literal request text with no network. A
 * request is built from the raw request bytes plus a remote address and is then queried by method,
 * path, parameter and header. A response wraps a caller-owned body string: its writer appends to
 * that string, and the string's length feeds Content-Length. Log echo is switched off before every
 * test so the cases print nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpServer.h"
#include "HttpServlet.h"
#include "LogFile.h"
#include "Secrets.h"

namespace {

// Fixture that only silences log echo before each test and holds no state.
class ServletTest : public ::testing::Test
{
protected:
    void SetUp() override { setLogEcho(false); }
};

TEST_F(ServletTest, GetWithQueryGivesPathAndDecodedParameters)
{
    // The %20 in the query must come back as a space, and the remote address is kept exactly as
    // passed, apart from the request text.
    HttpServletRequest r("GET /scores?tournament=T1&division=Senior%20A HTTP/1.1\r\nHost: x\r\n\r\n", "1.2.3.4");
    EXPECT_EQ(r.getMethod(), "GET");
    EXPECT_EQ(r.getPath(), "/scores");
    EXPECT_EQ(r.getParameter("tournament"), "T1");
    EXPECT_EQ(r.getParameter("division"), "Senior A");
    // A name that is not present reads as the empty string, not as an error.
    EXPECT_EQ(r.getParameter("absent"), "");
    EXPECT_EQ(r.getRemoteAddr(), "1.2.3.4");
    // getHeader takes the wanted occurrence index by reference. The name matches regardless of
    // case ("host" finds "Host"), and the value keeps the blank after the colon, giving " x"
    // rather than "x".
    int at = 0;
    EXPECT_EQ(r.getHeader("host", at), " x");
    EXPECT_EQ(at, 0);
}

TEST_F(ServletTest, ParameterTextRules)
{
    // Each case lists every parameter its query should produce, and the size check below makes any
    // extra parameter a failure.
    struct Case {
        const char* query;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // Rules traced by the cases: '+' decodes to a space, and a repeated name keeps its last value.
    // In 'a=1&b' the bare 'b' replaces a's value. A query with no '=' is stored under the empty
    // name, %xx escapes decode even when they yield '=' or '&', and a trailing '%' with no digits
    // is dropped.
    const Case cases[] = {
        {"team=Blue+Jays&seat=3", {{"team", "Blue Jays"}, {"seat", "3"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=1&b", {{"a", "b"}}},
        {"whole", {{"", "whole"}}},
        {"x=%41%62%3d%26", {{"x", "Ab=&"}}},
        {"x=100%", {{"x", "100"}}},
    };
    for (const auto& c : cases) {
        // The query is wrapped in a minimal HTTP/1.0 request line followed by an empty header
        // block.
        std::string text = std::string("GET /p?") + c.query + " HTTP/1.0\r\n\r\n";
        HttpServletRequest r(text.c_str(), "");
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(r.getParameter(name), value) << c.query << " " << name;
        EXPECT_EQ(r.getParameterNames().size(), c.expected.size()) << c.query;
    }
}

TEST_F(ServletTest, LongTokensAndPathsAreCut)
{
    std::string longValue(5000, 'v');
    std::string text = "GET /p?k=" + longValue + " HTTP/1.0\r\n\r\n";
    HttpServletRequest r(text.c_str(), "");
    // A 5000-character value comes back cut to its first 4096 characters.
    EXPECT_EQ(r.getParameter("k").size(), 4096u);

    std::string longPath = "/" + std::string(20000, 'p');
    std::string t2 = "GET " + longPath + " HTTP/1.0\r\nX-After: 1\r\n\r\n";
    HttpServletRequest r2(t2.c_str(), "");
    // The 20001-character path is kept as its first 16380 characters, and parsing still finds the
    // header line that follows it.
    EXPECT_EQ(r2.getPath().size(), 16380u);
    int at = 0;
    EXPECT_EQ(r2.getHeader("X-After", at), " 1");
}

TEST_F(ServletTest, PostParametersComeFromTheFirstBodyWordAfterTheEmptyLine)
{
    // Content-Length 21 would end the body just before '=x', yet password reads "x". The body is
    // therefore cut at its first blank, which drops " more", and not by that length.
    HttpServletRequest ok("POST /login HTTP/1.1\r\nContent-Length: 21\r\n\r\nusername=ann&password=x more",
                          "");
    EXPECT_EQ(ok.getMethod(), "POST");
    EXPECT_EQ(ok.getParameter("username"), "ann");
    EXPECT_EQ(ok.getParameter("password"), "x");

    HttpServletRequest none("POST /login HTTP/1.1\r\nusername=ann&password=x", "");
    // Without the empty line there is no body, so no parameters come out at all.
    EXPECT_TRUE(none.getParameterNames().empty());

    // A query on a POST is not taken as parameters.
    HttpServletRequest query("POST /login?a=1 HTTP/1.1\r\n\r\nb=2", "");
    EXPECT_EQ(query.getParameter("a"), "");
    EXPECT_EQ(query.getParameter("b"), "2");
}

TEST_F(ServletTest, MethodsAndHeaders)
{
    // The method is upper-cased before it is checked, so "get" is taken as GET.
    HttpServletRequest lower("get /x HTTP/1.0\r\n\r\n", "");
    EXPECT_EQ(lower.getMethod(), "GET");
    // These methods and empty text all leave both the method and the path empty.
    for (const char* text : {"OPTIONS /x HTTP/1.0\r\n\r\n", "PUT /x HTTP/1.0\r\n\r\n", "HEAD / HTTP/1.0\r\n\r\n", ""}) {
        HttpServletRequest r(text, "");
        EXPECT_EQ(r.getMethod(), "") << text;
        EXPECT_EQ(r.getPath(), "") << text;
    }

    // Header lines here end in CRLF, bare LF or bare CR, and a value need not start with a blank.
    // The X-Late line comes after the empty line, so it is body and not a header.
    HttpServletRequest h("GET /x HTTP/1.1\r\nX-Test:value\nX-Test: blank\rx-test:  two\r\n\r\nX-Late: no\r\n", "");
    int at = 0;
    // Lookup ignores case, and at holds the occurrence index, which is 0 for the first match.
    EXPECT_EQ(h.getHeader("X-TEST", at), "value");
    EXPECT_EQ(at, 0);
    ++at;
    // Each call returns the at-th match, so at=1 gives the second X-Test line.
    EXPECT_EQ(h.getHeader("X-TEST", at), " blank");
    EXPECT_EQ(at, 1);
    ++at;
    EXPECT_EQ(h.getHeader("X-TEST", at), "  two");
    ++at;
    EXPECT_EQ(h.getHeader("X-TEST", at), "");
    // Past the last match the value is empty and at is set to -1 to mark the end.
    EXPECT_EQ(at, -1);
    at = 0;
    EXPECT_EQ(h.getHeader("X-Late", at), "");
    // A negative index, or one above 64, returns empty.
    for (int bad : {-1, 65}) {
        at = bad;
        EXPECT_EQ(h.getHeader("X-Test", at), "");
    }
    // Index 64 is accepted but finds nothing, so at becomes -1.
    at = 64;
    EXPECT_EQ(h.getHeader("X-Test", at), "");
    EXPECT_EQ(at, -1);
}

TEST_F(ServletTest, AtMost64HeadersAreKept)
{
    std::string text = "GET /x HTTP/1.1\r\n";
    // Seventy headers, H0 to H69, are sent; only the first 64 are kept, so H63 is found and H64 is
    // already dropped.
    for (int i = 0; i < 70; ++i)
        text += "H" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    text += "\r\n";
    HttpServletRequest r(text.c_str(), "");
    int at = 0;
    EXPECT_EQ(r.getHeader("H63", at), " 63");
    at = 0;
    EXPECT_EQ(r.getHeader("H64", at), "");
}

TEST_F(ServletTest, HeaderBlockOrderAndDefaults)
{
    std::string body = "hello";
    HttpServletResponse res(body);
    res.setHeader("Set-Cookie", "sendrasessionid=abc");
    res.sendRedirect("/next");
    // Header order is fixed: status line, Server, Location, caller headers, the two cache lines,
    // Connection, Content-Length from the body and a default Content-Type. sendRedirect sets 302,
    // yet the reason text stays "OK".
    EXPECT_EQ(res.buildHeaders(),
              "HTTP/1.1 302 OK\r\nServer: Vostrel 5.4 J90\r\nLocation: /next\r\nSet-Cookie: sendrasessionid=abc\r\n"
              "Cache-Control: no-cache\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 5\r\n"
              "Content-Type: text/html\r\n\r\n");

    // The body has a zero byte at index 2, and Content-Length counts only up to it, giving 2
    // rather than 5.
    std::string b2("ab\0cd", 5);
    HttpServletResponse r2(b2);
    // A caller's Content-type, matched regardless of case, replaces the default text/html and
    // keeps its own spelling.
    r2.setHeader("Content-type", "text/plain");
    r2.setStatus(404);
    const std::string h2 = r2.buildHeaders();
    EXPECT_EQ(h2.find("Content-Type: text/html"), std::string::npos);
    EXPECT_NE(h2.find("HTTP/1.1 404 OK\r\n"), std::string::npos);
    EXPECT_NE(h2.find("Content-Length: 2\r\n"), std::string::npos);
    EXPECT_NE(h2.find("Content-type: text/plain\r\n"), std::string::npos);
}

TEST_F(ServletTest, HeaderValuesCannotAddLinesAndLongOnesStayWhole)
{
    std::string body;
    HttpServletResponse res(body);
    // The CR LF inside the redirect target must not begin a new header line in the output.
    res.sendRedirect("/x\r\nSet-Cookie: evil=1");
    const std::string h = res.buildHeaders();
    EXPECT_EQ(h.find("\r\nSet-Cookie"), std::string::npos);
    // A 601-character target is emitted whole, not truncated.
    std::string longUrl = "/" + std::string(600, 'u');
    res.sendRedirect(longUrl);
    EXPECT_NE(res.buildHeaders().find("Location: " + longUrl + "\r\n"), std::string::npos);
}

TEST_F(ServletTest, WriterAppendsAndCountsToFirstZero)
{
    std::string body;
    HttpServletResponse res(body);
    PrintWriter w = res.getWriter();   // copies write into the same body
    w.print("a");
    w.println("b");
    // Numbers are written as decimal text with no separator, so -7 followed by 42 reads "-742".
    w.printInt(-7);
    w.printlnInt(42);
    EXPECT_EQ(body, "ab\n-742\n");
    // length() counts the body up to its first zero byte; "ab\n-742\n" is 8 characters.
    EXPECT_EQ(res.getWriter().length(), 8);
}

TEST_F(ServletTest, RedactionMasksCookiesAndPasswords)
{
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string text = "POST /login?user=ann&password=hunter2 HTTP/1.1\r\nCookie: sendrasessionid=" + key +
                             "\r\nSet-Cookie: sendrasessionid=" + key + "\r\n\r\nusername=ann&Password=s3cret&pwd=x";
    // Masking hides session keys in Cookie and Set-Cookie and password values in the query and
    // body, matched regardless of case, as well as pwd. username stays readable, and the key's
    // first six characters may remain visible.
    const std::string out = MaskSecrets(text);
    EXPECT_EQ(out.find(key), std::string::npos);
    EXPECT_EQ(out.find("hunter2"), std::string::npos);
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
    EXPECT_EQ(out.find("pwd=x"), std::string::npos);
    EXPECT_NE(out.find("username=ann"), std::string::npos);
    EXPECT_NE(out.find("sendrasessionid=012345"), std::string::npos);
}

TEST_F(ServletTest, RequestLineLogShowsJobNumbersOnlyOnTheJobsPage)
{
    // Only the exact-case /Jobs page, including its escaped spelling and POST, is logged
    // unchanged. Lower-case /jobs and other pages mask key values as ****, an escaped key name is
    // still masked, and a URL parameter is masked after its host even on /Jobs.
    const struct {
        std::string line;
        std::string logged;
    } cases[] = {
        {"GET /Jobs?key=101 HTTP/1.1\r\n", "GET /Jobs?key=101 HTTP/1.1"},
        {"POST /Jobs HTTP/1.1\r\n", "POST /Jobs HTTP/1.1"},
        {"GET /%4Aobs?key=7 HTTP/1.1\r\n", "GET /%4Aobs?key=7 HTTP/1.1"},
        {"GET /jobs?key=101 HTTP/1.1\r\n", "GET /jobs?key=**** HTTP/1.1"},   // no such page: a room key
        {"GET /helpmsg?key=101&msg=x HTTP/1.1\r\n", "GET /helpmsg?key=****&msg=x HTTP/1.1"},
        {"GET /helpmsg?k%65y=abc HTTP/1.1\r\n", "GET /helpmsg?k%65y=**** HTTP/1.1"},
        {"GET /Jobs?key=3&parm0=http://hooks.test/T0/XyZ HTTP/1.1\r\n", "GET /Jobs?key=3&parm0=http://hooks.test/**** HTTP/1.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestLineForLog(c.line), c.logged) << c.line;
}

TEST_F(ServletTest, HtmlEscapeCoversTheFiveCharacters)
{
    // Each of & < > " ' becomes an entity, and the single quote uses the numeric form &#39;.
    EXPECT_EQ(htmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(htmlEscape(""), "");
}

TEST_F(ServletTest, PageFrameForms)
{
    EXPECT_EQ(htmlFooter(), "</BODY></HTML>");
    const std::string plain = htmlHeaderShort(0);
    // The short header starts with the fixed page prefix, carries the version text and has no
    // horizontal rule.
    EXPECT_EQ(plain.rfind("<HTML><BODY bgcolor=ffcc33><KBD><CENTER><BLOCKQUOTE><H3>", 0), 0u);
    EXPECT_NE(plain.find("Version 5.4 J90 "), std::string::npos);
    EXPECT_EQ(plain.find("<HR>"), std::string::npos);
    EXPECT_NE(htmlHeaderShort(90).find("CONTENT=\"90\">"), std::string::npos);
    // With a URL, the refresh CONTENT joins the seconds and the target as "90; /quizzes". With the
    // flag true, a bar bounded by rules links to Main, to the given previous page and to history
    // back.
    const std::string nav = htmlHeader(90, "/quizzes", "Sub", true, "/prev");
    EXPECT_NE(nav.find("CONTENT=\"90; /quizzes\">"), std::string::npos);
    EXPECT_NE(nav.find("<CENTER><H3>Sub</H3></CENTER>\n"), std::string::npos);
    EXPECT_NE(nav.find("<HR><A HREF=/>Main</A>&nbsp;<A HREF=/prev>Previous</A>&nbsp;<a href=\"#\" "
                       "onClick=\"history.go(-1)\">Back</a><HR>"),
              std::string::npos);
}

} // namespace
