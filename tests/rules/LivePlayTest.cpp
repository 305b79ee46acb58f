// A long seeded random play through the controller's own operations, every
// kind of ruling the room can give, under both rule sets.  After each step
// a station that loads the stored quiz afresh must show the same room: the
// question, scores, tallies, marks, running scores, captains, seats and
// places; no team has a quizzer on two seats or other quizzers than the
// five it started with; and every stored quizzer row names the quizzer the
// replay credits it to.  The room's own follow-ups are played as the room
// window plays them (the bonus dialog, the foul-out and full rescore after
// the Challenge/Appeal/Foul screen), and restarts, Load Quiz of the game
// before and back, and cancelled jumps come between the rulings.  The bonus
// after an upheld challenge is checked as the room would offer it.
#include "RulesFixture.h"

#include <random>
#include <sstream>

#include "EventCodes.h"
#include "ReplayEngine.h"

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
        kUphold, kOverrule, kAppealAccept, kAppealOverrule, kIncorrect,
        kRestart, kLoadQuiz, kCancelledJump, kSubstituteThenUphold, kKinds
    };

    // The upheld challenges that met a line-up change: a reversed answer
    // that quizzed or errored its quizzer out after a substitution at the
    // board's question, and one that undid an out whose substitution stays.
    int outsBrought = 0;
    int outsUndone = 0;

    // A station made afresh, as after a restart of the program.
    void Restart()
    {
        MakeStation(GetParam().wesleyan);
        // A fixed bonus pick for practice quizzes, drawn from the test's seed.
        C().SetRandomSource([this](std::uint32_t bound) { return static_cast<std::uint32_t>(Pick(static_cast<int>(bound))); });
    }

    int StoredCount(int question, const std::string& codes)
    {
        return std::stoi(QueryRows(dbPath, "select count(*) from quiz where tdrri=" + std::to_string(M().GetTdrri())
                                               + " and question=" + std::to_string(question) + " and event in ("
                                               + codes + ")")
                             .at(0));
    }

    // An upheld challenge about question p, checked as the room window
    // would show it: a bonus after the reversed correct answer is offered
    // to exactly the other teams' quizzers on the seat the answer came from
    // who are not out at that question (in a random-bonus practice quiz, to
    // one quizzer, never the one who answered).
    void UpholdAndCheckTheBonus(int team, int p)
    {
        const std::vector<std::string> ruled = QueryRows(
            dbPath, "select team, quizzer, name, event from quiz where tdrri=" + std::to_string(M().GetTdrri())
                        + " and question=" + std::to_string(p) + " and event in ('TC', 'TE')");
        std::string expected, answeredBy;
        bool reversesCorrect = false;
        if (ruled.size() == 1) {
            std::vector<std::string> f;
            std::stringstream fields(ruled[0]);
            for (std::string field; std::getline(fields, field, '|');)
                f.push_back(field);
            const int rt = std::stoi(f[0]), rs = std::stoi(f[1]);
            reversesCorrect = f[3] == "TC";
            auto room = StationAfresh();
            ReplayQuizEvents(*room->model, GetParam().wesleyan ? RuleSet::Wesleyan() : RuleSet::Nazarene(), nullptr,
                             0, false, OddRowMemo::Process(), p);
            answeredBy = room->model->GetTeamName(rt).ToStdString() + "/" + f[2];
            for (int t = 0; t < room->model->GetNumberOfTeams(); ++t)
                if (t != rt && !room->model->GetQuizzerName(t, rs).empty() && !room->controller->IsOut(t, rs))
                    expected += (expected.empty() ? "" : " ") + room->model->GetTeamName(t).ToStdString() + "/"
                        + room->model->GetQuizzerName(t, rs).ToStdString();
        }
        const int outsBefore = StoredCount(p, "'QO', 'EO'");
        const bool boardSubstituted = StoredCount(p + 1, "'SB'") > 0;
        const bool substitutedAtP = StoredCount(p, "'SB'") > 0;
        const size_t asked = view.offers.size();

        RunStep({Op::Uphold, team});

        const std::vector<std::string> offers(view.offers.begin() + static_cast<long>(asked), view.offers.end());
        const bool random = M().GetRulesMethod() == "Practice" && M().GetPracticeBonusType() == "Randomly";
        if (!reversesCorrect || (expected.empty() && !random)) {
            EXPECT_TRUE(offers.empty()) << "a bonus was offered to " << (offers.empty() ? "" : offers[0]);
        } else if (random) {
            EXPECT_LE(offers.size(), 1u);
            if (!offers.empty()) {
                EXPECT_EQ(offers[0].find(answeredBy), std::string::npos) << "the erring quizzer was offered the bonus";
            }
        } else {
            EXPECT_EQ(offers, std::vector<std::string>{expected}) << "the bonus of " << answeredBy;
        }
        const int outsAfter = StoredCount(p, "'QO', 'EO'");
        if (outsAfter > outsBefore && boardSubstituted)
            ++outsBrought;
        if (outsAfter < outsBefore && substitutedAtP)
            ++outsUndone;
    }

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
        case kSubstitute:
        case kSubstituteThenUphold: {
            const int seat = Pick(M().GetSeatsPerTeam() - 1);
            if (M().GetQuizzerName(team, seat).empty() || M().GetQuizzerName(team, 4).empty())
                return false;
            if (kind == kSubstituteThenUphold && question < 2)
                return false;
            said = "substitute " + std::to_string(team) + "/" + std::to_string(seat);
            RunStep({Op::Substitute, team, seat});
            if (kind == kSubstitute)
                return true;
            // A challenge of the question before, upheld after the line-up
            // changed at the board's question.
            const int challenger = Pick(teams);
            said += ", then challenge upheld " + std::to_string(challenger) + " about " + std::to_string(question - 1);
            UpholdAndCheckTheBonus(challenger, question - 1);
            AfterChallengeAppealFoulScreen();
            return true;
        }
        case kUphold:
            if (question < 2)
                return false;
            said = "challenge upheld " + std::to_string(team) + " about " + std::to_string(question - 1);
            UpholdAndCheckTheBonus(team, question - 1);
            AfterChallengeAppealFoulScreen();
            return true;
        case kRestart:
            said = "restart";
            Restart();
            return true;
        case kLoadQuiz: {
            const int game = M().GetTdrri();
            if (game <= 1)
                return false;
            said = "load quiz " + std::to_string(game - 1) + " and back";
            C().LoadQuiz(game - 1, true);
            C().LoadQuiz(game, true);
            return true;
        }
        case kCancelledJump: {
            const auto jumpers = Jumpers();
            if (jumpers.empty())
                return false;
            const auto [t, s] = jumpers[Pick(static_cast<int>(jumpers.size()))];
            said = "cancelled jump " + std::to_string(t) + "/" + std::to_string(s);
            Jump(t, s);
            C().ArmSeats(false);
            return true;
        }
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
        static const int weights[kKinds] = {30, 14, 8, 10, 4, 5, 2, 3, 4, 4, 2, 2, 3, 1, 1, 2, 3};
        std::discrete_distribution<int> kinds(std::begin(weights), std::end(weights));
        return static_cast<Kind>(kinds(random));
    }

    std::mt19937 random;
};

