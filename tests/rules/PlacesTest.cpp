// The replay engines on hand-made event lists: question handling, codes,
// tie-break keys and overtime places, the error-penalty query.
#include "RulesFixture.h"

#include <cctype>
#include <limits>
#include <set>

#include "EventCodes.h"
#include "ReplayEngine.h"

namespace rules_test {
namespace {

// One stored event row to replay; a row given only a question and a code falls on team 0, seat 0
// with an empty name.
struct Ev
{
    int question;
    const char* code;
    int team = 0;
    int seat = 0;
    const char* name = "";
};

// Each test builds a fresh station of the chosen rule set and drives it with stored rows, so
// nothing carries over between cases.
class Engine : public RulesFixture
{
protected:
    // Replaces the model's events by these (not stored) and replays them in full.
    void Replay(bool wesleyan, const std::vector<Ev>& events)
    {
        // MakeStation drops the old controller and model, so each replay starts from a new station
        // rather than from the previous case's state.
        MakeStation(wesleyan);
        M().ClearScoreTable();
        // Event numbers count from 0 within each question, in list order; ThreeTeams alone gives
        // question 1 the numbers 0 to 8.
        std::map<int, int> numbers;
        for (const Ev& e : events)
            M().AddStoredEvent(e.question, numbers[e.question]++, e.name, e.team, e.seat, e.code, "", "", 1300000000, "");
        // Rescore(0) replays every stored row from the first, so the model's state comes from the
        // listed events alone.
        C().Rescore(0);
    }

    static std::vector<Ev> ThreeTeams()
    {
        // Sets up question 1: a rules-method row, three named teams, and quizzers in seats 0 and 1
        // of team 0, seat 0 of team 1 and seats 0 and 1 of team 2.
        return {{1, "RM", 0, 0, "Practice"}, {1, "TN", 0, 0, "A"}, {1, "TN", 1, 1, "B"}, {1, "TN", 2, 2, "C"},
                {1, "QN", 0, 0, "a0"}, {1, "QN", 0, 1, "a1"}, {1, "QN", 1, 0, "b0"}, {1, "QN", 2, 0, "c0"},
                {1, "QN", 2, 1, "c1"}};
    }

