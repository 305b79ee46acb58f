// Statistics records, the registry and the team and quizzer orderings.
#include "StatInfo.h"

#include <algorithm>
#include <vector>

#include "PropItems.h"
#include "RegistryText.h"
#include "ZvMutex.h"

namespace {

// Guards the registry vector below. Both live for the whole process.
zv::RecursiveTimedMutex registryMutex;
// Holds raw pointers. Remove and Clear only drop pointers and never delete the records.
std::vector<StatInfo*> stats;

// FindByTreeItem looks only at registry positions 0..1023.
constexpr unsigned kTreeSearchLimit = 1024;

bool SameName(const wxString& a, const wxString& b)
{
    return EqualsWideNoCase(a, b);
}

// A name as the registry compares it: every character lower-cased.
std::wstring NameKey(const wxString& name)
{
    return LowerWideText(name);
}

// Team and quizzer: the team's length first, so no pair of names runs into
// another's.
std::wstring QuizzerKey(const wxString& team, const wxString& quizzer)
{
    // The team's length comes first so that pairs cannot collide. Team "ab" with quizzer "c" gives
    // "2:abc", while team "a" with quizzer "bc" gives "1:abc".
    std::wstring key;
    key.reserve(team.length() + quizzer.length() + 8);
    // The length in decimal digits, built by hand: the library's wide
    // formatting cost as much as the rest of the key.
    wchar_t digits[24];
    wchar_t* end = digits + 24;
    wchar_t* first = end;
    // Digits are written from the least significant end backwards. The first == end test forces
    // one pass, so a length of 0 gives "0" and a length of 12 gives "1" then "2".
    for (size_t n = team.length(); first == end || n != 0; n /= 10)
        *--first = static_cast<wchar_t>(L'0' + n % 10);
    key.append(first, end);
    key += L':';
    AppendLowerWide(key, team);
    AppendLowerWide(key, quizzer);
    return key;
}

} // namespace

// ---- QuizzerStat --------------------------------------------------------------

QuizzerStat::QuizzerStat(const wxString& teamName, const wxString& quizzerName)
    : quizzerName_(quizzerName), teamName_(teamName)
{
}

// Scaled by 100 in integer arithmetic: 45 points over 4 quizzes gives 1125. No quizzes gives 0
// instead of dividing by zero.
int QuizzerStat::GetAverage() const
{
    return quizzes_ > 0 ? points_ * 100 / quizzes_ : 0;
}

// Keeps at most one entry per quiz key. A new entry starts with 0 errors, and Reposition restores
// the order after the change.
void QuizzerStat::SetRoundScore(int quizKey, int points)
{
    auto it = std::find_if(rounds_.begin(), rounds_.end(), [&](const QuizzerRound& r) { return r.quizKey == quizKey; });
    if (it != rounds_.end()) {
        it->points = points;
        Reposition(static_cast<size_t>(it - rounds_.begin()));
    } else {
        rounds_.push_back({quizKey, points, 0});
        Reposition(rounds_.size() - 1);
    }
}

// A new entry starts with 0 points. An existing one keeps its points and only moves as its errors
// change.
void QuizzerStat::SetRoundErrors(int quizKey, int errors)
{
    auto it = std::find_if(rounds_.begin(), rounds_.end(), [&](const QuizzerRound& r) { return r.quizKey == quizKey; });
    if (it != rounds_.end()) {
        it->errors = errors;
        Reposition(static_cast<size_t>(it - rounds_.begin()));
    } else {
        rounds_.push_back({quizKey, 0, errors});
        Reposition(rounds_.size() - 1);
    }
}

namespace {

// Whether b belongs before a: more points, or as many with fewer errors.
bool Behind(const QuizzerRound& a, const QuizzerRound& b)
{
    // Example: a {10 points, 2 errors} and b {10 points, 1 error} gives true, so b moves ahead.
    return a.points < b.points || (a.points == b.points && a.errors > b.errors);
}

} // namespace

