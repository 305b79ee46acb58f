// Whole quizzes driven through the controller's operations against a real
// tournament file, one script per scoring rule.  Every script also checks
// that live play, a full replay and a fresh load of the stored quiz agree.
#include "RulesFixture.h"

#include "EventCodes.h"

namespace rules_test {
namespace {

// Each value selects one reading in Observe. FactName indexes its names array in this same order,
// so a new value must be added to both at the same position.
enum class Fact { Score, Key, Mark, Points, Running, Question, Place, Done, Name, Teams };

// One expected reading. Team, seat and question are read only by the facts that need them and are
// 0 otherwise. The value is compared as text.
struct Expect
{
    Fact fact;
    int team;
    int seat;
    int question;
    std::string value;
};

// A whole quiz: steps start with a lineup, and wesleyan picks the rule set for MakeStation. The
// name becomes the test name, so it may hold only letters, digits and underscores, as gtest
// requires.
struct Script
{
    const char* name;
    bool wesleyan;
    std::vector<Step> steps;
    std::vector<Expect> expects;
};

// Turns every reading into text, so that numbers, marks such as E, B or / and blank cells all
// compare the same way. wxString values go through ToStdString.
std::string Observe(GenericController& c, GenericModel& m, const Expect& e)
{
    switch (e.fact) {
    case Fact::Score: return std::to_string(m.GetTeamScore(e.team));
    // This is the overtime tie-break key, and the scripts compare its raw number.
    case Fact::Key: return std::to_string(m.GetTeamTieBreak(e.team));
    case Fact::Mark: return m.GetQuizzerMark(e.team, e.seat, e.question).ToStdString();
    // Empty where the team has no points entry for the question, as at question 4 of
    // team_fifth_error_costs_10.
    case Fact::Points: return m.GetTeamQuestionPoints(e.team, e.question).ToStdString();
    case Fact::Running: return m.GetTeamRunningScore(e.team, e.question).ToStdString();
    case Fact::Question: return std::to_string(m.GetQuestionNumber());
    // This is 0 while keys are equal, as overtime_equal_keys_give_place_0 shows for all three
    // teams.
    case Fact::Place: return std::to_string(c.GetOvertimePlace(e.team));
    case Fact::Done: return c.IsQuizDone() ? "done" : "not done";
    case Fact::Name: return m.GetQuizzerName(e.team, e.seat).ToStdString();
    case Fact::Teams: return std::to_string(m.GetNumberOfTeams());
    }
    // Reached only by a value outside the enum, and no script expects "?".
    return "?";
}

// Gives a fact's name for failure messages. The array holds one entry per Fact value, in
// declaration order.
const char* FactName(Fact f)
{
    static const char* const names[] = {"score", "key", "mark", "points", "running", "question",
                                        "place", "done", "name", "teams"};
    return names[static_cast<int>(f)];
}

// 120, 120 and 90 after question 16 without quiz-outs, then no jumps up to
// question 21.
std::vector<Step> ToOvertime()
{
    // Teams 0 and 1 each get three correct answers from seats 0 and 1: six answers of 20 make 120
    // over questions 1 to 12. No seat reaches the four correct answers of a quiz-out.
    std::vector<Step> steps;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) {
            steps.push_back({Op::Correct, t, 0});
            steps.push_back({Op::Correct, t, 1});
        }
    // On questions 13 to 16, team 2's seats 0, 1 and 2 score, and the third distinct scorer adds
    // 10: 4 × 20 + 10 = 90.
    steps.push_back({Op::Correct, 2, 0});
    steps.push_back({Op::Correct, 2, 1});
    steps.push_back({Op::Correct, 2, 2});
    steps.push_back({Op::Correct, 2, 0});
    // Four no jumps fill questions 17 to 20, so the next step rules question 21.
    return Join(steps, Repeat({Op::NoJump}, 4));
}

// The list is built once when the suite is instantiated, and each script then runs on a station of
// its own.
std::vector<Script> Scripts()
{
    // Every script opens with one of the two lineups, so the first step after it rules question 1.
    const auto practice = Lineup("Practice");
    // In error_out_substitutes_in_a_tournament, Cal errs three times on seat 2 and trades places
    // with Eve on seat 4. The third error costs 10, which leaves -10.
    const auto tournament = Lineup("Tournament");
    // A worked case, third_distinct_scorer_adds_10: seats 0, 1 and 2 score on questions 1 to 3.
    // The third distinct scorer adds 10, so the running score is 70 after question 3. Seat 2 again
    // on question 4 adds only 20, making 90. Seat 3, the fourth distinct scorer, adds 20 + 10 on
    // question 5, for 120, and the question number becomes 6.
    return {
        {"third_distinct_scorer_adds_10", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::Correct, 0, 1}, {Op::Correct, 0, 2}, {Op::Correct, 0, 2},
                         {Op::Correct, 0, 3}}),
         {{Fact::Score, 0, 0, 0, "120"}, {Fact::Points, 0, 0, 3, "10"}, {Fact::Mark, 0, 2, 3, "20"},
          {Fact::Running, 0, 0, 3, "70"}, {Fact::Running, 0, 0, 4, "90"}, {Fact::Points, 0, 0, 5, "10"},
          {Fact::Question, 0, 0, 0, "6"}}},
        {"quiz_out_without_error_adds_10_and_marks_30", false,
         Join(practice, Repeat({Op::Correct, 0, 0}, 4)),
         {{Fact::Score, 0, 0, 0, "90"}, {Fact::Mark, 0, 0, 4, "30"}, {Fact::Running, 0, 0, 4, "90"},
          {Fact::Mark, 0, 0, 3, "20"}}},
        {"quiz_out_after_an_error_adds_nothing", false,
         Join(practice, Join({{Op::Error, 0, 0}}, Repeat({Op::Correct, 0, 0}, 4))),
         {{Fact::Score, 0, 0, 0, "80"}, {Fact::Mark, 0, 0, 5, "20"}, {Fact::Mark, 0, 0, 1, "E"}}},
        {"team_fifth_error_costs_10", false,
         Join(practice, {{Op::Error, 0, 0}, {Op::Error, 0, 1}, {Op::Error, 0, 2}, {Op::Error, 0, 3},
                         {Op::Error, 0, 4}}),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Points, 0, 0, 5, "-10"}, {Fact::Mark, 0, 4, 5, "E"},
          {Fact::Running, 0, 0, 4, ""}, {Fact::Points, 0, 0, 4, ""}}},
        {"quizzer_third_error_marks_minus_10", false,
         Join(practice, Repeat({Op::Error, 0, 0}, 3)),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Mark, 0, 0, 2, "E"}, {Fact::Mark, 0, 0, 3, "-10"},
          {Fact::Points, 0, 0, 3, ""}}},
        {"late_error_costs_10", false,
         Join(practice, Join(Repeat({Op::NoJump}, 15), {{Op::Error, 0, 0}})),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Points, 0, 0, 16, "-10"}, {Fact::Mark, 0, 0, 16, "E"},
          {Fact::Question, 0, 0, 0, "17"}}},
        {"early_single_error_costs_nothing", false,
         Join(practice, Join(Repeat({Op::NoJump}, 14), {{Op::Error, 0, 0}})),
         {{Fact::Score, 0, 0, 0, "0"}, {Fact::Mark, 0, 0, 15, "E"}}},
        {"nazarene_fouls_cost_from_the_second", false,
         Join(practice, {{Op::Foul, 0, 0}, {Op::Foul, 0, 1}, {Op::CoachFoul, 0, 5}, {Op::Foul, 0, 2}}),
         {{Fact::Score, 0, 0, 0, "-30"}, {Fact::Points, 0, 0, 1, "-30"}, {Fact::Question, 0, 0, 0, "1"}}},
        {"wesleyan_fouls_cost_on_even_counts", true,
         Join(practice, {{Op::Foul, 0, 0}, {Op::Foul, 0, 1}, {Op::CoachFoul, 0, 5}, {Op::Foul, 0, 2}}),
         {{Fact::Score, 0, 0, 0, "-20"}, {Fact::Points, 0, 0, 1, "-20"}}},
        {"nazarene_quizzer_deduction_option", false,
         Join(practice, {{Op::Option, 0, 0, "QuizzerDeduct", 2}, {Op::Error, 0, 0}, {Op::Error, 0, 0}}),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Mark, 0, 0, 2, "-10"}}},
        {"wesleyan_quizzer_threshold_is_error_out", true,
         Join(practice, {{Op::Option, 0, 0, "QuizzerDeduct", 2}, {Op::Error, 0, 0}, {Op::Error, 0, 0},
                         {Op::Error, 0, 0}}),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Mark, 0, 0, 2, "E"}, {Fact::Mark, 0, 0, 3, "-10"}}},
        // The option changes after two errors: only the third is judged by it,
        // in live play and in every replay.
        {"option_changed_mid_quiz_applies_from_its_event", false,
         Join(practice, {{Op::Error, 0, 0}, {Op::Error, 0, 0}, {Op::Option, 0, 0, "QuizzerDeduct", 2},
                         {Op::Error, 0, 1}, {Op::Error, 0, 1}}),
         {{Fact::Score, 0, 0, 0, "-10"}, {Fact::Mark, 0, 0, 2, "E"}, {Fact::Mark, 0, 1, 4, "-10"}}},
        {"bonus_correct_and_missed", false,
         Join(practice, {{Op::BonusNext, 1, 0, "", 1}, {Op::Error, 0, 0}, {Op::BonusNext, 0, 1, "", 0},
                         {Op::Error, 2, 1}}),
         {{Fact::Score, 1, 0, 0, "10"}, {Fact::Mark, 1, 0, 1, "B"}, {Fact::Points, 1, 0, 1, "10"},
          {Fact::Mark, 0, 1, 2, "/"}, {Fact::Score, 0, 0, 0, "0"}, {Fact::Question, 0, 0, 0, "3"}}},
        {"overtime_keys_and_places", false,
         Join(practice, Join(ToOvertime(), {{Op::Correct, 1, 2}, {Op::Error, 0, 2}})),
         {{Fact::Score, 0, 0, 0, "120"}, {Fact::Score, 1, 0, 0, "120"}, {Fact::Score, 2, 0, 0, "90"},
          {Fact::Key, 0, 0, 0, "119002"}, {Fact::Key, 1, 0, 0, "120999"}, {Fact::Key, 2, 0, 0, "90000"},
          {Fact::Place, 0, 0, 0, "2"}, {Fact::Place, 1, 0, 0, "1"}, {Fact::Place, 2, 0, 0, "3"},
          {Fact::Done, 0, 0, 0, "done"}, {Fact::Mark, 1, 2, 21, "20"}, {Fact::Mark, 0, 2, 21, "E"},
          {Fact::Question, 0, 0, 0, "23"}}},
        {"overtime_equal_keys_give_place_0", false,
         Join(practice, Join(ToOvertime(), {{Op::NoJump}})),
         {{Fact::Key, 0, 0, 0, "120000"}, {Fact::Key, 1, 0, 0, "120000"}, {Fact::Place, 0, 0, 0, "0"},
          {Fact::Place, 1, 0, 0, "0"}, {Fact::Place, 2, 0, 0, "0"}, {Fact::Done, 0, 0, 0, "not done"},
          {Fact::Question, 0, 0, 0, "22"}}},
        {"overtime_tie_broken_after_no_jump", false,
         Join(practice, Join(ToOvertime(), {{Op::NoJump}, {Op::Correct, 0, 3}})),
         {{Fact::Key, 0, 0, 0, "120998"}, {Fact::Place, 0, 0, 0, "1"}, {Fact::Place, 1, 0, 0, "2"},
          {Fact::Done, 0, 0, 0, "done"}}},
        {"wesleyan_overtime_changes_marks_only", true,
         Join(practice, Join(ToOvertime(), {{Op::Correct, 1, 2}, {Op::BonusNow, 1, 3, "", 1}, {Op::Error, 0, 2}})),
         {{Fact::Score, 0, 0, 0, "120"}, {Fact::Score, 1, 0, 0, "120"}, {Fact::Key, 1, 0, 0, "0"},
          {Fact::Mark, 1, 2, 21, "20"}, {Fact::Mark, 0, 2, 21, "E"}, {Fact::Mark, 1, 3, 22, ""},
          {Fact::Place, 1, 0, 0, "0"}, {Fact::Done, 0, 0, 0, "done"}, {Fact::Question, 0, 0, 0, "23"}}},
        {"upheld_challenge_reverses_a_correct_ruling", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::BonusNext, 2, 0, "", 1}, {Op::Correct, 1, 0}, {Op::Uphold, 1}}),
         {{Fact::Score, 0, 0, 0, "20"}, {Fact::Score, 1, 0, 0, "0"}, {Fact::Score, 2, 0, 0, "10"},
          {Fact::Mark, 1, 0, 2, "E"}, {Fact::Mark, 2, 0, 2, "B"}, {Fact::Question, 0, 0, 0, "3"}}},
        // Corrections of an overtime ruling replay the whole quiz: the keys
        // are multiplied once per standing ruling and the question stays
        // where live play left it.
        {"overtime_upheld_challenge_reverses_the_key", false,
         Join(practice, Join(ToOvertime(), {{Op::Correct, 1, 2}, {Op::Uphold, 0}})),
         {{Fact::Key, 0, 0, 0, "120000"}, {Fact::Key, 1, 0, 0, "119001"}, {Fact::Key, 2, 0, 0, "90000"},
          {Fact::Mark, 1, 2, 21, "E"}, {Fact::Place, 0, 0, 0, "1"}, {Fact::Place, 1, 0, 0, "2"},
          {Fact::Done, 0, 0, 0, "done"}, {Fact::Question, 0, 0, 0, "22"}}},
        {"overtime_overrule_and_incorrect_information", false,
         Join(practice, Join(ToOvertime(), {{Op::Correct, 1, 2}, {Op::Overrule, 0}, {Op::Overrule, 0},
                                            {Op::Incorrect, 2}})),
         {{Fact::Score, 0, 0, 0, "110"}, {Fact::Key, 0, 0, 0, "110"}, {Fact::Key, 1, 0, 0, "120999"},
          {Fact::Score, 2, 0, 0, "80"}, {Fact::Place, 1, 0, 0, "1"}, {Fact::Question, 0, 0, 0, "22"}}},
        {"upheld_challenge_after_no_jump_scores_nothing", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::NoJump}, {Op::Uphold, 1}}),
         {{Fact::Score, 0, 0, 0, "20"}, {Fact::Score, 1, 0, 0, "0"}, {Fact::Question, 0, 0, 0, "3"}}},
        {"nazarene_second_overruled_challenge_costs_10", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::Overrule, 1}, {Op::Overrule, 1}}),
         {{Fact::Score, 1, 0, 0, "-10"}, {Fact::Points, 1, 0, 1, "-10"}, {Fact::Question, 0, 0, 0, "2"}}},
        {"wesleyan_overrule_keeps_the_question", true,
         Join(practice, {{Op::Correct, 0, 0}, {Op::Overrule, 1}, {Op::Overrule, 1}}),
         {{Fact::Score, 1, 0, 0, "-10"}, {Fact::Question, 0, 0, 0, "2"}}},
        {"incorrect_information_costs_10_on_the_previous_question", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::Incorrect, 1}}),
         {{Fact::Score, 1, 0, 0, "-10"}, {Fact::Points, 1, 0, 1, "-10"}, {Fact::Question, 0, 0, 0, "2"}}},
        {"rewind_discards_later_questions", false,
         Join(practice, {{Op::Correct, 0, 0}, {Op::Correct, 1, 0}, {Op::Correct, 2, 0}, {Op::Rewind, 0, 0, "", 2}}),
         {{Fact::Score, 0, 0, 0, "20"}, {Fact::Score, 1, 0, 0, "0"}, {Fact::Score, 2, 0, 0, "0"},
          {Fact::Question, 0, 0, 0, "2"}, {Fact::Teams, 0, 0, 0, "3"}}},
        {"error_out_substitutes_in_a_tournament", false,
         Join(tournament, Repeat({Op::Error, 0, 2}, 3)),
         {{Fact::Name, 0, 2, 0, "Eve"}, {Fact::Name, 0, 4, 0, "Cal"}, {Fact::Score, 0, 0, 0, "-10"}}},
        {"captain_quiz_out_substitutes_in_a_tournament", false,
         Join(tournament, Repeat({Op::Correct, 0, 0}, 4)),
         {{Fact::Name, 0, 0, 0, "Eve"}, {Fact::Name, 0, 4, 0, "Ann"}, {Fact::Score, 0, 0, 0, "90"},
          {Fact::Mark, 0, 4, 4, "30"}}},
        {"rules_method_changed_mid_quiz", false,
         Join(tournament, {{Op::Correct, 0, 0}, {Op::Method, 0, 0, "Practice"}, {Op::Correct, 0, 1}}),
         {{Fact::Score, 0, 0, 0, "40"}, {Fact::Question, 0, 0, 0, "3"}}},
        {"time_outs_counted", true,
         Join(practice, {{Op::TimeOut, 0}, {Op::Correct, 1, 1}, {Op::TimeOut, 1}}),
         {{Fact::Score, 1, 0, 0, "20"}, {Fact::Question, 0, 0, 0, "2"}}},
    };
}

