// The static web site against the standings tests' hand-scored tournament:
// the number of build steps, the files and the finish text, the standings
// pages against the standings exports, each page's fragments, UTF-8 file
// names fetched through our own HTTP server, escaping, and a web root that
// cannot be written.
#include "WebFixture.h"

#include <ctime>

#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LogFile.h"

using namespace website_test;

namespace {

class WebSite : public WebFixture
{
protected:
    // The hand-scored tournament in two statistics: every game, and game 3.
    void TwoStatistics()
    {
        // "Open" counts games 2 to 5; "Senior Div/A" counts only game 3, so one game appears under
        // both statistics.
        AddTournament();
        Statistic("Open", {2, 3, 4, 5});
        Statistic("Senior Div/A", {3});
    }
};

// Converts seconds since the epoch to local "HH:MM", the form the build's finish status uses.
std::string LocalHourMinute(std::int64_t t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    struct tm local {};
    localtime_r(&tt, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

// A scheduled round's time cell: local day name, then month/day/year hour:minute.
std::string DayAndRoundTime(std::int64_t t)
{
    // tm_mon counts from 0 and tm_year from 1900, which is why one and 1900 are added; tm_wday
    // indexes days[] from Sunday.
    const std::time_t tt = static_cast<std::time_t>(t);
    struct tm l {};
    localtime_r(&tt, &l);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d/%02d/%04d %02d:%02d", days[l.tm_wday], l.tm_mon + 1, l.tm_mday,
                  l.tm_year + 1900, l.tm_hour, l.tm_min);
    return text;
}

TEST_F(WebSite, BuildTakesFiveStepsPerStatisticOnePerGameAndFiveMore)
{
    InstalledTemplates();
    TwoStatistics();
    // The flag is set so the test can see that a finished build clears it.
    controller->SetSettingsChanged();

    // Five steps for each of the two statistics, one per game (games 2 to 5, four steps, with game
    // 3 counted once), and five more: 10 + 4 + 5 = 19.
    EXPECT_EQ(Build(), 5 * 2 + 4 + 5);
    EXPECT_EQ(controller->WebStage(), 0);
    EXPECT_FALSE(controller->SettingsChanged());
    // Stage 0 with no pending request means a further step does nothing and returns false.
    EXPECT_FALSE(controller->WebBuildStep());

    for (const char* file :
         {"statindex.html", "open_index.html", "open_teamstandings.html", "open_indstandings.html",
          "senior_div_a_index.html", "senior_div_a_teamstandings.html", "senior_div_a_indstandings.html",
          "hawks_schedule.html", "lions_schedule.html", "eagles_schedule.html", "scoresheet2.html",
          "scoresheet3.html", "scoresheet4.html", "scoresheet5.html"}) {
        EXPECT_TRUE(Exists(root + "/" + file)) << file;
        // Pages are written through a ".tmp" file, and none may be left behind once the build
        // ends.
        EXPECT_FALSE(Exists(root + "/" + file + ".tmp")) << file;
    }
    // The clock counts nanoseconds, so dividing by 1000000000 gives seconds. Because the manual
    // clock does not move during the build, the build time is 0 seconds.
    EXPECT_EQ(TheHeadlessTournamentStatus().StatusText(0),
              "Web built @ " + LocalHourMinute(clock.Now().time_since_epoch().count() / 1000000000)
                  + " Build time: 0 seconds");
    const std::string log = Log();
    EXPECT_NE(log.find("In Idle: Generated Web Page (Divisional ScoreSheet/Schedule Senior Div/A in "),
              std::string::npos);
    EXPECT_NE(log.find("In Idle: Generated Web Pages for ScoreSheets 4 in "), std::string::npos);

    // A second request starts a new build from the beginning.
    EXPECT_EQ(Build(), 5 * 2 + 4 + 5);
}

// A status seam that stalls the clock past the idle dispatcher's slow-step
// limit when a given status text is shown.
class StallingStatus : public TournamentStatus
{
public:
    // The clock is held by reference, so advancing it moves the same clock the controller reads.
    StallingStatus(zv::ManualClock& clock, std::string when) : clock_(clock), when_(std::move(when)) {}
    void SetStatusText(int, const wxString& text) override
    {
        // Six seconds are added only when the exact text is shown, so only the step that shows it
        // looks slow.
        if (toNarrow(text) == when_)
            clock_.Advance(std::chrono::seconds(6));
    }

private:
    zv::ManualClock& clock_;
    std::string when_;
};

TEST_F(WebSite, SlowBuildStepIsLoggedWithTheBuildsProgressRecord)
{
    InstalledTemplates();
    AddTournament();
    Statistic("Open", {2, 3, 4, 5});
    struct Case {
        std::string status;
        std::string record;
    };
    // Each record is the build's stage, substage, score-sheet and statistic counters at the
    // stalled step. Open's team standings is stage 2, substage 3; score sheet 1 is stage 3,
    // substage 0.
    const std::vector<Case> cases = {
        {"Generating Web Page for Team Standings Open",
         "debugWegGenStage=2, debugSubStage=3,debugScoreSheet=0,debugstatname=Open "},
        {"Generating Web Scoresheet 1", "debugWegGenStage=3, debugSubStage=0,debugScoreSheet=1,debugstatname=Open "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The stalling status is installed for one case only and removed afterwards, so later
        // cases and tests use the headless status again.
        StallingStatus status(clock, c.status);
        SetTournamentStatus(&status);
        // Only the log written after this point is checked, so records from earlier cases are not
        // counted.
        const std::string before = Log();
        controller->SetSettingsChanged();
        controller->RequestWebUpdate();
        // While the operator's request is pending every third idle call
        // runs a build step.
        for (int call = 0; call < 300 && controller->WebStage() != 0; ++call)
            controller->OnIdle();
        SetTournamentStatus(nullptr);
        EXPECT_EQ(controller->WebStage(), 0);
        const std::string log = Log().substr(before.size());
        // Exactly one progress record appears, for the single stalled step; the other steps stay
        // under the limit.
        EXPECT_EQ(Occurrences(log, "debugWegGenStage="), 1u) << log;
        EXPECT_NE(log.find(c.record), std::string::npos) << log;
    }
}

TEST_F(WebSite, EmptyRegistriesStillBuildTheIndexAndFinish)
{
    InstalledTemplates();
    // With no statistics and no games, only the five fixed steps run, and they still write the
    // index and log zero score sheets.
    EXPECT_EQ(Build(), 5);
    EXPECT_TRUE(Exists(root + "/statindex.html"));
    EXPECT_NE(Log().find("In Idle: Generated Web Pages for ScoreSheets 0 in "), std::string::npos);
}

// The CSV exports give the numbers the pages must show, row for row.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    // Parses just enough CSV for the exports: quoted fields, doubled quotes, commas and "\n" row
    // ends. A last line without a newline is never added to the rows.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote gives one quote character: "a""b" reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\n') {
            fields.push_back(field);
            rows.push_back(fields);
            fields.clear();
            field.clear();
        } else if (c != '\r' && c != ' ') {
            field += c;
        }
    }
    return rows;
}