// A pass runs only when there are at least two entries, and passes repeat until one makes no swap.
void QuizzerStat::SortRounds()
{
    // Adjacent swaps only, so entries that compare equal keep their order.
    for (bool swapped = rounds_.size() > 1; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < rounds_.size(); ++i) {
            if (Behind(rounds_[i], rounds_[i + 1])) {
                std::swap(rounds_[i], rounds_[i + 1]);
                swapped = true;
            }
        }
    }
}

void QuizzerStat::Reposition(size_t i)
{
    // The list was sorted before entry i changed, so entry i is out of order
    // on one side at most, and SortRounds' adjacent swaps would only carry
    // it past the neighbours it is out of order with, one at a time.  Doing
    // just that leaves every entry where SortRounds would (entries equal to
    // the changed one included) without a pass over the whole list per step.
    while (i > 0 && Behind(rounds_[i - 1], rounds_[i])) {
        // Example: rounds with points 20, 10, 5. Raising the last one to 15 swaps it once toward
        // the front, giving 20, 15, 10, and the second loop then finds nothing out of order.
        std::swap(rounds_[i - 1], rounds_[i]);
        --i;
    }
    while (i + 1 < rounds_.size() && Behind(rounds_[i], rounds_[i + 1])) {
        std::swap(rounds_[i], rounds_[i + 1]);
        ++i;
    }
}

const QuizzerRound* QuizzerStat::Round(int r) const
{
    return r >= 0 && static_cast<size_t>(r) < rounds_.size() ? &rounds_[static_cast<size_t>(r)] : nullptr;
}

// An index outside the list reads as 0, the same as a stored 0, for the key, the score and the
// errors.
int QuizzerStat::GetRoundKey(int r) const { return Round(r) ? Round(r)->quizKey : 0; }
int QuizzerStat::GetRoundScore(int r) const { return Round(r) ? Round(r)->points : 0; }
int QuizzerStat::GetRoundErrors(int r) const { return Round(r) ? Round(r)->errors : 0; }

// ---- StatInfo: identity, quizzes, tree slots --------------------------------------

StatInfo::StatInfo(const wxString& name) : name_(name) {}

// fields_ is recursive, so the public methods below can call one another, or the helpers they
// share, while already holding it.
wxString StatInfo::GetName() const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return name_;
}

bool StatInfo::IsDirty() const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return dirty_;
}

void StatInfo::SetDirty(bool dirty)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    dirty_ = dirty;
}

std::vector<int> StatInfo::GetQuizzes() const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return quizKeys_;
}

// Any copy of the key is removed before it is appended and the list is sorted, so the keys stay
// ascending with no duplicates. Adding 5 to [3,7] gives [3,5,7]; adding 7 again leaves it
// unchanged.
void StatInfo::AddQuiz(int tdrri)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    quizKeys_.erase(std::remove(quizKeys_.begin(), quizKeys_.end(), tdrri), quizKeys_.end());
    quizKeys_.push_back(tdrri);
    std::sort(quizKeys_.begin(), quizKeys_.end());
    dirty_ = true;
}

// Removes every copy of the key. The record is marked dirty even when the key was absent.
void StatInfo::RemoveQuiz(int tdrri)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    quizKeys_.erase(std::remove(quizKeys_.begin(), quizKeys_.end(), tdrri), quizKeys_.end());
    std::sort(quizKeys_.begin(), quizKeys_.end());
    dirty_ = true;
}

// The records and both indexes are cleared together. The indexes hold raw pointers into the
// records, so clearing one without the other would leave them pointing at freed memory.
void StatInfo::ClearResults()
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    quizzers_.clear();
    teams_.clear();
    quizzerIndex_.clear();
    teamIndex_.clear();
    dirty_ = true;
}

// Null for any slot outside 0..TreeSlots-1.
TreeNodeId StatInfo::GetTreeItem(int slot) const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return slot >= 0 && slot < TreeSlots ? treeItems_[slot] : nullptr;
}

// A slot outside the range is ignored.
void StatInfo::SetTreeItem(int slot, TreeNodeId item)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    if (slot >= 0 && slot < TreeSlots)
        treeItems_[slot] = item;
}

int StatInfo::GetQuizzerCount() const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return static_cast<int>(quizzers_.size());
}

