// The setup dialogs' rules that need no window: room sizes, parallel-port
// addresses, the quiz-selection cascade and lookup, and the export's date
// ranges in the computer's local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "CalendarTime.h"
#include "ExportDialog.h"
#include "LoadQuizDialog.h"
#include "LptOptionDialog.h"
#include "RuleOptionsDialog.h"
#include "SetupDialog.h"
#include "../common/LocalTime.h"

namespace {

std::string Join(const wxArrayString& list)
{
    std::string out;
    for (const wxString& s : list)
        out += (out.empty() ? "" : "|") + s.utf8_string();
    return out;
}

TEST(RoomSizeTest, StepsThroughTheFixedSizesByTheActualWidth)
{
    struct Case { int width; int x, y; bool full; };
    const Case cases[] = {
        {320, 800, 600, false},   {640, 800, 600, false},    {641, 1024, 768, false},
        {800, 1024, 768, false},  {1024, 1280, 1024, false}, {1025, 1600, 1200, true},
        {1280, 1600, 1200, true}, {1600, 1920, 1080, true},  {1920, 1920, 1080, true},
        {1921, 640, 480, false},  {2560, 640, 480, false},
    };
    for (const Case& c : cases) {
        const RoomSize next = NextRoomSize(c.width);
        EXPECT_EQ(next.size, wxSize(c.x, c.y)) << c.width;
        EXPECT_EQ(next.fullScreen, c.full) << c.width;
    }
}

TEST(SetupChoicesTest, KnownNamesMatchIgnoringCaseElseTheDefault)
{
    EXPECT_EQ(ShownInterfaceKind(""), "Kestavar USB Trellan");
    EXPECT_EQ(ShownInterfaceKind("lpt interface"), "Lpt Interface");
    EXPECT_EQ(ShownInterfaceKind("usb halvern"), "USB Halvern");
    EXPECT_EQ(ShownInterfaceKind("Serial Box"), "Kestavar USB Trellan");
    EXPECT_EQ(ShownOrganization(""), "Nazarene");
    EXPECT_EQ(ShownOrganization("wesleyan"), "Wesleyan");
    EXPECT_EQ(ShownOrganization("Baptist"), "Nazarene");

    wxArrayString methods;
    for (const char* m : {"Tournament", "Practice", "Open"})
        methods.Add(m);
    EXPECT_EQ(FindMethodIndex(methods, "practice"), 1);
    EXPECT_EQ(FindMethodIndex(methods, "Unknown"), 0);
    EXPECT_EQ(FindMethodIndex(wxArrayString(), "Tournament"), 0);
}

TEST(BuildStampTest, HasTheWeekdayDateTimeYearForm)
{
    const std::string stamp = BuildStamp().utf8_string();
    EXPECT_TRUE(wxString(stamp).Matches("??? ??? ?? ??:??:?? ????")) << stamp;
}

// ---- parallel-port address --------------------------------------------------------

TEST(LptAddressTest, ParsesOnlyTheLowerCasePrefixForm)
{
    struct Case { const char* text; bool readable; long value; };
    const Case cases[] = {
        {"0x378", true, 888}, {"  0x3bc", true, 956}, {"0xffff", true, 65535}, {"0x0", true, 0},
        {"378", false, 0},    {"0X3bc", false, 0},    {"", false, 0},           {"0x", false, 0},
    };
    for (const Case& c : cases) {
        long value = -1;
        EXPECT_EQ(ParseLptAddress(c.text, &value), c.readable) << c.text;
        if (c.readable) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(LptAddressTest, StepsByEightAndWrapsAroundBothEnds)
{
    struct Case { const char* text; bool up; long result; };
    const Case cases[] = {
        {"0x378", true, 0x380}, {"0x378", false, 0x370}, {"0x0", false, 0xfff8},  {"0xfff8", true, 0},
        {"0xfffc", true, 0},    {"0x4", false, 0xfff8},  {"378", true, 0x378},    {"378", false, 0x378},
        {"0X3bc", true, 0x378},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepLptAddress(c.text, c.up), c.result) << c.text << (c.up ? " up" : " down");
    EXPECT_EQ(FormatLptAddress(0xfff8), "0xfff8");
}

TEST(LptAddressTest, OpensOnTheStoredDecimalElse0x378AndAcceptsUpTo0xfffe)
{
    struct Case { const char* stored; long shown; };
    const Case cases[] = {{"", 888}, {"0", 888}, {"-5", 888}, {"70000", 888}, {"abc", 888},
                          {"956", 956}, {"65535", 65535}, {"1", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(InitialLptAddress(c.stored), c.shown) << c.stored;

    EXPECT_FALSE(LptAddressAccepted(0));
    EXPECT_TRUE(LptAddressAccepted(1));
    EXPECT_TRUE(LptAddressAccepted(0xfffe));
    EXPECT_FALSE(LptAddressAccepted(0xffff));
    EXPECT_FALSE(LptAddressAccepted(-8));
}

// ---- quiz selection -------------------------------------------------------------

StoredGames SampleGames()
{
    // Ascending tdrri, as the dialog holds them.
    return {
        {"Spring", "Senior", "Room 1", "1", 2},
        {"Spring", "Senior", "Room 1", "2", 3},
        {"Spring", "Senior", "Room 2", "1", 4},
        {"Spring", "", "Gym", "Final", 5},
        {"Fall", "Junior", "Chapel", "3", 6},
        {"Fall", "Junior", "Chapel", "3", 7},
        {"spring", "Open", "Hall", "9", 8},
    };
}

TEST(QuizCascadeTest, ASingleNameAtEachLevelIsChosenAndFillsTheNext)
{
    const ComboLevels c = CascadeFromTournament(SampleGames(), "fall");
    EXPECT_EQ(c.from, 1);
    EXPECT_EQ(Join(c.lists[1]), "Junior");
    EXPECT_EQ(Join(c.lists[2]), "Chapel");
    EXPECT_EQ(Join(c.lists[3]), "3");
    EXPECT_EQ(c.texts[0], "fall");
    EXPECT_EQ(c.texts[1], "Junior");
    EXPECT_EQ(c.texts[2], "Chapel");
    EXPECT_EQ(c.texts[3], "3");
}

TEST(QuizCascadeTest, TheTournamentMatchesIgnoringCaseAndTheEmptyDivisionShowsAsNone)
{
    // "Spring" and "spring" are one tournament here; the first division
    // stays chosen and only its rooms are listed.
    const ComboLevels c = CascadeFromTournament(SampleGames(), "SPRING");
    EXPECT_EQ(Join(c.lists[1]), "Senior|(none)|Open");
    EXPECT_EQ(c.texts[1], "Senior");
    EXPECT_EQ(Join(c.lists[2]), "Room 1|Room 2");
    EXPECT_EQ(c.texts[2], "Room 1");
    EXPECT_EQ(Join(c.lists[3]), "1|2");

    const ComboLevels none = CascadeFromDivision(SampleGames(), "Spring", "(NONE)");
    EXPECT_EQ(none.from, 2);
    EXPECT_EQ(none.texts[1], "(none)");
    EXPECT_EQ(Join(none.lists[2]), "Gym");
    EXPECT_EQ(none.texts[2], "Gym");
    EXPECT_EQ(none.texts[3], "Final");
}

TEST(QuizCascadeTest, LowerLevelsCompareExactly)
{
    EXPECT_TRUE(CascadeFromDivision(SampleGames(), "Spring", "senior").lists[2].empty());
    const ComboLevels rooms = CascadeFromRoom(SampleGames(), "Spring", "Senior", "Room 1");
    EXPECT_EQ(rooms.from, 3);
    EXPECT_EQ(Join(rooms.lists[3]), "1|2");
    // The first round became the choice while it was the only one listed.
    EXPECT_EQ(rooms.texts[3], "1");
    EXPECT_TRUE(CascadeFromRoom(SampleGames(), "Spring", "Senior", "room 1").lists[3].empty());
}

TEST(QuizCascadeTest, AtOpeningOnlyTheModelsExactTournamentFillsTheLowerLevels)
{
    const ComboLevels exact = FillForQuiz(SampleGames(), "Spring", "Senior", "Room 1", "2");
    EXPECT_EQ(Join(exact.lists[0]), "Spring|Fall");   // "spring" is the same entry
    EXPECT_EQ(Join(exact.lists[1]), "Senior|(none)");
    EXPECT_EQ(Join(exact.lists[2]), "Room 1|Room 2");
    EXPECT_EQ(Join(exact.lists[3]), "1|2");
    EXPECT_EQ(exact.texts[3], "2");

    const ComboLevels other = FillForQuiz(SampleGames(), "FALL", "Junior", "Chapel", "3");
    EXPECT_EQ(Join(other.lists[0]), "Spring|Fall");
    EXPECT_TRUE(other.lists[1].empty());
    EXPECT_TRUE(other.lists[2].empty());
    EXPECT_TRUE(other.lists[3].empty());
    EXPECT_EQ(other.texts[0], "FALL");

    const ComboLevels noDivision = FillForQuiz(SampleGames(), "Spring", "", "Gym", "Final");
    EXPECT_EQ(noDivision.texts[1], "(none)");
    EXPECT_EQ(Join(noDivision.lists[2]), "Gym");
}

TEST(QuizCascadeTest, LookupIgnoresCaseTakesTheLowestGameAndNoneIsEmpty)
{
    const StoredGames games = SampleGames();
    struct Case { const char* t; const char* d; const char* r; const char* rd; int tdrri; };
    const Case cases[] = {
        {"Fall", "Junior", "Chapel", "3", 6},      {"FALL", "junior", "CHAPEL", "3", 6},
        {"Spring", "(none)", "Gym", "Final", 5},   {"Spring", "", "gym", "final", 5},
        {"Spring", "Senior", "Room 1", "3", -1},   {"Spring", "Open", "Hall", "9", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStoredGame(games, c.t, c.d, c.r, c.rd), c.tdrri) << c.t << "/" << c.d << "/" << c.r;
    EXPECT_EQ(FindStoredGame(StoredGames(), "Fall", "Junior", "Chapel", "3"), -1);
    EXPECT_EQ(DivisionChosen("(None)"), "");
    EXPECT_EQ(DivisionShown(""), "(none)");
}

// ---- export date ranges -----------------------------------------------------------

class ExportRangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        saved = tz != nullptr ? tz : "";
        hadTz = tz != nullptr;
    }
    void TearDown() override
    {
        if (hadTz)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    std::string saved;
    bool hadTz = false;
};

// Yesterday's is that day's midnight at both ends, as a Date Range of the
// one day is: the export widens the end by the day itself.
TEST_F(ExportRangeTest, YesterdayOnTheFirstOfMarchIsTheLastDayOfFebruary)
{
    struct Case { const char* tz; std::int64_t now, midnight; };
    const Case cases[] = {
        // 2025-03-01 12:00 UTC; February has 28 days.
        {"UTC", 1740830400, 1740700800},
        // The same instant is 07:00 on 1 March five hours west.
        {"EST5", 1740830400, 1740718800},
        // 2024-03-01 12:00 UTC: a leap year ends February on the 29th.
        {"UTC", 1709294400, 1709164800},
    };
    for (const Case& c : cases) {
        Zone(c.tz);
        const ExportRange r = ComputeExportRange(ExportDates::Yesterday, c.now, wxDateTime(), wxDateTime());
        EXPECT_EQ(r.start, c.midnight) << c.tz << " " << c.now;
        EXPECT_EQ(r.end, c.midnight) << c.tz << " " << c.now;
    }
}

TEST_F(ExportRangeTest, TodayAllAndADateRange)
{
    Zone("UTC");
    const std::int64_t now = 1740830400;
    const ExportRange today = ComputeExportRange(ExportDates::Today, now, wxDateTime(), wxDateTime());
    EXPECT_EQ(today.start, 1740787200);
    EXPECT_EQ(today.end, 1740787200);
    const ExportRange all = ComputeExportRange(ExportDates::All, now, wxDateTime(), wxDateTime());
    EXPECT_EQ(all.start, 0);
    EXPECT_EQ(all.end, now);

    // Both ends at the calendar day's midnight, even reversed; the export
    // widens the end by a day itself.
    const wxDateTime feb20(20, wxDateTime::Feb, 2025, 15, 30);
    const wxDateTime feb10(10, wxDateTime::Feb, 2025);
    const ExportRange range = ComputeExportRange(ExportDates::Range, now, feb20, feb10);
    EXPECT_EQ(range.start, 1740009600);
    EXPECT_EQ(range.end, 1739145600);
    const ExportRange sameDay = ComputeExportRange(ExportDates::Range, now, feb20, feb20);
    EXPECT_EQ(sameDay.start, sameDay.end);
}

// Today's starts at the first instant of its date, whichever offset the C
// library's last conversion left behind.  In Havana the clocks go back from
// 01:00 to 00:00 on 1 November 2026 and in the Azores on 25 October, so
// that midnight comes twice: converting the day's noon leaves the library
// on the second one, the day before's noon on the first.  In Havana the
// clocks go forward from 00:00 to 01:00 on 8 March 2026: that day starts at
// 01:00, after 23:59:59 on 7 March and before noon.
TEST_F(ExportRangeTest, TodayStartsAtTheFirstInstantOfItsDate)
{
    struct Case { const char* tz; int year, month, day; bool dayBefore; std::int64_t start, next; };
    const Case cases[] = {
        // 04:00 UTC, then 2 November 00:00 at 05:00 UTC, 25 hours on.
        {"America/Havana", 2026, 11, 1, false, 1793505600, 1793595600},
        {"America/Havana", 2026, 11, 1, true, 1793505600, 1793595600},
        // 00:00 UTC, then 26 October 00:00 at 01:00 UTC.
        {"Atlantic/Azores", 2026, 10, 25, false, 1792886400, 1792976400},
        {"Atlantic/Azores", 2026, 10, 25, true, 1792886400, 1792976400},
        // 01:00 at 05:00 UTC, then 9 March 00:00 at 04:00 UTC, 23 hours on.
        {"America/Havana", 2026, 3, 8, false, 1772946000, 1773028800},
    };
    for (const Case& c : cases) {
        Zone(c.tz);
        const std::int64_t now = zv_test::LocalTime(c.year, c.month, c.day, 12);
        zv_test::LocalTime(c.year, c.month, c.day - (c.dayBefore ? 1 : 0), 12);
        const ExportRange today = ComputeExportRange(ExportDates::Today, now, wxDateTime(), wxDateTime());
        const std::string label = std::string(c.tz) + " " + std::to_string(c.month) + "-" + std::to_string(c.day)
                                  + (c.dayBefore ? " after the day before's noon" : " after its noon");
        EXPECT_EQ(today.start, c.start) << label;
        EXPECT_EQ(today.end + 86400, c.next) << label;
    }
    // The skipped midnight's day: a game stamped at noon goes out, one
    // stamped at 23:59:59 the day before does not.
    Zone("America/Havana");
    const std::int64_t noon = zv_test::LocalTime(2026, 3, 8, 12);
    const ExportRange skipped = ComputeExportRange(ExportDates::Today, noon, wxDateTime(), wxDateTime());
    EXPECT_LE(skipped.start, StampLocalTime("2026-03-08-12.00.00"));
    EXPECT_GT(skipped.start, StampLocalTime("2026-03-07-23.59.59"));
}

TEST(ExportFolderTest, TheOldDefaultDriveAndNothingMeanTheHomeFolder)
{
    EXPECT_EQ(ExportStartFolder(""), wxGetHomeDir());
    EXPECT_EQ(ExportStartFolder("C:\\"), wxGetHomeDir());
    EXPECT_EQ(ExportStartFolder("/srv/quiz"), "/srv/quiz");
}

} // namespace
