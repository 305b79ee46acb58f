// Team ranking and quizzer order of a statistic, from records set up
// directly: the method chain with its head-to-head and total-points
// tie-breaks, the fixed sort, and the quizzers' order by team quizzes.
#include "StandingsFixture.h"

using namespace standings_test;

namespace {

// Adds no members: each test below gets its setup and the SetProperty and Properties helpers from
// StandingsFixture.
class Ranking : public StandingsFixture {};

// The initialiser order in the cases is name, wins, losses, olympic, modified, total. So {"C", 2,
// 2, 0, 0, 900} means 2 wins, 2 losses, no Olympic points and 900 total points.
struct Team {
    std::string name;
    int wins = 0, losses = 0, olympic = 0, modified = 0, total = 0;
};
// One AddTeamHeadToHead call, made in list order. Calls add up: in the level case, A gets +1 and
// then -1 against B, so the pair nets to zero.
struct HeadToHead {
    std::string team, opponent;
    int delta;
};
// winBy and oldSort are written to the statistic's teamwinby and oldsort properties exactly as
// given, so cases such as "olympic pts", "win/lose" and "true" also test how the values are read.
struct RankCase {
    std::string label;
    std::string winBy;
    std::string oldSort;
    std::vector<Team> teams;          // in creation order
    std::vector<HeadToHead> results;
    // The team names in the order GetTeamName reports them from index 0 after RankTeams.
    std::vector<std::string> expected;
};

// Reads the team list by index and narrows each name, so the result compares directly with a
// case's expected vector.
std::vector<std::string> TeamOrder(const StatInfo& stat)
{
    std::vector<std::string> names;
    for (int i = 0; i < stat.GetTeamCount(); ++i)
        names.push_back(toNarrow(stat.GetTeamName(i)));
    return names;
}

TEST_F(Ranking, OrdersTeamsByTheStatisticsMethod)
{
    // Example: in the second case, A and B are both 4-0 and A's +1 against B puts A first,
    // although B has 500 total points to A's 100. C comes last despite its 900. In the cycle case
    // all three teams are 3-3, so C (300), A (200) and B (100) follow total points. In the last
    // case, Alpha's +1 is recorded against "Top 12 Red", not "Top 12", so the pair doesn't cancel
    // and creation order stays.
    const std::vector<RankCase> cases = {
        {"one team", "", "", {{"Solo", 1, 0, 0, 0, 10}}, {}, {"Solo"}},
        {"four wins twice: head to head breaks the run", "", "",
         {{"C", 2, 2, 0, 0, 900}, {"B", 4, 0, 0, 0, 500}, {"A", 4, 0, 0, 0, 100}},
         {{"A", "B", 1}, {"B", "A", -1}},
         {"A", "B", "C"}},
        {"four wins twice, head to head level: total points", "", "",
         {{"C", 2, 2, 0, 0, 900}, {"B", 4, 0, 0, 0, 100}, {"A", 4, 0, 0, 0, 500}},
         {{"A", "B", 1}, {"A", "B", -1}, {"B", "A", -1}, {"B", "A", 1}},
         {"A", "B", "C"}},
        {"four wins twice, all level: creation order", "", "",
         {{"C", 2, 2, 0, 0, 900}, {"B", 4, 0, 0, 0, 100}, {"A", 4, 0, 0, 0, 100}},
         {},
         {"B", "A", "C"}},
        {"A beat B two to one", "Win/Loss", "",
         {{"B", 3, 1, 0, 0, 700}, {"A", 3, 1, 0, 0, 300}},
         {{"A", "B", 1}, {"A", "B", 1}, {"A", "B", -1}, {"B", "A", -1}, {"B", "A", -1}, {"B", "A", 1}},
         {"A", "B"}},
        {"cycle A B C / B C A / C A B: total points", "", "",
         {{"A", 3, 3, 0, 0, 200}, {"B", 3, 3, 0, 0, 100}, {"C", 3, 3, 0, 0, 300}},
         {{"A", "B", 1}, {"A", "C", 1}, {"B", "C", 1}, {"B", "A", -1}, {"C", "A", -1}, {"C", "B", -1},
          {"B", "C", 1}, {"B", "A", 1}, {"C", "A", 1}, {"C", "B", -1}, {"A", "B", -1}, {"A", "C", -1},
          {"C", "A", 1}, {"C", "B", 1}, {"A", "B", 1}, {"A", "C", -1}, {"B", "C", -1}, {"B", "A", -1}},
         {"C", "A", "B"}},
        {"Olympic Pts in the chain ranks by wins", "Olympic Pts", "",
         {{"P", 1, 3, 30, 0, 100}, {"Q", 2, 2, 5, 0, 100}},
         {},
         {"Q", "P"}},
        {"Olympic Pts with the fixed sort", "Olympic Pts", "TRUE",
         {{"Q", 2, 2, 5, 0, 100}, {"P", 1, 3, 30, 0, 100}},
         {},
         {"P", "Q"}},
        {"fixed sort, olympic tie: total points", "olympic pts", "true",
         {{"Q", 2, 2, 30, 0, 100}, {"P", 1, 3, 30, 0, 200}},
         {},
         {"P", "Q"}},
        {"fixed sort by wins: fewer losses, then total", "", "True",
         {{"X", 2, 3, 0, 0, 900}, {"Y", 2, 1, 0, 0, 100}, {"Z", 2, 1, 0, 0, 300}, {"W", 3, 5, 0, 0, 0}},
         {},
         {"W", "Z", "Y", "X"}},
        {"fixed sort with Head to Head keeps creation order", "Head to Head", "TRUE",
         {{"Low", 0, 4, 0, 0, 0}, {"High", 4, 0, 9, 9, 900}},
         {{"High", "Low", 4}, {"Low", "High", -4}},
         {"Low", "High"}},
        {"Win/Lose reads as Win/Loss", "win/lose", "",
         {{"Low", 0, 4, 0, 9, 900}, {"High", 4, 0, 0, 0, 0}},
         {},
         {"High", "Low"}},
        {"Modified Olympic Pts, then head to head", "Modified Olympic Pts", "",
         {{"M", 9, 0, 0, 10, 900}, {"N", 0, 9, 0, 20, 100}, {"O", 0, 9, 0, 20, 500}},
         {{"N", "O", 1}, {"O", "N", -1}},
         {"N", "O", "M"}},
        {"head-to-head sum not 0 (merged Top 12) keeps the order", "", "",
         {{"Top 12", 2, 1, 0, 0, 100}, {"Alpha", 2, 1, 0, 0, 900}},
         {{"Top 12", "Alpha", -1}, {"Alpha", "Top 12 Red", 1}},
         {"Top 12", "Alpha"}},
    };
    // Each case gets a fresh StatInfo named from its label, so the "/Stat/<name>/..." properties
    // reach only that statistic.
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Rank " + c.label;
        StatInfo stat(name);
        // Teams come into being in this loop in the case's order. The "all level: creation order"
        // case depends on this: B was created before A and stays ahead.
        for (const Team& t : c.teams) {
            stat.SetTeamWins(t.name, t.wins);
            stat.SetTeamLosses(t.name, t.losses);
            stat.SetTeamOlympicPoints(t.name, t.olympic);
            stat.SetTeamModifiedOlympicPoints(t.name, t.modified);
            stat.SetTeamTotalPoints(t.name, t.total);
        }
        // Head-to-head results are added only after every team of the case exists.
        for (const HeadToHead& h : c.results)
            stat.AddTeamHeadToHead(h.team, h.opponent, h.delta);
        SetProperty("/Stat/" + name + "/teamwinby", c.winBy);
        SetProperty("/Stat/" + name + "/oldsort", c.oldSort);
        // Clearing the flag first lets the check below show that RankTeams itself marks the
        // statistic changed, even for the single team.
        stat.SetDirty(false);
        stat.RankTeams(Properties());
        EXPECT_EQ(TeamOrder(stat), c.expected);
        EXPECT_TRUE(stat.IsDirty());
    }
}