int StatInfo::GetTeamCount() const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    return static_cast<int>(teams_.size());
}

// ---- record look-ups ------------------------------------------------------------

QuizzerStat* StatInfo::FindQuizzer(const wxString& team, const wxString& quizzer) const
{
    // Takes no lock itself. Each caller in this file holds fields_ before calling it.
    auto found = quizzerIndex_.find(QuizzerKey(team, quizzer));
    return found == quizzerIndex_.end() ? nullptr : found->second;
}

// Find-or-create. The record is marked dirty even when it already exists, and a new record keeps
// the names as first given.
QuizzerStat& StatInfo::QuizzerFor(const wxString& team, const wxString& quizzer)
{
    dirty_ = true;
    std::wstring key = QuizzerKey(team, quizzer);
    auto found = quizzerIndex_.find(key);
    if (found != quizzerIndex_.end())
        return *found->second;
    // The index points at the heap object that the unique_ptr owns. Reordering quizzers_
    // (SortQuizzers) moves only the owning pointers, so the index stays valid.
    quizzers_.push_back(std::make_unique<QuizzerStat>(team, quizzer));
    quizzerIndex_.emplace(std::move(key), quizzers_.back().get());
    return *quizzers_.back();
}

TeamInfo* StatInfo::FindTeam(const wxString& team) const
{
    auto found = teamIndex_.find(NameKey(team));
    return found == teamIndex_.end() ? nullptr : found->second;
}

// Same as QuizzerFor, keyed by NameKey. The record keeps the spelling of the first call that
// created it.
TeamInfo& StatInfo::TeamFor(const wxString& team)
{
    dirty_ = true;
    std::wstring key = NameKey(team);
    auto found = teamIndex_.find(key);
    if (found != teamIndex_.end())
        return *found->second;
    teams_.push_back(std::make_unique<TeamInfo>(team));
    teamIndex_.emplace(std::move(key), teams_.back().get());
    return *teams_.back();
}

// Bounds-checked, with no lock; callers hold fields_. Positions follow the current order of
// quizzers_, which SortQuizzers changes.
const QuizzerStat* StatInfo::QuizzerAt(unsigned i) const
{
    return i < quizzers_.size() ? quizzers_[i].get() : nullptr;
}

const TeamInfo* StatInfo::TeamAt(unsigned i) const
{
    return i < teams_.size() ? teams_[i].get() : nullptr;
}

// ---- getters and setters ----------------------------------------------------------

#define STAT_QUIZZER_INDEX_GET(type, Name, expr, none)       \
    type StatInfo::Name(unsigned i) const                    \
    {                                                        \
        std::lock_guard<std::recursive_mutex> g(fields_);    \
        const QuizzerStat* q = QuizzerAt(i);                 \
        return q ? q->expr : none;                           \
    }