std::string Escaped(const std::string& text)
{
    // Pages escape names with htmlEscape, so the expected rows use the same function.
    return htmlEscape(text);
}

TEST_F(WebSite, StandingsPagesShowTheExportedTeamsOrderAndNumbers)
{
    MarkerTemplates();
    TwoStatistics();
    Build();
    const std::string folder = TestFolder() + "/exports-standings";
    Shell("mkdir -p '" + folder + "'");

    ASSERT_TRUE(controller->ExportTeamStats("Open", folder + "/team.csv", 0));
    std::string teamRows;
    for (const auto& f : CsvRows(ReadFile(folder + "/team.csv"))) {
        // Eight fields per team row. The page's average is the eighth field divided by the rounds
        // field with "%3.2f", so 360 over 3 gives "120.00".
        ASSERT_EQ(f.size(), 8u);
        char average[32];
        std::snprintf(average, sizeof average, "%3.2f", std::stod(f[7]) / std::stod(f[2]));
        teamRows += "<tr><td>" + f[0] + "</td><td align=left>" + Escaped(f[1]) + "</td><td>" + f[2] + "</td><td>"
                    + f[3] + "</td><td>" + f[4] + "</td><td>" + f[5] + "</td><td>" + f[6] + "</td><td>" + average
                    + "</td></tr>";
    }
    // The marker template is "<!DIVISIONNAME>\n<!TEAMSTANDINGS>", so the page must be "Open\n"
    // followed exactly by the table.
    EXPECT_EQ(Page("open_teamstandings.html"),
              "Open\n<table><th>Place</th><th>Team Name</th><th>Rounds</th><th>Wins</th><th>Loses</th>"
              "<th>Olympic Pts</th><th>Modified Olympic</th><th>Avg Score</th>"
                  + teamRows + "</table>");

    ASSERT_TRUE(controller->ExportIndividualStats("Open", folder + "/individual.csv", 0));
    const std::string page = Page("open_indstandings.html");
    // Each search starts where the previous row was found, so the rows must appear in the export's
    // order. A row is matched as a prefix because the page may have more cells than the eight
    // compared.
    size_t at = 0;
    for (const auto& f : CsvRows(ReadFile(folder + "/individual.csv"))) {
        ASSERT_GE(f.size(), 8u);
        const std::string row = "<tr><td>" + f[0] + "</td><td align=left>" + Escaped(f[1])
                                + "</td><td align=left>" + Escaped(f[2]) + "</td><td>" + f[3] + "</td><td>" + f[4]
                                + "</td><td>" + f[5] + "</td><td>" + f[6] + "</td><td>" + f[7] + "</td>";
        const size_t found = page.find(row, at);
        EXPECT_NE(found, std::string::npos) << row;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_NE(page.find("<td align=left>Pat &quot;Ace&quot; O&#39;Brien</td>"), std::string::npos)
        << "the quote and apostrophe are escaped";
}

TEST_F(WebSite, StatisticsIndexFillsRowsOfFourSortedByCharacterCode)
{
    MarkerTemplates();
    struct Case {
        std::vector<std::string> listed;
        std::string fragment;
    };
    // In each link the file name is lowercased, with spaces and slashes turned to underscores and
    // &, < and > percent-encoded; the link text is HTML-escaped.
    auto link = [](const std::string& href, const std::string& text) {
        return "<td><a href=\"" + href + "\">" + text + "</a><br></td>";
    };
    // Names are sorted by character code, so "C" comes before "a"; a fifth name opens a second
    // row; an empty list still gives one empty row.
    const std::vector<Case> cases = {
        {{}, "<table><tr></tr></table>"},
        {{"b", "a", "C", "d"},
         "<table><tr>" + link("c_index.html", "C") + link("a_index.html", "a") + link("b_index.html", "b")
             + link("d_index.html", "d") + "</tr></table>"},
        {{"e", "a", "b", "c", "d"},
         "<table><tr>" + link("a_index.html", "a") + link("b_index.html", "b") + link("c_index.html", "c")
             + link("d_index.html", "d") + "</tr><tr>" + link("e_index.html", "e") + "</tr></table>"},
        {{"Senior Div/A", "A&B <x>"},
         "<table><tr>" + link("a%26b_%3Cx%3E_index.html", "A&amp;B &lt;x&gt;")
             + link("senior_div_a_index.html", "Senior Div/A") + "</tr></table>"},
    };
    for (const Case& c : cases) {
        wxArrayString list;
        for (const std::string& name : c.listed)
            list.Add(name);
        theTournamentModel->SetWebStats(list);
        // The index is written directly for each case and overwrites the previous case's page.
        controller->WriteStatIndexPage();
        EXPECT_EQ(Page("statindex.html"), c.fragment);
    }
}

TEST_F(WebSite, DivisionIndexLinksEveryTeamOnceInRowsOfFive)
{
    MarkerTemplates();
    Statistic("Open", {});
    Statistic("Other", {});
    // With no scheduled rounds the division index has its three links and an empty team table.
    controller->WriteDivisionIndexPage("Open");
    EXPECT_EQ(Page("open_index.html"), "Open\nopen_teamstandings.html\nopen_indstandings.html\n"
                                       "open_schedulescoresheet.html\n<table></table>");

    // Statistic names in a round match case-insensitively, so "open" and "OPEN" count toward Open.
    // Round 3 in Room 2 lists only "Other", so its teams stay off the page.
    Schedule(1000, "Room 1", "1", {"Gulls", "Ants", "Bees"}, {"open"});
    Schedule(2000, "Room 1", "2", {"Ants", "crows", "Doves"}, {"Other", "OPEN"});
    Schedule(3000, "Room 2", "2", {"Elks", "Finches", "ANTS"}, {"Open"});
    Schedule(4000, "Room 2", "3", {"Moles", "Newts", "Owls"}, {"Other"});
    controller->WriteDivisionIndexPage("Open");
    auto link = [](const std::string& name) {
        std::string file = name;
        for (char& c : file)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The schedule file of a team is its name lowercased; the link text keeps the name as
        // scheduled.
        return "<td><a href=\"" + file + "_schedule.html\" align=center>" + name + "</a></td>";
    };
    // "ANTS" and "Ants" twice sort together; the last of the run stays.
    EXPECT_EQ(Page("open_index.html"),
              "Open\nopen_teamstandings.html\nopen_indstandings.html\nopen_schedulescoresheet.html\n<table><tr>"
                  + link("Ants") + link("Bees") + link("Doves") + link("Elks") + link("Finches") + "</tr><tr>"
                  + link("Gulls") + link("crows") + "</table>");
}

TEST_F(WebSite, SchedulePagesListGamesByTimeThenRoundsStillToCome)
{
    MarkerTemplates();
    AddTournament();
    Statistic("Open", {2, 3, 4});
    controller->CalculateStatistic("Open");
    // The clock gives nanoseconds; dividing gives seconds, the unit of quiz and schedule times.
    const std::int64_t now = clock.Now().time_since_epoch().count() / 1000000000;
    // Game 4 two days ago, game 3 exactly seven days ago, game 2 older.
    TDRRInfo::Find(4)->SetQuizTime(now - 2 * 86400);
    // Exactly 604800 seconds ago still shows as weekday and time; game 2, one second older, gets
    // the full date.
    TDRRInfo::Find(3)->SetQuizTime(now - 604800);
    TDRRInfo::Find(2)->SetQuizTime(now - 604801);
    // Round 2 in Room 1 was played (any case); the others are to come.
    Schedule(now - 604800, "ROOM 1", "round 2", {"Hawks", "Lions"}, {"Open"});
    Schedule(now + 3600, "Room 9", "Round 5", {"Hawks", "Newts"}, {"Open"});
    Schedule(now + 7200, "Room 8", "Round 6", {"Newts", "Lions"}, {"Open"});
    // One schedule page is written per team in the statistic's games and rounds.
    controller->WriteSchedulePages("Open");

    auto when = [](std::int64_t t, bool withDate) {
        const std::time_t tt = static_cast<std::time_t>(t);
        struct tm l {};
        localtime_r(&tt, &l);
        static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        char text[64];
        if (withDate)
            std::snprintf(text, sizeof text, "%s %02d/%02d/%04d %02d:%02d", days[l.tm_wday], l.tm_mon + 1,
                          l.tm_mday, l.tm_year + 1900, l.tm_hour, l.tm_min);
        else
            std::snprintf(text, sizeof text, "%s %02d:%02d", days[l.tm_wday], l.tm_hour, l.tm_min);
        return std::string(text);
    };
    // Rounds still to come always use the full-date form, however close they are.
    const auto toCome = DayAndRoundTime;
    // Game 2 had three teams, so every row gets the third team's cells.
    const std::string head = "<table border=1><th>Round</th><th>Time</th><th>Room</th><th>Team #1</th><th>Score</th>"
                             "<th>Team #2</th><th>Score</th><th>Team #3 </th > <th>Score</th>";
    // Played games come first, oldest first, each linked to its score sheet. Round 5 then ends the
    // table without third-team cells, and Round 6 is absent because Hawks do not play in it.
    EXPECT_EQ(Page("hawks_schedule.html"),
              "Open\nHawks\n" + head + "<tr><td>Round 1</td><td><a href=\"scoresheet2.html\">" + when(now - 604801, true)
                  + "</a></td><td>Room 1</td><td>Hawks</td><td>20</td><td>Lions</td><td>40</td><td>Eagles</td>"
                    "<td>120</td></tr>"
                  + "<tr><td>Round 2</td><td><a href=\"scoresheet3.html\">" + when(now - 604800, false)
                  + "</a></td><td>Room 1</td><td>Hawks</td><td>100</td><td>Lions</td><td>20</td>"
                    "<td>&nbsp;</td><td>&nbsp;</td></tr>"
                  + "<tr><td>Round 3</td><td><a href=\"scoresheet4.html\">" + when(now - 2 * 86400, false)
                  + "</a></td><td>Room 1</td><td>Lions</td><td>80</td><td>Hawks</td><td>100</td>"
                    "<td>&nbsp;</td><td>&nbsp;</td></tr>"
                  + "<tr><td>Round 5</td><td>" + toCome(now + 3600)
                  + "</td><td>Room 9</td><td>Hawks</td><td>Not Yet</td><td>Newts</td><td>Not Yet</td></tr>\n"
                    "</table>");

    // A team only scheduled: the header and its "Not Yet" rows.
    EXPECT_EQ(Page("newts_schedule.html"),
              "Open\nNewts\n" + head + "<tr><td>Round 5</td><td>" + toCome(now + 3600)
                  + "</td><td>Room 9</td><td>Hawks</td><td>Not Yet</td><td>Newts</td><td>Not Yet</td></tr>\n"
                  + "<tr><td>Round 6</td><td>" + toCome(now + 7200)
                  + "</td><td>Room 8</td><td>Newts</td><td>Not Yet</td><td>Lions</td><td>Not Yet</td></tr>\n"
                    "</table>");

    // A statistic that is not registered gives no pages.
    Shell("rm -f '" + root + "'/*_schedule.html");
    // No page is written for an unregistered statistic, not even for teams that exist elsewhere.
    controller->WriteSchedulePages("Nobody");
    EXPECT_FALSE(Exists(root + "/hawks_schedule.html"));
}

TEST_F(WebSite, SchedulePagesListOneRoundPerTimeAndARoundAtTimeZeroOnlyWhenAlone)
{
    MarkerTemplates();
    AddTournament();
    Statistic("Open", {2, 3, 4});
    controller->CalculateStatistic("Open");
    const std::int64_t now = clock.Now().time_since_epoch().count() / 1000000000;
    TDRRInfo::Find(3)->SetQuizTime(now - 604800);
    Schedule(now - 604800, "ROOM 1", "round 2", {"Hawks", "Lions"}, {"Open"});   // played
    // Team names match case-insensitively, so "hawks" and "HAWKS" are both the Hawks page's team.
    Schedule(now + 3600, "Room 9", "Round 5", {"hawks", "Newts"}, {"Open"});
    Schedule(now + 3600, "Room 7", "Round 7", {"HAWKS", "Lions"}, {"Open"});     // Hawks' tie: added later
    // A round at time zero is left off the page of a team that has other rounds.
    Schedule(0, "Room 6", "Round 0", {"Hawks", "Newts"}, {"Open"});              // passed over
    // Owls' two rounds are both at time zero; only Round 9, the one added first, is listed for
    // Owls and Doves.
    Schedule(0, "Room 4", "Round 9", {"Owls", "Doves"}, {"Open"});
    Schedule(0, "Room 3", "Round 8", {"owls", "Doves"}, {"Open"});
    Schedule(now + 7200, "Room 8", "Round 6", {"Newts", "lions"}, {"Open"});
    controller->WriteSchedulePages("Open");

    // Builds a to-come row: full-date time, then each team with "Not Yet"; the row ends with a
    // newline.
    auto row = [](const std::string& round, std::int64_t t, const std::string& room,
                  const std::vector<std::string>& teams) {
        std::string text = "<tr><td>" + round + "</td><td>" + DayAndRoundTime(t) + "</td><td>" + room + "</td>";
        for (const std::string& team : teams)
            text += "<td>" + team + "</td><td>Not Yet</td>";
        return text + "</tr>\n";
    };
    const std::string head = "<table border=1><th>Round</th><th>Time</th><th>Room</th><th>Team #1</th><th>Score</th>"
                             "<th>Team #2</th><th>Score</th><th>Team #3 </th > <th>Score</th>";
    struct Case {
        std::string page;
        std::string team;
        std::string toCome;
    };
    const std::vector<Case> cases = {
        {"hawks_schedule.html", "Hawks", row("Round 5", now + 3600, "Room 9", {"hawks", "Newts"})},
        {"lions_schedule.html", "Lions",
         row("Round 7", now + 3600, "Room 7", {"HAWKS", "Lions"})
             + row("Round 6", now + 7200, "Room 8", {"Newts", "lions"})},
        {"newts_schedule.html", "Newts",
         row("Round 5", now + 3600, "Room 9", {"hawks", "Newts"})
             + row("Round 6", now + 7200, "Room 8", {"Newts", "lions"})},
        {"owls_schedule.html", "Owls", row("Round 9", 0, "Room 4", {"Owls", "Doves"})},
        {"doves_schedule.html", "Doves", row("Round 9", 0, "Room 4", {"Owls", "Doves"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string page = Page(c.page);
        // The games come first; the rounds still to come close the table.
        const std::string end = c.toCome + "</table>";
        // Only the page's start and end are compared. Equal "Not Yet" counts prove that no further
        // to-come row sits in between.
        ASSERT_GE(page.size(), end.size());
        EXPECT_EQ(page.substr(page.size() - end.size()), end) << page;
        EXPECT_EQ(Occurrences(page, "Not Yet"), Occurrences(c.toCome, "Not Yet")) << page;
        const std::string start = "Open\n" + c.team + "\n" + head;
        EXPECT_EQ(page.substr(0, start.size()), start);
    }
}

TEST_F(WebSite, ScoreSheetPageReplaysTheGameAndAnIgnoredGameIsEmpty)
{
    MarkerTemplates();
    AddTournament();
    Statistic("Open", {2, 3, 4, 5});
    controller->CalculateStatistic("Open");
    ASSERT_NE(TDRRInfo::At(0), nullptr);
    const int tdrri = TDRRInfo::At(0)->GetTdrri();
    // The live model's team name is recorded so the check below can show that replaying a game for
    // its page leaves it untouched.
    const std::string before = theModel ? toNarrow(theModel->GetTeamName(0)) : "";

    // The argument is an index into the game registry, while the page's file name uses the game's
    // tdrri.
    EXPECT_TRUE(controller->WriteScoreSheetPage(0));
    const std::string page = Page("scoresheet" + std::to_string(tdrri) + ".html");
    EXPECT_EQ(page.find("Spring Meet\nOpen\nRoom 1\n"), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("<a href=\"/\">Audio</a>\n<table><caption><h2><a href=\"/audio/" + std::to_string(tdrri)
                        + ".wav\">Open Room 1 Round "),
              std::string::npos);
    EXPECT_NE(page.find("<td>OT</td><td>Score</td><td>Correct</td><td>Error</td><td>Foul</td></tr>"),
              std::string::npos);
    // Each quizzer row: seat, name, 21 mark cells and four totals.
    EXPECT_NE(page.find("<tr><td>1</td><td align=left>Pat &quot;Ace&quot; O&#39;Brien</td>"), std::string::npos);
    // Every quizzer-name header is matched by one running-score row.
    EXPECT_EQ(Occurrences(page, "<td colspan=2>Running Score</td>"), Occurrences(page, "QuizzerName"));
    if (theModel) {
        EXPECT_EQ(toNarrow(theModel->GetTeamName(0)), before) << "the live quiz stays as it was";
    }

    // No game at the index.
    EXPECT_FALSE(controller->WriteScoreSheetPage(99));
    EXPECT_FALSE(controller->WriteScoreSheetPage(-1));

    // A game marked ignored still gets a page, but only the marker template's header lines, with
    // no table.
    model_test::RunSql(dbPath, "update games set ignore='y' where tdrri=" + std::to_string(tdrri));
    EXPECT_TRUE(controller->WriteScoreSheetPage(0));
    EXPECT_EQ(Page("scoresheet" + std::to_string(tdrri) + ".html"),
              "Spring Meet\nOpen\nRoom 1\n" + toNarrow(TDRRInfo::At(0)->GetRound()) + "\n<a href=\"/\">Audio</a>\n");
}

TEST_F(WebSite, OvertimeAnswersShowInColumnTwentyOneWithACorrectOneAsC)
{
    MarkerTemplates();
    // Question 1 names the teams and seats, questions 1 to 20 carry no answer, and question 21,
    // the overtime, has a correct answer for team 0.
    AddGame(7, "Round 7");
    AddEvent(7, 1, "Hawks", 0, 0, "TN");
    AddEvent(7, 1, "Hal", 0, 0, "QN");
    AddEvent(7, 1, "Lions", 1, 1, "TN");
    AddEvent(7, 1, "Lou", 1, 0, "QN");
    for (int q = 1; q <= 20; ++q)
        AddEvent(7, q, "", 0, 0, "NJ");
    AddEvent(7, 21, "", 0, 0, "TC");
    // Registered with tdrri 7, so its page is scoresheet7.html.
    TDRRInfo::Add(new TDRRInfo("Spring Meet", "Open", "Room 1", "Round 7", "", 7));
    EXPECT_TRUE(controller->WriteScoreSheetPage(0));
    const std::string page = Page("scoresheet7.html");
    const std::string hal = "<tr><td>1</td><td align=left>Hal</td>";
    const size_t row = page.find(hal);
    ASSERT_NE(row, std::string::npos) << page;
    // Twenty empty question cells, then the overtime column.
    std::string expected = hal;
    for (int q = 1; q <= 20; ++q)
        expected += "<td>&nbsp;</td>";
    expected += "<td>C</td>";
    // Hal's row must have exactly twenty empty cells before the overtime cell.
    EXPECT_EQ(page.substr(row, expected.size()), expected);
}

TEST_F(WebSite, UnicodeTeamPageIsFetchedThroughItsOwnLinkFromTheServer)
{
    InstalledTemplates();
    // Stored text is Windows-1252: "Équipe Zoë".
    AddQuiz(2, "Round 1", {{"\xC9quipe Zo\xEB", {"Anna"}}, {"Hawks", {"Hal"}}}, {"0 0 TC"});
    Statistic("Open", {2});
    Build();

    // The file name is the UTF-8 form of the name, lowercased, and the index links to it through
    // its percent-encoded bytes.
    const std::string file = "\xC3\xA9quipe_zo\xC3\xAB_schedule.html";
    ASSERT_TRUE(Exists(root + "/" + file));
    const std::string index = Page("open_index.html");
    const std::string href = "%C3%A9quipe_zo%C3%AB_schedule.html";
    EXPECT_NE(index.find("<a href=\"" + href + "\" align=center>\xC3\x89quipe Zo\xC3\xAB</a>"), std::string::npos);

    HttpServer server;
    HttpServerTimings t;
    // No start delay and a 100 ms pass timeout keep the server quick to start and stop in the
    // test.
    t.startDelayMs = 0;
    t.passTimeoutMs = 100;
    server.setTimings(t);
    server.setBindAddress("127.0.0.1");
    server.setDocumentRoot(root);
    // Port 0 lets the system choose a free port, which listeningPort() then reports.
    ASSERT_TRUE(server.start(0));
    ASSERT_TRUE(server.waitUntilListening(5000));
    const std::string answer = httptest::Get(server.listeningPort(), "/" + href);
    // The server is stopped before the checks, so a failed check does not leave it running.
    server.stop();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer.substr(0, 200);
    // The body served for the encoded link must be the file's bytes exactly.
    EXPECT_EQ(httptest::Body(answer), Page(file));
    EXPECT_NE(httptest::Body(answer).find("<h1>\xC3\x89quipe Zo\xC3\xAB</h1>"), std::string::npos);
}

TEST_F(WebSite, MarkupInANameIsEscapedOnEveryPageAndItsLinkEncoded)
{
    InstalledTemplates();
    const std::string name = "<b>&\"x\"";
    AddQuiz(2, "Round 1", {{name, {"<i>Q</i>"}}, {"Hawks", {"Hal"}}}, {"0 0 TC"});
    Statistic("Open", {2});
    wxArrayString listed;
    listed.Add("Open");
    theTournamentModel->SetWebStats(listed);
    Build();

    const std::string escaped = "&lt;b&gt;&amp;&quot;x&quot;";
    // On disk the file name keeps the raw characters; only the link is percent-encoded.
    const std::string file = name + "_schedule.html";
    ASSERT_TRUE(Exists(root + "/" + file));
    for (const std::string& page : std::vector<std::string>{"open_index.html", "open_teamstandings.html",
                                                           "open_indstandings.html", "scoresheet2.html", file}) {
        const std::string text = Page(page);
        // Neither the raw team name nor the quizzer's "<i>" may appear unescaped on any page.
        EXPECT_EQ(text.find(name), std::string::npos) << page;
        EXPECT_NE(text.find(escaped), std::string::npos) << page;
        EXPECT_EQ(text.find("<i>"), std::string::npos) << page;
    }
    EXPECT_NE(Page("open_index.html").find("<a href=\"%3Cb%3E%26%22x%22_schedule.html\""), std::string::npos);
}

TEST_F(WebSite, UnwritablePagesAreLoggedEachAndTheBuildStillEnds)
{
    InstalledTemplates();
    TwoStatistics();
    // Templates readable, pages not: a folder in the way of each page's
    // temporary file stops even root.
    const std::vector<std::string> pages = {"statindex.html", "open_index.html", "senior_div_a_indstandings.html",
                                            "hawks_schedule.html", "scoresheet2.html"};
    // A directory named like each page's temporary file makes opening it fail with EISDIR,
    // whatever the process's rights.
    for (const std::string& page : pages)
        Shell("mkdir -p '" + root + "/" + page + ".tmp'");
    const std::string before = Log();

    // The first score sheet that cannot be opened ends that stage.
    EXPECT_EQ(Build(), 5 * 2 + 5);
    EXPECT_EQ(controller->WebStage(), 0);
    const std::string log = Log().substr(before.size());
    // Each blocked page is logged with its path and the EISDIR number.
    for (const std::string& page : pages)
        EXPECT_NE(log.find("Unable to open file " + root + "/" + page + "\n" + std::to_string(EISDIR) + " "),
                  std::string::npos)
            << page;
}

TEST_F(WebSite, MissingTemplatesWriteNoPageKeepTheOldOneAndAreLoggedOncePerBuild)
{
    AddTournament();
    Statistic("Open", {2});
    // A web root without templates, holding a page of an earlier build.
    WriteText(root + "/open_teamstandings.html", "earlier");
    const std::string before = Log();
    Build();
    // Three direct ticker-tape writes between the two builds add no further log line, so each
    // template's count stays at one per build.
    for (int i = 0; i < 3; ++i)
        controller->WriteTickerTapePage();
    Build();

    EXPECT_EQ(Page("open_teamstandings.html"), "earlier");
    for (const char* page : {"statindex.html", "open_index.html", "open_indstandings.html", "scoresheet2.html",
                             "tickertape.html"})
        EXPECT_FALSE(Exists(root + "/" + page)) << page;
    const std::string log = Log().substr(before.size());
    for (const char* name : {"statindex.html", "teamstandings.html", "scoresheet.html", "tickertape.html"})
        EXPECT_EQ(Occurrences(log, "Web page template " + root + "/templates/" + name + " cannot be read"), 2u)
            << name;
    // A missing template is reported by its own line, never as a file-opening error.
    EXPECT_EQ(Occurrences(log, "Error opening file"), 0u);
    const std::string status = TheHeadlessTournamentStatus().StatusText(0).utf8_string();
    // The status reports the incomplete build and names the missing statindex template.
    EXPECT_EQ(status.rfind("Some web pages not written @ ", 0), 0u) << status;
    EXPECT_NE(status.find("template " + root + "/templates/statindex.html missing"), std::string::npos) << status;

    // With its template back the page is written, and the status is the usual one.
    InstalledTemplates();
    // Once the templates are back, a build writes the page over the earlier one and the status
    // returns to the usual "Web built" form.
    Build();
    EXPECT_NE(Page("open_teamstandings.html").find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_EQ(TheHeadlessTournamentStatus().StatusText(0).utf8_string().rfind("Web built @ ", 0), 0u);
}

} // namespace
