// Rulings on the question just closed, made while the next one is on the
// board.  An overruled challenge, an overruled appeal and incorrect
// information are stored at that earlier question and leave the board's
// question alone, live and in every later replay, whatever the board's
// question recorded before them; upheld challenges and accepted appeals
// keep their own rewind.  Both rule sets.
#include "RulesFixture.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "EventCodes.h"

namespace rules_test {
namespace {

using Codes = std::vector<std::string>;

struct RuleSetCase
{
    const char* name;
    bool wesleyan;
};

class EarlierQuestion : public RulesFixture, public ::testing::WithParamInterface<RuleSetCase>
{
protected:
    // Question 1 correct, question 2 an error and its bonus: the board
    // shows question 3.
    void PlayToQuestionThree()
    {
        MakeStation(GetParam().wesleyan);
        Run(Lineup("Tournament"));
        RunStep({Op::Correct, 0, 0});
        RunStep({Op::BonusNext, 2, 2, "", 1});
        RunStep({Op::Error, 1, 2});
        ASSERT_EQ(M().GetQuestionNumber(), 3);
        ASSERT_EQ(StoredCodes(2), (Codes{"TE", "BC"}));
    }

    // The rest of the quiz without jumps: the live room still equals a
    // reload, and the stored quiz audits valid.
    void PlayOutToAValidQuiz()
    {
        while (M().GetQuestionNumber() <= kLastRegulationQuestion)
            RunStep({Op::NoJump});
        ExpectLiveEqualsReload();
        EXPECT_EQ(AuditOfStoredQuiz(), "valid");
    }
};

// The audit's first finding once question 3 is answered: the questions not
// played yet.  A ruling stored in the wrong question shows before it.
const char kOnlyUnplayedQuestions[] = "Question 4: No correct toss up/errors or nojump";

TEST_P(EarlierQuestion, OverruledRulingsKeepTheBoardsQuestionAndTheNextAnswerGoesThere)
{
    struct Board { const char* name; std::vector<Step> steps; };
    const Board boards[] = {
        {"nothing at question 3", {}},
        {"a time-out at question 3", {{Op::TimeOut, 0}}},
        {"a foul at question 3", {{Op::Foul, 1, 3}}},
        {"a substitution at question 3", {{Op::Substitute, 2, 3}}},
    };
    struct Ruling { const char* name; Step step; const char* code; };
    const Ruling rulings[] = {
        {"challenge overruled", {Op::Overrule, 0}, "C-"},
        {"appeal overruled", {Op::AppealOverrule, 1}, "A-"},
        {"incorrect information", {Op::Incorrect, 1}, "II"},
    };
    for (const Board& board : boards)
        for (const Ruling& ruling : rulings) {
            SCOPED_TRACE(std::string(ruling.name) + " after " + board.name);
            ASSERT_NO_FATAL_FAILURE(PlayToQuestionThree());
            Run(board.steps);
            const Codes questionThree = StoredCodes(3);
            RunStep(ruling.step);

            EXPECT_EQ(M().GetQuestionNumber(), 3);
            EXPECT_EQ(StoredCodes(2), (Codes{"TE", "BC", ruling.code}));
            ExpectReplaysAgree();

            RunStep({Op::Correct, 0, 1});
            EXPECT_EQ(StoredCodes(2), (Codes{"TE", "BC", ruling.code})) << "the next answer went into question 2";
            Codes answered = questionThree;
            answered.push_back("TC");
            EXPECT_EQ(StoredCodes(3), answered);
            EXPECT_EQ(M().GetQuestionNumber(), 4);
            ExpectReplaysAgree();
            EXPECT_EQ(AuditOfStoredQuiz(), kOnlyUnplayedQuestions);
        }
}

TEST_P(EarlierQuestion, UpheldChallengeReversesTheQuestionBeforeTheBoardsWhateverTheMarks)
{
    // The marks of one or two teams are stored before the ruling, at the
    // challenged question; the reversal takes them in with the rest of it.
    const std::vector<std::vector<int>> markedTeams = {{}, {1}, {1, 2}};
    for (const std::vector<int>& marked : markedTeams) {
        SCOPED_TRACE(std::to_string(marked.size()) + " teams marked");
        ASSERT_NO_FATAL_FAILURE(PlayToQuestionThree());
        const Codes questionOne = StoredCodes(1);
        RunStep({Op::TimeOut, 0});
        for (int team : marked)
            RunStep({Op::Incorrect, team});
        RunStep({Op::Uphold, 0});

        Codes reversed(2 + marked.size() + 1, "DE");   // the error, its bonus, the marks, the challenge
        reversed.push_back("TC");
        EXPECT_EQ(StoredCodes(2), reversed);
        EXPECT_EQ(StoredCodes(1), questionOne);
        EXPECT_EQ(StoredCodes(3), Codes{"TO"});
        EXPECT_EQ(M().GetQuizzerCorrect(1, 2), 1) << "the error became a correct answer";
        EXPECT_EQ(M().GetQuestionNumber(), 3);
        ExpectReplaysAgree();
    }
}

// A ruling on the question before the board's, made after events of the
// board's question: the live room equals a reload of its stored quiz at
// every step, the next answer is stored at the board's question, and the
// quiz played out is valid.
TEST_P(EarlierQuestion, LiveRoomEqualsItsStoredQuizAfterARulingOnTheQuestionBefore)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;       // after the line-up; the last one is the ruling
        int board;                     // the board's question after the ruling
        std::vector<Step> next;        // the next answer
        std::function<void()> expect;  // what is stored and scored, after the next answer
    };
    std::vector<Step> toQuestionThirteen;
    toQuestionThirteen.push_back({Op::Correct, 0, 0});
    toQuestionThirteen.push_back({Op::Overrule, 0});   // the first overruled challenge costs nothing
    toQuestionThirteen.push_back({Op::Foul, 0, 2});    // and so does the first foul
    for (int q = 2; q < 13; ++q)
        toQuestionThirteen.push_back({Op::NoJump});
    toQuestionThirteen.push_back({Op::Correct, 0, 1});   // question 13: 40 points
    const std::vector<Case> cases = {
        {"upheld challenge of a no-jump question after a time-out",
         {{Op::Correct, 0, 0}, {Op::NoJump}, {Op::TimeOut, 0}, {Op::Uphold, 1}},
         3,
         {{Op::Correct, 1, 1}},
         [&] {
             EXPECT_EQ(StoredCodes(2), (Codes{"NJ", "C+"}));
             EXPECT_EQ(StoredCodes(3), (Codes{"TO", "TC"}));
         }},
        {"upheld challenge of a no-jump question after a foul",
         {{Op::Correct, 0, 0}, {Op::NoJump}, {Op::Foul, 2, 3}, {Op::Uphold, 1}},
         3,
         {{Op::Correct, 1, 1}},
         [&] {
             EXPECT_EQ(StoredCodes(2), (Codes{"NJ", "C+"}));
             EXPECT_EQ(StoredCodes(3), (Codes{"F-", "TC"}));
         }},
        {"upheld challenge after the erring quizzer was substituted",
         {{Op::Correct, 0, 0}, {Op::Error, 1, 2}, {Op::Substitute, 1, 2}, {Op::Uphold, 0}},
         3,
         {{Op::Correct, 0, 1}},
         [&] {
             EXPECT_EQ(QueryRows(dbPath, "select name from quiz where question=2 and event='TC' and tdrri=" + std::to_string(M().GetTdrri())), Codes{"Hal"})
                 << "the reversed answer is named after the quizzer who gave it";
             EXPECT_EQ(M().GetQuizzerName(1, 4), "Hal");
             EXPECT_EQ(M().GetQuizzerCorrect(1, 4), 1);
             EXPECT_EQ(M().GetQuizzerCorrect(1, 2), 0) << "the substitute answered nothing";
             EXPECT_EQ(M().GetQuizzerMark(1, 4, 2), "20");
         }},
        {"overruled challenge and incorrect information after a costly foul",
         Join(toQuestionThirteen, {{Op::Foul, 0, 3}, {Op::Overrule, 0}, {Op::Incorrect, 0}}),
         14,
         {{Op::Correct, 1, 1}},
         [&] {
             // 40 after the answer, 30 and 20 after the two rulings at question
             // 13; the foul at question 14 leaves 10.
             EXPECT_EQ(M().GetTeamRunningScore(0, 13), "20");
             EXPECT_EQ(M().GetTeamRunningScore(0, 14), "10");
             EXPECT_EQ(M().GetTeamScore(0), 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup("Tournament"));
        for (const Step& step : c.steps) {
            RunStep(step);
            ExpectLiveEqualsReload();
        }
        EXPECT_EQ(M().GetQuestionNumber(), c.board);
        Run(c.next);
        EXPECT_EQ(M().GetQuestionNumber(), c.board + 1);
        ExpectLiveEqualsReload();
        c.expect();
        PlayOutToAValidQuiz();
    }
}

// An upheld challenge whose reversed answer brings or undoes a quiz-out or
// error-out, after the line-up changed at the board's question or at the
// out.  Whoever sits where changes only at the board's question: every
// quizzer of a team keeps exactly one seat, each row stays on the quizzer it
// names, and the live room equals a reload at every step.
TEST_P(EarlierQuestion, AReversalThatBringsOrUndoesAnOutKeepsEveryQuizzerOnOneSeat)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;     // after the line-up; the last one is the upheld challenge about 2
        const char* reversedRow;     // name and seat of the reversed answer's row at question 2
        int team;                    // the team whose seats the case looks at
        Codes seated;                // its quizzers, seat by seat, after the ruling
        std::function<void()> expect;
    };
    // Ben, out after two fouls and an answer, is back in play on the
    // substitute's seat with one answer and one error; Eve fouled on his.
    const auto outUndoneAfterTheSubstitutesFoul = [&] {
        EXPECT_EQ(M().GetQuizzerFouls(0, 1), 1) << "the foul stays Eve's";
        EXPECT_EQ(M().GetQuizzerFouls(0, 4), 2);
        EXPECT_EQ(M().GetQuizzerCorrect(0, 4), 1);
        EXPECT_EQ(M().GetQuizzerErrors(0, 4), 1);
        EXPECT_FALSE(C().IsOut(0, 4)) << "Ben is no longer out";
    };
    const Step quizOutTwo{Op::Option, 0, 0, "QuizOut", 2};
    const Step errorOutTwo{Op::Option, 0, 0, "ErrorOut", 2};
    const std::vector<Case> cases = {
        {"quiz-out by the reversal, another seat substituted at the board's question",
         {quizOutTwo, {Op::Correct, 1, 2}, {Op::Error, 1, 2}, {Op::Substitute, 1, 1}, {Op::Uphold, 1}},
         "Hal|2|TC", 1, {"Fay", "Jay", "Gus", "Ida", "Hal"},
         [&] {
             EXPECT_EQ(StoredCodes(2), (Codes{"DE", "DE", "TC", "QO"}));
             EXPECT_EQ(M().GetQuizzerCorrect(1, 4), 2);
             EXPECT_EQ(M().GetQuizzerMark(1, 4, 1), "20");
             EXPECT_EQ(M().GetQuizzerMark(1, 4, 2), "30") << "quizzed out without error";
             EXPECT_EQ(M().GetQuizzerCorrect(1, 1), 0) << "Jay answered nothing";
         }},
        {"error-out by the reversal, another seat substituted at the board's question",
         {errorOutTwo, {Op::Error, 1, 2}, {Op::Correct, 1, 2}, {Op::Substitute, 1, 1},
          {Op::BonusNext, 0, 2, "", 1}, {Op::Uphold, 0}},
         "Hal|2|TE", 1, {"Fay", "Jay", "Gus", "Ida", "Hal"},
         [&] {
             EXPECT_EQ(StoredCodes(2), (Codes{"DE", "DE", "TE", "EO", "BC"}));
             EXPECT_EQ(M().GetQuizzerErrors(1, 4), 2);
             EXPECT_EQ(M().GetQuizzerCorrect(1, 4), 0);
             ASSERT_FALSE(view.offers.empty());
             EXPECT_EQ(view.offers.back(), "Eagles/Cal Owls/Max");
             EXPECT_EQ(M().GetQuizzerMark(0, 2, 2), "B");
         }},
        {"a quiz-out undone after the substitute fouled",
         {quizOutTwo, {Op::Foul, 0, 1}, {Op::Foul, 0, 1}, {Op::Correct, 0, 1}, {Op::Correct, 0, 1},
          {Op::Foul, 0, 1}, {Op::Uphold, 1}},
         "Ben|4|TE", 0, {"Ann", "Eve", "Cal", "Dee", "Ben"},
         [&] {
             outUndoneAfterTheSubstitutesFoul();
             ASSERT_FALSE(view.offers.empty());
             EXPECT_EQ(view.offers.back(), "Hawks/Gus Owls/Lou") << "the bonus is asked on the seat he answered from";
         }},
        {"a quiz-out undone after the out quizzer came back onto another seat",
         {quizOutTwo, {Op::Correct, 0, 2}, {Op::Correct, 0, 2}, {Op::Substitute, 0, 3}, {Op::Uphold, 1}},
         "Cal|4|TE", 0, {"Ann", "Ben", "Eve", "Cal", "Dee"},
         [&] {
             EXPECT_EQ(M().GetQuizzerCorrect(0, 3), 1);
             EXPECT_EQ(M().GetQuizzerErrors(0, 3), 1);
             EXPECT_EQ(M().GetQuizzerMark(0, 3, 2), "E");
         }},
        {"quiz-out by the reversal of a quizzer substituted out at the board's question",
         {quizOutTwo, {Op::Correct, 1, 2}, {Op::Error, 1, 2}, {Op::Substitute, 1, 2}, {Op::Uphold, 1}},
         "Hal|2|TC", 1, {"Fay", "Gus", "Jay", "Ida", "Hal"},
         [&] {
             EXPECT_EQ(StoredCodes(3), (Codes{"SB", "QN", "QN"})) << "he sits on the substitute's seat already";
             EXPECT_EQ(M().GetQuizzerCorrect(1, 4), 2);
         }},
        {"an error-out undone after the substitute fouled",
         {errorOutTwo, {Op::Foul, 0, 1}, {Op::Foul, 0, 1}, {Op::Error, 0, 1}, {Op::Error, 0, 1},
          {Op::Foul, 0, 1}, {Op::Uphold, 1}},
         "Ben|4|TC", 0, {"Ann", "Eve", "Cal", "Dee", "Ben"},
         outUndoneAfterTheSubstitutesFoul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        view.offers.clear();
        Run(Lineup("Tournament"));
        // The line-up dialog lights the seats of the quiz it set up.
        C().RefreshEnabledSeats();
        for (const Step& step : c.steps) {
            RunStep(step);
            ExpectLiveEqualsReload();
        }
        EXPECT_EQ(M().GetQuestionNumber(), 3);
        Codes seated;
        for (int s = 0; s < 5; ++s)
            seated.push_back(M().GetQuizzerName(c.team, s).ToStdString());
        EXPECT_EQ(seated, c.seated);
        EXPECT_EQ(LineupFaults(M()), "");
        EXPECT_EQ(MisnamedRows(), "");
        EXPECT_EQ(QueryRows(dbPath, "select name || '|' || quizzer || '|' || event from quiz where question=2 and "
                                    "event in ('TC', 'TE') and tdrri=" + std::to_string(M().GetTdrri())),
                  Codes{c.reversedRow});
        c.expect();

        RunStep({Op::Correct, 2, 0});
        while (M().GetQuestionNumber() <= kLastRegulationQuestion)
            RunStep({Op::NoJump});
        ExpectLiveEqualsReload();
        EXPECT_EQ(LineupFaults(M()), "");
        EXPECT_EQ(MisnamedRows(), "");
        EXPECT_EQ(AuditOfStoredQuiz(), "valid");
    }
}

// The bonus after a reversed correct answer is offered as after that
// quizzer's error at its question: to the other teams' quizzers on the seat
// he answered from, taken from the stored row, whatever the room did since.
TEST_P(EarlierQuestion, TheBonusOfAReversedCorrectAnswerGoesToTheOtherTeamsOnItsSeat)
{
    struct Case
    {
        const char* name;
        const char* method;
        std::function<void()> since;   // at the board's question, before the challenge
        const char* offered;
    };
    int firstGame = 0;
    const std::vector<Case> cases = {
        {"after a restart", "Tournament", [&] { MakeStation(GetParam().wesleyan); }, "Hawks/Hal Owls/Max"},
        {"after Load Quiz of another game and back", "Tournament",
         [&] {
             const int game = M().GetTdrri();
             C().LoadQuiz(firstGame, true);
             C().LoadQuiz(game, true);
         },
         "Hawks/Hal Owls/Max"},
        {"after a cancelled jump at the board's question", "Tournament",
         [&] {
             Jump(2, 0);
             C().ArmSeats(false);
         },
         "Hawks/Hal Owls/Max"},
        // The random pick draws the erring quizzer's own seat first.
        {"in a practice quiz with random bonuses, after a restart", "Practice",
         [&] {
             MakeStation(GetParam().wesleyan);
             M().SetPracticeBonusType("Randomly");
             auto draws = std::make_shared<std::deque<std::uint32_t>>(std::deque<std::uint32_t>{0, 2, 2, 2});
             C().SetRandomSource([draws](std::uint32_t) {
                 const std::uint32_t next = draws->empty() ? 0 : draws->front();
                 if (!draws->empty())
                     draws->pop_front();
                 return next;
             });
         },
         "Owls/Max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup("Tournament"));
        RunStep({Op::Correct, 1, 1});
        firstGame = M().GetTdrri();
        Run(Lineup(c.method));
        RunStep({Op::Correct, 0, 0});
        RunStep({Op::Correct, 0, 2});   // Cal, the Eagles' third seat
        c.since();
        view.offers.clear();
        const std::string bonusTeam = std::string(c.offered).substr(0, std::string(c.offered).find('/'));
        const int team = bonusTeam == "Hawks" ? 1 : 2;
        RunStep({Op::BonusNext, team, 2, "", 1});
        RunStep({Op::Uphold, 1});

        EXPECT_EQ(view.offers, Codes{c.offered});
        EXPECT_EQ(StoredCodes(2), (Codes{"DE", "DE", "TE", "BC"}));
        EXPECT_EQ(M().GetTeamScore(team), 10);
        EXPECT_EQ(M().GetQuestionNumber(), 3);
        EXPECT_EQ(MisnamedRows(), "");
        ExpectLiveEqualsReload();
        while (M().GetQuestionNumber() <= kLastRegulationQuestion)
            RunStep({Op::NoJump});
        EXPECT_EQ(AuditOfStoredQuiz(), "valid");
    }
}

// The bonus of a reversed correct answer goes to the other teams' quizzers on
// the seat he answered from, also when an earlier reversal of the same
// answer stored it on the last seat, where his out had moved him.  The
// reversed row keeps naming him on the seat he holds, and credits him.
TEST_P(EarlierQuestion, TheBonusOfAnAnswerReversedAgainGoesToTheSeatItWasGivenFrom)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;   // after the line-up; the last one is the upheld challenge whose bonus counts
        const char* offered;
        const char* bonusRow;      // the bonus's row at question 2: code, team, seat, name
        const char* reversedRow;   // the reversed answer's row at question 2: code, seat, name
        int team;                  // the answering quizzer's team
        int errors, correct;       // his tallies on the last seat
    };
    const Step errorOutTwo{Op::Option, 0, 0, "ErrorOut", 2};
    const Step quizOutTwo{Op::Option, 0, 0, "QuizOut", 2};
    // Ben, the Eagles' second seat, errs at 1 and 2 and errors out (Eve in);
    // the Eagles' challenge of 2 is upheld, then the Hawks'.
    const auto benTwice = [&](int bonusCorrect) {
        return std::vector<Step>{errorOutTwo, {Op::Error, 0, 1}, {Op::Error, 0, 1}, {Op::Uphold, 0},
                                 {Op::BonusNext, 1, 1, "", bonusCorrect}, {Op::Uphold, 1}};
    };
    const std::vector<Case> cases = {
        {"an error-out reversed twice, bonus correct", benTwice(1), "Hawks/Gus Owls/Lou", "BC|1|1|Gus", "TE|4|Ben",
         0, 2, 0},
        {"an error-out reversed twice, bonus missed", benTwice(0), "Hawks/Gus Owls/Lou", "BE|1|1|Gus", "TE|4|Ben",
         0, 2, 0},
        // Hal, the Hawks' third seat, correct at 1 and 2, quizzes out (Jay
        // in); his answer at 2 is reversed by the Eagles, the Hawks and the
        // Owls.
        {"a quiz-out reversed three times",
         {quizOutTwo, {Op::Correct, 1, 2}, {Op::Correct, 1, 2}, {Op::Uphold, 0}, {Op::Uphold, 1},
          {Op::BonusNext, 2, 2, "", 1}, {Op::Uphold, 2}},
         "Eagles/Cal Owls/Max", "BC|2|2|Max", "TE|4|Hal", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup("Tournament"));
        C().RefreshEnabledSeats();
        for (const Step& step : c.steps) {
            view.offers.clear();
            RunStep(step);
            ExpectLiveEqualsReload();
        }
        EXPECT_EQ(view.offers, Codes{c.offered});
        const std::string game = std::to_string(M().GetTdrri());
        EXPECT_EQ(QueryRows(dbPath, "select event || '|' || team || '|' || quizzer || '|' || name from quiz where "
                                    "question=2 and event in ('BC', 'BE') and tdrri=" + game),
                  Codes{c.bonusRow});
        EXPECT_EQ(QueryRows(dbPath, "select event || '|' || quizzer || '|' || name from quiz where question=2 and "
                                    "team=" + std::to_string(c.team) + " and event in ('TC', 'TE') and tdrri=" + game),
                  Codes{c.reversedRow});
        const std::string reversed = c.reversedRow;
        EXPECT_EQ(M().GetQuizzerName(c.team, 4), reversed.substr(reversed.rfind('|') + 1));
        EXPECT_EQ(M().GetQuizzerErrors(c.team, 4), c.errors) << "the reversed answer is credited to him";
        EXPECT_EQ(M().GetQuizzerCorrect(c.team, 4), c.correct);
        EXPECT_EQ(M().GetQuestionNumber(), 3);
        EXPECT_EQ(LineupFaults(M()), "");
        EXPECT_EQ(MisnamedRows(), "");
        PlayOutToAValidQuiz();
    }
}

