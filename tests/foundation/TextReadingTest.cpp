// How text from outside is read (UTF-8 or Windows-1252, decided over all of
// it) and turned into the narrow form, and which written local times are
// calendar times.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "CalendarTime.h"
#include "TextReading.h"

namespace {

const std::string kUtf8Name = "Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9";   // Zoë Brûlé
const std::string kNarrowName = "Zo\xEB Br\xFBl\xE9";
const std::string kBom = "\xEF\xBB\xBF";

TEST(TextReading, WholeTextDecidesTheReading)
{
    const struct {
        const char* what;
        std::string bytes;
        TextReading reading;
    } cases[] = {
        {"ASCII", "Eagles,Hawks\r\n", TextReading::Windows1252},
        {"empty", "", TextReading::Windows1252},
        {"UTF-8", kUtf8Name, TextReading::Utf8},
        {"UTF-8 with mark", kBom + "Eagles", TextReading::Utf8},
        {"four-byte character", "\xF0\x9F\x98\x80", TextReading::Utf8},
        {"Windows-1252", kNarrowName, TextReading::Windows1252},
        // One Windows-1252 byte anywhere makes the whole text Windows-1252.
        {"mixed", kUtf8Name + "\r\n" + kNarrowName, TextReading::Windows1252},
        {"cut at the end", "Zo\xC3", TextReading::Windows1252},
        {"overlong", "\xC0\xAF", TextReading::Windows1252},
        {"overlong three bytes", "\xE0\x80\xAF", TextReading::Windows1252},
        {"surrogate", "\xED\xA0\x80", TextReading::Windows1252},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", TextReading::Windows1252},
        {"lone continuation", "a\x80", TextReading::Windows1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideTextReading(c.bytes), c.reading) << c.what;

    // Fed in pieces that cut a character in two, the answer is the same.
    TextReadingDecider decider;
    decider.Feed(kUtf8Name.substr(0, 3));
    decider.Feed(kUtf8Name.substr(3));
    EXPECT_EQ(decider.Reading(), TextReading::Utf8);
}

TEST(TextReading, DecodedTextKeepsEveryCharacter)
{
    EXPECT_EQ(DecodeText(kUtf8Name), wxString::FromUTF8(kUtf8Name.c_str()));
    EXPECT_EQ(DecodeText(kNarrowName), wxString::FromUTF8(kUtf8Name.c_str()));
    EXPECT_EQ(DecodeText("\xE2\x9C\x93 ok"), wxString(L"\u2713 ok"));
    EXPECT_EQ(DecodeText("\x80 5"), wxString(L"\u20AC 5"));   // the euro sign of Windows-1252
    EXPECT_EQ(DecodeText(""), wxString());
}

TEST(TextReading, LinesBecomeNarrowWithReplacementsCounted)
{
    NarrowLineReader utf8(TextReading::Utf8);
    // The euro sign has a byte of its own, the check mark and the Greek
    // letter none; a "?" written as such is not counted.
    EXPECT_EQ(utf8.Narrow(kBom + kUtf8Name + "\r\n"), kNarrowName + "\r\n");
    EXPECT_EQ(utf8.Narrow("\xE2\x82\xAC 5 \xE2\x9C\x93 \xCE\xA9 ?"), "\x80 5 ? ? ?");
    // Only the file's first bytes can be its mark; later it is a character.
    EXPECT_EQ(utf8.Narrow(kBom + "x"), "?x");
    // A piece boundary that cuts a character leaves a "?" for each half.
    EXPECT_EQ(utf8.Narrow("Zo\xC3"), "Zo?");
    EXPECT_EQ(utf8.Replaced(), 4);
    EXPECT_EQ(utf8.Note(), "read as UTF-8, 4 characters outside Windows-1252 written as \"?\"");

    NarrowLineReader narrow(TextReading::Windows1252);
    const std::string bytes = kBom + kNarrowName + "\x81\r\n";
    EXPECT_EQ(narrow.Narrow(bytes), bytes);
    EXPECT_EQ(narrow.Replaced(), 0);
    EXPECT_EQ(narrow.Note(), "read as Windows-1252");
}

TEST(CalendarTime, OnlyCalendarTimesAreTimes)
{
    const struct {
        int year, month, day, hour, minute;
        bool valid;
    } cases[] = {
        {2026, 13, 1, 9, 0, false},  {2026, 0, 1, 9, 0, false},   {2026, 1, 45, 9, 0, false},
        {2026, 1, 0, 9, 0, false},   {2026, 1, 1, 25, 0, false},  {2026, 1, 1, 24, 0, false},
        {2026, 1, 1, -1, 0, false},  {2026, 1, 1, 9, 60, false},  {2026, 4, 31, 9, 0, false},
        {2027, 2, 29, 9, 0, false},  {2100, 2, 29, 9, 0, false},  {2028, 2, 29, 9, 0, true},
        {2000, 2, 29, 9, 0, true},   {2026, 12, 31, 23, 59, true}, {2026, 1, 1, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCalendarTime(c.year, c.month, c.day, c.hour, c.minute), c.valid)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
}

// Numbers of import fields and stored stamps, read as atoi reads them but
// held at int's limits, in the narrow and the wide form alike.
TEST(TextReading, LeadingIntReadsAsAtoiButSaturates)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"42x", 42},
        {" \t\n\v\f\r-17", -17},
        {"+5", 5},
        {"x12", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999999", 2147483647},
        {"-00000000000000000000000012", -12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingInt(std::string_view(c.text)), c.value) << c.text;
        EXPECT_EQ(LeadingInt(wxString(c.text)), c.value) << c.text;
    }
    // A digit beyond ASCII is no digit, in either form.
    EXPECT_EQ(LeadingInt(wxString(L"7\x0667")), 7);
    EXPECT_EQ(LeadingInt(std::string_view("7\xB2")), 7);
}

TEST(CalendarTime, LocalTimeOfACalendarTimeAndNoneOtherwise)
{
    setenv("TZ", "America/Chicago", 1);
    tzset();
    // 9:30 in Chicago in winter is 15:30 UTC.
    EXPECT_EQ(CalendarLocalTime(2028, 2, 29, 9, 30), 1835451000);
    EXPECT_EQ(CalendarLocalTime(2026, 13, 45, 9, 0), 0);
    EXPECT_EQ(CalendarLocalTime(1969, 12, 31, 9, 0), 0);
    // A year whose distance from 1900 is beyond int: no time, and no overflow.
    EXPECT_EQ(CalendarLocalTime(-2147483647 - 1, 1, 1, 9, 0), 0);
    // 2:30 on 8 March 2026 does not exist there (clocks go from 2:00 to
    // 3:00); it is loaded as the library places it, an hour either side.
    const int64_t gap = CalendarLocalTime(2026, 3, 8, 2, 30);
    EXPECT_GE(gap, 1772958600 - 3600);   // 8:30 UTC
    EXPECT_LE(gap, 1772958600);
    unsetenv("TZ");
    tzset();
}

} // namespace
