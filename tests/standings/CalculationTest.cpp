// The statistic calculation over stored quizzes: scoring properties and
// their defaults, merged "Top 12" teams, inherited averages, unfinished
// quizzes, and the room's live quiz left alone.
#include "StandingsFixture.h"

#include <tuple>

#include "TDRRInfo.h"

using namespace standings_test;

namespace {

// Adds no members: each test builds its tournament and statistics through StandingsFixture's
// helpers and its controller.
class Calculation : public StandingsFixture {};

struct TeamFigures {
    std::string name;
    int olympic, modified;
};

// Reads teams by index from 0 to GetTeamCount() - 1, so the figures keep the statistic's standings
// order and a comparison of their Text also checks that order.
std::vector<TeamFigures> Figures(const StatInfo& stat)
{
    std::vector<TeamFigures> figures;
    for (int i = 0; i < stat.GetTeamCount(); ++i)
        figures.push_back({toNarrow(stat.GetTeamName(i)), stat.GetTeamOlympicPoints(i),
                           stat.GetTeamModifiedOlympicPoints(i)});
    return figures;
}

// Each team gives "name olympic modified; " with its trailing separator, so {"Eagles", 10, 12}
// becomes "Eagles 10 12; " and an empty list gives an empty string.
std::string Text(const std::vector<TeamFigures>& figures)
{
    std::string text;
    for (const TeamFigures& f : figures)
        text += f.name + " " + std::to_string(f.olympic) + " " + std::to_string(f.modified) + "; ";
    return text;
}

TEST_F(Calculation, ScoringPropertiesAndTheirDefaults)
{
    AddTournament();
    // Places and scores: game 2 Eagles 1st 120, Lions 2nd 40, Hawks 3rd 20
    // (three teams); games 3 and 4 Hawks 1st 100, Lions 2nd 20 and 80.
    struct Case {
        std::vector<std::pair<std::string, std::string>> properties;
        std::string expected;   // team olympic modified, in standings order
    };
    // The first case sets no properties and so gives the default figures; the two cases with a
    // zero or negative percentage expect exactly those figures, and the cases with 150 and " 100
    // percent" change only the modified points.
    const std::vector<Case> cases = {
        {{}, "Eagles 10 12; Hawks 17 17; Lions 11 14; "},
        {{{"olympic3team1st", "7"}}, "Eagles 7 12; Hawks 0 17; Lions 0 14; "},
        {{{"olympic3team3rd", "1"}, {"olympic2team1st", "-4"}}, "Eagles 0 12; Hawks -7 17; Lions 0 14; "},
        {{{"modolympicpercentage", "0"}}, "Eagles 10 12; Hawks 17 17; Lions 11 14; "},
        {{{"modolympicpercentage", "-20"}}, "Eagles 10 12; Hawks 17 17; Lions 11 14; "},
        {{{"modolympicpercentage", "150"}}, "Eagles 10 12; Hawks 17 31; Lions 11 24; "},
        {{{"modolympicpercentage", " 100 percent"}}, "Eagles 10 12; Hawks 17 21; Lions 11 17; "},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a statistic of its own ("Scoring 1", "Scoring 2", ...), so properties
        // stored under "/Stat/<name>/" for one case cannot reach the next.
        const std::string name = "Scoring " + std::to_string(++n);
        SCOPED_TRACE(name);
        for (const auto& [key, value] : c.properties)
            SetProperty("/Stat/" + name + "/" + key, value);
        Statistic(name, {2, 3, 4, 5});
        controller->CalculateStatistic(name);
        StatInfo& stat = *StatInfo::Find(name);
        EXPECT_FALSE(stat.IsDirty());
        EXPECT_EQ(Text(Figures(stat)), c.expected);
    }
}

TEST_F(Calculation, TeamsAndQuizzersOfTheStoredQuizzes)
{
    AddTournament();
    // Kept so that the end of the test can show that replaying the stored quizzes leaves the live
    // model's game untouched.
    const int liveGame = theModel->GetTdrri();
    StatInfo& stat = Statistic("Prelims", {2, 3, 4, 5});
    // Written in lower case while the statistic is "Prelims": the test expects the lookup to match
    // whatever the case.
    controller->CalculateStatistic("prelims");

    // Head to head: Eagles beat Hawks in game 2, so they lead the
    // two-win run although Hawks scored more.
    ASSERT_EQ(stat.GetTeamCount(), 3);
    EXPECT_EQ(stat.GetTeamName(0u), "Eagles");
    EXPECT_EQ(stat.GetTeamName(1u), "Hawks");
    // Hawks' total is traced from the places above: 20 in game 2 plus 100 in each of games 3 and 4
    // gives 220.
    EXPECT_EQ((std::vector<int>{stat.GetTeamQuizzes("Hawks"), stat.GetTeamWins("Hawks"), stat.GetTeamLosses("Hawks"),
                                stat.GetTeamTotalPoints("Hawks")}),
              (std::vector<int>{3, 2, 2, 220}));
    // The unfinished game 5 counts for nobody.
    EXPECT_EQ(stat.GetTeamQuizzes("eagles"), 1);
    EXPECT_EQ(stat.GetQuizzerRounds("Eagles", "Quizzer One"), 1);
    EXPECT_EQ(stat.GetQuizzerScore("Hawks", "Pat \"Ace\" O'Brien"), 140);
    EXPECT_EQ(stat.GetQuizzerErrors("Hawks", "Pat \"Ace\" O'Brien"), 1);
    EXPECT_EQ(stat.GetQuizzerCorrect("lions", "leo lamb"), 6);

    // Game records: made for the unfinished game too, with its round;
    // teams and scores only for finished ones.
    TDRRInfo* unfinished = TDRRInfo::Find(5);
    ASSERT_NE(unfinished, nullptr);
    EXPECT_EQ(unfinished->GetRound(), "Round 4");
    EXPECT_EQ(unfinished->GetTeamCount(), 0);
    TDRRInfo* first = TDRRInfo::Find(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTeamCount(), 3);
    EXPECT_EQ(first->GetTeam(2), "Eagles");
    EXPECT_EQ(first->GetTeamScore(2), 120);
    EXPECT_GT(first->GetQuizTime(), 0);

    // The replays ran in a model of their own.
    EXPECT_EQ(theModel->GetTdrri(), liveGame);

    // A clean statistic stands: its records are not rebuilt.
    stat.SetTeamWins("Lions", 99);
    stat.SetDirty(false);
    controller->CalculateStatistic("Prelims");
    EXPECT_EQ(stat.GetTeamWins("Lions"), 99);
}

TEST_F(Calculation, TeamsBeginningTop12AreOneTeam)
{
    AddQuiz(2, "Semi", {{"Top 12 Red", {"Rae"}}, {"Alpha", {"Al"}}}, {"0 0 TC"});
    AddQuiz(3, "Semi", {{"Alpha", {"Al"}}, {"top 12 blue", {"Bo"}}}, {"1 0 TC"});
    AddQuiz(4, "Semi", {{"Top 1", {"Ty"}}, {"Top 16x", {"Six"}}}, {"0 0 TC"});
    StatInfo& stat = Statistic("Finals", {2, 3, 4});
    controller->CalculateStatistic("Finals");
    std::vector<std::string> teams;
    for (int i = 0; i < stat.GetTeamCount(); ++i)
        teams.push_back(toNarrow(stat.GetTeamName(i)) + "/" + std::to_string(stat.GetTeamQuizzes(i)));
    std::sort(teams.begin(), teams.end());
    // Names starting with "Top 12" merge whatever their case, so "Top 12" counts 2 quizzes. "Top
    // 16x" is filed as "Top 16", and "Top 1" stays apart.
    EXPECT_EQ(teams, (std::vector<std::string>{"Alpha/2", "Top 1/1", "Top 12/2", "Top 16/1"}));
    EXPECT_EQ(stat.GetQuizzerScore("Top 12", "Bo"), 20);
    // The game record keeps the name the quiz gave.
    EXPECT_EQ(TDRRInfo::Find(3)->GetTeam(1), "top 12 blue");
}

TEST_F(Calculation, InheritedAveragesRoundHalfAwayFromZero)
{
    AddTournament();
    // An earlier statistic with no games, filled in by hand, which the inheriting statistic only
    // reads.
    StatInfo& earlier = Statistic("Last Year", {});
    earlier.SetTeamQuizzes("Old Eagles", 2);
    earlier.SetQuizzerScore("Old Eagles", "QUIZZER ONE", 25);    // 12.5
    earlier.SetTeamQuizzes("Old Lions", 4);
    earlier.SetQuizzerScore("Old Lions", "Leo Lamb", -50);       // -12.5
    earlier.SetQuizzerScore("Old Lions", "Lou Lamb", -8);        // -2
    earlier.SetQuizzerScore("Old Lions", "Hank Hill", -49);      // -12.25
    earlier.SetQuizzerScore("Old Eagles", "Hank Hill", 5);       // the last match: 2.5
    SetProperty("/Stat/Inheriting/indinherit", "last year");
    StatInfo& stat = Statistic("Inheriting", {2, 3, 4});
    controller->CalculateStatistic("Inheriting");

    struct Expect { std::string team, quizzer; int points, rounds; };
    // Expected points are the current score plus the earlier score over the old team's quizzes,
    // rounded half away from zero, and there is one more round. For example 25 / 2 = 12.5 gives
    // +13 and -50 / 4 = -12.5 gives -13. Quizzer names match whatever their case, and the old
    // team's name need not match. Quizzer Two has no earlier record, so nothing is added.
    for (const Expect& e : std::vector<Expect>{{"Eagles", "Quizzer One", 60 + 13, 2},
                                               {"Lions", "Leo Lamb", 120 - 13, 4},
                                               {"Lions", "Lou Lamb", 20 - 2, 2},
                                               {"Hawks", "Hank Hill", 80 + 3, 4},
                                               {"Eagles", "Quizzer Two", 60, 1}}) {
        EXPECT_EQ(stat.GetQuizzerScore(e.team, e.quizzer), e.points) << e.quizzer;
        EXPECT_EQ(stat.GetQuizzerRounds(e.team, e.quizzer), e.rounds) << e.quizzer;
    }
    EXPECT_TRUE(earlier.IsDirty());   // read as it stands, never recalculated

    // A name that matches no statistic inherits nothing, so the recalculated score falls back to
    // the plain 60.
    SetProperty("/Stat/Inheriting/indinherit", "Nobody");
    stat.SetDirty(true);
    controller->CalculateStatistic("Inheriting");
    EXPECT_EQ(stat.GetQuizzerScore("Eagles", "Quizzer One"), 60);
}

TEST_F(Calculation, AGameWithoutAGamesRowIsLeftOutNotFiledUnderAnotherGamesNames)
{
    AddTournament();
    // Game 7's events are stored, its games row is not: a replay of it
    // would keep the names of the game replayed before it.
    for (const auto& [name, team, seat, code] :
         std::vector<std::tuple<std::string, int, int, std::string>>{{"Hawks", 0, 0, "TN"}, {"Pat", 0, 0, "QN"},
                                                                     {"Lions", 1, 1, "TN"}, {"Leo", 1, 0, "QN"},
                                                                     {"", 0, 0, "TC"}, {"", 0, 0, "NJ"}})
        AddEvent(7, code == "NJ" ? 20 : 1, name, team, seat, code);
    // Game 7 sits between games 2 and 3, so a replay of it would follow game 2 and could take game
    // 2's names.
    StatInfo& stat = Statistic("Orphans", {2, 7, 3});
    const std::string before = Log();
    controller->CalculateStatistic("Orphans");
    // Dirtied so that the second call really recalculates; the log must still hold the line only
    // once.
    stat.SetDirty(true);
    controller->CalculateStatistic("Orphans");

    EXPECT_EQ(TDRRInfo::Find(7), nullptr);
    int roundOnes = 0;
    // At() answers null past the last record, which ends the loop.
    for (int i = 0; TDRRInfo* game = TDRRInfo::At(i); ++i)
        roundOnes += game->GetRound() == "Round 1";
    // Only game 2's record may carry "Round 1": game 7 gets no record under its name.
    EXPECT_EQ(roundOnes, 1);
    EXPECT_EQ(stat.GetTeamQuizzes("Hawks"), 2);
    // Hawks count only games 2 and 3: 20 + 100 = 120.
    EXPECT_EQ(stat.GetTeamTotalPoints("Hawks"), 120);
    EXPECT_EQ(stat.GetQuizzerRounds("Hawks", "Pat"), 0);
    // Only the log written after `before` is searched, so earlier tests' lines cannot match.
    const std::string log = Log().substr(before.size());
    const std::string line = "Statistic Orphans lists game 7, which has no games row: left out";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // find and rfind give the same place only when the line occurs exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(Calculation, AnUnknownStatisticIsLogged)
{
    const std::string before = Log();
    controller->CalculateStatistic("Nowhere Stat");
    EXPECT_NE(Log().substr(before.size()).find("Statistic Nowhere Stat not found"), std::string::npos);
}

} // namespace