// Each getter reads the quizzer at position i in the current order. A position past the end
// returns the last macro argument: an empty string or 0.
STAT_QUIZZER_INDEX_GET(wxString, GetQuizzerName, GetQuizzerName(), wxString())
STAT_QUIZZER_INDEX_GET(wxString, GetQuizzerTeam, GetTeamName(), wxString())
STAT_QUIZZER_INDEX_GET(int, GetQuizzerRounds, GetQuizzes(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerScore, GetPoints(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerAverage, GetAverage(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerBonusPoints, GetBonusPoints(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerBonusAttempts, GetBonusAttempts(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerCorrect, GetCorrect(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerErrors, GetErrors(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerErrors16Plus, GetErrors16Plus(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerGenerals, GetGenerals(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerMemory, GetMemory(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerAccording, GetAccording(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerContext, GetContext(), 0)
STAT_QUIZZER_INDEX_GET(int, GetQuizzerSpecial, GetSpecial(), 0)
#undef STAT_QUIZZER_INDEX_GET

#define STAT_QUIZZER_ROUND_GET(Name, Getter)                                        \
    int StatInfo::Name(int i, int r) const                                          \
    {                                                                               \
        std::lock_guard<std::recursive_mutex> g(fields_);                           \
        const QuizzerStat* q = i >= 0 ? QuizzerAt(static_cast<unsigned>(i)) : nullptr; \
        return q ? q->Getter(r) : 0;                                                \
    }
STAT_QUIZZER_ROUND_GET(GetQuizzerRoundKey, GetRoundKey)
STAT_QUIZZER_ROUND_GET(GetQuizzerRoundScore, GetRoundScore)
STAT_QUIZZER_ROUND_GET(GetQuizzerRoundErrors, GetRoundErrors)
#undef STAT_QUIZZER_ROUND_GET

#define STAT_QUIZZER_NAME_GET(Name, Getter)                                        \
    int StatInfo::Name(const wxString& team, const wxString& quizzer) const       \
    {                                                                              \
        std::lock_guard<std::recursive_mutex> g(fields_);                          \
        const QuizzerStat* q = FindQuizzer(team, quizzer);                         \
        return q ? q->Getter() : 0;                                                \
    }
STAT_QUIZZER_NAME_GET(GetQuizzerRounds, GetQuizzes)
STAT_QUIZZER_NAME_GET(GetQuizzerScore, GetPoints)
STAT_QUIZZER_NAME_GET(GetQuizzerCorrect, GetCorrect)
STAT_QUIZZER_NAME_GET(GetQuizzerErrors, GetErrors)
STAT_QUIZZER_NAME_GET(GetQuizzerBonusPoints, GetBonusPoints)
STAT_QUIZZER_NAME_GET(GetQuizzerBonusAttempts, GetBonusAttempts)
STAT_QUIZZER_NAME_GET(GetQuizzerErrors16Plus, GetErrors16Plus)
#undef STAT_QUIZZER_NAME_GET

#define STAT_QUIZZER_SET(Name, Setter)                                                 \
    void StatInfo::Name(const wxString& team, const wxString& quizzer, int v)          \
    {                                                                                  \
        std::lock_guard<std::recursive_mutex> g(fields_);                              \
        QuizzerFor(team, quizzer).Setter(v);                                           \
    }
STAT_QUIZZER_SET(SetQuizzerRounds, SetQuizzes)
STAT_QUIZZER_SET(SetQuizzerScore, SetPoints)
STAT_QUIZZER_SET(SetQuizzerCorrect, SetCorrect)
STAT_QUIZZER_SET(SetQuizzerErrors, SetErrors)
STAT_QUIZZER_SET(SetQuizzerErrors16Plus, SetErrors16Plus)
STAT_QUIZZER_SET(SetQuizzerBonusPoints, SetBonusPoints)
STAT_QUIZZER_SET(SetQuizzerBonusAttempts, SetBonusAttempts)
#undef STAT_QUIZZER_SET

void StatInfo::SetQuizzerRoundScore(const wxString& team, const wxString& quizzer, int tdrri, int points)
{
    // Creates the quizzer record when it is missing, then replaces that quiz's round score.
    std::lock_guard<std::recursive_mutex> g(fields_);
    QuizzerFor(team, quizzer).SetRoundScore(tdrri, points);
}

void StatInfo::SetQuizzerRoundErrors(const wxString& team, const wxString& quizzer, int tdrri, int errors)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    QuizzerFor(team, quizzer).SetRoundErrors(tdrri, errors);
}

// Each name gets two overloads, one by position in teams_ and one by team name. A missing team
// reads as 0.
#define STAT_TEAM_GET(Name, Getter)                               \
    int StatInfo::Name(unsigned i) const                          \
    {                                                             \
        std::lock_guard<std::recursive_mutex> g(fields_);         \
        const TeamInfo* t = TeamAt(i);                            \
        return t ? t->Getter() : 0;                               \
    }                                                             \
    int StatInfo::Name(const wxString& team) const                \
    {                                                             \
        std::lock_guard<std::recursive_mutex> g(fields_);         \
        const TeamInfo* t = FindTeam(team);                       \
        return t ? t->Getter() : 0;                               \
    }
STAT_TEAM_GET(GetTeamWins, GetWins)
STAT_TEAM_GET(GetTeamLosses, GetLosses)
STAT_TEAM_GET(GetTeamQuizzes, GetQuizzes)
STAT_TEAM_GET(GetTeamOlympicPoints, GetOlympicPoints)
STAT_TEAM_GET(GetTeamModifiedOlympicPoints, GetModifiedOlympicPoints)
STAT_TEAM_GET(GetTeamTotalPoints, GetTotalPoints)
#undef STAT_TEAM_GET

wxString StatInfo::GetTeamName(unsigned i) const
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    const TeamInfo* t = TeamAt(i);
    return t ? t->GetName() : wxString();
}

#define STAT_TEAM_SET(Name, Setter)                               \
    void StatInfo::Name(const wxString& team, int v)              \
    {                                                             \
        std::lock_guard<std::recursive_mutex> g(fields_);         \
        TeamFor(team).Setter(v);                                  \
    }
// Each setter creates the team record when it is missing.
STAT_TEAM_SET(SetTeamWins, SetWins)
STAT_TEAM_SET(SetTeamLosses, SetLosses)
STAT_TEAM_SET(SetTeamQuizzes, SetQuizzes)
STAT_TEAM_SET(SetTeamOlympicPoints, SetOlympicPoints)
STAT_TEAM_SET(SetTeamModifiedOlympicPoints, SetModifiedOlympicPoints)
STAT_TEAM_SET(SetTeamTotalPoints, SetTotalPoints)
#undef STAT_TEAM_SET

void StatInfo::AddTeamHeadToHead(const wxString& team, const wxString& opponent, int delta)
{
    // Unlike the setters, this does not create a record. An unknown team changes nothing, yet the
    // record is still marked dirty.
    std::lock_guard<std::recursive_mutex> g(fields_);
    dirty_ = true;
    if (TeamInfo* t = FindTeam(team))
        t->SetHeadToHead(opponent, t->GetHeadToHead(opponent) + delta);
}

// The quiz count, wins, losses and total points are always added. Olympic points, modified Olympic
// points and head-to-head results are added only when the quiz is placed.
void StatInfo::AddTeamQuiz(const wxString& team, const TeamQuiz& quiz)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    TeamInfo& t = TeamFor(team);
    t.SetQuizzes(t.GetQuizzes() + 1);
    if (quiz.placed) {
        t.SetOlympicPoints(t.GetOlympicPoints() + quiz.olympic);
        t.SetModifiedOlympicPoints(t.GetModifiedOlympicPoints() + quiz.modified);
        for (const auto& [opponent, delta] : quiz.headToHead)
            t.AddHeadToHead(opponent, delta);
    }
    t.SetWins(t.GetWins() + quiz.wins);
    t.SetLosses(t.GetLosses() + quiz.losses);
    t.SetTotalPoints(t.GetTotalPoints() + quiz.points);
}

// Totals accumulate, but the round entries for tdrri are replaced with this quiz's points and
// errors rather than added to.
void StatInfo::AddQuizzerQuiz(const wxString& team, const wxString& quizzer, int tdrri, const QuizzerQuiz& quiz)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    QuizzerStat& q = QuizzerFor(team, quizzer);
    q.SetQuizzes(q.GetQuizzes() + 1);
    q.SetPoints(q.GetPoints() + quiz.points);
    q.SetRoundScore(tdrri, quiz.points);
    q.SetCorrect(q.GetCorrect() + quiz.correct);
    q.SetErrors(q.GetErrors() + quiz.errors);
    q.SetRoundErrors(tdrri, quiz.errors);
    q.SetBonusPoints(q.GetBonusPoints() + quiz.bonusPoints);
    q.SetBonusAttempts(q.GetBonusAttempts() + quiz.bonusAttempts);
    q.SetErrors16Plus(q.GetErrors16Plus() + quiz.lateErrors);
}

// ---- team ranking -------------------------------------------------------------------

void StatInfo::SwapTeams(unsigned i)
{
    // Nothing happens when i + 1 is past the last team.
    std::lock_guard<std::recursive_mutex> g(fields_);
    if (i + 1 < teams_.size())
        std::swap(teams_[i], teams_[i + 1]);
}

// The teamwinby setting picks the first ranking method, with empty or "Win/Lose" read as
// "Win/Loss". Unless oldsort is "true", teams are ranked by that method, then Head to Head, then
// Total Pts. Each later method applies only within a run of teams the earlier one left tied.
void StatInfo::RankTeams(PropItems& properties)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    dirty_ = true;
    if (teams_.size() < 2)
        return;
    wxString winBy = properties.GetProperty(wxString::Format("/Stat/%s/teamwinby", name_));
    if (winBy.empty() || winBy.CmpNoCase("Win/Lose") == 0)
        winBy = "Win/Loss";
    wxArrayString methods;
    // Only "Modified Olympic Pts" survives as the first method here. Any other value, "Olympic
    // Pts" included, becomes "Win/Loss"; Olympic points are used only by the fixed sort below.
    methods.Add(winBy.CmpNoCase("Modified Olympic Pts") == 0 ? "Modified Olympic Pts" : "Win/Loss");
    methods.Add("Head to Head");
    methods.Add("Total Pts");

    const wxString oldSort = properties.GetProperty(wxString::Format("/Stat/%s/oldsort", name_));
    if (oldSort.CmpNoCase("true") != 0) {
        RankTeamRange(0, static_cast<unsigned>(teams_.size() - 1), methods);
        return;
    }

    // The fixed sort: one key and the total points as its only tie-break.
    auto outOfOrder = [&](const TeamInfo& a, const TeamInfo& b) {
        // More wins ranks first, then fewer losses, then more total points.
        if (winBy.CmpNoCase("Win/Loss") == 0)
            return a.GetWins() < b.GetWins() || (a.GetWins() == b.GetWins() && a.GetLosses() > b.GetLosses())
                || (a.GetWins() == b.GetWins() && a.GetLosses() == b.GetLosses()
                    && a.GetTotalPoints() < b.GetTotalPoints());
        if (winBy.CmpNoCase("Olympic Pts") == 0)
            return a.GetOlympicPoints() < b.GetOlympicPoints()
                || (a.GetOlympicPoints() == b.GetOlympicPoints() && a.GetTotalPoints() < b.GetTotalPoints());
        if (winBy.CmpNoCase("Modified Olympic Pts") == 0)
            return a.GetModifiedOlympicPoints() < b.GetModifiedOlympicPoints()
                || (a.GetModifiedOlympicPoints() == b.GetModifiedOlympicPoints()
                    && a.GetTotalPoints() < b.GetTotalPoints());
        // An unrecognised teamwinby never reports a pair as out of order, so the teams keep their
        // current order.
        return false;
    };
    // Passes repeat until one makes no swap. Only out-of-order pairs swap, so teams that tie on
    // every key keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (unsigned i = 0; i + 1 < teams_.size(); ++i)
            if (outOfOrder(*teams_[i], *teams_[i + 1])) {
                SwapTeams(i);
                swapped = true;
            }
    }
}

// Dispatches on the first method only. Each RankBy function then passes the remaining methods to
// BreakTies, so every level of recursion drops one method, and three methods nest at most three
// deep. An unknown name, an empty list or a bad range leaves the teams as they are.
void StatInfo::RankTeamRange(unsigned first, unsigned last, const wxArrayString& methods)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    if (methods.empty() || last >= teams_.size() || first > last)
        return;
    const wxString& method = methods[0];
    if (method.CmpNoCase("Win/Loss") == 0)
        RankByWinLoss(first, last, methods);
    else if (method.CmpNoCase("Modified Olympic Pts") == 0)
        RankByModifiedOlympic(first, last, methods);
    else if (method.CmpNoCase("Head to Head") == 0)
        RankByHeadToHead(first, last, methods);
    else if (method.CmpNoCase("Total Pts") == 0)
        RankByTotalPoints(first, last, methods);
}

// A bubble sort in descending key order over first..last inclusive. Only a strictly smaller key
// swaps, so equal keys keep their relative order.
template <typename Key>
void StatInfo::RankByKey(unsigned first, unsigned last, const wxArrayString& methods, Key key)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    if (last >= teams_.size() || first > last)
        return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (unsigned i = first; i < last; ++i)
            if (key(*teams_[i]) < key(*teams_[i + 1])) {
                SwapTeams(i);
                swapped = true;
            }
    }
    // keys[k] belongs to teams_[first + k] in the order just sorted, which is what BreakTies
    // expects.
    std::vector<int> keys;
    for (unsigned i = first; i <= last; ++i)
        keys.push_back(key(*teams_[i]));
    BreakTies(first, last, keys, methods);
}

void StatInfo::RankByWinLoss(unsigned first, unsigned last, const wxArrayString& methods)
{
    RankByKey(first, last, methods, [](const TeamInfo& t) { return t.GetWins(); });
}

void StatInfo::RankByModifiedOlympic(unsigned first, unsigned last, const wxArrayString& methods)
{
    RankByKey(first, last, methods, [](const TeamInfo& t) { return t.GetModifiedOlympicPoints(); });
}

void StatInfo::RankByTotalPoints(unsigned first, unsigned last, const wxArrayString& methods)
{
    RankByKey(first, last, methods, [](const TeamInfo& t) { return t.GetTotalPoints(); });
}

// Each team's total comes from SumHeadToHead against the names of the teams in this range only.
// When the totals do not sum to zero, the function returns early: the range keeps its order and
// the remaining methods, such as Total Pts, are not applied to it.
void StatInfo::RankByHeadToHead(unsigned first, unsigned last, const wxArrayString& methods)
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    if (last >= teams_.size() || first > last)
        return;
    wxArrayString names;
    for (unsigned i = first; i <= last; ++i)
        names.Add(teams_[i]->GetName());
    std::vector<int> totals;
    int sum = 0;
    for (unsigned i = first; i <= last; ++i) {
        totals.push_back(teams_[i]->SumHeadToHead(names));
        sum += totals.back();
    }
    // Every quiz adds 0 to this sum; it differs only when results were filed
    // under names that are not the records' names (merged "Top 12" teams, a
    // team spelled in other letter case), and then the totals mean nothing.
    if (sum != 0)
        return;
    // totals is swapped along with the teams, so totals[i - first] stays with the team at position
    // i.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (unsigned i = first; i < last; ++i)
            if (totals[i - first] < totals[i + 1 - first]) {
                SwapTeams(i);
                std::swap(totals[i - first], totals[i + 1 - first]);
                swapped = true;
            }
    }
    BreakTies(first, last, totals, methods);
}

