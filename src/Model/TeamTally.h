// TeamTally: the counts, running scores and question points the rule
// engines derive for one team of the quiz in hand, keyed by the team name.
#pragma once

#include <cstdint>

#include <wx/string.h>

class TeamTally
{
public:
    static constexpr int kColumns = 50;

    explicit TeamTally(const wxString& name) : name(name) {}

    wxString GetName() const { return name; }
    int GetTimeouts() const { return timeouts; }
    void SetTimeouts(int n) { timeouts = n; }
    int GetFouls() const { return fouls; }
    void SetFouls(int n) { fouls = n; }
    int GetErrors() const { return errors; }
    void SetErrors(int n) { errors = n; }
    int GetCorrect() const { return correct; }
    void SetCorrect(int n) { correct = n; }
    int GetScore() const { return score; }
    void SetScore(int n) { score = n; }
    // 64-bit: overtime keys multiply by 1000 per question and saturate.
    int64_t GetTieBreak() const { return tieBreak; }
    void SetTieBreak(int64_t n) { tieBreak = n; }
    int GetOverruledChallenges() const { return overruledChallenges; }
    void SetOverruledChallenges(int n) { overruledChallenges = n; }
    int GetSeatOrder(int index) const { return index >= 0 && index < 5 ? seatOrder[index] : -1; }
    wxString GetRunningScore(int column) const;
    void SetRunningScore(int column, const wxString& text);
    wxString GetQuestionPoints(int column) const;
    void SetQuestionPoints(int column, const wxString& text);
    wxString GetCoachInitials() const { return coachInitials; }
    void SetCoachInitials(const wxString& s) { coachInitials = s; }

private:
    wxString name;
    int timeouts = 0;
    int fouls = 0;
    int errors = 0;
    int correct = 0;
    int score = 0;
    int64_t tieBreak = 0;
    int overruledChallenges = 0;
    int seatOrder[5] = {0, 1, 2, 3, 4};
    wxString runningScores[kColumns];
    wxString questionPoints[kColumns];
    wxString coachInitials;
};
