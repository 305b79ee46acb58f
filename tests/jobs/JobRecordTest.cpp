// The job record: job type from the URL, the loader's constructor, the
// stored date-time text and what may be shown of a job's URL and headers.
#include <gtest/gtest.h>

#include "Job.h"
#include "Secrets.h"
#include "JobTestEnv.h"
#include "LogFile.h"

using namespace jobs_test;

// Each case passes the URL as parameter 0 and expects the type to be the scheme as written, so
// "HTTP" keeps its capitals, while a URL with no scheme, the empty one included, is typed http;
// parameter 0 must still read back as the URL unchanged.
TEST(JobRecord, JobTypeComesFromTheUrlScheme)
{
    // Log echo is turned off before the unknown-scheme case writes its log line.
    setLogEcho(false);
    struct Case { const char* url; const char* type; };
    const Case cases[] = {
        {"http://10.1.1.5/scoreevent?x=1", "http"},
        {"https://a/b", "https"},
        {"HTTP://A/", "HTTP"},
        {"localhost", "http"},    // logged as unknown, taken as http
        {"", "http"},
    };
    for (const Case& c : cases) {
        Job j(1, c.url);
        EXPECT_EQ(j.GetJobType(), c.type) << c.url;
        EXPECT_EQ(j.GetParm(0), c.url);
    }
}

TEST(JobRecord, OtherParametersLeaveTheTypeAlone)
{
    Job j(1, "https://a/b");
    // Setting parameter 3 to an http URL must not retype the job; only parameter 0 sets the type.
    j.SetParm(3, "http://x/");
    EXPECT_EQ(j.GetJobType(), "https");
    EXPECT_EQ(j.GetParm(3), "http://x/");
    // Parameters that were never set read back as empty text.
    EXPECT_EQ(j.GetParm(2), "");
    EXPECT_EQ(j.GetParm(1), "");
}

// A default job has key -1, a 300-second wait, no type, and is neither ordered nor done.
TEST(JobRecord, DefaultsAndTheLoadersOrderedText)
{
    Job plain;
    EXPECT_EQ(plain.GetKey(), -1);
    EXPECT_EQ(plain.GetMaxWait(), 300);
    EXPECT_FALSE(plain.IsOrdered());
    EXPECT_FALSE(plain.IsDone());
    EXPECT_EQ(plain.GetJobType(), "");
    struct Case { const char* text; bool ordered; };
    // The loader's text flag counts as ordered only for the single characters Y, y, T or t, so
    // "YES" and "1" are refused.
    const Case cases[] = {{"Y", true}, {"y", true}, {"T", true}, {"t", true}, {"N", false}, {"", false},
                          {"YES", false}, {"1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Job(5, c.text, "http://a/").IsOrdered(), c.ordered) << c.text;
}

TEST(JobRecord, StoredDateTimeIsLocalTimeWithAZeroFraction)
{
    // Fields are zero-padded and the fraction is always six zeros, so 9:05:07 becomes
    // 09.05.07.000000 after the dashed date.
    EXPECT_EQ(FormatJobDateTime(LocalTime(2026, 3, 3, 9, 5, 7)), "2026-03-03-09.05.07.000000");
    EXPECT_EQ(FormatJobDateTime(LocalTime(2026, 12, 11, 23, 59, 59)), "2026-12-11-23.59.59.000000");
}

// For a webhook URL everything after host and port becomes ****, a URL without a path stays as it
// is, and text with no scheme is masked whole; under SecretText::Any only the key parameter's
// value is masked and s1s is kept.
TEST(JobRecord, WebhookPathsAndCredentialHeadersAreMasked)
{
    struct Case { const char* url; bool own; const char* shown; };
    const Case cases[] = {
        {"https://hooks.example.com/services/T0/B0/XyZsecret", true, "https://hooks.example.com/****"},
        {"http://10.1.1.5:8080/hook?token=abc", true, "http://10.1.1.5:8080/****"},
        {"http://10.1.1.5", true, "http://10.1.1.5"},
        {"nourl", true, "****"},
        {"http://10.1.1.5/scoreevent?key=abc&s1s=x", false, "http://10.1.1.5/scoreevent?key=****&s1s=x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskSecrets(c.url, c.own ? SecretText::WebhookUrl : SecretText::Any), c.shown) << c.url;
    // In headers the whole Authorization value and the cookie's value after "=" are masked, while
    // every line ending is kept.
    EXPECT_EQ(MaskSecrets("Content-type: application/json\r\nAuthorization: Bearer abc\r\ncookie:x=1\n"),
              "Content-type: application/json\r\nAuthorization: ****\r\ncookie:x=****\n");
}
