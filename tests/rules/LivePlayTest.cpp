// A long seeded random play through the controller's own operations, every
// kind of ruling the room can give, under both rule sets.  After each step
// a station that loads the stored quiz afresh must show the same room: the
// question, scores, tallies, marks, running scores, captains, seats and
// places; no team has a quizzer on two seats or other quizzers than the
// five it started with; every stored quizzer row names the quizzer the
// replay credits it to; and a quizzer whose out stands sits on a seat that
// jumps only where the operator seated him after the out, or where no
// substitute was in play.  The room's own follow-ups are played as the room
// window plays them (the bonus dialog, the foul-out and full rescore after
// the Challenge/Appeal/Foul screen), and restarts, Load Quiz of the game
// before and back, cancelled jumps and Remove Questions come between the
// rulings.  Every bonus is checked against the seat of the jump the play
// made for its answer, and every reversal against the team captains.
#include "RulesFixture.h"

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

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
        kRestart, kLoadQuiz, kCancelledJump, kSubstituteThenUphold, kRemoveQuestions, kKinds
    };

    // The upheld challenges that met a line-up change: a reversed answer
    // that quizzed or errored its quizzer out after a substitution at the
    // board's question, and one that undid an out whose substitution stays.
    int outsBrought = 0;
    int outsUndone = 0;
    // Questions whose answer was reversed twice and three times, rewinds
    // that took back the substitution a reversal's out made at the board's
    // question while the out stood, and bonuses of a random-bonus quiz.
    int reversedTwice = 0;
    int reversedThrice = 0;
    int rewindsAfterAnOut = 0;
    int randomBonuses = 0;
    // Reversed correct answers whose row, stored by an earlier reversal,
    // holds another seat than the one the play jumped from.
    int bonusesOffTheRowsSeat = 0;
    // Reversals after which the operator was asked for a new captain.
    int captainsAfterAReversal = 0;

    // What the play itself did, kept apart from the stored rows: the seat
    // (team, seat) each question's answer jumped from, the upheld
    // challenges of each question, the questions where a reversal's out was
    // followed by its substitution at the board's question, and the seats
    // a quizzer who is out may sit on (the operator seated him there after
    // the out, or no substitute was in play), with the question they were
    // allowed at.
    std::map<int, std::pair<int, int>> jumpedFrom;
    std::map<int, int> upheld;
    std::set<int> reversalSubstitutions;
    std::map<std::tuple<int, std::string, int>, int> mayStay;

    void ForgetFrom(int question)
    {
        jumpedFrom.erase(jumpedFrom.lower_bound(question), jumpedFrom.end());
        upheld.erase(upheld.lower_bound(question), upheld.end());
        reversalSubstitutions.erase(reversalSubstitutions.lower_bound(question), reversalSubstitutions.end());
        for (auto it = mayStay.begin(); it != mayStay.end();)
            it = it->second >= question ? mayStay.erase(it) : std::next(it);
    }

    void NewQuiz()
    {
        jumpedFrom.clear();
        upheld.clear();
        reversalSubstitutions.clear();
        mayStay.clear();
    }

    bool SubstituteInPlay(int team)
    {
        return M().GetRulesMethod() == "Tournament" && !M().GetQuizzerName(team, 4).empty() && !C().IsOut(team, 4);
    }

    bool RandomBonuses() { return M().GetRulesMethod() == "Practice" && M().GetPracticeBonusType() == "Randomly"; }

    // The quizzers who are out and sit on a seat that jumps where neither
    // the operator nor the lack of a substitute put them.  Quizzers out
    // while no substitute is in play may stay where they are.
    std::string OutsOnPlayingSeats()
    {
        std::string faults;
        // A quizzer no longer out is seated by the rules anew when he is out
        // again; one moved away may come back with a rewind.
        for (auto it = mayStay.begin(); it != mayStay.end();) {
            const auto& [team, name, seat] = it->first;
            bool stillOut = false;
            for (int s = 0; s < M().GetSeatsPerTeam(); ++s)
                if (M().GetQuizzerName(team, s) == name)
                    stillOut = C().IsOut(team, s);
            it = stillOut ? std::next(it) : mayStay.erase(it);
        }
        for (int t = 0; t < M().GetNumberOfTeams(); ++t)
            for (int s = 0; s < 4; ++s) {
                const std::string name = M().GetQuizzerName(t, s).ToStdString();
                if (name.empty() || !C().IsOut(t, s))
                    continue;
                if (!SubstituteInPlay(t))
                    mayStay.emplace(std::make_tuple(t, name, s), M().GetQuestionNumber());
                else if (!mayStay.count({t, name, s}))
                    faults += M().GetTeamName(t).ToStdString() + "/" + name + " is out on seat " + std::to_string(s)
                        + "\n";
            }
        return faults;
    }

    // After a reversal the board's question has its captains, as the room
    // asks for them: each team of a tournament quiz with a quizzer in play
    // has an acting captain, unless at the last questions two or more could
    // be chosen.
    std::string TeamsWithoutCaptain()
    {
        std::string faults;
        if (M().GetRulesMethod() != "Tournament")
            return faults;
        for (int t = 0; t < M().GetNumberOfTeams(); ++t) {
            int inPlay = 0;
            for (int s = 0; s < M().GetSeatsPerTeam(); ++s)
                if (!M().GetQuizzerName(t, s).empty() && !C().IsOut(t, s))
                    ++inPlay;
            const bool mayWait = inPlay == 0 || (inPlay >= 2 && M().GetQuestionNumber() >= kLastRegulationQuestion);
            if (C().GetActingCaptain(t) < 0 && !mayWait)
                faults += M().GetTeamName(t).ToStdString() + " ";
        }
        return faults;
    }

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

    // The bonus after an error by (team, seat) at question p, as the bonus
    // dialog would list it: the other teams' quizzers on the seat he jumped
    // from who are not out at that question, in the room as it stood there.
    std::string BonusSeat(int team, int seat, int p)
    {
        auto room = StationAfresh();
        ReplayQuizEvents(*room->model, GetParam().wesleyan ? RuleSet::Wesleyan() : RuleSet::Nazarene(), nullptr, 0,
                         false, OddRowMemo::Process(), p);
        std::string names;
        for (int t = 0; t < room->model->GetNumberOfTeams(); ++t)
            if (t != team && !room->model->GetQuizzerName(t, seat).empty() && !room->controller->IsOut(t, seat))
                names += (names.empty() ? "" : " ") + room->model->GetTeamName(t).ToStdString() + "/"
                    + room->model->GetQuizzerName(t, seat).ToStdString();
        return names;
    }

    // The bonus offers since the dialog had been asked `asked` times: to
    // exactly `expected`, or in a random-bonus practice quiz to one quizzer
    // at most, never the one who answered.
    void ExpectBonusOffers(size_t asked, const std::string& expected, const std::string& answeredBy)
    {
        const std::vector<std::string> offers(view.offers.begin() + static_cast<long>(asked), view.offers.end());
        if (RandomBonuses()) {
            EXPECT_LE(offers.size(), 1u);
            randomBonuses += static_cast<int>(offers.size());
            if (!offers.empty()) {
                EXPECT_EQ(offers[0].find(answeredBy), std::string::npos) << "the erring quizzer was offered the bonus";
            }
        } else if (expected.empty()) {
            EXPECT_TRUE(offers.empty()) << "a bonus was offered to " << (offers.empty() ? "" : offers[0]);
        } else {
            EXPECT_EQ(offers, std::vector<std::string>{expected}) << "the bonus of " << answeredBy;
        }
    }

    // An upheld challenge about question p, checked as the room window
    // would show it: a bonus after the reversed correct answer is offered
    // as after an error there, on the seat the play jumped from for that
    // answer, however often it was reversed before.  The board's question
    // has its captains afterwards.
    void UpholdAndCheckTheBonus(int team, int p)
    {
        const std::vector<std::string> ruled = QueryRows(
            dbPath, "select team, name, event, quizzer from quiz where tdrri=" + std::to_string(M().GetTdrri())
                        + " and question=" + std::to_string(p) + " and event in ('TC', 'TE')");
        std::string expected, answeredBy;
        bool reversesCorrect = false;
        if (ruled.size() == 1) {
            std::vector<std::string> f;
            std::stringstream fields(ruled[0]);
            for (std::string field; std::getline(fields, field, '|');)
                f.push_back(field);
            const int rt = std::stoi(f[0]);
            reversesCorrect = f[2] == "TC";
            answeredBy = M().GetTeamName(rt).ToStdString() + "/" + f[1];
            ASSERT_TRUE(jumpedFrom.count(p)) << "the play made no jump for the answer at " << p;
            EXPECT_EQ(jumpedFrom[p].first, rt);
            if (reversesCorrect)
                expected = BonusSeat(rt, jumpedFrom[p].second, p);
            if (reversesCorrect && std::stoi(f[3]) != jumpedFrom[p].second)
                ++bonusesOffTheRowsSeat;
        }
        const int outsBefore = StoredCount(p, "'QO', 'EO'");
        const int boardSubstitutions = StoredCount(p + 1, "'SB'");
        const bool substitutedAtP = StoredCount(p, "'SB'") > 0;
        const size_t asked = view.offers.size();
        const size_t captainsAsked = prompt.captainQuestions.size();

        RunStep({Op::Uphold, team});

        if (prompt.captainQuestions.size() > captainsAsked)
            ++captainsAfterAReversal;

        if (reversesCorrect)
            ExpectBonusOffers(asked, expected, answeredBy);
        else
            EXPECT_EQ(view.offers.size(), asked) << "a bonus was offered after a reversed error";
        EXPECT_EQ(TeamsWithoutCaptain(), "") << "teams without a captain after the reversal";
        const int outsAfter = StoredCount(p, "'QO', 'EO'");
        if (outsAfter > outsBefore && boardSubstitutions > 0)
            ++outsBrought;
        if (outsAfter > outsBefore && StoredCount(p + 1, "'SB'") > boardSubstitutions)
            reversalSubstitutions.insert(p + 1);
        if (outsAfter < outsBefore && substitutedAtP)
            ++outsUndone;
        if (ruled.size() == 1) {
            const int times = ++upheld[p];
            reversedTwice += times == 2;
            reversedThrice += times == 3;
        }
    }

    // A rewind to question q (Remove Questions, or an accepted appeal with
    // its ruling), noting when it takes back a reversal's substitution whose
    // out stands.
    void Rewind(const Step& step, int q)
    {
        if (reversalSubstitutions.count(q) && StoredCount(q - 1, "'QO', 'EO'") > 0)
            ++rewindsAfterAnOut;
        RunStep(step);
        ForgetFrom(q);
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

    // Challenges of question p upheld, each followed by what the room does
    // after the Challenge/Appeal/Foul screen.  The screen offers the same
    // question again: one upheld challenge in two is followed by another
    // team's, up to three.
    void UpholdAgainAndAgain(int challenger, int p, std::string& said)
    {
        said += "challenge upheld " + std::to_string(challenger) + " about " + std::to_string(p);
        for (int times = 0; times < 3; ++times) {
            if (times > 0) {
                if (Pick(2) == 0)
                    break;
                challenger = (challenger + 1) % M().GetNumberOfTeams();
                said += ", again by " + std::to_string(challenger);
            }
            UpholdAndCheckTheBonus(challenger, p);
            AfterChallengeAppealFoulScreen();
        }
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
            // Captains jump more often than the others, so that their outs,
            // and the captain checks those bring, come often too.
            auto jumpers = Jumpers();
            if (Pick(3) == 0) {
                std::vector<std::pair<int, int>> captains;
                for (const auto& [t, s] : jumpers)
                    if (s == M().GetCaptainSeat(t) || s == M().GetCoCaptainSeat(t))
                        captains.push_back({t, s});
                if (!captains.empty())
                    jumpers = captains;
            }
            if (jumpers.empty())
                return false;
            const auto [t, s] = jumpers[Pick(static_cast<int>(jumpers.size()))];
            if (kind == kErrorWithBonus) {
                const int other = (t + 1 + Pick(teams - 1)) % teams;
                RunStep({Op::BonusNext, other, s, "", Pick(2)});
            }
            said = (kind == kCorrect ? "correct " : "error ") + std::to_string(t) + "/" + std::to_string(s);
            const std::string answeredBy = M().GetTeamName(t).ToStdString() + "/" + M().GetQuizzerName(t, s).ToStdString();
            const std::string expected = kind == kCorrect ? "" : BonusSeat(t, s, question);
            const size_t asked = view.offers.size();
            jumpedFrom[question] = {t, s};
            RunStep({kind == kCorrect ? Op::Correct : Op::Error, t, s});
            view.bonusRulings.clear();   // a bonus nobody was asked for is not ruled later
            if (kind == kCorrect)
                EXPECT_EQ(view.offers.size(), asked) << "a bonus was offered after a correct answer";
            else
                ExpectBonusOffers(asked, expected, answeredBy);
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
            // The quizzer on the last seat comes in: if he is out, the
            // operator seated him there.
            if (C().IsOut(team, 4))
                mayStay[{team, M().GetQuizzerName(team, 4).ToStdString(), seat}] = question;
            RunStep({Op::Substitute, team, seat});
            if (kind == kSubstitute)
                return true;
            // A challenge of the question before, upheld after the line-up
            // changed at the board's question.
            said += ", then ";
            UpholdAgainAndAgain(Pick(teams), question - 1, said);
            return true;
        }
        case kUphold:
            if (question < 2)
                return false;
            UpholdAgainAndAgain(team, question - 1, said);
            return true;
        case kRemoveQuestions: {
            // Score Sheet, Fix, Remove Questions from a question not long
            // ago; most often the one a reversal's substitution went to.
            if (question < 2)
                return false;
            int from = std::max(2, question - 2 + Pick(3));
            if (!reversalSubstitutions.empty() && *reversalSubstitutions.rbegin() <= question && Pick(4) != 0)
                from = *reversalSubstitutions.rbegin();
            said = "remove questions " + std::to_string(from);
            Rewind({Op::Rewind, 0, 0, "", from}, from);
            AfterChallengeAppealFoulScreen();
            return true;
        }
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
            if (kind == kAppealAccept)
                Rewind({Op::AppealAccept, team}, question - 1);
            else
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
        // A reversal's substitution at the board's question is often taken
        // back soon: by Remove Questions, or by an accepted appeal once the
        // question was answered.
        if (!reversalSubstitutions.empty() && Pick(6) == 0)
            return *reversalSubstitutions.rbegin() + 1 == M().GetQuestionNumber() && Pick(2) == 0 ? kAppealAccept
                                                                                                  : kRemoveQuestions;
        // An out is often challenged at once, and so is an answer by a
        // team's acting captain.
        const int last = M().GetQuestionNumber() - 1;
        if (Pick(4) == 0 && last >= 1 && !upheld.count(last) && StoredCount(last, "'QO', 'EO'") > 0)
            return kUphold;
        if (const auto answer = jumpedFrom.find(last);
            answer != jumpedFrom.end() && Pick(3) == 0
            && answer->second.second == C().GetActingCaptain(answer->second.first))
            return kUphold;
        static const int weights[kKinds] = {30, 14, 8, 10, 4, 5, 2, 3, 4, 4, 2, 2, 3, 1, 1, 2, 3, 2};
        std::discrete_distribution<int> kinds(std::begin(weights), std::end(weights));
        return static_cast<Kind>(kinds(random));
    }

    std::mt19937 random;
};