TEST_P(LivePlay, TheLiveRoomEqualsAReloadOfItsStoredQuizAfterEveryStep)
{
    random.seed(GetParam().seed);
    Restart();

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
                Run({{Op::Option, 0, 0, "QuizOut", 2}, {Op::Option, 0, 0, "ErrorOut", 2},
                     {Op::Method, 0, 0, practice ? "Practice" : "Tournament"}});
            // Outs come often with low options, and so do their reversals.
            if (quizzes % 3 == 1)
                Run({{Op::Option, 0, 0, "QuizOut", 3}, {Op::Option, 0, 0, "ErrorOut", 2}});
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
        const std::string lineup = LineupFaults(M());
        const std::string misnamed = MisnamedRows();
        if (reloaded != live || !lineup.empty() || !misnamed.empty() || HasFailure()) {
            std::string steps;
            for (const std::string& line : history)
                steps += "  " + line + "\n";
            FAIL() << "step " << step << " of quiz " << quizzes << ", after:\n"
                   << steps << "line-up faults:\n" << lineup << "misnamed rows:\n" << misnamed
                   << "reloaded:\n" << reloaded << "live:\n" << live;
        }
    }
    EXPECT_GT(quizzes, 10);
    EXPECT_GT(outsBrought, 0) << "no reversed answer brought an out after a substitution at the board's question";
    EXPECT_GT(outsUndone, 0) << "no reversal undid an out whose substitution stays";
}

INSTANTIATE_TEST_SUITE_P(RuleSets, LivePlay,
                         ::testing::Values(RuleSetCase{"Nazarene", false, 20261214u},
                                           RuleSetCase{"Wesleyan", true, 1214u}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
