// StatInfo: a named statistic (a set of quizzes with its own team and
// individual standings), its records QuizzerStat, QuizzerRound and TeamInfo,
// and the process-wide statistics registry.
//
// The registry's Add, Remove, Find and At each hold the registry mutex for
// their own call only (30000 ms; "StatInfo deadlock" on a time-out).  A
// statistic's content is written by the calculation under the statistics
// mutex and read on the GUI thread; getters return copies, never references
// into the lists, so a recalculation never leaves a reader with a pointer to
// a destroyed record.  Results are valid exactly while the statistic is not
// dirty.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "TeamInfo.h"
#include "TreeNodeId.h"

class PropItems;

// One quiz of one quizzer.
struct QuizzerRound {
    int quizKey = 0;
    int points = 0;
    int errors = 0;
};

// One quizzer's totals; identified by (team name, quizzer name), both
// compared ignoring case.
class QuizzerStat
{
public:
    QuizzerStat(const wxString& teamName, const wxString& quizzerName);

    wxString GetQuizzerName() const { return quizzerName_; }
    wxString GetTeamName() const { return teamName_; }

#define ZV_QUIZZER_COUNTER(Name, field) \
    int Get##Name() const { return field; } \
    void Set##Name(int v) { field = v; }
    ZV_QUIZZER_COUNTER(Quizzes, quizzes_)
    ZV_QUIZZER_COUNTER(Points, points_)
    ZV_QUIZZER_COUNTER(BonusPoints, bonusPoints_)
    ZV_QUIZZER_COUNTER(BonusAttempts, bonusAttempts_)
    ZV_QUIZZER_COUNTER(Correct, correct_)
    ZV_QUIZZER_COUNTER(Errors, errors_)
    ZV_QUIZZER_COUNTER(Errors16Plus, errors16Plus_)
    ZV_QUIZZER_COUNTER(Generals, generals_)
    ZV_QUIZZER_COUNTER(Memory, memory_)
    ZV_QUIZZER_COUNTER(According, according_)
    ZV_QUIZZER_COUNTER(Context, context_)
    ZV_QUIZZER_COUNTER(Special, special_)
#undef ZV_QUIZZER_COUNTER

    // Points per quiz in hundredths, truncated toward zero; 0 without quizzes.
    int GetAverage() const;

    // Overwrite the entry of that game, or append a new one; then re-sort
    // (the list ends as SortRounds would leave it).
    void SetRoundScore(int quizKey, int points);
    void SetRoundErrors(int quizKey, int errors);
    // By points, highest first, then fewest errors; equal entries keep order.
    void SortRounds();
    int GetRoundCount() const { return static_cast<int>(rounds_.size()); }
    // Entry r; 0 for an r outside the list.
    int GetRoundKey(int r) const;
    int GetRoundScore(int r) const;
    int GetRoundErrors(int r) const;

private:
    const QuizzerRound* Round(int r) const;
    // SortRounds for a sorted list whose entry i alone changed.
    void Reposition(size_t i);

    wxString quizzerName_;
    wxString teamName_;
    int quizzes_ = 0, points_ = 0, bonusPoints_ = 0, bonusAttempts_ = 0, correct_ = 0, errors_ = 0,
        errors16Plus_ = 0, generals_ = 0, memory_ = 0, according_ = 0, context_ = 0, special_ = 0;
    std::vector<QuizzerRound> rounds_;
};

class StatInfo
{
public:
    static constexpr int TreeSlots = 10;

    explicit StatInfo(const wxString& name);
    StatInfo(const StatInfo&) = delete;
    StatInfo& operator=(const StatInfo&) = delete;

    wxString GetName() const;
    bool IsDirty() const;
    void SetDirty(bool dirty);

    // The game numbers, ascending and without duplicates.
    std::vector<int> GetQuizzes() const;
    // Both remove every copy of the number first, keep the list sorted and
    // always mark the statistic dirty.
    void AddQuiz(int tdrri);
    void RemoveQuiz(int tdrri);
    // Destroys every team and quizzer record; marks dirty.
    void ClearResults();