// A parameterised fixture: each Script from Scripts() runs both tests below on a station of its
// own.
class ScriptedQuiz : public RulesFixture, public ::testing::WithParamInterface<Script>
{
};

TEST_P(ScriptedQuiz, ScoresFollowTheRulesAndEveryReplayAgrees)
{
    // The parameter is read by reference, and MakeStation then builds the rule set the script
    // names.
    const Script& script = GetParam();
    MakeStation(script.wesleyan);
    // The steps run in order, lineup first.
    Run(script.steps);
    // The readings come from live play, and each failure names the fact, team, seat and question.
    for (const Expect& e : script.expects)
        EXPECT_EQ(Observe(C(), M(), e), e.value)
            << FactName(e.fact) << " team " << e.team << " seat " << e.seat << " question " << e.question;
    ExpectReplaysAgree();
}

// Whatever a quiz records goes to the database and to the server as the
// two letters of a known code, written exactly as the table spells it.
TEST_P(ScriptedQuiz, StoresOnlyKnownCodesInTheirStoredSpelling)
{
    const Script& script = GetParam();
    MakeStation(script.wesleyan);
    Run(script.steps);
    // Selects every stored row of this quiz by its tdrri. The ASSERT stops an empty result from
    // letting the loop pass with nothing checked.
    const auto stored = QueryRows(dbPath, "select event from quiz where tdrri=" + std::to_string(M().GetTdrri()));
    ASSERT_FALSE(stored.empty());
    for (const std::string& code : stored) {
        // Parsing and then printing back must give the same text, so a code that parses but is
        // stored in another spelling fails.
        const EventCode parsed = ParseEventCode(code);
        EXPECT_NE(parsed, EventCode::Unknown) << code;
        EXPECT_EQ(CodeText(parsed), code);
    }
}

// Scripts() is called once here, and the lambda names each instance after its script, so script
// names must be unique.
INSTANTIATE_TEST_SUITE_P(Rules, ScriptedQuiz, ::testing::ValuesIn(Scripts()),
                         [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