// A team's tie run counts how many teams directly before it, within the range, share its key. Keys
// [9,7,7,7,4] give runs [0,0,1,2,0]. At k = 3 the run ends, rankRun walks back from 3 to position
// 1, and positions 1..3 are ranked with the remaining methods.
void StatInfo::BreakTies(unsigned first, unsigned last, const std::vector<int>& keys, const wxArrayString& methods)
{
    // Nothing in the range comes before the first team, so its run is always 0.
    teams_[first]->SetTieRun(0);
    for (unsigned j = first; j < last; ++j)
        teams_[j + 1]->SetTieRun(keys[j - first] == keys[j + 1 - first] ? teams_[j]->GetTieRun() + 1 : 0);

    wxArrayString rest = methods;
    if (!rest.empty())
        rest.RemoveAt(0);
    auto rankRun = [&](unsigned end) {
        unsigned start = end;
        while (start > first && teams_[start]->GetTieRun() != 0)
            --start;
        if (!rest.empty())
            RankTeamRange(start, end, rest);
    };
    // The first test closes a run that is followed by a team with a different key. The second
    // closes a run that reaches last. Keys [5,3,3] give runs [0,0,1]; at k = 1 the second test
    // calls rankRun(2), which ranks positions 1..2.
    for (unsigned k = first; k < last; ++k) {
        if (teams_[k + 1]->GetTieRun() == 0 && teams_[k]->GetTieRun() > 0)
            rankRun(k);
        else if (k + 1 == last && teams_[last]->GetTieRun() >= 1)
            rankRun(last);
    }
}

