// Importing and loading schedule files: round times in local time, updates
// by time and room, the rotation of "namesched.src" and "namesched.prev",
// the purge of dropped rounds, a cancelled load, an unreadable file, and the
// test tournament's schedule file.
#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "ImportsFixture.h"
#include "StationMessages.h"
#include "StationUtils.h"

using namespace imports_test;

namespace {

class Schedules : public ImportsFixture {};

// Puts each field in double quotes, joins them with commas and ends with CRLF. For example, {"a",
// "b"} gives "a","b" then CRLF. Quotes inside a field are not escaped.
std::string Quoted(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + ("\"" + fields[i] + "\"");
    return line + "\r\n";
}

// Snapshots every loaded round of one tournament, walking the indexes until At returns null.
std::vector<ScheduleInfo::Fields> RoundsOf(const std::string& tournament)
{
    std::vector<ScheduleInfo::Fields> rounds;
    for (int i = 0; ScheduleInfo* s = ScheduleInfo::At(i); ++i)
        if (s->GetTournament() == tournament)
            rounds.push_back(s->Snapshot());
    return rounds;
}

// Converts to narrow strings so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> Texts(const wxArrayString& names)
{
    std::vector<std::string> texts;
    for (const wxString& n : names)
        texts.push_back(toNarrow(n));
    return texts;
}

// Header, name lines, four schedule lines of which the last updates the
// first (same minute, room in other letters), and a date without seconds.
const std::string kHeader = "Time,Tournament,Division,Room,Round,Team 1,Team 2,Team 3,QM,CJ,SK,Statistics\r\n";
// Name lines have two fields, a team and a quizzer.
const std::string kNames = Quoted({"Eagles", "Quizzer One"}) + Quoted({"Hawks", "Quizzer Two"});
const std::string kRoundA = Quoted({"2024-03-02-09:30:45.000000", "Sched Cup", "Senior", "Room 1", "Round 1",
                                    "Eagles", "Hawks", "Owls", "QM A", "CJ A", "SK A", "Prelims"});
const std::string kRoundB = Quoted({"2024-03-02-10:00:00.000000", "Sched Cup", "Senior", "Room 2", "Round 2",
                                    "Crows", "Owls", "", "QM B", "CJ B", "SK B", "Prelims"});
// Fills fields 11 through 49, with text only at 11, 13, 48 and 49. The expected statistics First,
// Second, Last show that empty fields are left out and field 49 is not taken.
std::string RoundC()
{
    std::vector<std::string> fields = {"2024-03-02-10:30:00.000000", "Sched Cup", "Junior", "Room 1", "Round 3",
                                       "Eagles", "Crows", "", "QM C", "CJ C", "SK C"};
    for (int i = 11; i <= 49; ++i)
        fields.push_back(i == 11 ? "First" : i == 13 ? "Second" : i == 48 ? "Last" : i == 49 ? "Ignored" : "");
    return Quoted(fields);
}
// Same minute as round A and the same room in other letters, so it updates A rather than adding a
// round. Its statistics are fields 11 and 13, with the empty field 12 dropped.
const std::string kUpdateA = Quoted({"2024-03-02-09:30:12.000000", "Sched Cup", "Senior", "ROOM 1", "Round 1b",
                                     "Hawks", "Eagles", "", "QM D", "CJ D", "SK D", "Finals", "", "Prelims"});
const std::string kShortDate = Quoted({"2024-03-02-09:30", "Sched Cup", "Senior", "Room 9", "Round 9", "Eagles",
                                       "Hawks", "", "QM", "CJ", "SK", "Prelims"});

TEST_F(Schedules, ImportKeepsLocalMinutesUpdatesByTimeAndRoomAndPurgesDroppedRounds)
{
    const std::string first =
        WriteTestFile("first.src", kHeader + kNames + kRoundA + kRoundB + RoundC() + kUpdateA + kShortDate);
    // The file has eight lines: header, two name lines and five schedule lines.
    ASSERT_TRUE(controller->ImportSchedules(first));

    const auto rounds = RoundsOf("Sched Cup");
    // Three rounds: A (updated), B and C. The line with the short date is skipped.
    ASSERT_EQ(rounds.size(), 3u);
    // Central European winter time is one hour ahead of UTC.
    ScheduleInfo* a = ScheduleInfo::Find(Utc(2024, 3, 2, 8, 30), "room 1");
    ASSERT_NE(a, nullptr);
    const ScheduleInfo::Fields fa = a->Snapshot();
    // The room keeps its first spelling, while the other fields take the update's values.
    EXPECT_EQ(fa.room, "Room 1");
    EXPECT_EQ(fa.round, "Round 1b");
    EXPECT_EQ(fa.teams[0], "Hawks");
    EXPECT_EQ(fa.teams[1], "Eagles");
    EXPECT_EQ(fa.teams[2], "");
    EXPECT_EQ(fa.quizmaster + "/" + fa.contentJudge + "/" + fa.scorekeeper, "QM D/CJ D/SK D");
    EXPECT_EQ(Texts(fa.stats), (std::vector<std::string>{"Finals", "Prelims"}));
    // After a complete import no round is left marked.
    EXPECT_FALSE(fa.marked);

    ScheduleInfo* b = ScheduleInfo::Find(Utc(2024, 3, 2, 9, 0), "Room 2");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTeam(2), "");
    ScheduleInfo* c = ScheduleInfo::Find(Utc(2024, 3, 2, 9, 30), "Room 1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Texts(c->GetStats()), (std::vector<std::string>{"First", "Second", "Last"}));
    EXPECT_EQ(prompt.titles.back(), "Loading Schedules");
    // The message names the copy in the data folder, not the source path: the file is copied there
    // and loaded from the copy. 8/8 counts all eight lines, the header included.
    EXPECT_EQ(prompt.last, "Loading Schedules from " + toNarrow(GetDataFolder()) + "namesched.src (8/8)");

    // The second file drops round B; importing it twice changes nothing more.
    const std::string secondText = kHeader + kNames + kRoundA + RoundC() + kUpdateA;
    const std::string second = WriteTestFile("second.src", secondText);
    ASSERT_TRUE(controller->ImportSchedules(second));
    // Importing the same file a second time must leave the rounds as the first import did.
    ASSERT_TRUE(controller->ImportSchedules(second));
    EXPECT_EQ(RoundsOf("Sched Cup").size(), 2u);
    EXPECT_EQ(ScheduleInfo::Find(Utc(2024, 3, 2, 9, 0), "Room 2"), nullptr);
    // The pointer equals `a`, so round A is the same object and was not rebuilt.
    EXPECT_EQ(ScheduleInfo::Find(Utc(2024, 3, 2, 8, 30), "Room 1"), a);
    // namesched.src always holds the text of the latest import.
    EXPECT_EQ(ReadFile(toNarrow(GetDataFolder()) + "namesched.src"), secondText);

    ASSERT_TRUE(controller->ImportSchedules(first));
    // The import moves the copy it replaces to namesched.prev.
    EXPECT_EQ(ReadFile(toNarrow(GetDataFolder()) + "namesched.prev"), secondText);
    // Round B is back, since the first file lists it again.
    EXPECT_EQ(RoundsOf("Sched Cup").size(), 3u);
}

TEST_F(Schedules, CancelledLoadIsLoggedAndKeepsTheRounds)
{
    const std::string before = WriteTestFile("before.src", kHeader + kRoundA + kRoundB);
    ASSERT_TRUE(controller->ImportSchedules(before));
    const std::string after = WriteTestFile("after.src", kHeader + kNames + RoundC());

    // cancelAt is compared against the running count of updates, so the count is reset to make the
    // cancel fall on this import's second update.
    prompt.updates = 0;
    prompt.cancelAt = 2;
    EXPECT_FALSE(controller->ImportSchedules(after));
    EXPECT_NE(Log().find("Invalid/bad load of schedule file 2 4"), std::string::npos);
    // The new file is in place; the old rounds stay (marked) until a
    // complete import.
    EXPECT_EQ(ReadFile(toNarrow(GetDataFolder()) + "namesched.src"), ReadFile(after));
    // The rounds from before.src survive the cancel, and round C of the new file is not loaded.
    EXPECT_NE(ScheduleInfo::Find(Utc(2024, 3, 2, 8, 30), "Room 1"), nullptr);
    EXPECT_NE(ScheduleInfo::Find(Utc(2024, 3, 2, 9, 0), "Room 2"), nullptr);
    EXPECT_EQ(ScheduleInfo::Find(Utc(2024, 3, 2, 9, 30), "Room 1"), nullptr);

    prompt.cancelAt = -1;
    ASSERT_TRUE(controller->ImportSchedules(after));
    // A complete load purges the rounds the new file does not list, leaving only round C.
    EXPECT_EQ(RoundsOf("Sched Cup").size(), 1u);
}

TEST_F(Schedules, UnreadableFileChangesNothing)
{
    const std::string first = WriteTestFile("one.src", kHeader + kRoundA);
    const std::string second = WriteTestFile("two.src", kHeader + kRoundA + kRoundB);
    ASSERT_TRUE(controller->ImportSchedules(first));
    ASSERT_TRUE(controller->ImportSchedules(second));
    const std::string folder = toNarrow(GetDataFolder());
    const std::string src = ReadFile(folder + "namesched.src");
    const std::string prev = ReadFile(folder + "namesched.prev");

    const std::string directory = model_test::TestFolder() + "/schedule-folder.src";
    mkdir(directory.c_str(), 0755);
    // A directory and a missing path both fail the same way. The copies stay unchanged, and the
    // two rounds stay loaded and unmarked, so the failure comes before any marking.
    for (const std::string& path : {directory, model_test::TestFolder() + "/missing.src"}) {
        EXPECT_FALSE(controller->ImportSchedules(path)) << path;
        EXPECT_EQ(ReadFile(folder + "namesched.src"), src) << path;
        EXPECT_EQ(ReadFile(folder + "namesched.prev"), prev) << path;
        const auto rounds = RoundsOf("Sched Cup");
        EXPECT_EQ(rounds.size(), 2u) << path;
        for (const auto& round : rounds)
            EXPECT_FALSE(round.marked) << path;
    }
    // Loading from the directory reads no rounds.
    EXPECT_EQ(controller->LoadSchedules(directory), 0);
}

TEST_F(Schedules, LoadSaysHowManyRoundsItReadAndHowManyLinesItSkipped)
{
    // Name lines and a blank line are part of the format; the date without
    // seconds is the one line skipped.
    const std::string path = WriteTestFile("counted.src", kNames + kRoundA + "\r\n" + kShortDate + kRoundB);
    ASSERT_TRUE(controller->ImportSchedules(path));
    // No header is needed. Rounds A and B are read, and only the short date counts as skipped.
    EXPECT_EQ(controller->LastScheduleLoad().rounds, 2);
    EXPECT_EQ(controller->LastScheduleLoad().skipped, 1);
    // Status field 3 gets the same summary the log gets.
    EXPECT_EQ(status.field3.back(), "Schedule: rounds read 2, lines skipped 1");
    EXPECT_NE(Log().find("Schedule: rounds read 2, lines skipped 1 from " + toNarrow(GetDataFolder()) + "namesched.src"),
              std::string::npos);
    // A successful import leaves no failure text.
    EXPECT_EQ(controller->ScheduleImportFailure(), "");

    // A failed import says why, for the operator's box.
    EXPECT_FALSE(controller->ImportSchedules(model_test::TestFolder() + "/no-such.src"));
    // The failure text carries the system's own reason for the missing file.
    EXPECT_NE(controller->ScheduleImportFailure().find("The schedule file cannot be read:"), wxString::npos);
    EXPECT_NE(controller->ScheduleImportFailure().find("No such file or directory"), wxString::npos);
}

TEST_F(Schedules, StampsThatAreNoCalendarTimeAreSkippedAndTheStationAgrees)
{
    // Each line's room names its case.  The fixture's zone moves its clocks
    // from 2:00 to 3:00 on 29 March 2026.
    const struct {
        const char* stamp;
        const char* room;
        bool loaded;
    } cases[] = {
        {"2026-13-01-09:00:00.000000", "month 13", false},
        {"2026-13-45-09:00:00.000000", "month 13 day 45", false},
        {"2026-01-45-09:00:00.000000", "day 45", false},
        {"2026-01-02-25:00:00.000000", "hour 25", false},
        {"2026-01-02-09:60:00.000000", "minute 60", false},
        {"2026-04-31-09:00:00.000000", "31 April", false},
        {"2027-02-29-09:00:00.000000", "29 February 2027", false},
        {"2028-02-29-09:00:00.000000", "29 February 2028", true},
        {"2026-03-29-02:30:00.000000", "spring-forward hour", true},
        {"2026-03-14-09:00:00.000000", "plain", true},
    };
    std::string text = kNames;
    int skipped = 0;
    for (const auto& c : cases) {
        text += Quoted({c.stamp, "Stamp Cup", "Senior", c.room, "1", "Eagles", "Hawks", "", "QM", "CJ", "SK", "Prelims"});
        // Seven of the ten stamps are no calendar time, so seven lines must be skipped.
        skipped += c.loaded ? 0 : 1;
    }
    ASSERT_TRUE(controller->ImportSchedules(WriteTestFile("stamps.src", text)));
    EXPECT_EQ(controller->LastScheduleLoad().skipped, skipped);
    EXPECT_EQ(controller->LastScheduleLoad().rounds, 3);

    // Maps each Stamp Cup round's room to its UTC time, so rounds can be looked up by the case
    // name in their room.
    auto roundsByRoom = [] {
        std::map<std::string, int64_t> rooms;
        for (const auto& round : RoundsOf("Stamp Cup"))
            rooms[toNarrow(round.room)] = round.roundTime;
        return rooms;
    };
    const std::map<std::string, int64_t> server = roundsByRoom();
    for (const auto& c : cases)
        EXPECT_EQ(server.count(c.room), c.loaded ? 1u : 0u) << c.room;
    // 09:00 local in winter is 08:00 UTC.
    EXPECT_EQ(server.at("29 February 2028"), Utc(2028, 2, 29, 8, 0));
    EXPECT_EQ(server.at("plain"), Utc(2026, 3, 14, 8, 0));
    // 2:30 does not exist that night: read as winter or as summer time.
    EXPECT_GE(server.at("spring-forward hour"), Utc(2026, 3, 29, 0, 30));
    EXPECT_LE(server.at("spring-forward hour"), Utc(2026, 3, 29, 1, 30));

    // The station's reader, handed the same lines, finds the same rounds.
    ScheduleInfo::MarkAll();
    ScheduleInfo::PurgeMarked();
    ASSERT_TRUE(RoundsOf("Stamp Cup").empty());
    // The station reads namelist.0, so the same text is written there byte for byte.
    std::ofstream(toNarrow(GetDataFolder()) + "namelist.0", std::ios::binary | std::ios::trunc) << text;
    GenericModel station(uploader);
    std::string digest;
    ASSERT_TRUE(ImportNameListFile(station, digest));
    // Same rooms with the same times, so both readers skip and convert alike.
    EXPECT_EQ(roundsByRoom(), server);
}

TEST_F(Schedules, TestTournamentPairsEveryTwoTeamsOnceAndNoTeamTwiceInARound)
{
    controller->GenerateTestTournament();
    std::istringstream file(ReadFile(toNarrow(GetDataFolder()) + "namesched.src"));
    std::vector<std::string> lines;
    // Each line ends in CR before getline's newline, which the test strips.
    for (std::string line; std::getline(file, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 500u + 4950u);
    EXPECT_EQ(lines[0], "\"Team 0\",\"Quizzer 0-0\"");
    EXPECT_EQ(lines[499], "\"Team 99\",\"Quizzer 99-4\"");
    EXPECT_EQ(lines[500], "\"2006-06-01-08:00:00.000000\",\"TestTournament 2006\",\"BigDivision\",\"Room 0\","
                          "\"Round 0\",\"Team 0\",\"Team 1\",\"\",\"QM 0\",\"CJ 0\",\"SK 0\",\"Prelims\"");

    std::set<std::pair<int, int>> pairs;
    std::map<std::string, std::set<std::string>> teamsOfRound;
    std::map<std::string, std::string> timeOfRound;
    for (size_t i = 500; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(GetCsvField(line, 1, ',', '"'), "TestTournament 2006");
        EXPECT_EQ(GetCsvField(line, 2, ',', '"'), "BigDivision");
        EXPECT_EQ(GetCsvField(line, 7, ',', '"'), "");
        EXPECT_EQ(GetCsvField(line, 11, ',', '"'), "Prelims");
        const std::string round = GetCsvField(line, 4, ',', '"');
        const std::string a = GetCsvField(line, 5, ',', '"');
        const std::string b = GetCsvField(line, 6, ',', '"');
        // Skipping the five characters of "Team " leaves the team's number.
        const int m = std::atoi(a.c_str() + 5);
        const int n = std::atoi(b.c_str() + 5);
        // The pair is stored with the lower number first, so a repeat in either order is caught.
        EXPECT_TRUE(pairs.insert({std::min(m, n), std::max(m, n)}).second) << line;
        EXPECT_TRUE(teamsOfRound[round].insert(a).second) << line;
        EXPECT_TRUE(teamsOfRound[round].insert(b).second) << line;
        timeOfRound[round] = GetCsvField(line, 0, ',', '"');
    }
    // All 4950 pairs of 100 teams appear.
    EXPECT_EQ(pairs.size(), 4950u);
    // Half-hour steps through 20:30, then 07:30 the next morning.
    EXPECT_EQ(timeOfRound["Round 1"], "2006-06-01-08:30:00.000000");
    // From 08:30, 24 half-hour steps reach 20:30 for Round 25.
    EXPECT_EQ(timeOfRound["Round 25"], "2006-06-01-20:30:00.000000");
    EXPECT_EQ(timeOfRound["Round 26"], "2006-06-02-07:30:00.000000");
    // Written, not loaded.
    EXPECT_TRUE(RoundsOf("TestTournament 2006").empty());
}

} // namespace
