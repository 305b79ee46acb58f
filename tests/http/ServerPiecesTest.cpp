/*
 * Table-driven tests for three request-framing checks, the extension-to-content-type table, and
 * resolving URL paths under a static root. Each case pairs an input with the expected verdict, and
 * a label or the input is printed when it fails. The static path fixture builds a root on disk
 * with a subfolder, a file outside the root and two symlinks, one leading out of the root and one
 * staying inside, so resolution is tested on real files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "HttpServer.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

TEST(RequestFraming, CompleteOnlyWithHeadersAndDeclaredBody)
{
    // A buffer that fills this cap exactly counts as complete even without a blank line ending it.
    const std::size_t cap = 65535;
    struct Case {
        std::string buffer;
        bool complete;
    };
    // Tracing the bodies: user=a is 6 of 10 declared bytes, so it waits, while user=a&b=1 is 10
    // and completes with a lower-case name and extra blanks. Hello World plus CR LF is 11 + 2 = 13
    // bytes. A junk or overflowing length never completes, and a Content-Length after the blank
    // line is body text.
    const Case cases[] = {
        {"", false},
        {"GET / HTTP/1.1\r\nHost: x\r\n", false},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"GET / HTTP/1.0\n\n", true},
        {"POST /l HTTP/1.1\r\nContent-Length: 10\r\n\r\nuser=a", false},
        {"POST /l HTTP/1.1\r\ncontent-length:   10\r\n\r\nuser=a&b=1", true},
        {"GET /Jobs HTTP/1.0\r\nContent-Length: 13\r\n\r\nHello World\r\n", true},
        {"GET /Jobs HTTP/1.0\r\nContent-Length: 13\r\n\r\nHello", false},
        {"POST /l HTTP/1.1\r\nContent-Length: junk\r\n\r\n", false},   // refused, never read as a request
        {"POST /l HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nx", false},
        {"POST /l HTTP/1.1\r\nX: 1\r\n\r\nContent-Length: 5\r\n", true},   // only the header block counts
        {std::string(cap, 'a'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httpRequestComplete(c.buffer, cap), c.complete) << c.buffer.substr(0, 60);
}

TEST(RequestFraming, RequestsThatCannotBeReadSafelyAreToldApart)
{
    const std::size_t cap = 65535;
    using Fit = HttpRequestFit;
    // Lengths must be plain decimal digits with optional blanks and tabs around them; a sign, hex,
    // a list, an empty value, or two values that differ give BadLength, and the same value twice
    // is accepted. Any chunked coding gives UnknownEncoding, while identity passes in any case. A
    // name with a blank before its colon still counts as Content-Length, so abc of 5 waits and
    // abcde completes. NUL, CR, tab and DEL in the request line are refused, but bytes 0x80 to
    // 0x9F are accepted.
    const struct {
        const char* what;
        std::string buffer;
        Fit fit;
    } cases[] = {
        {"request line past the cap", "GET /" + std::string(cap + 10, 'a'), Fit::RequestLineTooLong},
        {"request line ends just past the cap", "GET /" + std::string(cap, 'a') + "\r\n\r\n", Fit::RequestLineTooLong},
        {"header lines past the cap", "GET / HTTP/1.1\r\nX: " + std::string(cap, 'f'), Fit::HeadersTooLarge},
        {"negative length", "POST /l HTTP/1.1\r\nContent-Length: -5\r\n\r\n", Fit::BadLength},
        {"two lengths that differ", "POST /l HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         Fit::BadLength},
        {"a length and junk", "POST /l HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: x\r\n\r\n",
         Fit::BadLength},
        {"the same length twice", "POST /l HTTP/1.1\r\nContent-Length: 3\r\ncontent-length:3\r\n\r\nabc",
         Fit::Complete},
        {"chunked", "POST /l HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Fit::UnknownEncoding},
        {"chunked before its end arrives", "GET /l HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\n",
         Fit::UnknownEncoding},
        {"identity", "POST /l HTTP/1.1\r\nTransfer-Encoding:  Identity \r\nContent-Length: 2\r\n\r\nab",
         Fit::Complete},
        {"a length in the body is no header", "POST /l HTTP/1.1\r\n\r\nContent-Length: -1\r\n", Fit::Complete},
        {"a list of lengths", "POST /l HTTP/1.1\r\nContent-Length: 3, 5\r\n\r\nabcde", Fit::BadLength},
        {"a signed length", "POST /l HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", Fit::BadLength},
        {"a hexadecimal length", "POST /l HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", Fit::BadLength},
        {"an empty length", "POST /l HTTP/1.1\r\nContent-Length: \t \r\n\r\n", Fit::BadLength},
        {"blanks and tabs around the length", "POST /l HTTP/1.1\r\nContent-Length: \t 3 \t\r\n\r\nabc",
         Fit::Complete},
        {"a blank before the colon frames the body", "POST /l HTTP/1.1\r\nContent-Length : 5\r\n\r\nabc",
         Fit::Incomplete},
        {"a blank before the colon, body whole", "POST /l HTTP/1.1\r\nContent-Length\t: 5\r\n\r\nabcde",
         Fit::Complete},
        {"chunked with a blank before the colon", "POST /l HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n",
         Fit::UnknownEncoding},
        {"NUL in the path", "GET /index.html\0.txt HTTP/1.1\r\n\r\n"s, Fit::BadRequestLine},
        {"NUL before the header block ends", "GET /a\0 HTTP/1.1\r\nHost: x"s,
         Fit::BadRequestLine},
        {"CR inside the request line", "GET /a\rb HTTP/1.1\r\n\r\n", Fit::BadRequestLine},
        {"tab inside the request line", "GET /a\tb HTTP/1.1\r\n\r\n", Fit::BadRequestLine},
        {"DEL inside the request line", "GET /a\x7f HTTP/1.1\r\n\r\n", Fit::BadRequestLine},
        {"bytes 0x80-0x9F are text", "GET /caf\xc3\xa9\x80\x9f HTTP/1.1\r\n\r\n", Fit::Complete},
        {"a request line ended by LF alone", "GET /a HTTP/1.0\n\n", Fit::Complete},
        {"control bytes after the request line are left to the headers", "GET /a HTTP/1.1\r\nX: \x01\r\n\r\n",
         Fit::Complete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httpRequestFit(c.buffer, cap), c.fit) << c.what;
}

TEST(RequestFraming, ControlBytesAreFoundInTheRequestLineAlone)
{
    // Only the request line is scanned, up to but not including its CR LF, and a line not yet
    // ended is scanned too. A buffer that starts with NUL reports no control byte.
    const struct {
        const char* what;
        std::string buffer;
        bool control;
    } cases[] = {
        {"a plain request line", "GET /a?b=c HTTP/1.1\r\nHost: x\r\n\r\n", false},
        {"its closing CR LF", "GET /a HTTP/1.1\r\n", false},
        {"NUL in a line not yet ended", "GET /a\0b"s, true},
        {"ESC", "GET /\x1b[2J HTTP/1.1\r\n\r\n", true},
        {"a first byte of 0 is no request", "\0GET /a\0 HTTP/1.1\r\n\r\n"s, false},
        {"UTF-8 and C1 bytes", "GET /\xe2\x82\xac\x85 HTTP/1.1\r\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httpRequestLineHasControl(c.buffer), c.control) << c.what;
}

TEST(ContentTypes, TableByExtensionIgnoringCase)
{
    // The last extension decides, in any letter case, so a.tar.gz is gzip. Extensions missing from
    // the table, such as png and js, and paths with no extension fall back to text/html.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},   {"/index.HTML", "text/html"},   {"/report.PDF", "application/pdf"},
        {"/a.ram", "audio/x-wav"},      {"/logo.png", "text/html"},     {"/app.js", "text/html"},
        {"/x.jpe", "image/jpeg"},       {"/x.css", "text/css"},         {"/r.txt", "text/plain"},
        {"/a.tar.gz", "application/gzip"}, {"/a.zip", "application/zip"}, {"/m.movie", "video/x-sgi-movie"},
        {"/noext", "text/html"},        {"/a.t", "application/x-troff"}, {"/x.Z", "application/compress"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(contentTypeForPath(path), type) << path;
}

class StaticPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = fs::path(::testing::TempDir()) / ("zv_static_paths_" + std::to_string(getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "web" / "sub");
        std::ofstream(base_ / "web" / "index.html") << "index";
        std::ofstream(base_ / "web" / "sub" / "page.html") << "page";
        std::ofstream(base_ / "secret.ini") << "secret";
        // link.ini leads to a file outside the root, and inside.html to a file within it.
        fs::create_symlink(base_ / "secret.ini", base_ / "web" / "link.ini");
        fs::create_symlink(base_ / "web" / "sub" / "page.html", base_ / "web" / "inside.html");
        root_ = (base_ / "web").string();
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
    std::string root_;
};

// An accepted path comes back as the root joined with the request path, even for inside.html,
// which gives the link's path rather than its target. Climbing out with .., a link leading out, no
// leading slash, an embedded NUL, backslashes, a file that does not exist and an empty path all
// give an empty string.
TEST_F(StaticPathTest, PathsStayInsideTheRoot)
{
    EXPECT_EQ(resolveStaticPath(root_, "/index.html"), root_ + "/index.html");
    EXPECT_EQ(resolveStaticPath(root_, "/sub/page.html"), root_ + "/sub/page.html");
    EXPECT_EQ(resolveStaticPath(root_, "/inside.html"), root_ + "/inside.html");
    const std::string refused[] = {
        "/../secret.ini", "/sub/../../secret.ini", "/..", "/link.ini", "index.html",
        "/index.html\0.png"s, "/..\\secret.ini", "/sub\\page.html", "/missing.html", "",
    };
    for (const auto& p : refused)
        EXPECT_EQ(resolveStaticPath(root_, p), "") << p;
}

} // namespace