// The average divides the quizzer's points by the quizzer's team's quiz count, not the quizzer's
// own. 90 points for a team with 4 quizzes gives 2250, and a quizzer whose team has no record
// divides by 1.
void StatInfo::SortQuizzers()
{
    std::lock_guard<std::recursive_mutex> g(fields_);
    dirty_ = true;
    if (quizzers_.size() < 2)
        return;
    auto sortAverage = [&](const QuizzerStat& q) {
        const TeamInfo* t = FindTeam(q.GetTeamName());
        // With no team record, the divisor is 1.
        const int divisor = t ? t->GetQuizzes() : 1;
        // A team record without quizzes cannot arise from a calculation;
        // rank its quizzers as if by one quiz rather than divide by zero.
        return q.GetPoints() * 100 / (divisor != 0 ? divisor : 1);
    };
    // Higher average first, then fewer errors; records that tie keep their
    // order.  (The order a pass of adjacent swaps of records out of that
    // order gives, with each key worked out once instead of per swap.)
    struct Keyed {
        int average;
        int errors;
        std::unique_ptr<QuizzerStat> record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(quizzers_.size());
    for (std::unique_ptr<QuizzerStat>& q : quizzers_) {
        const int average = sortAverage(*q);
        const int errors = q->GetErrors();
        // Ownership moves into keyed. The records themselves stay where they are in memory, so
        // quizzerIndex_'s pointers remain valid.
        keyed.push_back({average, errors, std::move(q)});
    }
    // stable_sort keeps tied records in their existing order, matching what repeated adjacent
    // swaps would give.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.average > b.average || (a.average == b.average && a.errors < b.errors);
    });
    // keyed holds exactly as many records as quizzers_, so every slot is filled again.
    for (size_t i = 0; i < keyed.size(); ++i)
        quizzers_[i] = std::move(keyed[i].record);
}

