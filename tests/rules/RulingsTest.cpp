// The follow-ups of rulings: stored rows, pop-ups, substitutions, bonus
// offers, captains and corrections.
#include "RulesFixture.h"

#include <set>

namespace rules_test {
namespace {

using Codes = std::vector<std::string>;

// Each test in this fixture starts on a station of the default rule set. Tests that loop over
// cases call MakeStation again, so each case begins on a fresh station.
class Rulings : public RulesFixture
{
protected:
    // RulesFixture::SetUp runs before MakeStation, so every test body starts with a station
    // already built.
    void SetUp() override
    {
        RulesFixture::SetUp();
        MakeStation();
    }

    // Collects the titles of the recorded pop-ups in the order they were shown. It only reads
    // prompt.popups.
    std::vector<wxString> PopupTitles() const
    {
        std::vector<wxString> titles;
        for (const auto& p : prompt.popups)
            titles.push_back(p.title);
        return titles;
    }
};

// Ann (team 0, seat 0, the captain) answers correctly on questions 1 to 4. The fourth answer
// quizzes her out in a tournament, so question 4 stores the correct answer, the quiz-out, a
// substitution with its two name rows and a captain change. The SC row names her with quizzer 4,
// her new seat.
TEST_F(Rulings, CaptainQuizOutInTournamentStoresSubstitutionRowsAndOnePopup)
{
    Run(Lineup("Tournament"));
    Run(Repeat({Op::Correct, 0, 0}, 3));
    // Clearing here leaves only the pop-ups raised by the fourth ruling to count.
    prompt.popups.clear();
    RunStep({Op::Correct, 0, 0});

    EXPECT_EQ(StoredCodes(4), (Codes{"TC", "QO", "SB", "QN", "QN", "SC"}));
    EXPECT_EQ(QueryRows(dbPath, "select name from quiz where event='SC' and question=4"), Codes{"Ann"});
    EXPECT_EQ(QueryRows(dbPath, "select quizzer from quiz where event='SC' and question=4"), Codes{"4"});
    // Exactly one pop-up is expected: the substitution and the captain change add none of their
    // own.
    ASSERT_EQ(prompt.popups.size(), 1u);
    EXPECT_EQ(prompt.popups[0].title, "Quiz Out!");
    EXPECT_EQ(prompt.popups[0].text, "Ann quizzed out without error.");
    EXPECT_EQ(prompt.popups[0].colour, view.GetTeamColour(0));
    // The captain seat moves with Ann from seat 0 to seat 4 instead of staying with the seat.
    EXPECT_EQ(M().GetCaptainSeat(0), 4);
    EXPECT_EQ(C().GetActingCaptain(0), 1) << "the captain is out, the co-captain acts";
    EXPECT_TRUE(seats.Enabled(0, 0)) << "the substitute plays on seat 0";
}

// Practice has no substitution. Ann errs on question 1, then her four correct answers on questions
// 2 to 5 quiz her out with error. Question 5 stores only TC and QO, her seat goes dark and the
// fifth seat stays lit.
TEST_F(Rulings, QuizOutInPracticeDisablesTheSeat)
{
    Run(Lineup("Practice"));
    RunStep({Op::Error, 0, 0});
    Run(Repeat({Op::Correct, 0, 0}, 4));
    EXPECT_EQ(StoredCodes(5), (Codes{"TC", "QO"}));
    EXPECT_FALSE(seats.Enabled(0, 0));
    EXPECT_TRUE(seats.Enabled(0, 4)) << "the fifth seat plays in practice";
    ASSERT_FALSE(prompt.popups.empty());
    EXPECT_EQ(prompt.popups.back().text, "Ann quizzed out with error.");
}

// After a tournament lineup, seats 0 to 3 of all three teams play and seat 4 of each stays dark.
TEST_F(Rulings, FifthSeatStaysDarkInTournament)
{
    Run(Lineup("Tournament"));
    C().RefreshRoom();   // as the lineup dialog does after its commit
    for (int t = 0; t < 3; ++t) {
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(seats.Enabled(t, s)) << t << "/" << s;
        EXPECT_FALSE(seats.Enabled(t, 4)) << t;
    }
}

// Cal (team 0, seat 2) errs on questions 1 and 2, so the third error on question 3 errors him out.
TEST_F(Rulings, ErrorOutPopupWaitsForTheEndOfTheQuestionAfterTheBonus)
{
    Run(Lineup("Practice"));
    Run(Repeat({Op::Error, 0, 2}, 2));
    prompt.popups.clear();
    std::vector<std::string> order;
    // The hook runs when the bonus is ruled and records whether the error-out pop-up is already
    // showing.
    view.bonusRulings.push_back([&] { order.push_back(prompt.popups.empty() ? "bonus first" : "popup first"); });

    Jump(0, 2);
    // Scoring the error stores TE and EO at once, but it only marks the pop-up as pending.
    C().ScoreAnswer(0, 2, false, false);
    EXPECT_EQ(StoredCodes(3), (Codes{"TE", "EO"}));
    EXPECT_TRUE(prompt.popups.empty());
    EXPECT_TRUE(C().IsErrorOutPending());
    // When FinishQuestion returns, the bonus hook has run with no pop-up yet shown, the error-out
    // pop-up has appeared once and the pending flag is cleared.
    C().FinishQuestion();
    ASSERT_EQ(prompt.popups.size(), 1u);
    EXPECT_EQ(prompt.popups[0].title, "Error Out!");
    EXPECT_EQ(prompt.popups[0].text, "Error out - Cal");
    EXPECT_EQ(order, std::vector<std::string>{"bonus first"});
    EXPECT_FALSE(C().IsErrorOutPending());
}

// The first two cases give the third and fourth distinct scorers their pop-ups, and the third case
// has a repeat scorer, which gets none. With 17 no jumps the two correct answers fall on questions
// 18 and 19 and the ruling on question 20, which still earns the pop-up. One more no jump puts the
// ruling on question 21, which earns none.
TEST_F(Rulings, PersonBonusPopups)
{
    struct Case { std::vector<Step> before; Step ruling; std::vector<wxString> texts; };
    const std::vector<Case> cases = {
        {{{Op::Correct, 0, 0}, {Op::Correct, 0, 1}}, {Op::Correct, 0, 2}, {"Third person bonus!"}},
        {{{Op::Correct, 0, 0}, {Op::Correct, 0, 1}, {Op::Correct, 0, 2}}, {Op::Correct, 0, 3}, {"Fourth person bonus!"}},
        {{{Op::Correct, 0, 0}, {Op::Correct, 0, 1}, {Op::Correct, 0, 2}}, {Op::Correct, 0, 2}, {}},
        {Join(Repeat({Op::NoJump}, 17), {{Op::Correct, 0, 0}, {Op::Correct, 0, 1}}), {Op::Correct, 0, 2},
         {"Third person bonus!"}},
        {Join(Repeat({Op::NoJump}, 18), {{Op::Correct, 0, 0}, {Op::Correct, 0, 1}}), {Op::Correct, 0, 2}, {}},
    };
    // Every case builds a new station, so the scorers and questions of one case do not carry into
    // the next.
    for (size_t i = 0; i < cases.size(); ++i) {
        MakeStation();
        Run(Lineup("Practice"));
        Run(cases[i].before);
        prompt.popups.clear();
        RunStep(cases[i].ruling);
        std::vector<wxString> texts;
        for (const auto& p : prompt.popups)
            texts.push_back(p.text);
        EXPECT_EQ(texts, cases[i].texts) << "case " << i;
    }
}

// A team whose name begins with "top 12" is a top team. Its third distinct scorer raises no
// pop-up, yet the score is 3 × 20 + 10 = 70.
TEST_F(Rulings, TopTeamsGetNoPersonBonusAndNoBonusQuestion)
{
    Run(Lineup("Practice"));
    C().SetTeamName(0, 0, "top 12 Eagles");
    Run({{Op::Correct, 0, 0}, {Op::Correct, 0, 1}});
    prompt.popups.clear();
    RunStep({Op::Correct, 0, 2});
    EXPECT_TRUE(prompt.popups.empty());
    EXPECT_EQ(M().GetTeamScore(0), 70) << "the points are scored all the same";

    // An error by the top team leaves no bonus pending, while the same error by team 1 on that
    // question does.
    Jump(0, 3);
    C().ScoreAnswer(0, 3, false, false);
    EXPECT_FALSE(C().IsBonusPending());
    Jump(1, 3);
    C().ScoreAnswer(1, 3, false, false);
    EXPECT_TRUE(C().IsBonusPending());
    // IsTopTeam accepts both "top 12" and "TOP 20", so letter case does not matter in these
    // examples. "Top 1" is not a top team.
    EXPECT_TRUE(GenericController::IsTopTeam("TOP 20 Seniors"));
    EXPECT_FALSE(GenericController::IsTopTeam("Top 1"));
}

// A ruling scored with both flags set stores no event but still redraws the boards once.
TEST_F(Rulings, SkippedRulingRecordsNothingButRefreshes)
{
    Run(Lineup("Practice"));
    const int events = M().GetEventCount();
    const int boards = view.boards;
    Jump(0, 0);
    C().ScoreAnswer(0, 0, true, true);
    EXPECT_EQ(M().GetEventCount(), events);
    EXPECT_EQ(view.boards, boards + 1);
}

// Team 0's seat 2 jumps first, so the bonus is offered to seat 2 of the other teams only.
TEST_F(Rulings, BonusEligibility)
{
    Run(Lineup("Practice"));
    C().ArmSeats(true);
    JumpReport first(0, 2, 1, SeatTime{}, false);
    C().OnJumpReport(first);
    EXPECT_TRUE(C().IsBonusEligible(1, 2));
    EXPECT_TRUE(C().IsBonusEligible(2, 2));
    EXPECT_FALSE(C().IsBonusEligible(0, 2)) << "the jumper's own team";
    EXPECT_FALSE(C().IsBonusEligible(1, 1)) << "another seat";

    // An errored-out quizzer in seat 2 of team 2 is not offered the bonus.
    M().SetErrorOut(1);
    // With one error making an error-out, a single TE for team 2 seat 2 followed by a rescore
    // takes that quizzer out of the bonus.
    M().AddQuizzerEvent(2, 2, "TE");
    C().Rescore(0);
    EXPECT_FALSE(C().IsBonusEligible(2, 2));

    // Marking a second seat as jumped, with no new report, is enough to leave no one eligible.
    M().SetSeatJumped(1, 0, true);
    EXPECT_FALSE(C().IsBonusEligible(1, 2)) << "two jumpers: nobody";
}

// The random source is a fixed-seed generator, so the picks repeat on every run. The captured
// draws value advances with each call.
TEST_F(Rulings, RandomBonusPicksEveryoneOnceAndNeverTheJumper)
{
    Run(Lineup("Practice"));
    M().SetPracticeBonusType("Randomly");
    C().SetQuizzerName(2, 4, "");   // an empty seat is never picked
    std::uint32_t draws = 12345;
    C().SetRandomSource([&](std::uint32_t bound) {
        draws = draws * 1103515245u + 12345u;
        return (draws >> 16) % bound;
    });

    std::set<std::pair<int, int>> picked;
    // Fourteen named quizzers: thirteen rounds always leave one besides the jumper.
    for (int round = 0; round < 13; ++round) {
        // Team and seat cycle separately: round 5 gives team 2 seat 1, and round 12 gives team 0
        // seat 0 as round 0 did. Jumpers may repeat, but picks must not.
        const int team = round % 3;
        const int seat = round % 4;
        Jump(team, seat);
        C().ScoreAnswer(team, seat, false, false);
        // The counter is reset each round, so the check below sees only the asks from this
        // FinishQuestion.
        view.bonusAsks = 0;
        C().FinishQuestion();
        const std::pair<int, int> pick{C().GetPickTeam(), C().GetPickSeat()};
        EXPECT_FALSE(pick.first == team && pick.second == seat) << "round " << round;
        // insert returns false for a repeat, which flags a quizzer picked twice within the
        // thirteen rounds.
        EXPECT_TRUE(picked.insert(pick).second) << "picked twice before everyone: " << pick.first << "/" << pick.second;
        EXPECT_NE(M().GetQuizzerName(pick.first, pick.second), "");
        EXPECT_EQ(view.bonusAsks, 1);
        // The pick alone is eligible.
        EXPECT_TRUE(C().IsBonusEligible(pick.first, pick.second));
    }
}

// Dropping the team count to 0 between the ruling and FinishQuestion leaves no one to pick. The
// pick stays kNoPick and no bonus is asked.
TEST_F(Rulings, RandomBonusWithoutTeamsPicksNobody)
{
    Run(Lineup("Practice"));
    M().SetPracticeBonusType("Randomly");
    Jump(0, 0);
    C().ScoreAnswer(0, 0, false, false);
    M().SetNumberOfTeams(0);
    C().FinishQuestion();
    EXPECT_EQ(C().GetPickTeam(), GenericController::kNoPick);
    EXPECT_EQ(view.bonusAsks, 0);
}

// A no jump moves to the next question and stores an NJ row named "No Jump", without redrawing the
// boards.
TEST_F(Rulings, NoJumpAdvancesWithoutRescore)
{
    Run(Lineup("Practice"));
    const int boards = view.boards;
    const int q = M().GetQuestionNumber();
    C().ScoreNoJump();
    EXPECT_EQ(M().GetQuestionNumber(), q + 1);
    EXPECT_EQ(view.boards, boards);
    EXPECT_EQ(StoredCodes(q).back(), "NJ");
    EXPECT_EQ(QueryRows(dbPath, "select name from quiz where event='NJ'"), Codes{"No Jump"});
}

// Ann's fourth correct answer quizzes her out on question 4. Upholding the challenge turns it into
// an error, so team 0 keeps 3 × 20 = 60, Ann has one error and her seat plays again.
TEST_F(Rulings, UpholdOnCorrectRulingMarksFollowUpsDeletedAndRecordsTheReverse)
{
    Run(Lineup("Practice"));
    Run(Repeat({Op::Correct, 0, 0}, 3));
    RunStep({Op::Correct, 0, 0});   // the quiz-out of question 4
    ASSERT_EQ(StoredCodes(4), (Codes{"TC", "QO"}));
    C().UpholdChallenge(1, 4);
    // The two original rows and one more are marked DE, followed by a TE. Row 2 of question 4
    // belongs to team 1 seat 0.
    EXPECT_EQ(StoredCodes(4), (Codes{"DE", "DE", "DE", "TE"}));
    EXPECT_EQ(QueryRows(dbPath, "select team||'/'||quizzer from quiz where question=4 and eventnum=2"), Codes{"1/0"})
        << "the challenge is charged to the acting captain";
    // The question still moves on to 5, as it did after the original ruling.
    EXPECT_EQ(M().GetQuestionNumber(), 5);
    EXPECT_EQ(M().GetTeamScore(0), 60);
    EXPECT_EQ(M().GetQuizzerErrors(0, 0), 1);
    EXPECT_FALSE(C().IsQuizzedOut(0, 0));
    EXPECT_TRUE(seats.Enabled(0, 0)) << "the quizzer plays again";
}

// Upholding the challenge of team 1's error on question 1 stores TC last, gives team 1 its 20 and
// leaves the next question at 2.
TEST_F(Rulings, UpholdOnErrorRecordsACorrectAnswer)
{
    Run(Lineup("Practice"));
    RunStep({Op::Error, 1, 3});
    C().UpholdChallenge(1, 1);
    EXPECT_EQ(StoredCodes(1).back(), "TC");
    EXPECT_EQ(M().GetTeamScore(1), 20);
    EXPECT_EQ(M().GetQuestionNumber(), 2);
}

// In tournament, when team 0's captain and co-captain foul out with three seats left, the
// controller asks and records SC and SS. With one seat left it appoints without asking and records
// only SC. Practice, and the case with 17 no jumps, choose no one.
TEST_F(Rulings, NewCaptainAskedBelowQuestion20WhenSeveralCanLead)
{
    struct Case { const char* method; int noJumps; int fouledSeats; bool asked; int captainAfter; int coCaptainAfter; Codes recorded; };
    const std::vector<Case> cases = {
        // captain and co-captain fouled out, three left: the choice is recorded
        {"Tournament", 2, 2, true, 3, 2, {"SC", "SS"}},
        {"Tournament", 2, 4, false, 4, 1, {"SC"}},   // one left: made captain without asking
        {"Practice", 2, 2, false, 0, 1, {}},
        {"Tournament", 17, 2, false, 0, 1, {}},      // from question 20 on nobody is chosen
    };
    for (const Case& c : cases) {
        MakeStation();
        prompt.captainQuestions.clear();
        // The scripted prompt answers seat 3 for captain and seat 2 for co-captain, which is what
        // the first case expects.
        prompt.chosenCaptain = 3;
        prompt.chosenCoCaptain = 2;
        Run(Lineup(c.method));
        // From here a single foul fouls a quizzer out, so each Foul step below removes one seat of
        // team 0.
        M().SetFoulOut(1);
        Run(Repeat({Op::NoJump}, c.noJumps));
        // Fouls do not move the question on, so all of them fall on the question after the no
        // jumps.
        for (int s = 0; s < c.fouledSeats; ++s)
            RunStep({Op::Foul, 0, s});
        RunStep({Op::NoJump});
        // The captain question, if there is one, has been asked once FinishQuestion returns.
        Jump(1, 0);
        C().ScoreAnswer(1, 0, false, true);
        C().FinishQuestion();
        EXPECT_EQ(!prompt.captainQuestions.empty(), c.asked) << c.method << " " << c.fouledSeats;
        if (c.asked) {
            EXPECT_EQ(prompt.captainQuestions.front(), 0);
            EXPECT_EQ(prompt.captainTitle, "Select a new Captain");
        }
        // The last question's stored rows hold SC, plus SS when a co-captain was chosen, or
        // nothing when no one was chosen.
        EXPECT_EQ(StoredCodes(M().GetQuestionNumber()), c.recorded) << c.method << " " << c.fouledSeats;

        // A full replay keeps the new captain, so the next question does
        // not ask again.
        C().Rescore(0);
        const size_t asked = prompt.captainQuestions.size();
        // The next ruling must not ask about team 0's captain again.
        RunStep({Op::Error, 2, 2});
        EXPECT_EQ(prompt.captainQuestions.size(), asked) << c.method << " " << c.fouledSeats;
        EXPECT_EQ(M().GetCaptainSeat(0), c.captainAfter) << c.method << " " << c.fouledSeats;
        EXPECT_EQ(M().GetCoCaptainSeat(0), c.coCaptainAfter) << c.method << " " << c.fouledSeats;
        ExpectReplaysAgree();
    }
}

// Seats 0 and 1 of team 0 foul out with one foul each. The prompt cancels its first answer, so the
// controller rescores and asks a second time, and the answer of seat 2 stands.
TEST_F(Rulings, CancelledNewCaptainRescoresAndAsksAgain)
{
    Run(Lineup("Tournament"));
    M().SetFoulOut(1);
    RunStep({Op::Foul, 0, 0});
    RunStep({Op::Foul, 0, 1});
    prompt.cancelsLeft = 1;
    prompt.chosenCaptain = 2;
    const int boards = view.boards;
    RunStep({Op::Correct, 1, 0});
    EXPECT_EQ(prompt.captainQuestions, (std::vector<int>{0, 0}));
    EXPECT_GT(view.boards, boards + 2) << "a full rescore ran between the questions";
    EXPECT_EQ(M().GetCaptainSeat(0), 2);
}

// With team 1's seat 4 emptied, the substitution stores nothing and Hal stays in seat 2.
TEST_F(Rulings, SubstitutionNeedsBothSeatsNamed)
{
    Run(Lineup("Tournament"));
    C().SetQuizzerName(1, 4, "");
    const int events = M().GetEventCount();
    C().Substitute(1, 2);
    EXPECT_EQ(M().GetEventCount(), events);
    EXPECT_EQ(M().GetQuizzerName(1, 2), "Hal");

    C().Substitute(0, 1);   // the co-captain leaves: the captaincy goes with him
    const Codes codes = StoredCodes(M().GetQuestionNumber());
    ASSERT_GE(codes.size(), 4u);
    // When a captaincy moves, a substitution stores SB, two QN name rows and SS.
    EXPECT_EQ(Codes(codes.end() - 4, codes.end()), (Codes{"SB", "QN", "QN", "SS"}));
    EXPECT_EQ(M().GetCoCaptainSeat(0), 4);
    EXPECT_EQ(M().GetQuizzerName(0, 1), "Eve");

    C().Substitute(0, 1);   // and back in: the co-captaincy comes back with him
    const Codes back = StoredCodes(M().GetQuestionNumber());
    EXPECT_EQ(Codes(back.end() - 4, back.end()), (Codes{"SB", "QN", "QN", "SS"}));
    EXPECT_EQ(M().GetCoCaptainSeat(0), 1);
    EXPECT_EQ(M().GetQuizzerName(0, 1), "Ben");
    ExpectReplaysAgree();
}

// Dee goes out either by a quiz-out after four correct answers or by an error-out after three
// errors, under both rule sets.
TEST_F(Rulings, QuizzerOutOfPlayFindsEverySeatASubstitutionGivesHimDark)
{
    struct Case { const char* method; bool wesleyan; bool correct; int rulings; };
    const Case cases[] = {
        {"Tournament", false, true, 4}, {"Tournament", false, false, 3}, {"Practice", false, true, 4},
        {"Tournament", true, true, 4},  {"Tournament", true, false, 3},  {"Practice", true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.wesleyan ? " Wesleyan" : " Nazarene") +
                     (c.correct ? " quiz out" : " error out"));
        MakeStation(c.wesleyan);
        Run(Lineup(c.method));
        // Dee (team 0, seat 3) goes out; in a tournament Eve comes in for her.
        Run(Repeat({c.correct ? Op::Correct : Op::Error, 0, 3}, c.rulings));
        // In practice Dee is still on seat 3. In a tournament she has already been substituted
        // onto seat 4.
        ASSERT_TRUE(C().IsOut(0, M().GetQuizzerName(0, 3) == "Dee" ? 3 : 4));
        // Seats 3 and 4 exchanged three times: Dee's seat is dark wherever
        // she sits, Eve's plays (the fifth seat only in practice).
        for (int move = 0; move < 3; ++move) {
            // Each Substitute step on seat 3 exchanges seats 3 and 4 of team 0.
            RunStep({Op::Substitute, 0, 3});
            for (int seat : {3, 4}) {
                // Checking method[0] == 'P' tells Practice apart from Tournament, the only two
                // methods used here.
                const bool plays = M().GetQuizzerName(0, seat) != "Dee" && (seat < 4 || c.method[0] == 'P');
                EXPECT_EQ(seats.Enabled(0, seat), plays) << "seat " << seat << " after move " << move;
            }
        }
    }
}

// In practice, three fouls by team 0 seat 3 foul that quizzer out. The pending flag names that
// team and seat until the next foul check.
TEST_F(Rulings, FoulOutPendingFollowsTheLastCheck)
{
    Run(Lineup("Practice"));
    Run(Repeat({Op::Foul, 0, 3}, 3));
    EXPECT_TRUE(C().IsFoulOutPending());
    EXPECT_EQ(C().GetFoulOutTeam(), 0);
    EXPECT_EQ(C().GetFoulOutSeat(), 3);
    EXPECT_TRUE(C().IsFouledOut(0, 3));
    C().RefreshEnabledSeats();
    EXPECT_FALSE(seats.Enabled(0, 3)) << "a fouled-out seat goes dark at the next refresh";
    // A foul by another quizzer runs a new check that finds no foul-out, which clears the flag.
    RunStep({Op::Foul, 1, 0});
    EXPECT_FALSE(C().IsFoulOutPending());
}

// The acting captain is the captain on seat 0 until an error-out takes them, then the co-captain
// on seat 1, then -1 once both are out.
TEST_F(Rulings, ActingCaptain)
{
    Run(Lineup("Tournament"));
    EXPECT_EQ(C().GetActingCaptain(0), 0);
    M().SetErrorOut(1);
    M().AddQuizzerEvent(0, 0, "TE");
    C().Rescore(0);
    EXPECT_EQ(C().GetActingCaptain(0), 1);
    M().AddQuizzerEvent(0, 1, "TE");
    C().Rescore(0);
    EXPECT_EQ(C().GetActingCaptain(0), -1);
    // No captain seats at all: nobody acts, and no seat -1 is asked about.
    M().SetCaptainSeat(2, -1);
    M().SetCoCaptainSeat(2, -1);
    EXPECT_EQ(C().GetActingCaptain(2), -1);
}

} // namespace
} // namespace rules_test