TEST_F(Ranking, QuizzersByPointsOverTheirTeamsQuizzesThenFewerErrors)
{
    StatInfo stat("Quizzer order");
    // "Nowhere" gets no team record, so its quizzer is divided by 1.
    stat.SetTeamQuizzes("Three", 3);
    stat.SetTeamQuizzes("Two", 2);
    // Sort averages: 4500/3 = 1500, 4000/2 = 2000, 3000/2 = 1500 with fewer
    // errors, 16 points without a team record = 1600 (divisor 1).
    stat.SetQuizzerScore("Three", "Forty-five", 45);
    stat.SetQuizzerErrors("Three", "Forty-five", 2);
    stat.SetQuizzerScore("Two", "Forty", 40);
    stat.SetQuizzerRounds("Two", "Forty", 1);   // the quizzer's own quizzes play no part
    stat.SetQuizzerScore("Two", "Thirty", 30);
    stat.SetQuizzerErrors("Two", "Thirty", 1);
    stat.SetQuizzerScore("Nowhere", "Sixteen", 16);
    // The two 1500 averages are split by errors: Thirty (1 error) comes before Forty-five (2
    // errors).
    stat.SortQuizzers();
    std::vector<std::string> order;
    for (int i = 0; i < stat.GetQuizzerCount(); ++i)
        order.push_back(toNarrow(stat.GetQuizzerName(i)));
    EXPECT_EQ(order, (std::vector<std::string>{"Forty", "Sixteen", "Thirty", "Forty-five"}));
}