// ---- the registry -------------------------------------------------------------------

void StatInfo::CreateMutex()
{
    // The registry's mutex lives as long as the process; nothing to create.
}

// Returns the first registered record whose name matches. Each record's own lock is taken while
// the registry lock is held, so the locks are taken in that order.
StatInfo* StatInfo::Find(const wxString& name)
{
    REGISTRY_LOCK(registryMutex, "StatInfo", nullptr);
    for (StatInfo* s : stats)
        if (SameName(s->GetName(), name))
            return s;
    return nullptr;
}

// Does not check for duplicates. A second record with a matching name is appended, but Find keeps
// returning the first one.
void StatInfo::Add(StatInfo* stat)
{
    KeepForProcess(stat);
    REGISTRY_LOCK(registryMutex, "StatInfo", );
    stats.push_back(stat);
}

// Removes only the first match and does not delete it.
void StatInfo::Remove(const wxString& name)
{
    REGISTRY_LOCK(registryMutex, "StatInfo", );
    for (auto it = stats.begin(); it != stats.end(); ++it)
        if (SameName((*it)->GetName(), name)) {
            stats.erase(it);
            return;
        }
}

// Drops every pointer without deleting any record.
void StatInfo::Clear()
{
    REGISTRY_LOCK(registryMutex, "StatInfo", );
    stats.clear();
}

// Null for any index past the end.
StatInfo* StatInfo::At(unsigned index)
{
    REGISTRY_LOCK(registryMutex, "StatInfo", nullptr);
    return index < stats.size() ? stats[index] : nullptr;
}

// Each At call locks the registry separately, so the registry can change between steps. Positions
// past the end return null and are skipped, which means all 1024 positions are always checked. The
// first match, in registry order and then slot order, fills name and node.
bool StatInfo::FindByTreeItem(TreeNodeId item, wxString& name, int& node)
{
    for (unsigned i = 0; i < kTreeSearchLimit; ++i) {
        StatInfo* s = At(i);
        if (!s)
            continue;
        for (int slot = 0; slot < TreeSlots; ++slot)
            if (s->GetTreeItem(slot) == item) {
                name = s->GetName();
                node = slot;
                return true;
            }
    }
    return false;
}
