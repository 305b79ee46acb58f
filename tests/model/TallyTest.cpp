/*
 * Checks the defaults of new QuizzerTally and TeamTally objects, the 50-column sheet that keeps
 * columns 0 through 49 and drops the rest, the shared count behind errors and late errors, and a
 * tie-break value wider than 32 bits.
 */
#include <gtest/gtest.h>

#include "QuizzerTally.h"
#include "TeamTally.h"

namespace {

TEST(Tally, NewTalliesStartEmpty)
{
    QuizzerTally q("Blue", "Ann");
    EXPECT_EQ(q.GetTeamName(), "Blue");
    EXPECT_EQ(q.GetQuizzerName(), "Ann");
    EXPECT_EQ(q.GetSeat(), -1);
    EXPECT_EQ(q.GetFouls() + q.GetErrors() + q.GetCorrect() + q.GetBonusPoints() + q.GetBonusAttempts(), 0);
    for (int column = 0; column < 50; ++column)
        EXPECT_EQ(q.GetMark(column), "");
    TeamTally t("Blue");
    EXPECT_EQ(t.GetName(), "Blue");
    EXPECT_EQ(t.GetTimeouts() + t.GetFouls() + t.GetErrors() + t.GetCorrect() + t.GetScore() +
                  t.GetOverruledChallenges(),
              0);
    EXPECT_EQ(t.GetTieBreak(), 0);
    // A new team's seat order starts as 0 through 4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.GetSeatOrder(i), i);
    EXPECT_EQ(t.GetCoachInitials(), "");
    EXPECT_EQ(t.GetRunningScore(0), "");
    EXPECT_EQ(t.GetQuestionPoints(49), "");
}

TEST(Tally, ColumnsOutsideTheSheetAreIgnored)
{
    QuizzerTally q("T", "Q");
    TeamTally t("T");
    // Writes to -1 and to columns 50 and above are dropped, and reads there give an empty string.
    for (int column : {-1, 50, 51, 1000}) {
        q.SetMark(column, "E");
        t.SetRunningScore(column, "10");
        t.SetQuestionPoints(column, "10");
        EXPECT_EQ(q.GetMark(column), "");
        EXPECT_EQ(t.GetRunningScore(column), "");
        EXPECT_EQ(t.GetQuestionPoints(column), "");
    }
    // Columns 0 and 49 are the two ends of the kept range.
    q.SetMark(0, "20");
    q.SetMark(49, "/");
    t.SetRunningScore(49, "120");
    EXPECT_EQ(q.GetMark(0), "20");
    EXPECT_EQ(q.GetMark(49), "/");
    EXPECT_EQ(t.GetRunningScore(49), "120");
}

TEST(Tally, LateErrorsAreTheErrorCount)
{
    QuizzerTally q("T", "Q");
    // Late errors and errors read and write one count, so a set through either shows through the
    // other.
    q.SetErrors(3);
    EXPECT_EQ(q.GetLateErrors(), 3);
    q.SetLateErrors(5);
    EXPECT_EQ(q.GetErrors(), 5);
}

TEST(Tally, TieBreakKeysAre64Bit)
{
    TeamTally t("T");
    // 900000000000 does not fit in 32 bits, so the value must come back unchanged.
    t.SetTieBreak(900000000000LL);
    EXPECT_EQ(t.GetTieBreak(), 900000000000LL);
}

}  // namespace