TEST_F(Ranking, RecordsFollowTheirListRules)
{
    StatInfo stat("Records");
    // AddQuiz keeps the list sorted and without duplicates: adding 9, 3, 9 gives {3, 9}.
    stat.AddQuiz(9);
    stat.AddQuiz(3);
    stat.AddQuiz(9);
    EXPECT_EQ(stat.GetQuizzes(), (std::vector<int>{3, 9}));
    stat.SetDirty(false);
    // Quiz 4 is not in the list, yet the remove still marks the statistic dirty.
    stat.RemoveQuiz(4);
    EXPECT_TRUE(stat.IsDirty());

    // Per-quiz entries by points, then fewer errors.
    stat.SetQuizzerRoundScore("T", "Q", 1, 20);
    stat.SetQuizzerRoundErrors("T", "Q", 1, 1);
    stat.SetQuizzerRoundScore("T", "Q", 2, 20);
    // The lower-case "t" and "q" reach the same quizzer, as the count of 1 below shows.
    stat.SetQuizzerRoundScore("t", "q", 3, 40);
    stat.SetQuizzerRoundErrors("T", "Q", 3, 2);
    EXPECT_EQ(stat.GetQuizzerCount(), 1);
    // Quiz 3 (40 points) comes first. Quizzes 2 and 1 both have 20, and quiz 2 leads with 0 errors
    // against 1. Index 3, past the three entries, reads as key 0.
    EXPECT_EQ((std::vector<int>{stat.GetQuizzerRoundKey(0, 0), stat.GetQuizzerRoundKey(0, 1),
                                stat.GetQuizzerRoundKey(0, 2), stat.GetQuizzerRoundKey(0, 3)}),
              (std::vector<int>{3, 2, 1, 0}));
    // An out-of-range quizzer index gives 0 errors here and an empty name below, instead of
    // failing.
    EXPECT_EQ(stat.GetQuizzerRoundErrors(-1, 0), 0);
    EXPECT_EQ(stat.GetQuizzerName(static_cast<unsigned>(-1)), "");

    // Averages in hundredths, truncated toward zero.
    for (auto [points, quizzes, average] : {std::tuple{-7, 2, -350}, {7, 3, 233}, {5, 0, 0}}) {
        stat.SetQuizzerScore("Avg", "A", points);
        stat.SetQuizzerRounds("Avg", "A", quizzes);
        // The "Avg" quizzer is index 1, after T/Q. Traced: -7 over 2 gives -350, 7 over 3 gives
        // 233 (233.33 truncated), and 5 over 0 quizzes gives 0 without dividing.
        EXPECT_EQ(stat.GetQuizzerAverage(1), average) << points << "/" << quizzes;
    }

    // Head to head never creates a team; its opponent key is exact.
    stat.AddTeamHeadToHead("Ghost", "T", 1);
    // No team was ever set, so a count of 0 shows that "Ghost" was not created.
    EXPECT_EQ(stat.GetTeamCount(), 0);
    TeamInfo team("Eagles");
    team.SetHeadToHead("Hawks", 2);
    team.SetHeadToHead("HAWKS", 5);
    wxArrayString names;
    names.Add("Hawks");
    names.Add("Owls");
    // "HAWKS" is a separate key with 5, and "Owls" has no entry, so only "Hawks" adds its 2.
    EXPECT_EQ(team.SumHeadToHead(names), 2);
}

