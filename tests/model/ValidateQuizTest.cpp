// Validation of a quiz's score table: a table of damaged quizzes, each with
// the first reason it must report.
#include "ModelFixture.h"

using namespace model_test;

namespace {

// One score table row: the question, the event's number within that question, and its code.
struct Ev {
    int question, eventNumber;
    const char* code;
};

// A complete quiz: the rules method and one correct toss-up per question.
std::vector<Ev> GoodQuiz()
{
    // The rules method takes event number 0 of question 1, so that question's correct toss-up is
    // event 1 while every other question's is event 0.
    std::vector<Ev> events = {{1, 0, "RM"}};
    for (int q = 1; q <= 20; ++q)
        events.push_back({q, q == 1 ? 1 : 0, "TC"});
    return events;
}

// The good quiz with the events of question q replaced.
std::vector<Ev> WithQuestion(std::vector<Ev> events, int q, std::vector<Ev> replacement)
{
    // The replacement goes in where the first event of question q stood, every other event of q is
    // dropped, and a rules method event is kept even when q is 1.
    std::vector<Ev> result;
    bool placed = false;
    for (const Ev& e : events) {
        if (e.question == q && std::string(e.code) != "RM") {
            if (!placed)
                result.insert(result.end(), replacement.begin(), replacement.end());
            placed = true;
            continue;
        }
        result.push_back(e);
    }
    return result;
}

void Load(GenericModel& model, const std::vector<Ev>& events)
{
    model.ClearScoreTable();
    // Timestamps rise by one per event, and the table is cleared first so one model can be
    // reloaded for each case.
    int64_t ts = 1300000000;
    for (const Ev& e : events)
        ASSERT_GE(model.AddStoredEvent(e.question, e.eventNumber, "n", 0, 0, e.code, "", "", ts++, ""), 0);
}

class Validation : public ModelFixture
{
};

// Each case expects the first failure the validator reports; ValidateQuiz passes exactly when that
// expected reason is empty.
TEST_F(Validation, DamagedQuizzesReportTheirFirstProblem)
{
    const std::vector<Ev> good = GoodQuiz();
    // Without the rules method, question 1's toss-up moves to event 0, so numbering stays unbroken
    // and only the missing rules method remains.
    std::vector<Ev> noRulesMethod(good.begin() + 1, good.end());
    noRulesMethod[0].eventNumber = 0;
    // Keeping questions 1 to 15 makes question 16 the first with nothing ruled.
    std::vector<Ev> stoppedEarly;
    for (const Ev& e : good)
        if (e.question <= 15)
            stoppedEarly.push_back(e);
    // Question 21 holds two correct toss-ups yet passes, since those events only count toward
    // numbering.
    std::vector<Ev> overtime = good;
    overtime.push_back({21, 0, "TC"});
    overtime.push_back({21, 1, "TC"});
    // A deleted event beside question 20's correct toss-up still passes.
    std::vector<Ev> deletedExtra = good;
    deletedExtra.push_back({20, 1, "DE"});

    struct Case {
        const char* label;
        std::vector<Ev> events;
        const char* reason;  // empty: passes
    } cases[] = {
        {"complete", good, ""},
        {"overtime questions only count for numbering", overtime, ""},
        {"a deleted event keeps its number", deletedExtra, ""},
        {"two correct", WithQuestion(good, 7, {{7, 0, "TC"}, {7, 1, "TC"}}), "Question 7: 2 toss ups correct"},
        {"earlier question wins",
         WithQuestion(WithQuestion(good, 7, {{7, 0, "TC"}, {7, 1, "TC"}}), 3, {{3, 0, "NJ"}, {3, 1, "NJ"}}),
         "Question 3: 2 no jumps"},
        {"two errors", WithQuestion(good, 2, {{2, 0, "TE"}, {2, 1, "te"}, {2, 2, "TE"}}),
         "Question 2: 3 toss up errors"},
        {"correct and error", WithQuestion(good, 9, {{9, 0, "TE"}, {9, 1, "TC"}}),
         "Question 9: A correct and an error?"},
        {"correct and no jump", WithQuestion(good, 5, {{5, 0, "TC"}, {5, 1, "NJ"}}),
         "Question 5: Toss up & a no jump?"},
        {"error and no jump", WithQuestion(good, 8, {{8, 0, "TE"}, {8, 1, "nj"}}),
         "Question 8: An error & a no jump?"},
        {"nothing ruled", WithQuestion(good, 12, {{12, 0, "XX"}}),
         "Question 12: No correct toss up/errors or nojump"},
        {"lower-case codes count", WithQuestion(good, 11, {{11, 0, "tc"}, {11, 1, "Tc"}}),
         "Question 11: 2 toss ups correct"},
        {"bonus error after correct", WithQuestion(good, 4, {{4, 0, "TC"}, {4, 1, "BE"}}),
         "Question 4: Bonus Error & Toss up Correct"},
        {"bonus correct after correct", WithQuestion(good, 4, {{4, 0, "TC"}, {4, 1, "BC"}}),
         "Question 4: Bonus Correct & Toss up correct"},
        {"bonus after an error is fine", WithQuestion(good, 4, {{4, 0, "TE"}, {4, 1, "BC"}}), ""},
        {"no rules method", noRulesMethod, "Rule Mode not found"},
        {"stopped early", stoppedEarly, "Question 16: No correct toss up/errors or nojump"},
        {"gap in numbering", WithQuestion(good, 6, {{6, 0, "TC"}, {6, 1, "XX"}, {6, 3, "XX"}}),
         "Missing an event"},
    };
    // One model serves every case; Load clears its table before each case.
    GenericModel model;
    for (const Case& c : cases) {
        Load(model, c.events);
        EXPECT_EQ(model.ValidateQuiz(), std::string(c.reason).empty()) << c.label;
        EXPECT_EQ(model.GetValidationError(), c.reason) << c.label;
    }
}

// The table carries a chain of digests, so changes made after events were added show up as
// "Invalid md5".
TEST_F(Validation, DigestChainShowsChangesAfterTheFact)
{
    GenericModel model;
    Load(model, GoodQuiz());
    ASSERT_TRUE(model.ValidateQuiz());

    // A name changed in place: the last digest no longer matches.
    model.GetEvent(5)->SetName("changed");
    EXPECT_FALSE(model.ValidateQuiz());
    EXPECT_EQ(model.GetValidationError(), "Invalid md5");

    // An event added out of order carries no digest of the table.
    Load(model, GoodQuiz());
    ASSERT_GE(model.AddStoredEvent(3, 1, "late", 0, 0, "XX", "", "", 1400000000, ""), 0);
    EXPECT_FALSE(model.ValidateQuiz());
    EXPECT_EQ(model.GetValidationError(), "Invalid md5");

    // Deleting an event digests the table again: the chain holds.
    Load(model, GoodQuiz());
    ASSERT_GE(model.AddStoredEvent(20, 1, "extra", 0, 0, "XX", "", "", 1400000000, ""), 0);
    // Removing the extra event digests the table again, so the quiz validates as it did before the
    // event was added.
    model.GetScoreTable().DeleteEvent(20, 1);
    EXPECT_TRUE(model.ValidateQuiz()) << model.GetValidationError();
}

// On an empty table the question checks report before the missing rules method does.
TEST_F(Validation, EmptyTableFailsAtTheFirstQuestion)
{
    GenericModel model;
    EXPECT_FALSE(model.ValidateQuiz());
    EXPECT_EQ(model.GetValidationError(), "Question 1: No correct toss up/errors or nojump");
}

}  // namespace
