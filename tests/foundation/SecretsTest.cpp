#include "Config.h"
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "Secrets.h"
#include "SettingKeys.h"

#include <gtest/gtest.h>

namespace {

// A 48-character room key as stations make them.
const std::string kRoomKey = "00000000663a1b2c0123456789abcdef0123456789abcdef";

TEST(MaskSecrets, EachKindOfSecretIsMaskedAndPublicFieldsStay)
{
    struct Case {
        const char* what;
        std::string text;
        SecretText kind;
        std::string shown;
    };
    const Case cases[] = {
        {"short value", "hunter2", SecretText::Value, "****"},
        {"long value keeps six", "abcdefghijklmnopqrstuvwxyz", SecretText::Value, "abcdef****"},
        {"23 characters is short", std::string(23, 'x'), SecretText::Value, "****"},
        {"24 characters is long", std::string(24, 'x'), SecretText::Value, "xxxxxx****"},
        {"room key, tournament key; nonce and s1s stay",
         "http://srv/scoreevent?bldgroom=B1&key=" + kRoomKey + "&tk=T%20Key&tn=Spring&nonce=123456&s1s=ab%2Bcd%3D",
         SecretText::Any,
         "http://srv/scoreevent?bldgroom=B1&key=000000****&tk=****&tn=Spring&nonce=123456&s1s=ab%2Bcd%3D"},
        {"Key4Server field, any case", "/Ping?Key4Server=abc&q=3", SecretText::Any, "/Ping?Key4Server=****&q=3"},
        {"built-in score-event key shape", "shared=qzexfrvd80916803628014hjyxtbdgqwlpemxvnzqhb!", SecretText::Any,
         "shared=qzexfr****!"},
        {"form password", "username=ann&password=x&challenge=42", SecretText::Any,
         "username=ann&password=****&challenge=42"},
        {"fields named like a password", "user=ann&pass=hunter2&userpwd=abc&passcode=9", SecretText::Any,
         "user=ann&pass=****&userpwd=****&passcode=****"},
        {"JSON password", R"({"user": "ann", "password": "s3cr\"et"})", SecretText::Any,
         R"({"user": "ann", "password": "****"})"},
        {"session cookie in text", "GET /x; sendrasessionid=" + kRoomKey, SecretText::Any,
         "GET /x; sendrasessionid=000000****"},
        {"Authorization header", "Authorization: Bearer abc\r\nHost: h\r\n", SecretText::Any,
         "Authorization: ****\r\nHost: h\r\n"},
        {"Proxy-Authorization header", "proxy-authorization:Basic dXNlcjpwYXNzd29yZHBhc3N3b3Jk", SecretText::Any,
         "proxy-authorization:Basic ****"},
        {"Cookie header", "Cookie: a=1; sendrasessionid=zz", SecretText::Any, "Cookie: a=****; sendrasessionid=****"},
        {"Set-Cookie header", "Set-Cookie: sendrasessionid=" + kRoomKey, SecretText::Any, "Set-Cookie: sendrasessionid=000000****"},
        {"header with a blank before its colon",
         "Content-type: application/json\r\nAuthorization : Bearer tok123\r\nX-Api-Key\t: k9\r\n", SecretText::Any,
         "Content-type: application/json\r\nAuthorization : ****\r\nX-Api-Key\t: ****\r\n"},
        {"header named like a key", "X-Api-Key: 12345\nX-Auth-Token: t\nX-Client-Secret: s\nAccept: */*",
         SecretText::Any, "X-Api-Key: ****\nX-Auth-Token: ****\nX-Client-Secret: ****\nAccept: */*"},
        {"URL user-info password", "fetch http://joe:pw@host:81/a?b=1 done", SecretText::Any,
         "fetch http://joe:****@host:81/a?b=1 done"},
        {"settings line", "/Web/LoginSecret=opensesame\n/Http/Port=8080", SecretText::Any,
         "/Web/LoginSecret=****\n/Http/Port=8080"},
        {"webhook path", "https://hooks.example.com/services/T0/B0/XyZsecret", SecretText::WebhookUrl,
         "https://hooks.example.com/****"},
        {"webhook short path", "http://10.1.1.5:8080/hook?x=1", SecretText::WebhookUrl, "http://10.1.1.5:8080/****"},
        {"webhook without path", "http://10.1.1.5", SecretText::WebhookUrl, "http://10.1.1.5"},
        {"webhook that is no URL", "nourl", SecretText::WebhookUrl, "****"},
        {"public text", "GET /Jobs?cmd=getstatus HTTP/1.1\r\nHost: a:80\r\n", SecretText::Any,
         "GET /Jobs?cmd=getstatus HTTP/1.1\r\nHost: a:80\r\n"},
        {"percent-encoded field names", "/login?user=ann&p%61ssword=hunter2&%6Bey=abc&t%4B=x&my+token=y",
         SecretText::Any, "/login?user=ann&p%61ssword=****&%6Bey=****&t%4B=****&my+token=****"},
        {"job number on the jobs page", "GET /Jobs?key=101&tk=T1 HTTP/1.1", SecretText::JobsPage,
         "GET /Jobs?key=101&tk=**** HTTP/1.1"},
        {"a key that is no number on the jobs page", "GET /Jobs?key=" + kRoomKey, SecretText::JobsPage,
         "GET /Jobs?key=000000****"},
        {"job number elsewhere is a room key", "GET /pingmsg?key=101", SecretText::Any, "GET /pingmsg?key=****"},
        {"a webhook's new address posted to the jobs page",
         "key=7&parm0=https%3A%2F%2Fhooks.example.com%2Fservices%2FT0%2FXyZsecret&wait=30", SecretText::JobsPage,
         "key=7&parm0=https://hooks.example.com/****&wait=30"},
        {"an address elsewhere is only text", "parm0=https%3A%2F%2Fh.example%2Fp%2FXyZ", SecretText::Any,
         "parm0=https%3A%2F%2Fh.example%2Fp%2FXyZ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskSecrets(c.text, c.kind), c.shown) << c.what;
}

TEST(MaskSecrets, ConfiguredKeysAreMaskedWhereverTheyStand)
{
    setLogEcho(false);
    TempDir dir;
    writeFile(dir.file("s.ini"), "/Tournament/ScoreEventKey=mysharedkey\n/Web/LoginSecret=letmeinplease\n");
    theConfig = new Config(dir.file("s.ini"));
    EXPECT_EQ(MaskSecrets("signed over mysharedkey, login letmeinplease."),
              "signed over ****, login ****.");
    delete theConfig;
    theConfig = nullptr;
    unloadConfig();
}

TEST(EscapeLogText, LineBreaksAndControlsBecomeVisible)
{
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"a\r\nINFO fake\x1b[2J\tz", "a\\r\\nINFO fake\\x1b[2J\tz"},
        // The line breaks of Unicode in UTF-8: U+0085, U+2028, U+2029.
        {"a\xC2\x85" "b", "a\\xc2\\x85" "b"},
        {"a\xE2\x80\xA8" "b", "a\\xe2\\x80\\xa8" "b"},
        {"a\xE2\x80\xA9" "b", "a\\xe2\\x80\\xa9" "b"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xC2\x85", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xc2\\x85"},
        // Windows-1252's ellipsis and other letters, other UTF-8 characters
        // and sequences cut short pass as they are.
        {"Wait\x85 caf\xE9", "Wait\x85 caf\xE9"},
        {"\xE2\x80\xA6 \xE2\x80\xA7 \xC3\xA9", "\xE2\x80\xA6 \xE2\x80\xA7 \xC3\xA9"},
        {"end\xE2\x80", "end\xE2\x80"},
        {"end\xC2", "end\xC2"},
        {"\xE2\xC2\x85", "\xE2\\xc2\\x85"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeLogText(c.text), c.logged) << c.text;
}

} // namespace