// A quizzer is one record per team and name, letters compared by their
// Unicode lower case; a name split differently between team and quizzer
// is someone else, and ranking the lists leaves every record findable.
TEST_F(Ranking, QuizzersAndTeamsAreFoundByNameIgnoringCase)
{
    StatInfo stat("Names");
    stat.SetQuizzerScore(wxString::FromUTF8("Équipe"), wxString::FromUTF8("Zoë"), 10);
    stat.SetQuizzerScore(wxString::FromUTF8("ÉQUIPE"), wxString::FromUTF8("ZOË"), 30);
    stat.SetQuizzerScore("Ab", "c", 1);
    stat.SetQuizzerScore("A", "bc", 2);
    // The two Équipe/Zoë spellings merge into one record. "Ab"/"c" and "A"/"bc" stay apart, though
    // their letters joined are the same.
    EXPECT_EQ(stat.GetQuizzerCount(), 3);
    // The second call overwrote the first score of 10.
    EXPECT_EQ(stat.GetQuizzerScore(wxString::FromUTF8("équipe"), wxString::FromUTF8("zoë")), 30);
    EXPECT_EQ(stat.GetQuizzerScore("AB", "C"), 1);
    EXPECT_EQ(stat.GetQuizzerScore("a", "BC"), 2);
    EXPECT_EQ(stat.GetQuizzerName(0), wxString::FromUTF8("Zoë")) << "the first spelling stays";

    stat.SetTeamWins("Hawks", 1);
    stat.SetTeamWins("Owls", 3);
    // "HAWKS" finds the Hawks team and overwrites its wins, so the count stays 2.
    stat.SetTeamWins("HAWKS", 2);
    EXPECT_EQ(stat.GetTeamCount(), 2);
    // After the swap Owls is at index 0, and lookup by name still finds Hawks with its 2 wins.
    stat.SwapTeams(0);
    EXPECT_EQ(stat.GetTeamName(0), "Owls");
    EXPECT_EQ(stat.GetTeamWins("hawks"), 2);

    // Afterwards quizzer scores read 0, and the new team takes the new spelling "hawks" as the
    // only team.
    stat.ClearResults();
    EXPECT_EQ(stat.GetQuizzerScore("Ab", "c"), 0);
    stat.SetTeamWins("hawks", 4);
    EXPECT_EQ(stat.GetTeamCount(), 1);
    EXPECT_EQ(stat.GetTeamName(0), "hawks");
}

TEST_F(Ranking, RegistryFindsByNameIgnoringCaseAndTreeSlots)
{
    // The registry is handed raw pointers. Find returns the first one added when two names differ
    // only in case.
    auto* first = new StatInfo("Twin Names");
    auto* second = new StatInfo("TWIN names");
    StatInfo::Add(first);
    StatInfo::Add(second);
    EXPECT_EQ(StatInfo::Find("twin NAMES"), first);

    int marker = 0;
    // FindByTreeItem matches the pointer itself: another int's address does not match, even though
    // both ints hold 0.
    second->SetTreeItem(4, &marker);
    wxString name;
    int node = -1;
    EXPECT_TRUE(StatInfo::FindByTreeItem(&marker, name, node));
    EXPECT_EQ(name, "TWIN names");
    EXPECT_EQ(node, 4);
    int other = 0;
    EXPECT_FALSE(StatInfo::FindByTreeItem(&other, name, node));

    // Each Remove takes out one case-equal entry, the earlier one first, so two calls empty the
    // name.
    StatInfo::Remove("twin names");
    EXPECT_EQ(StatInfo::Find("Twin Names"), second);
    StatInfo::Remove("twin names");
    EXPECT_EQ(StatInfo::Find("Twin Names"), nullptr);
    // An out-of-range index gives null.
    EXPECT_EQ(StatInfo::At(static_cast<unsigned>(-1)), nullptr);
}

// The orders the calculation leaves, ties included, against the passes of
// adjacent swaps that define them, over runs of pseudo-random values narrow
// enough to tie often.
namespace order_check {

struct Round {
    int key, points, errors;
};

// Adjacent swaps until no entry has more points than the one before it,
// or as many with fewer errors.
void SwapPasses(std::vector<Round>& rounds)
{
    // Passes repeat until a whole pass swaps nothing. Only strictly out-of-order neighbours swap,
    // so equal entries keep the order they arrived in.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as i + 1 < size so that an empty vector, with an unsigned size, runs no pass.
        for (size_t i = 0; i + 1 < rounds.size(); ++i) {
            const Round& a = rounds[i];
            const Round& b = rounds[i + 1];
            if (a.points < b.points || (a.points == b.points && a.errors > b.errors)) {
                std::swap(rounds[i], rounds[i + 1]);
                swapped = true;
            }
        }
    }
}

