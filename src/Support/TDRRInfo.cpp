// The game registry.  Besides the list (in the order of adding) it keeps two
// indexes, by game number and by the folded four names, each holding its
// records in list order, so that Find and FindByTDRR cost the same for 50
// games as for 5,000.  A record's names never change, so the indexes stay
// right until Remove or Clear, which update them.
#include "TDRRInfo.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

#include "Narrow.h"
#include "RegistryText.h"
#include "Secrets.h"
#include "ZvMutex.h"

namespace {

// Recursive timed mutex guarding games, byTdrri, byNames and lookupKey; each registry function
// below takes it with REGISTRY_LOCK for its own call only.
zv::RecursiveTimedMutex registryMutex;
// Every registered game in the order of adding; At indexes it directly, and Remove and Clear only
// drop pointers from it, never delete a record.
std::vector<TDRRInfo*> games;
// Game number to every record with that number, in adding order, so front() is the first one
// added, the one Find and Remove use.
std::unordered_map<int, std::vector<TDRRInfo*>> byTdrri;
// FillNamesKey's key to its records, in adding order; FindByTDRR returns front().
std::unordered_map<std::string, std::vector<TDRRInfo*>> byNames;

// The folded names, each after its length, written over key: the lengths
// keep ("ab", "c") and ("a", "bc") apart.
void FillNamesKey(std::string& key, const wxString& t, const wxString& d, const wxString& r, const wxString& n)
{
    // The key is reused (lookupKey), so it must start empty.
    key.clear();
    for (const wxString* s : {&t, &d, &r, &n}) {
        char digits[24];
        // 24 chars hold any size_t in decimal (at most 20 digits); e.g. ("ab", "c", ...) gives
        // "2:ab1:c..." and ("a", "bc", ...) gives "1:a2:bc...", which differ.
        const auto end = std::to_chars(digits, digits + sizeof digits, s->length()).ptr;
        key.append(digits, end);
        key += ':';
        AppendFoldedNarrow(key, *s);
    }
}

// Builds a fresh key for a stored record; Add and Remove must produce the same key for a record,
// which holds because its four names never change.
std::string NamesKey(const TDRRInfo& g)
{
    std::string key;
    FillNamesKey(key, g.GetTournament(), g.GetDivision(), g.GetRoom(), g.GetRound());
    return key;
}

// The key of a lookup, kept between lookups (under the registry lock) so
// that an import looking up a game for every line allocates no key.
std::string lookupKey;

// Drops only the first occurrence of that pointer; nothing happens when it is absent.
void Unindex(std::vector<TDRRInfo*>& list, TDRRInfo* record)
{
    auto it = std::find(list.begin(), list.end(), record);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// Sets only the identity fields; every other field keeps the default of Fields.
TDRRInfo::TDRRInfo(const wxString& tournament, const wxString& division, const wxString& room,
                   const wxString& round, const wxString& key4server, int tdrri)
{
    f_.tournament = tournament;
    f_.division = division;
    f_.room = room;
    f_.round = round;
    f_.key4server = key4server;
    f_.tdrri = tdrri;
}

RECORD_FIELD_GET(TDRRInfo, wxString, GetTournament, f_.tournament)
RECORD_FIELD_GET(TDRRInfo, wxString, GetDivision, f_.division)
RECORD_FIELD_GET(TDRRInfo, wxString, GetRoom, f_.room)
RECORD_FIELD_GET(TDRRInfo, wxString, GetRound, f_.round)
RECORD_FIELD_GET(TDRRInfo, wxString, GetInformation, f_.information)
RECORD_FIELD_GET(TDRRInfo, int, GetTdrri, f_.tdrri)
RECORD_FIELD_GET(TDRRInfo, int, GetTeamCount, f_.teamCount)
RECORD_FIELD_GET(TDRRInfo, int64_t, GetQuizTime, f_.quizTime)
RECORD_FIELD_GET(TDRRInfo, bool, IsDone, f_.done)
RECORD_FIELD_GET(TDRRInfo, bool, IsDataOk, f_.dataOk)
RECORD_FIELD_GET(TDRRInfo, bool, IsSelected, f_.selected)
RECORD_FIELD_GET(TDRRInfo, int, GetQuestion, f_.question)
RECORD_FIELD_SET(TDRRInfo, int, SetQuestion, f_.question)
RECORD_FIELD_SET(TDRRInfo, int, SetTeamCount, f_.teamCount)
RECORD_FIELD_SET(TDRRInfo, int64_t, SetQuizTime, f_.quizTime)
RECORD_FIELD_SET(TDRRInfo, bool, SetDone, f_.done)
RECORD_FIELD_SET(TDRRInfo, bool, SetDataOk, f_.dataOk)
RECORD_FIELD_SET(TDRRInfo, bool, SetSelected, f_.selected)
RECORD_FIELD_SET(TDRRInfo, const wxString&, SetInformation, f_.information)

TDRRInfo::Fields TDRRInfo::Snapshot() const
{
    // Copies all fields under one lock, so the caller sees a consistent set even while another
    // thread calls the setters.
    std::lock_guard<std::mutex> g(fields_);
    return f_;
}

void TDRRInfo::Update(const Fields& fields)
{
    std::lock_guard<std::mutex> g(fields_);
    // Takes every field from the argument except the four names, key4server and tdrri, which stay;
    // the names and tdrri are the indexes' keys, and changing them would leave byTdrri and byNames
    // pointing under stale keys.
    Fields next = fields;
    next.tournament = f_.tournament;
    next.division = f_.division;
    next.room = f_.room;
    next.round = f_.round;
    next.key4server = f_.key4server;
    next.tdrri = f_.tdrri;
    f_ = next;
}

wxString TDRRInfo::GetQuestionText() const
{
    return wxString::Format("%d", GetQuestion());
}

wxString TDRRInfo::GetTeam(int index) const
{
    // Checked before locking; an out-of-range index is logged and yields an empty name.
    if (index < 0 || index >= MaxTeams) {
        logCritical(ZV_HERE, "Illegal team # %d", index);
        return wxString();
    }
    std::lock_guard<std::mutex> g(fields_);
    return f_.teams[index];
}

int TDRRInfo::GetTeamScore(int index) const
{
    if (index < 0 || index >= MaxTeams) {
        logCritical(ZV_HERE, "Illegal team # %d", index);
        return 0;
    }
    std::lock_guard<std::mutex> g(fields_);
    return f_.scores[index];
}

void TDRRInfo::SetTeam(int index, const wxString& name)
{
    if (index < 0 || index >= MaxTeams) {
        logCritical(ZV_HERE, "Illegal team # %d %s", index, EscapeLogText(toNarrow(name)).c_str());
        return;
    }
    std::lock_guard<std::mutex> g(fields_);
    f_.teams[index] = name;
}

void TDRRInfo::SetTeamScore(int index, int score)
{
    if (index < 0 || index >= MaxTeams) {
        logCritical(ZV_HERE, "Illegal team # %d %d", index, score);
        return;
    }
    std::lock_guard<std::mutex> g(fields_);
    f_.scores[index] = score;
}

wxString TDRRInfo::GetColumnText(int column) const
{
    // Columns 5, 6 and any other number fall to the default and show empty text.
    switch (column) {
    case 0:
        return GetTournament();
    case 1:
        return GetDivision();
    case 2:
        return GetRoom();
    case 3:
        return GetRound();
    case 4:
        return GetQuestionText();
    case 7:
        return IsSelected() ? wxString("Y") : wxString();
    default:
        return wxString();
    }
}

// ---- The registry ------------------------------------------------------------

void TDRRInfo::CreateMutex()
{
    // The registry's mutex lives as long as the process; nothing to create.
}

void TDRRInfo::Add(TDRRInfo* record)
{
    // Called before the lock is taken; the record stays valid after Remove or Clear.
    KeepForProcess(record);
    REGISTRY_LOCK(registryMutex, "TDRRInfo", );
    games.push_back(record);
    // A duplicate game number is allowed and queued behind the earlier records.
    byTdrri[record->GetTdrri()].push_back(record);
    byNames[NamesKey(*record)].push_back(record);
}

void TDRRInfo::Clear()
{
    // Drops the list and both indexes together so they never disagree; the records themselves stay
    // valid.
    REGISTRY_LOCK(registryMutex, "TDRRInfo", );
    games.clear();
    byTdrri.clear();
    byNames.clear();
}

void TDRRInfo::Remove(int tdrri)
{
    REGISTRY_LOCK(registryMutex, "TDRRInfo", );
    // Takes the earliest-added record with that number; an unknown number leaves the registry
    // unchanged.
    auto found = byTdrri.find(tdrri);
    if (found == byTdrri.end() || found->second.empty())
        return;
    TDRRInfo* record = found->second.front();
    found->second.erase(found->second.begin());
    // Empty vectors are erased so that the maps hold only numbers and keys still in use.
    if (found->second.empty())
        byTdrri.erase(found);
    // Found by recomputing the record's key, not by searching every entry.
    auto names = byNames.find(NamesKey(*record));
    if (names != byNames.end()) {
        Unindex(names->second, record);
        if (names->second.empty())
            byNames.erase(names);
    }
    // Only this step walks the whole list.
    auto it = std::find(games.begin(), games.end(), record);
    if (it != games.end())
        games.erase(it);
}

TDRRInfo* TDRRInfo::Find(int tdrri)
{
    REGISTRY_LOCK(registryMutex, "TDRRInfo", nullptr);
    auto found = byTdrri.find(tdrri);
    return found == byTdrri.end() || found->second.empty() ? nullptr : found->second.front();
}

TDRRInfo* TDRRInfo::FindByTDRR(const wxString& tournament, const wxString& division, const wxString& room,
                               const wxString& round)
{
    REGISTRY_LOCK(registryMutex, "TDRRInfo", nullptr);
    // lookupKey is shared, which is sound only because the registry mutex is held for the whole
    // lookup.
    FillNamesKey(lookupKey, tournament, division, room, round);
    auto found = byNames.find(lookupKey);
    return found == byNames.end() || found->second.empty() ? nullptr : found->second.front();
}

TDRRInfo* TDRRInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "TDRRInfo", nullptr);
    // A negative index becomes a huge unsigned value (e.g. -1 gives UINT_MAX), fails the size test
    // and yields null.
    size_t i = static_cast<unsigned>(index);
    return i < games.size() ? games[i] : nullptr;
}

int TDRRInfo::GetHighestTdrri()
{
    REGISTRY_LOCK(registryMutex, "TDRRInfo", -1);
    // -1 when no game is registered; walks the index, one entry per distinct number, not the list.
    int highest = -1;
    for (const auto& entry : byTdrri)
        if (!entry.second.empty() && entry.first > highest)
            highest = entry.first;
    return highest;
}