    // The first list is taken by value, so neither argument changes; the set-up rows come first
    // whenever ThreeTeams() is passed as the first list.
    static std::vector<Ev> With(std::vector<Ev> a, const std::vector<Ev>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // The log is re-read on every call, so a test records its size before a replay and then
    // searches only the text written after that offset.
    std::string Log() const { return ReadFile(theLog->currentPath()); }
};

TEST_F(Engine, QuestionAfterAFullReplay)
{
    struct Case { const char* name; std::vector<Ev> events; int question; };
    // The board moves one past a ruled question (TC at 7 gives 8, NJ at 4 gives 5). A foul or
    // time-out row does not move it further, and a DE row at 4 leaves it at 4.
    const std::vector<Case> cases = {
        {"set-up only", ThreeTeams(), 1},
        {"ends with a correct answer", With(ThreeTeams(), {{7, "TC"}}), 8},
        {"a foul after the ruling", With(ThreeTeams(), {{7, "TC"}, {7, "F-"}}), 8},
        {"a time-out of the next question", With(ThreeTeams(), {{7, "TC"}, {8, "TO"}}), 8},
        {"no jump", With(ThreeTeams(), {{4, "NJ"}}), 5},
        {"overtime ruling", With(ThreeTeams(), {{20, "TC"}, {21, "TE", 1}}), 22},
        {"deleted ruling", With(ThreeTeams(), {{3, "TC"}, {4, "DE"}}), 4},
        {"lower-case codes", With(ThreeTeams(), {{6, "tc"}}), 7},
    };
    for (const Case& c : cases) {
        // Every case replays on a fresh station, so the order of the cases does not matter.
        Replay(false, c.events);
        EXPECT_EQ(M().GetQuestionNumber(), c.question) << c.name;
    }
}

TEST_F(Engine, EmptyTableClearsAndKeepsTheQuestion)
{
    MakeStation();
    M().ClearScoreTable();
    M().SetQuestionNumber(9);
    // With no rows to replay, the team count goes to 0 but the question number set just before
    // survives.
    C().Rescore(0);
    EXPECT_EQ(M().GetNumberOfTeams(), 0);
    EXPECT_EQ(M().GetQuestionNumber(), 9);
}

TEST_F(Engine, LowerCaseCodesScoreLikeUpperCase)
{
    // Codes in mixed case score as upper case: one correct answer is worth 20, a bonus correct 10,
    // and "Te" counts as an error for team 1.
    Replay(false, With(ThreeTeams(), {{2, "tc", 0, 0}, {3, "Te", 1, 0}, {3, "bc", 2, 0}}));
    EXPECT_EQ(M().GetTeamScore(0), 20);
    EXPECT_EQ(M().GetTeamErrors(1), 1);
    EXPECT_EQ(M().GetTeamScore(2), 10);
}

TEST_F(Engine, UnknownCodesAreLoggedAndChangeNothing)
{
    // The unknown row comes first at question 2 (En 0). Team 0 still gets the full 20 from the TC
    // after it, so replay goes on past an illegal row.
    Replay(false, With(ThreeTeams(), {{2, "ZZ", 0, 0}, {2, "TC", 0, 0}}));
    EXPECT_EQ(M().GetTeamScore(0), 20);
    EXPECT_NE(Log().find("Illegal scoring event\nQn:  2 En:   0 Nm:  Team: 0 Quizzer: 0 Evt: ZZ"), std::string::npos);
}

TEST_F(Engine, QuizTypeMarkerSkippedByNazareneLoggedByWesleyan)
{
    const auto events = With({{1, "QT", 0, 0, "N"}}, ThreeTeams());
    const std::string illegal = "Illegal scoring event\nQn:  1 En:   0 Nm: N Team: 0 Quizzer: 0 Evt: QT";
    // The offset taken before each replay keeps earlier log text out of each search.
    size_t mark = Log().size();
    Replay(false, events);
    EXPECT_EQ(Log().find("Illegal scoring event", mark), std::string::npos);
    mark = Log().size();
    Replay(true, events);
    const auto first = Log().find(illegal, mark);
    ASSERT_NE(first, std::string::npos);
    C().Rescore(0);
    // The search starts 10 characters into the first report, so only a second, separate report
    // would match.
    EXPECT_EQ(Log().find(illegal, first + 10), std::string::npos) << "reported once per game and row, not per replay";
    // The QT row does not disturb set-up: all three named teams are still counted.
    EXPECT_EQ(M().GetNumberOfTeams(), 3);
}

TEST_F(Engine, TeamCountRules)
{
    // Nazarene counts the named slots; Wesleyan grows to team + 1 and an
    // emptied name shrinks it to the team.
    struct Case { bool wesleyan; std::vector<Ev> events; int teams; };
    // In the third case team 2 stays named but the count ends at 1, because the emptied name of
    // team 1 comes last.
    const std::vector<Case> cases = {
        {false, {{1, "TN", 2, 2, "C"}}, 1},
        {true, {{1, "TN", 0, 0, "A"}, {1, "TN", 2, 2, "C"}}, 3},
        {true, {{1, "TN", 0, 0, "A"}, {1, "TN", 1, 1, "B"}, {1, "TN", 2, 2, "C"}, {1, "TN", 1, 1, ""}}, 1},
        {false, {{1, "TN", 0, 0, "A"}, {1, "TN", 1, 1, "B"}, {1, "TN", 2, 2, "C"}, {1, "TN", 1, 1, ""}}, 2},
    };
    for (const Case& c : cases) {
        Replay(c.wesleyan, c.events);
        EXPECT_EQ(M().GetNumberOfTeams(), c.teams) << (c.wesleyan ? "W" : "N");
    }
}

TEST_F(Engine, SignOffInitials)
{
    // The team field picks whose initials a SO row sets: 1 is that team's coach, and 97, 98 and 99
    // are the quiz master, content judge and scorekeeper. Nothing here checks the row for team 7.
    Replay(false, With(ThreeTeams(), {{20, "SO", 1, 0, "JB"}, {20, "SO", 97, 0, "QM"}, {20, "SO", 98, 0, "CJ"},
                                      {20, "SO", 99, 0, "SK"}, {20, "SO", 7, 0, "XX"}}));
    EXPECT_EQ(M().GetCoachInitials(1), "JB");
    EXPECT_EQ(M().GetQuizMasterInitials(), "QM");
    EXPECT_EQ(M().GetContentJudgeInitials(), "CJ");
    EXPECT_EQ(M().GetScoreKeeperInitials(), "SK");
}

TEST_F(Engine, OvertimeKeysMultiplyAtQuestion21)
{
    // Three correct answers per team give 60 each. Team 2's third answer comes from a different
    // seat (10, seat 1).
    const std::vector<Ev> events = With(ThreeTeams(), {
        {2, "TC", 0, 0}, {3, "TC", 0, 0}, {4, "TC", 0, 0}, {5, "TC", 1, 0}, {6, "TC", 1, 0}, {7, "TC", 1, 0},
        {8, "TC", 2, 0}, {9, "TC", 2, 0}, {10, "TC", 2, 1},
        {20, "BE", 1, 0},   // nothing scored: keys equal scores
        {21, "TC", 1, 0}, {22, "TE", 0, 0}});
    Replay(false, events);
    // 60 each: team 2's answers come from two quizzers only.
    EXPECT_EQ(M().GetTeamScore(0), 60);
    EXPECT_EQ(M().GetTeamScore(1), 60);
    EXPECT_EQ(M().GetTeamScore(2), 60);
    // At question 21 each key becomes score × 1000 = 60000. Team 1's TC adds 999 and team 0's TE
    // adds −998, while the scores stay 60.
    EXPECT_EQ(M().GetTeamTieBreak(0), 60000 - 998);
    EXPECT_EQ(M().GetTeamTieBreak(1), 60000 + 999);
    EXPECT_EQ(M().GetTeamTieBreak(2), 60000);
    // The places follow the keys: 60999 first, 60000 second, 59002 third.
    EXPECT_EQ(C().GetOvertimePlace(1), 1);
    EXPECT_EQ(C().GetOvertimePlace(2), 2);
    EXPECT_EQ(C().GetOvertimePlace(0), 3);
    EXPECT_EQ(M().GetQuizzerMark(1, 0, 21), "20");
    EXPECT_EQ(M().GetQuizzerMark(0, 0, 21), "E");
    EXPECT_EQ(M().GetQuestionNumber(), 23);
    EXPECT_TRUE(C().IsQuizDone());
}

TEST_F(Engine, RepeatedOvertimeRulingsSaturateInsteadOfOverflowing)
{
    // Every corrected ruling at question 21 multiplies the keys once more.
    std::vector<Ev> events = With(ThreeTeams(), {{2, "TC", 0, 0}, {3, "TC", 0, 1}, {4, "TC", 1, 0}, {16, "TE", 2, 0}});
    for (int i = 0; i < 8; ++i)
        events.push_back({21, i % 2 ? "TE" : "TC", 2, 0});
    Replay(false, events);
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Multiplying by 1000 six times takes 40 to 4×10^19, past the int64 maximum of about
    // 9.2×10^18, so both keys clamp to the same top value.
    EXPECT_EQ(M().GetTeamTieBreak(0), top);
    EXPECT_EQ(M().GetTeamTieBreak(1), top);
    EXPECT_LT(M().GetTeamTieBreak(2), 0) << "a negative score stays below every positive one";
    EXPECT_GT(M().GetTeamTieBreak(2), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(C().GetOvertimePlace(0), 0) << "saturated keys tie; nobody is misplaced";
    EXPECT_EQ(C().GetOvertimePlace(2), 0);
}

// The stored spellings are a format shared with the database and the
// tournament server: each reads back as its own code, in any case, and
// writes back as the same two letters.  Anything else is no code at all.
TEST(EventCodes, StoredTextsReadAndWriteBackExactly)
{
    // This list holds 28 texts. Each must parse to its own code and give back the same text.
    const std::vector<std::string> stored = {"TC", "TE", "NJ", "BC", "BE", "QO", "EO", "SC", "SS", "TO",
                                             "C+", "C-", "II", "A+", "A-", "F-", "FC", "FO", "OP", "RM",
                                             "AR", "LF", "TN", "QN", "SB", "SO", "DE", "QT"};
    std::set<EventCode> seen;
    for (const std::string& text : stored) {
        const EventCode code = ParseEventCode(text);
        EXPECT_NE(code, EventCode::Unknown) << text;
        EXPECT_EQ(CodeText(code), text);
        EXPECT_TRUE(seen.insert(code).second) << text << " shares its code with another text";
        std::string lower = text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ParseEventCode(lower), code) << lower;
        EXPECT_TRUE(IsEventCode(lower, code)) << lower;
    }
    // A code counted in kEventCodes but reached by none of the texts above makes this count fall
    // short.
    EXPECT_EQ(seen.size(), kEventCodes.size()) << "a code the stored texts above do not name";

    // These reject padding, any length other than two, and unlisted letters. No text here parses,
    // and IsEventCode with Unknown stays false for all of them.
    const std::vector<wxString> notCodes = {"", "T", "TCX", " TC", "TC ", "ZZ", "T_", wxString::FromUTF8("T\xc3\xa7"),
                                            wxString::FromUTF8("\xc3\x9e" "C")};
    for (const wxString& text : notCodes) {
        EXPECT_EQ(ParseEventCode(text), EventCode::Unknown) << text;
        EXPECT_FALSE(IsEventCode(text, EventCode::Unknown)) << text;
    }
    EXPECT_STREQ(CodeText(EventCode::Unknown), "");
    EXPECT_FALSE(IsSetUpEvent(EventCode::Unknown));
}

TEST_F(Engine, TieBreakArithmetic)
{
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // The lower clamp is min + 1, which equals −top, so saturation is the same on both sides.
    const std::int64_t bottom = std::numeric_limits<std::int64_t>::min() + 1;
    struct Case { std::int64_t key; std::int64_t times1000; };
    // top/1000 times 1000 still fits, while one more than that saturates to top. The negative
    // mirror saturates to bottom, and values already at a bound stay there.
    for (const Case& c : std::vector<Case>{{120, 120000}, {-30, -30000}, {0, 0}, {top / 1000, top / 1000 * 1000},
                                           {top / 1000 + 1, top}, {-(top / 1000) - 1, bottom}, {top, top}, {bottom, bottom}})
        EXPECT_EQ(TieBreakTimes1000(c.key), c.times1000) << c.key;
    EXPECT_EQ(TieBreakAdd(top - 5, 999), top);
    EXPECT_EQ(TieBreakAdd(bottom + 5, -999), bottom);
    // Away from the bounds, TieBreakAdd is plain addition: 1000 − 998 = 2.
    EXPECT_EQ(TieBreakAdd(1000, -998), 2);
}

TEST_F(Engine, PlacesFromKeys)
{
    struct Case { std::vector<std::int64_t> keys; int question; std::vector<int> places; bool done; };
    const std::vector<Case> cases = {
        {{900, 500, 700}, 21, {1, 3, 2}, true},
        {{900, 500, 500}, 21, {1, 0, 0}, false},
        {{500, 500, 900}, 21, {0, 0, 0}, false},
        {{900, 500, 700}, 20, {0, 0, 0}, false},
        {{10, 20}, 25, {2, 1}, true},
    };
    for (const Case& c : cases) {
        MakeStation();
        // The keys are set directly, with no replay, so the places depend only on the stored keys
        // and the question number.
        M().SetNumberOfTeams(static_cast<int>(c.keys.size()));
        for (size_t t = 0; t < c.keys.size(); ++t)
            M().SetTeamTieBreak(static_cast<int>(t), c.keys[t]);
        M().SetQuestionNumber(c.question);
        std::vector<int> places;
        for (size_t t = 0; t < c.keys.size(); ++t)
            places.push_back(C().GetOvertimePlace(static_cast<int>(t)));
        // At question 20 no team gets a place, even with distinct keys. With two teams at question
        // 25, keys 10 and 20 give places 2 and 1.
        EXPECT_EQ(places, c.places) << c.keys[0] << "/" << c.keys[1] << " q" << c.question;
        EXPECT_EQ(C().IsQuizDone(), c.done);
    }
    // On this Wesleyan station the team count is not set here. Team 0 gets no place, yet the quiz
    // counts as done at question 25.
    MakeStation(true);
    M().SetQuestionNumber(25);
    M().SetTeamTieBreak(0, 900);
    EXPECT_EQ(C().GetOvertimePlace(0), 0);
    EXPECT_TRUE(C().IsQuizDone());
    MakeStation();
    // A quiz with no teams always counts as done.
    M().SetNumberOfTeams(0);
    EXPECT_TRUE(C().IsQuizDone());
}

TEST_F(Engine, ErrorPenaltyQueryLooksAtEarlierErrorsOfTheSeat)
{
    // Marks of team 0 (seat, question, mark); the query asks about seat 0.
    struct Mark { int seat, question; const char* text; };
    struct Case { const char* name; std::vector<Mark> marks; int question; bool nazarene; bool wesleyan; };
    // Sixth case: the seat 0 error at question 3 is the team's fifth, so its error at 5 is
    // penalized. In the last case seat 0 has no earlier error, so its error at 5 is not penalized.
    const std::vector<Case> cases = {
        {"no error at the question", {{0, 3, "20"}}, 3, false, false},
        {"first error", {{0, 3, "E"}}, 3, false, false},
        {"third error of the quizzer", {{0, 1, "E"}, {0, 2, "-10"}, {0, 3, "E"}}, 3, false, false},
        {"an earlier error from question 16", {{0, 16, "E"}, {0, 17, "E"}}, 17, true, true},
        {"quizzer deduction reached earlier", {{0, 1, "E"}, {0, 2, "E"}, {0, 3, "E"}, {0, 4, "E"}}, 4, true, true},
        {"team errors reach 5 at an earlier error of the seat",
         {{1, 1, "E"}, {2, 1, "E"}, {3, 1, "E"}, {1, 2, "E"}, {0, 3, "E"}, {0, 5, "E"}}, 5, true, true},
        {"team errors of other seats only", {{1, 1, "E"}, {2, 1, "E"}, {3, 1, "E"}, {1, 2, "E"}, {2, 2, "E"},
                                              {0, 5, "E"}}, 5, false, false},
    };
    // Each case runs under both rule sets, with a separate expected answer for each.
    for (bool wesleyan : {false, true}) {
        for (const Case& c : cases) {
            MakeStation(wesleyan);
            // Marks are written straight into team 0's table. The query reads only these marks,
            // not replayed events.
            for (const Mark& m : c.marks)
                M().SetQuizzerMark(0, m.seat, m.question, m.text);
            EXPECT_EQ(C().IsErrorPenalized(c.question, 0, 0), wesleyan ? c.wesleyan : c.nazarene)
                << (wesleyan ? "W " : "N ") << c.name;
        }
    }
}

} // namespace
} // namespace rules_test
