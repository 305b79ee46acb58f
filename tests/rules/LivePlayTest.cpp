// A long seeded random play through the controller's own operations, every
// kind of ruling the room can give, under both rule sets.  After each step
// a station that loads the stored quiz afresh must show the same room: the
// question, scores, tallies, marks, running scores, captains, seats and
// places.  The room's own follow-ups are played as the room window plays
// them (the bonus dialog, the foul-out and full rescore after the
// Challenge/Appeal/Foul screen).
#include "RulesFixture.h"

#include <random>

#include "EventCodes.h"

namespace rules_test {
namespace {

struct RuleSetCase
{
    const char* name;
    bool wesleyan;
    unsigned seed;
};

class LivePlay : public RulesFixture, public ::testing::WithParamInterface<RuleSetCase>
{
protected:
    enum Kind {
        kCorrect, kError, kErrorWithBonus, kNoJump, kTimeOut, kFoul, kCoachFoul, kSubstitute,
        kUphold, kOverrule, kAppealAccept, kAppealOverrule, kIncorrect, kKinds
    };

    int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }

    // The seats that may jump now, as (team, seat).
    std::vector<std::pair<int, int>> Jumpers()
    {
        std::vector<std::pair<int, int>> jumpers;
        for (int t = 0; t < M().GetNumberOfTeams(); ++t)
            for (int s = 0; s < M().GetSeatsPerTeam(); ++s)
                if (seats.Enabled(M().GetTeamSeatSet(t), s))
                    jumpers.push_back({t, s});
        return jumpers;
    }

    // What the room window does once the Challenge/Appeal/Foul screen closes.
    void AfterChallengeAppealFoulScreen()
    {
        if (C().IsFoulOutPending()) {
            const int team = C().GetFoulOutTeam();
            const int seat = C().GetFoulOutSeat();
            const bool substituteInPlay = !M().GetQuizzerName(team, 4).empty() && !C().IsOut(team, 4);
            if (M().GetRulesMethod() == "Tournament" && substituteInPlay)
                C().Substitute(team, seat);
            else
                seats.SetSeatEnabled(M().GetTeamSeatSet(team), seat, false);
        }
        C().ClearFoulOut();
        C().Rescore(0);
        C().RefreshEnabledSeats();
    }

    // One step of play; false when the drawn kind cannot be played now.
    bool PlayOne(Kind kind, std::string& said)
    {
        const int question = M().GetQuestionNumber();
        const int teams = M().GetNumberOfTeams();
        const int team = Pick(teams);
        switch (kind) {
        case kCorrect:
        case kError:
        case kErrorWithBonus: {
            const auto jumpers = Jumpers();
            if (jumpers.empty())
                return false;
            const auto [t, s] = jumpers[Pick(static_cast<int>(jumpers.size()))];
            if (kind == kErrorWithBonus) {
                const int other = (t + 1 + Pick(teams - 1)) % teams;
                RunStep({Op::BonusNext, other, s, "", Pick(2)});
            }
            said = (kind == kCorrect ? "correct " : "error ") + std::to_string(t) + "/" + std::to_string(s);
            RunStep({kind == kCorrect ? Op::Correct : Op::Error, t, s});
            view.bonusRulings.clear();   // a bonus nobody was asked for is not ruled later
            return true;
        }
        case kNoJump:
            said = "no jump";
            RunStep({Op::NoJump});
            return true;
        case kTimeOut:
            if (!C().CanCallTimeOut(team))
                return false;
            said = "time-out " + std::to_string(team);
            RunStep({Op::TimeOut, team});
            return true;
        case kFoul:
        case kCoachFoul: {
            const int seat = kind == kFoul ? Pick(M().GetSeatsPerTeam()) : 5;
            if (kind == kFoul && M().GetQuizzerName(team, seat).empty())
                return false;
            said = (kind == kFoul ? "foul " : "coach's foul ") + std::to_string(team) + "/" + std::to_string(seat);
            RunStep({kind == kFoul ? Op::Foul : Op::CoachFoul, team, seat});
            AfterChallengeAppealFoulScreen();
            return true;
        }
        case kSubstitute: {
            const int seat = Pick(M().GetSeatsPerTeam() - 1);
            if (M().GetQuizzerName(team, seat).empty() || M().GetQuizzerName(team, 4).empty())
                return false;
            said = "substitute " + std::to_string(team) + "/" + std::to_string(seat);
            RunStep({Op::Substitute, team, seat});
            return true;
        }
        case kUphold:
        case kOverrule:
        case kAppealAccept:
        case kAppealOverrule:
        case kIncorrect: {
            if (question < 2)
                return false;
            const Op ops[] = {Op::Uphold, Op::Overrule, Op::AppealAccept, Op::AppealOverrule, Op::Incorrect};
            const char* names[] = {"challenge upheld ", "challenge overruled ", "appeal accepted ",
                                   "appeal overruled ", "incorrect information "};
            said = names[kind - kUphold] + std::to_string(team) + " about " + std::to_string(question - 1);
            RunStep({ops[kind - kUphold], team});
            AfterChallengeAppealFoulScreen();
            return true;
        }
        case kKinds:
            break;
        }
        return false;
    }

