// A change of the rules method (Tournament <-> Practice) during a quiz, then
// a ruling that replays the quiz from its stored rows: Remove Questions (a
// rewind) or an accepted appeal.  The live room stays what a station that
// loads the stored quiz afresh shows, under the method chosen last.  Both
// rule sets.
#include "RulesFixture.h"

namespace rules_test {
namespace {

struct RuleSetCase
{
    const char* name;
    bool wesleyan;
};

class RulesMethodChange : public RulesFixture, public ::testing::WithParamInterface<RuleSetCase>
{
};

TEST_P(RulesMethodChange, ARewindAfterTheChangeKeepsTheNewMethodLiveAndInAReload)
{
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        Step rewind;   // back before the question the change was made at
    };
    const Case cases[] = {
        {"Tournament to Practice, then Remove Questions", "Tournament", "Practice", {Op::Rewind, 0, 0, "", 2}},
        {"Practice to Tournament, then Remove Questions", "Practice", "Tournament", {Op::Rewind, 0, 0, "", 2}},
        {"Tournament to Practice, then an accepted appeal", "Tournament", "Practice", {Op::AppealAccept, 1}},
        {"Practice to Tournament, then an accepted appeal", "Practice", "Tournament", {Op::AppealAccept, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup(c.from));
        // The line-up dialog lights the seats of the quiz it set up.
        C().RefreshEnabledSeats();
        Run({{Op::Correct, 0, 0}, {Op::NoJump}, {Op::Correct, 1, 1}});
        ASSERT_EQ(M().GetQuestionNumber(), 4);
        RunStep({Op::Method, 0, 0, c.to});
        ExpectLiveEqualsReload();

        RunStep(c.rewind);
        EXPECT_LT(M().GetQuestionNumber(), 4);
        EXPECT_EQ(M().GetRulesMethod(), c.to);
        ExpectLiveEqualsReload();
        EXPECT_EQ(QueryRows(dbPath, "select distinct name from quiz where upper(event) = 'RM' and tdrri = " +
                                        std::to_string(M().GetTdrri())),
                  std::vector<std::string>{c.to});

        RunStep({Op::Correct, 2, 0});
        ExpectLiveEqualsReload();
    }
}

INSTANTIATE_TEST_SUITE_P(RuleSets, RulesMethodChange,
                         ::testing::Values(RuleSetCase{"Nazarene", false}, RuleSetCase{"Wesleyan", true}),
                         [](const ::testing::TestParamInfo<RuleSetCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
