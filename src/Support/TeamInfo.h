// TeamInfo: one team's standings within a statistic.
//
// Every name comparison of the statistics is case-insensitive except the
// head-to-head entries: they are keyed by the opponent's name exactly as
// the quiz gave it (its narrow bytes), so "Eagles" and "EAGLES" are two
// entries although both find the same team record.
#pragma once

#include <map>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

class TeamInfo
{
public:
    explicit TeamInfo(const wxString& name);

    wxString GetName() const { return name_; }

    int GetWins() const { return wins_; }
    void SetWins(int v) { wins_ = v; }
    int GetLosses() const { return losses_; }
    void SetLosses(int v) { losses_ = v; }
    int GetQuizzes() const { return quizzes_; }
    void SetQuizzes(int v) { quizzes_ = v; }
    int GetModifiedOlympicPoints() const { return modifiedOlympicPoints_; }
    void SetModifiedOlympicPoints(int v) { modifiedOlympicPoints_ = v; }
    int GetOlympicPoints() const { return olympicPoints_; }
    void SetOlympicPoints(int v) { olympicPoints_ = v; }
    int GetTotalPoints() const { return totalPoints_; }
    void SetTotalPoints(int v) { totalPoints_ = v; }
    // Scratch value of the ranking: written before it is read.
    int GetTieRun() const { return tieRun_; }
    void SetTieRun(int v) { tieRun_ = v; }

    // Reading an absent entry inserts it with 0.
    int GetHeadToHead(const wxString& opponent);
    void SetHeadToHead(const wxString& opponent, int value);
    // The entry for opponent (0 when none) plus delta.
    void AddHeadToHead(const wxString& opponent, int delta);
    // The sum of the entries for the names in the list, absent ones 0.
    int SumHeadToHead(const wxArrayString& names);

    // The team mutex exists for the life of the process; nothing takes it.
    static void CreateMutex();

private:
    wxString name_;
    int wins_ = 0;
    int losses_ = 0;
    int quizzes_ = 0;
    int modifiedOlympicPoints_ = 0;
    int olympicPoints_ = 0;
    int totalPoints_ = 0;
    std::map<std::string, int> headToHead_;
    int tieRun_ = 0;
};