    // Slots 0..9; outside them Get yields null and Set does nothing.
    TreeNodeId GetTreeItem(int slot) const;
    void SetTreeItem(int slot, TreeNodeId item);

    int GetQuizzerCount() const;
    int GetTeamCount() const;

    // ---- quizzer records by index (unsigned: a negative index is out of
    // range and yields 0 or "") ----
    wxString GetQuizzerName(unsigned i) const;
    wxString GetQuizzerTeam(unsigned i) const;
    int GetQuizzerRounds(unsigned i) const;
    int GetQuizzerScore(unsigned i) const;
    int GetQuizzerAverage(unsigned i) const;
    int GetQuizzerBonusPoints(unsigned i) const;
    int GetQuizzerBonusAttempts(unsigned i) const;
    int GetQuizzerCorrect(unsigned i) const;
    int GetQuizzerErrors(unsigned i) const;
    int GetQuizzerErrors16Plus(unsigned i) const;
    int GetQuizzerGenerals(unsigned i) const;
    int GetQuizzerMemory(unsigned i) const;
    int GetQuizzerAccording(unsigned i) const;
    int GetQuizzerContext(unsigned i) const;
    int GetQuizzerSpecial(unsigned i) const;
    // Entry r of quizzer i's per-quiz list; 0 when either is out of range.
    int GetQuizzerRoundKey(int i, int r) const;
    int GetQuizzerRoundScore(int i, int r) const;
    int GetQuizzerRoundErrors(int i, int r) const;