// A rewind that takes back the substitution a reversal's out made at the
// board's question, while the out stands, makes it again at the board's
// question: the quizzer who is out stays on the last seat, his substitute on
// his.  The board is drawn on the seats the rewind lit.
TEST_P(EarlierQuestion, ARewindKeepsTheSubstitutionOfAReversalsOutThatStands)
{
    struct Case
    {
        const char* name;
        Step rewind;
        Codes questionThree;   // stored at question 3 once the rewind is done
    };
    const std::vector<Case> cases = {
        {"Remove Questions (3)", {Op::Rewind, 0, 0, "", 3},
         {"DE", "DE", "DE", "DE", "SB", "QN", "QN"}},
        {"an accepted appeal about question 3", {Op::AppealAccept, 0, 0, "", 3},
         {"DE", "DE", "DE", "DE", "SB", "QN", "QN", "A+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup("Tournament"));
        C().RefreshEnabledSeats();
        // Hal, the Hawks' third seat, correct at 1 and wrong at 2; the
        // challenge upheld quizzes him out at 2 and Jay comes in at 3,
        // where Ida answers.
        const std::vector<Step> steps = {{Op::Option, 0, 0, "QuizOut", 2}, {Op::Correct, 1, 2}, {Op::Error, 1, 2},
                                         {Op::Uphold, 1}, {Op::Correct, 1, 3}};
        for (const Step& step : steps) {
            RunStep(step);
            ExpectLiveEqualsReload();
        }
        ASSERT_EQ(StoredCodes(3), (Codes{"SB", "QN", "QN", "TC"}));
        std::string boardDrawn;
        view.onBoard = [&] { boardDrawn = RoomState(M(), C(), seats); };

        RunStep(c.rewind);
        view.onBoard = nullptr;

        Codes seated;
        for (int s = 0; s < 5; ++s)
            seated.push_back(M().GetQuizzerName(1, s).ToStdString());
        EXPECT_EQ(seated, (Codes{"Fay", "Gus", "Jay", "Ida", "Hal"}));
        EXPECT_TRUE(C().IsOut(1, 4)) << "Hal's quiz-out stands";
        EXPECT_EQ(StoredCodes(3), c.questionThree);
        EXPECT_EQ(M().GetQuestionNumber(), 3);
        EXPECT_EQ(boardDrawn, RoomState(M(), C(), seats)) << "the board was drawn before the room was set";
        ExpectLiveEqualsReload();
        EXPECT_EQ(LineupFaults(M()), "");
        EXPECT_EQ(MisnamedRows(), "");

        RunStep({Op::Correct, 1, 2});
        EXPECT_EQ(M().GetQuizzerCorrect(1, 2), 1) << "Jay answers from Hal's seat";
        PlayOutToAValidQuiz();
    }
}

// A rewind that lights or darkens a seat draws the board on the seats as
// it leaves them, as a restart draws it.
TEST_P(EarlierQuestion, ARewindDrawsTheBoardOnTheSeatsItLeaves)
{
    struct Case
    {
        const char* name;
        const char* method;
        std::vector<Step> steps;   // after the line-up; the last one is the rewind
    };
    const Step quizOutTwo{Op::Option, 0, 0, "QuizOut", 2};
    const std::vector<Case> cases = {
        {"a practice quiz-out removed", "Practice",
         {quizOutTwo, {Op::Correct, 1, 2}, {Op::Correct, 1, 2}, {Op::Rewind, 0, 0, "", 2}}},
        {"a practice error-out removed", "Practice",
         {{Op::Option, 0, 0, "ErrorOut", 2}, {Op::Error, 1, 2}, {Op::Error, 1, 2}, {Op::Rewind, 0, 0, "", 2}}},
        {"a practice quiz-out reopened by an accepted appeal", "Practice",
         {quizOutTwo, {Op::Correct, 1, 2}, {Op::Correct, 1, 2}, {Op::AppealAccept, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStation(GetParam().wesleyan);
        Run(Lineup(c.method));
        C().RefreshEnabledSeats();
        Run(std::vector<Step>(c.steps.begin(), c.steps.end() - 1));
        const auto lit = [&] {
            const std::string room = RoomState(M(), C(), seats);
            return room.substr(room.find("seats="));
        };
        const std::string before = lit();
        std::string seatsDrawn;
        view.onBoard = [&] { seatsDrawn = lit(); };
        RunStep(c.steps.back());
        view.onBoard = nullptr;
        EXPECT_NE(lit(), before) << "the rewind lit the seat of the out it took back";
        EXPECT_EQ(seatsDrawn, lit()) << "the board was drawn before the seats were lit";
        ExpectLiveEqualsReload();
    }
}

TEST_P(EarlierQuestion, AcceptedAppealReopensTheQuestionBeforeTheBoards)
{
    ASSERT_NO_FATAL_FAILURE(PlayToQuestionThree());
    const Codes questionOne = StoredCodes(1);
    RunStep({Op::TimeOut, 0});
    RunStep({Op::AppealAccept, 1});

    EXPECT_EQ(StoredCodes(2), (Codes{"DE", "DE", "A+"}));
    EXPECT_EQ(StoredCodes(3), Codes{"DE"});
    EXPECT_EQ(StoredCodes(1), questionOne);
    EXPECT_EQ(M().GetQuestionNumber(), 2);
    ExpectReplaysAgree();

    RunStep({Op::Correct, 1, 2});
    EXPECT_EQ(StoredCodes(2), (Codes{"DE", "DE", "A+", "TC"}));
    EXPECT_EQ(M().GetQuestionNumber(), 3);
    ExpectReplaysAgree();
}

// The events of a quiz as the live table holds them (a ruling on an earlier
// question in the last slot) and as a stored quiz loads them (in question
// order) end on the same question, and that is the question a stored quiz
// has always replayed to.  A replay from the last event alone, on top of
// the ones before it, never takes the question back for such a ruling.
TEST_P(EarlierQuestion, LiveOrderAndQuestionOrderEndOnTheSameQuestion)
{
    struct Event { int question; const char* code; int team; int seat; };
    struct Case { const char* name; std::vector<Event> live; int question; int fromLastEvent; };
    const std::vector<Case> cases = {
        {"challenge after the error and its bonus", {{2, "TE", 1, 2}, {2, "BC", 0, 2}, {2, "C-", 0, 0}}, 3, 3},
        {"time-out before the challenge", {{2, "TE", 1, 2}, {2, "BC", 0, 2}, {3, "TO", 0, 0}, {2, "C-", 0, 0}}, 3, 3},
        {"foul before the appeal", {{2, "TE", 1, 2}, {3, "F-", 1, 3}, {2, "A-", 1, 0}}, 3, 3},
        {"substitution before incorrect information", {{2, "TC", 0, 1}, {3, "SB", 1, 3}, {2, "II", 1, 0}}, 3, 3},
        {"two rulings after a time-out", {{2, "TE", 1, 2}, {3, "TO", 1, 0}, {2, "II", 0, 0}, {2, "C-", 1, 0}}, 3, 3},
        // Question 2 was closed without an event (a skipped ruling): nothing
        // shows it was ever left, so the ruling's question is shown.
        {"challenge of a question without events", {{1, "TC", 0, 0}, {2, "C-", 1, 0}}, 2, 2},
        {"incorrect information after the set-up only", {{2, "II", 0, 0}}, 2, 2},
        // A reversal's answer is recorded at the question it reverses.
        {"upheld challenge's reversal after a time-out",
         {{2, "DE", 1, 2}, {3, "TO", 0, 0}, {2, "DE", 0, 0}, {2, "TC", 1, 2}}, 3, 2},
        {"appeal before its question's answer", {{2, "A-", 1, 0}, {2, "TC", 0, 1}}, 3, 2},
    };
    MakeStation(GetParam().wesleyan);
    // The first upTo events after a line-up of two teams, numbered within
    // their questions in the order given.
    auto load = [&](const std::vector<Event>& events, size_t upTo) {
        M().ClearScoreTable();
        int setUp = 0;
        const auto add = [&](const wxString& name, int team, int seat, const char* code) {
            M().AddStoredEvent(1, setUp++, name, team, seat, code, "", "", 1700000000, "");
        };
        add("Tournament", 0, 0, "RM");
        add("Eagles", 0, 0, "TN");
        add("Hawks", 1, 1, "TN");
        for (int t = 0; t < 2; ++t)
            for (int s = 0; s < 5; ++s)
                add(wxString::Format("Q%d%d", t, s), t, s, "QN");
        std::map<int, int> numbers;
        for (size_t i = 0; i < upTo; ++i) {
            const Event& e = events[i];
            M().AddStoredEvent(e.question, 100 + numbers[e.question]++, wxString::Format("Q%d%d", e.team, e.seat),
                               e.team, e.seat, e.code, "", "", 1700000000, "");
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.live, c.live.size());
        C().ReplayEvents(0, false);
        EXPECT_EQ(M().GetQuestionNumber(), c.question) << "live order";

        std::vector<Event> stored = c.live;
        std::stable_sort(stored.begin(), stored.end(),
                         [](const Event& a, const Event& b) { return a.question < b.question; });
        load(stored, stored.size());
        C().ReplayEvents(0, false);
        EXPECT_EQ(M().GetQuestionNumber(), c.question) << "question order";

        load(c.live, c.live.size() - 1);
        C().ReplayEvents(0, false);
        load(c.live, c.live.size());
        C().ReplayEvents(M().GetEventCount() - 1, false);
        EXPECT_EQ(M().GetQuestionNumber(), c.fromLastEvent) << "replay from the last event";
    }
}

INSTANTIATE_TEST_SUITE_P(RuleSets, EarlierQuestion,
                         ::testing::Values(RuleSetCase{"Nazarene", false}, RuleSetCase{"Wesleyan", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rules_test