// Keys in this test start at 1, so a zero key is read as an empty slot. Reading 8 slots past the
// reported round count would add any entry listed beyond it to the result.
std::vector<int> Keys(const StatInfo& stat, int quizzer)
{
    std::vector<int> keys;
    for (int r = 0; r < stat.GetQuizzerRounds(static_cast<unsigned>(quizzer)) + 8; ++r)
        if (const int key = stat.GetQuizzerRoundKey(quizzer, r))
            keys.push_back(key);
    return keys;
}

} // namespace order_check

TEST_F(Ranking, PerQuizEntriesAndQuizzersTakeTheOrderOfAdjacentSwapsTiesIncluded)
{
    using namespace order_check;
    // The seed is fixed so every run sees the same values. next() returns 0 to range-1, taken from
    // the state's bits above 16.
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        StatInfo stat("Order");
        std::vector<Round> expected;
        // Whole quizzes as a calculation adds them, then single setters that
        // overwrite entries already listed (one quizzer twice in a game).
        const int quizzes = 1 + next(60);
        for (int q = 1; q <= quizzes; ++q) {
            StatInfo::QuizzerQuiz quiz;
            quiz.points = 10 * next(4);
            quiz.errors = next(3);
            stat.AddQuizzerQuiz("Team", "Quizzer", q, quiz);
            // A whole quiz is modelled as entering with its points and 0 errors, sorted, then
            // getting its errors and being sorted again. The stored order must match this two-step
            // placement.
            expected.push_back({q, quiz.points, 0});
            SwapPasses(expected);
            std::find_if(expected.begin(), expected.end(), [q](const Round& r) { return r.key == q; })->errors =
                quiz.errors;
            SwapPasses(expected);
        }
        for (int k = 0; k < 10; ++k) {
            // Keys reach up to three past the last quiz, so some setters add entries not yet
            // listed.
            const int key = 1 + next(quizzes + 3);
            const int value = next(3);
            auto found = std::find_if(expected.begin(), expected.end(), [key](const Round& r) { return r.key == key; });
            // Even steps set a score and odd steps set errors. A new entry made by errors alone
            // has 0 points.
            if (k % 2 == 0) {
                stat.SetQuizzerRoundScore("Team", "Quizzer", key, 10 * value);
                if (found == expected.end())
                    expected.push_back({key, 10 * value, 0});
                else
                    found->points = 10 * value;
            } else {
                stat.SetQuizzerRoundErrors("Team", "Quizzer", key, value);
                if (found == expected.end())
                    expected.push_back({key, 0, value});
                else
                    found->errors = value;
            }
            SwapPasses(expected);
        }
        std::vector<int> keys;
        for (const Round& r : expected)
            keys.push_back(r.key);
        // ASSERT stops the run at the first mismatch, so later checks don't pile up on an order
        // already wrong.
        ASSERT_EQ(Keys(stat, 0), keys);

        // Quizzers: by their team's average (hundredths of points per team
        // quiz), then fewer errors, by the same kind of passes.
        StatInfo quizzers("Quizzers");
        struct Record {
            std::string name;
            int average, errors;
        };
        std::vector<Record> records;
        // Each team plays 1 to 3 quizzes, which makes divisions with remainders common.
        const int teamQuizzes[3] = {1 + next(3), 1 + next(3), 1 + next(3)};
        for (int t = 0; t < 3; ++t)
            quizzers.SetTeamQuizzes("T" + std::to_string(t), teamQuizzes[t]);
        for (int i = 0; i < 30; ++i) {
            const int t = next(3);
            const std::string name = "Q" + std::to_string(i);
            const int points = 10 * next(4);
            const int errors = next(2);
            quizzers.SetQuizzerScore("T" + std::to_string(t), name, points);
            quizzers.SetQuizzerErrors("T" + std::to_string(t), name, errors);
            // The expected average is integer hundredths over the team's quizzes, for example 30
            // points over 2 quizzes gives 1500. The names Q0 to Q29 are distinct, so each is its
            // own record.
            records.push_back({name, points * 100 / teamQuizzes[t], errors});
        }
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t i = 0; i + 1 < records.size(); ++i)
                if (records[i].average < records[i + 1].average
                    || (records[i].average == records[i + 1].average && records[i].errors > records[i + 1].errors)) {
                    std::swap(records[i], records[i + 1]);
                    swapped = true;
                }
        }
        // The sorted names must follow the passes' order, ties included.
        quizzers.SortQuizzers();
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(toNarrow(quizzers.GetQuizzerName(static_cast<unsigned>(i))), records[i].name) << i;
    }
}

} // namespace