    // Rulings on the question before are rarer than answers, as in a room.
    Kind Draw()
    {
        static const int weights[kKinds] = {30, 14, 8, 10, 4, 5, 2, 3, 4, 4, 2, 2, 3};
        std::discrete_distribution<int> kinds(std::begin(weights), std::end(weights));
        return static_cast<Kind>(kinds(random));
    }

    std::mt19937 random;
};

TEST_P(LivePlay, TheLiveRoomEqualsAReloadOfItsStoredQuizAfterEveryStep)
{
    random.seed(GetParam().seed);
    MakeStation(GetParam().wesleyan);
    // A fixed bonus pick for practice quizzes, drawn from the test's seed.
    C().SetRandomSource([this](std::uint32_t bound) { return static_cast<std::uint32_t>(Pick(static_cast<int>(bound))); });

    constexpr int kSteps = 2500;
    int quizzes = 0;
    std::vector<std::string> history;
    for (int step = 0; step < kSteps; ++step) {
        const int reached = M().GetQuestionNumber();
        if (step == 0 || reached > 24 || (reached > kLastRegulationQuestion && C().IsQuizDone())) {
            ++quizzes;
            history.clear();
            // Every few quizzes a practice quiz and other rule options.
            const bool practice = quizzes % 4 == 0;
            Run(Lineup(practice ? "Practice" : "Tournament"));
            if (quizzes % 3 == 0)
                Run({{Op::Option, 0, 0, "QuizOut", 3}, {Op::Option, 0, 0, "ErrorOut", 2},
                     {Op::Method, 0, 0, practice ? "Practice" : "Tournament"}});
            // The line-up dialog lights the seats of the quiz it set up.
            C().RefreshEnabledSeats();
        }
        const int question = M().GetQuestionNumber();
        std::string said;
        while (!PlayOne(Draw(), said)) {
        }
        history.push_back("q" + std::to_string(question) + " " + said);

        auto fresh = StationAfresh();
        const std::string reloaded = RoomState(*fresh->model, *fresh->controller, fresh->seats);
        const std::string live = RoomState(M(), C(), seats);
        if (reloaded != live) {
            std::string steps;
            for (const std::string& line : history)
                steps += "  " + line + "\n";
            FAIL() << "step " << step << " of quiz " << quizzes << ", after:\n"
                   << steps << "reloaded:\n" << reloaded << "live:\n" << live;
        }
    }
    EXPECT_GT(quizzes, 10);
}

INSTANTIATE_TEST_SUITE_P(RuleSets, LivePlay,
                         ::testing::Values(RuleSetCase{"Nazarene", false, 20261214u},
                                           RuleSetCase{"Wesleyan", true, 1214u}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