    // ---- quizzer records by (team, quizzer) name; 0 when none ----
    int GetQuizzerRounds(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerScore(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerCorrect(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerErrors(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerBonusPoints(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerBonusAttempts(const wxString& team, const wxString& quizzer) const;
    int GetQuizzerErrors16Plus(const wxString& team, const wxString& quizzer) const;

    // ---- team records by index ----
    wxString GetTeamName(unsigned i) const;
    int GetTeamWins(unsigned i) const;
    int GetTeamLosses(unsigned i) const;
    int GetTeamQuizzes(unsigned i) const;
    int GetTeamOlympicPoints(unsigned i) const;
    int GetTeamModifiedOlympicPoints(unsigned i) const;
    int GetTeamTotalPoints(unsigned i) const;

    // ---- team records by name; 0 when none ----
    int GetTeamWins(const wxString& team) const;
    int GetTeamLosses(const wxString& team) const;
    int GetTeamQuizzes(const wxString& team) const;
    int GetTeamOlympicPoints(const wxString& team) const;
    int GetTeamModifiedOlympicPoints(const wxString& team) const;
    int GetTeamTotalPoints(const wxString& team) const;

    // ---- setters: mark dirty, find the record ignoring case or append a
    // new one, store ----
    void SetQuizzerRounds(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerScore(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerCorrect(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerErrors(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerErrors16Plus(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerBonusPoints(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerBonusAttempts(const wxString& team, const wxString& quizzer, int v);
    void SetQuizzerRoundScore(const wxString& team, const wxString& quizzer, int tdrri, int points);
    void SetQuizzerRoundErrors(const wxString& team, const wxString& quizzer, int tdrri, int errors);
    void SetTeamWins(const wxString& team, int v);
    void SetTeamLosses(const wxString& team, int v);
    void SetTeamQuizzes(const wxString& team, int v);
    void SetTeamOlympicPoints(const wxString& team, int v);
    void SetTeamModifiedOlympicPoints(const wxString& team, int v);
    void SetTeamTotalPoints(const wxString& team, int v);
    // Marks dirty; adds delta to the team's entry for the opponent (exact
    // name).  Never creates a team record.
    void AddTeamHeadToHead(const wxString& team, const wxString& opponent, int delta);

    // ---- one quiz added to a record found once (the setters above, each
    // looking the record up again, made the calculation's time) ----
    struct TeamQuiz {
        int wins = 0, losses = 0, points = 0;
        // Olympic points and head-to-head entries only for a placed team.
        bool placed = false;
        int olympic = 0, modified = 0;
        std::vector<std::pair<wxString, int>> headToHead;   // opponent (exact name), delta
    };
    // Marks dirty; finds the team ignoring case or appends it, and adds one
    // quiz and the counts of quiz.
    void AddTeamQuiz(const wxString& team, const TeamQuiz& quiz);
    struct QuizzerQuiz {
        int points = 0, correct = 0, errors = 0, bonusPoints = 0, bonusAttempts = 0, lateErrors = 0;
    };
    // Marks dirty; finds the quizzer ignoring case or appends it, adds one
    // round and the counts of quiz, and sets the per-quiz entry of tdrri to
    // its points and errors (as SetQuizzerRoundScore, then
    // SetQuizzerRoundErrors).
    void AddQuizzerQuiz(const wxString& team, const wxString& quizzer, int tdrri, const QuizzerQuiz& quiz);

    // ---- ordering ----
    // Orders the teams by the statistic's "/Stat/<name>/teamwinby" and
    // "/Stat/<name>/oldsort" properties; marks dirty.
    void RankTeams(PropItems& properties);
    // Applies the first method of the list to teams first..last (inclusive)
    // and breaks its ties with the rest of the list.
    void RankTeamRange(unsigned first, unsigned last, const wxArrayString& methods);
    void RankByWinLoss(unsigned first, unsigned last, const wxArrayString& methods);
    void RankByModifiedOlympic(unsigned first, unsigned last, const wxArrayString& methods);
    void RankByTotalPoints(unsigned first, unsigned last, const wxArrayString& methods);
    void RankByHeadToHead(unsigned first, unsigned last, const wxArrayString& methods);
    void SwapTeams(unsigned i);
    // Quizzers by points per quiz of their team, then fewer errors; marks dirty.
    void SortQuizzers();

    // ---- the registry ----
    static void CreateMutex();
    // Names compared ignoring case; the first added wins; null when none.
    static StatInfo* Find(const wxString& name);
    static void Add(StatInfo* stat);
    // Takes the first match out of the registry; the record stays valid.
    static void Remove(const wxString& name);
    // Empties the registry (another tournament file opens); records stay valid.
    static void Clear();
    static StatInfo* At(unsigned index);
    // Scans registry indexes 0..1023 for the node; true with the statistic's
    // name and the slot number when found.
    static bool FindByTreeItem(TreeNodeId item, wxString& name, int& node);

private:
    QuizzerStat* FindQuizzer(const wxString& team, const wxString& quizzer) const;
    QuizzerStat& QuizzerFor(const wxString& team, const wxString& quizzer);
    TeamInfo* FindTeam(const wxString& team) const;
    TeamInfo& TeamFor(const wxString& team);
    const QuizzerStat* QuizzerAt(unsigned i) const;
    const TeamInfo* TeamAt(unsigned i) const;
    // Key ranking shared by the three keyed methods.
    template <typename Key>
    void RankByKey(unsigned first, unsigned last, const wxArrayString& methods, Key key);
    // Steps 2 and 3 of every ranking: mark runs of equal keys in first..last
    // (keys indexed from first) and re-rank each run with the rest of the list.
    void BreakTies(unsigned first, unsigned last, const std::vector<int>& keys, const wxArrayString& methods);

    mutable std::recursive_mutex fields_;
    wxString name_;
    TreeNodeId treeItems_[TreeSlots] = {};
    bool dirty_ = false;
    std::vector<int> quizKeys_;
    std::vector<std::unique_ptr<QuizzerStat>> quizzers_;
    std::vector<std::unique_ptr<TeamInfo>> teams_;
    // The same records by their names lower-cased (the lists' order is the
    // ranking's; a calculation looks a quizzer up for every event, and a
    // walk comparing every name ignoring case cost most of its time).  The
    // first record of a name is the one found, as the walk found it.
    std::unordered_map<std::wstring, QuizzerStat*> quizzerIndex_;
    std::unordered_map<std::wstring, TeamInfo*> teamIndex_;
};
