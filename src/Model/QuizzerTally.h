// QuizzerTally: the counts and score-sheet marks the rule engines derive
// for one quizzer of the quiz in hand.  A plain record owned by the quiz
// model, keyed by (team name, quizzer name) rather than by seat, so a
// quizzer keeps their counts when moved to another seat.
#pragma once

#include <cstdint>

#include <wx/string.h>

class QuizzerTally
{
public:
    static constexpr int kColumns = 50;

    QuizzerTally(const wxString& teamName, const wxString& quizzerName)
        : teamName(teamName), quizzerName(quizzerName) {}

    wxString GetTeamName() const { return teamName; }
    wxString GetQuizzerName() const { return quizzerName; }
    int GetFouls() const { return fouls; }
    void SetFouls(int n) { fouls = n; }
    int GetErrors() const { return errors; }
    void SetErrors(int n) { errors = n; }
    // There is one error count: late errors are the quizzer's total errors.
    int GetLateErrors() const { return errors; }
    void SetLateErrors(int n) { errors = n; }
    int GetCorrect() const { return correct; }
    void SetCorrect(int n) { correct = n; }
    int GetBonusPoints() const { return bonusPoints; }
    void SetBonusPoints(int n) { bonusPoints = n; }
    int GetBonusAttempts() const { return bonusAttempts; }
    void SetBonusAttempts(int n) { bonusAttempts = n; }
    int GetSeat() const { return seat; }
    void SetSeat(int n) { seat = n; }
    // Score-sheet mark of question column 0..49; other columns read empty
    // and ignore a store.
    wxString GetMark(int column) const;
    void SetMark(int column, const wxString& mark);

private:
    wxString teamName;
    wxString quizzerName;
    int fouls = 0;
    int errors = 0;
    int correct = 0;
    int bonusPoints = 0;
    int bonusAttempts = 0;
    int seat = -1;  // -1: not seated
    wxString marks[kColumns];
};