TEST_P(LivePlay, TheLiveRoomEqualsAReloadOfItsStoredQuizAfterEveryStep)
{
    random.seed(GetParam().seed);
    Restart();
    // The operator chooses the first quizzer in play as the new captain,
    // and no co-captain (the dialog asks only for a captain).
    prompt.choose = [this](int team, int& captain, int&) {
        for (int s = 0; s < M().GetSeatsPerTeam() && captain < 0; ++s)
            if (!M().GetQuizzerName(team, s).empty() && !C().IsOut(team, s))
                captain = s;
    };

    constexpr int kSteps = 2500;
    int quizzes = 0;
    std::vector<std::string> history;
    for (int step = 0; step < kSteps; ++step) {
        const int reached = M().GetQuestionNumber();
        if (step == 0 || reached > 24 || (reached > kLastRegulationQuestion && C().IsQuizDone())) {
            ++quizzes;
            history.clear();
            NewQuiz();
            // Every few quizzes a practice quiz and other rule options; every
            // other practice quiz gives its bonuses to a random pick.
            const bool practice = quizzes % 4 == 0;
            M().SetPracticeBonusType(quizzes % 8 == 0 ? "Randomly" : "Opposing Team(s)");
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
        const std::string outs = OutsOnPlayingSeats();
        if (reloaded != live || !lineup.empty() || !misnamed.empty() || !outs.empty() || HasFailure()) {
            std::string steps;
            for (const std::string& line : history)
                steps += "  " + line + "\n";
            FAIL() << "step " << step << " of quiz " << quizzes << ", after:\n"
                   << steps << "line-up faults:\n" << lineup << "misnamed rows:\n" << misnamed
                   << "out quizzers on seats that jump:\n" << outs
                   << "reloaded:\n" << reloaded << "live:\n" << live;
        }
    }
    EXPECT_GT(quizzes, 10);
    EXPECT_GT(outsBrought, 0) << "no reversed answer brought an out after a substitution at the board's question";
    EXPECT_GT(outsUndone, 0) << "no reversal undid an out whose substitution stays";
    EXPECT_GT(reversedTwice, 0) << "no answer was reversed twice";
    EXPECT_GT(reversedThrice, 0) << "no answer was reversed three times";
    EXPECT_GT(bonusesOffTheRowsSeat, 0) << "no reversed answer's row held another seat than its jump";
    EXPECT_GT(rewindsAfterAnOut, 0) << "no rewind took back a reversal's substitution while its out stood";
    EXPECT_GT(randomBonuses, 0) << "no random bonus was offered";
    EXPECT_GT(captainsAfterAReversal, 0) << "no reversal needed a new captain";
}

INSTANTIATE_TEST_SUITE_P(RuleSets, LivePlay,
                         ::testing::Values(RuleSetCase{"Nazarene", false, 20261214u},
                                           RuleSetCase{"Wesleyan", true, 1214u}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
