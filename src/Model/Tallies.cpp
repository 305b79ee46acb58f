/*
 * Gives bounds-checked access to the 50-column score-sheet arrays of the quizzer and team tallies:
 * a column outside 0..49 reads as empty text, and a store to it is dropped.
 */
#include "QuizzerTally.h"
#include "TeamTally.h"

namespace {
// The literal 50 must equal both classes' kColumns, the length of the arrays it guards.
bool InColumns(int column) { return column >= 0 && column < 50; }
}  // namespace

wxString QuizzerTally::GetMark(int column) const { return InColumns(column) ? marks[column] : wxString(); }

void QuizzerTally::SetMark(int column, const wxString& mark)
{
    if (InColumns(column))
        marks[column] = mark;
}

wxString TeamTally::GetRunningScore(int column) const
{
    return InColumns(column) ? runningScores[column] : wxString();
}

void TeamTally::SetRunningScore(int column, const wxString& text)
{
    if (InColumns(column))
        runningScores[column] = text;
}

wxString TeamTally::GetQuestionPoints(int column) const
{
    return InColumns(column) ? questionPoints[column] : wxString();
}

void TeamTally::SetQuestionPoints(int column, const wxString& text)
{
    if (InColumns(column))
        questionPoints[column] = text;
}
