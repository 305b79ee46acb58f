// The schedule registry.
//
// Searches compare hashes first and texts only where a hash matches.  Find
// (round time and room) and FindByTDRR (the key hash) also go through
// indexes that hold the records in list order, so a whole schedule reload
// (MarkAll, a Find per line, PurgeMarked) costs time in proportion to the
// schedule's length.  A setter that changes an indexed field marks its index
// for rebuilding before the next search.
#include "ScheduleInfo.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <unordered_map>
#include <vector>

#include "RegistryText.h"
#include "ZvMutex.h"

namespace {

// Recursive timed lock that guards schedule, both indexes and each record's command-free registry
// state; every public registry method below takes it through REGISTRY_LOCK before touching them.
zv::RecursiveTimedMutex registryMutex;
// The registry in list order: Add appends, Remove and PurgeMarked erase pointers without deleting
// the records, and At, FindNext* and RoundsForTeams walk it in this order.
std::vector<ScheduleInfo*> schedule;

// Round time and room hash -> records in list order.
struct TimeRoom {
    // Seconds value as stored by SetRoundTime and the constructor; part of the round-time index
    // key.
    int64_t time;
    int roomHash;
    bool operator==(const TimeRoom& o) const { return time == o.time && roomHash == o.roomHash; }
};
// Combines both parts so equal times in different rooms land in different buckets; a hash
// collision only shares a bucket, since operator== still compares both parts.
struct TimeRoomHash {
    size_t operator()(const TimeRoom& k) const
    {
        return std::hash<int64_t>()(k.time) * 31 + std::hash<int>()(k.roomHash);
    }
};
// Each bucket lists records in list order, which holds because RefreshTimeRoom walks schedule and
// Add appends; Find relies on this to return the first match in list order.
std::unordered_map<TimeRoom, std::vector<ScheduleInfo*>, TimeRoomHash> byTimeRoom;
std::unordered_map<int, std::vector<ScheduleInfo*>> byKeyHash;
// Atomic because setters raise these flags while holding only the record's own lock, not the
// registry lock.
std::atomic<bool> timeRoomDirty{false};
std::atomic<bool> keyHashDirty{false};

// Each index is rebuilt, under the registry lock, only when a setter changed
// a field it is keyed on; a reload's setters (round, officials, teams) leave
// the round-time index alone.
void RefreshTimeRoom()
{
    // exchange clears the flag before the rebuild, so a setter that raises it again during the
    // walk forces one more rebuild at the next search instead of being lost.
    if (timeRoomDirty.exchange(false)) {
        byTimeRoom.clear();
        for (ScheduleInfo* s : schedule)
            byTimeRoom[{s->GetRoundTime(), s->GetRoomHash()}].push_back(s);
    }
}

void RefreshKeyHash()
{
    if (keyHashDirty.exchange(false)) {
        byKeyHash.clear();
        for (ScheduleInfo* s : schedule)
            byKeyHash[s->GetKeyHash()].push_back(s);
    }
}

// Removes only the first occurrence; a record absent from the bucket leaves it unchanged.
void Unindex(std::vector<ScheduleInfo*>& list, ScheduleInfo* record)
{
    auto it = std::find(list.begin(), list.end(), record);
    if (it != list.end())
        list.erase(it);
}

// Caller holds the registry lock. The loop re-checks time and hash and then the text, because two
// different rooms can share a hash: if "Room 1" and another name hash alike at the same time, both
// sit in one bucket and only EqualsWideNoCase tells them apart.
ScheduleInfo* FindLocked(int64_t roundTime, const wxString& room)
{
    RefreshTimeRoom();
    int hash = ScheduleInfo::Hash(room);
    auto found = byTimeRoom.find({roundTime, hash});
    if (found == byTimeRoom.end())
        return nullptr;
    for (ScheduleInfo* s : found->second)
        if (s->GetRoundTime() == roundTime && s->GetRoomHash() == hash && EqualsWideNoCase(s->GetRoom(), room))
            return s;
    return nullptr;
}

} // namespace

// Teams beyond the first three and officials beyond three are ignored; officials fill quizmaster,
// content judge and scorekeeper in that order, and missing ones stay empty.
ScheduleInfo::ScheduleInfo(int64_t roundTime, const wxString& tournament, const wxString& division,
                           const wxString& room, const wxString& round, const wxArrayString& teams,
                           const wxArrayString& officials, const wxArrayString& stats)
{
    f_.roundTime = roundTime;
    f_.tournament = tournament;
    f_.division = division;
    f_.room = room;
    f_.round = round;
    f_.stats = stats;
    for (int i = 0; i < 3 && i < static_cast<int>(teams.size()); ++i)
        f_.teams[i] = teams[i];
    if (officials.size() > 0)
        f_.quizmaster = officials[0];
    if (officials.size() > 1)
        f_.contentJudge = officials[1];
    if (officials.size() > 2)
        f_.scorekeeper = officials[2];
    // Computes keyHash, roomHash and the team hashes from the fields just set, so the record can
    // be indexed by Add.
    Rehash();
}

// Multiplies by 33 and adds each character of the lower-cased text, wrapping modulo 2^32; start
// lets hashes chain. Example with start 0: "ab" gives 97, then 97*33+98 = 3299. An empty text
// returns start unchanged.
int ScheduleInfo::Hash(const wxString& text, int start)
{
    uint32_t h = static_cast<uint32_t>(start);
    for (wxUniChar c : LowerWide(text))
        h = h * 33u + static_cast<uint32_t>(c.GetValue());
    return static_cast<int32_t>(h);
}

// keyHash chains tournament, division, room and round in that order; FindByTDRR must chain its
// arguments the same way or no bucket matches. An empty team hashes to 0, the value GetTeamHash
// also gives for a slot out of range.
void ScheduleInfo::HashInto(Fields& f)
{
    int h = Hash(f.tournament);
    h = Hash(f.division, h);
    h = Hash(f.room, h);
    f.keyHash = Hash(f.round, h);
    f.roomHash = Hash(f.room);
    for (int i = 0; i < MaxTeams; ++i)
        f.teamHashes[i] = f.teams[i].empty() ? 0 : Hash(f.teams[i]);
}

void ScheduleInfo::Rehash()
{
    std::lock_guard<std::mutex> g(fields_);
    HashInto(f_);
}

ScheduleInfo::Fields ScheduleInfo::Snapshot() const
{
    std::lock_guard<std::mutex> g(fields_);
    return f_;
}

// Every field of given is copied, marked included, and all hashes are recomputed from its texts,
// so hash values passed in are ignored.
void ScheduleInfo::Update(const Fields& given)
{
    Fields f = given;
    HashInto(f);   // outside the lock: hashing lower-cases every text
    bool keyChanged, timeRoomChanged;
    {
        std::lock_guard<std::mutex> g(fields_);
        // Texts compare with case, so a change of case alone marks the key index dirty even though
        // the hash is the same; a rebuild then costs time but finds the same records.
        keyChanged = f_.keyHash != f.keyHash || f_.tournament != f.tournament || f_.division != f.division ||
                     f_.room != f.room || f_.round != f.round;
        timeRoomChanged = f_.roundTime != f.roundTime || f_.room != f.room;
        f_ = f;
    }
    // A reload that keeps a quiz's time and room leaves the round-time index
    // alone, so the rest of the reload's look-ups need no rebuild.
    if (keyChanged)
        keyHashDirty = true;
    if (timeRoomChanged)
        timeRoomDirty = true;
}

RECORD_FIELD_GET(ScheduleInfo, int64_t, GetRoundTime, f_.roundTime)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetTournament, f_.tournament)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetDivision, f_.division)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetRoom, f_.room)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetRound, f_.round)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetQuizmaster, f_.quizmaster)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetContentJudge, f_.contentJudge)
RECORD_FIELD_GET(ScheduleInfo, wxString, GetScorekeeper, f_.scorekeeper)
RECORD_FIELD_GET(ScheduleInfo, wxArrayString, GetStats, f_.stats)
RECORD_FIELD_GET(ScheduleInfo, bool, IsMarked, f_.marked)
RECORD_FIELD_GET(ScheduleInfo, int, GetKeyHash, f_.keyHash)
RECORD_FIELD_GET(ScheduleInfo, int, GetRoomHash, f_.roomHash)
RECORD_FIELD_SET(ScheduleInfo, const wxString&, SetQuizmaster, f_.quizmaster)
RECORD_FIELD_SET(ScheduleInfo, const wxString&, SetContentJudge, f_.contentJudge)
RECORD_FIELD_SET(ScheduleInfo, const wxString&, SetScorekeeper, f_.scorekeeper)
RECORD_FIELD_SET(ScheduleInfo, const wxArrayString&, SetStats, f_.stats)
RECORD_FIELD_SET(ScheduleInfo, bool, SetMarked, f_.marked)

wxString ScheduleInfo::GetTeam(int slot) const
{
    // The range check needs no lock because MaxTeams is fixed.
    if (slot < 0 || slot >= MaxTeams)
        return wxString();
    std::lock_guard<std::mutex> g(fields_);
    return f_.teams[slot];
}

int ScheduleInfo::GetTeamHash(int slot) const
{
    if (slot < 0 || slot >= MaxTeams)
        return 0;
    std::lock_guard<std::mutex> g(fields_);
    return f_.teamHashes[slot];
}

// Reads the list once through GetStats, so the text reflects one consistent copy. Example: stats a
// and b give "a","b" with the quotes; an empty list gives an empty text.
wxString ScheduleInfo::GetStatsText() const
{
    wxArrayString stats = GetStats();
    wxString text;
    for (size_t i = 0; i < stats.size(); ++i) {
        if (i)
            text += ",";
        text += "\"" + stats[i] + "\"";
    }
    return text;
}

wxString ScheduleInfo::FormatRoundTime() const
{
    return FormatRoundTime(GetRoundTime());
}

// Uses the local time zone through the POSIX localtime_r. Example: a time in the afternoon of the
// fifth of March gives the form 03/05/yyyy 14:30, month shifted from 0-based and year from 1900.
wxString ScheduleInfo::FormatRoundTime(int64_t roundTime)
{
    time_t t = static_cast<time_t>(roundTime);
    struct tm local {};
    localtime_r(&t, &local);
    return wxString::Format("%2.2d/%2.2d/%4.4d %2.2d:%2.2d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                            local.tm_hour, local.tm_min);
}

// The text and every hash change under one lock so a reader never sees a new text with an old
// hash. The key index is always marked dirty, since all four texts feed keyHash; only the room
// also feeds the round-time index.
void ScheduleInfo::SetText(wxString Fields::*field, const wxString& text, bool roomChanged)
{
    {
        std::lock_guard<std::mutex> g(fields_);   // the text and its hashes together
        f_.*field = text;
        HashInto(f_);
    }
    keyHashDirty = true;
    if (roomChanged)
        timeRoomDirty = true;
}

void ScheduleInfo::SetTournament(const wxString& text)
{
    SetText(&Fields::tournament, text, false);
}

void ScheduleInfo::SetDivision(const wxString& text)
{
    SetText(&Fields::division, text, false);
}

void ScheduleInfo::SetRoom(const wxString& text)
{
    SetText(&Fields::room, text, true);
}

void ScheduleInfo::SetRound(const wxString& text)
{
    SetText(&Fields::round, text, false);
}

// Teams feed no registry index, so no dirty flag is raised; RoundsForTeams builds its own team
// index from snapshots each call.
void ScheduleInfo::SetTeam(int slot, const wxString& name)
{
    if (slot < 0 || slot >= MaxTeams)
        return;
    std::lock_guard<std::mutex> g(fields_);
    f_.teams[slot] = name;
    HashInto(f_);
}

// Names beyond MaxTeams are ignored and slots past the given names keep their old teams.
void ScheduleInfo::SetTeams(const wxArrayString& names)
{
    std::lock_guard<std::mutex> g(fields_);
    for (size_t i = 0; i < names.size() && i < static_cast<size_t>(MaxTeams); ++i)
        f_.teams[i] = names[i];
    HashInto(f_);
}

// The round time feeds no hash, so only the round-time index needs rebuilding.
void ScheduleInfo::SetRoundTime(int64_t time)
{
    {
        std::lock_guard<std::mutex> g(fields_);
        f_.roundTime = time;
    }
    timeRoomDirty = true;
}

// The hash comparison rejects most records before any text is compared.
bool ScheduleInfo::MatchesRoom(int hash, const wxString& room) const
{
    return GetRoomHash() == hash && EqualsWideNoCase(GetRoom(), room);
}

bool ScheduleInfo::HasTeam(int hash, const wxString& team) const
{
    for (int i = 0; i < MaxTeams; ++i)
        if (GetTeamHash(i) == hash && EqualsWideNoCase(GetTeam(i), team))
            return true;
    return false;
}

// ---- The registry ------------------------------------------------------------

void ScheduleInfo::CreateMutex()
{
    // The registry's mutex lives as long as the process; nothing to create.
}

// Records are dropped from the registry but not deleted. Both flags go false because the emptied
// indexes already match the empty list.
void ScheduleInfo::Clear()
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", );
    schedule.clear();
    byTimeRoom.clear();
    byKeyHash.clear();
    timeRoomDirty = false;
    keyHashDirty = false;
}

// Duplicates are not checked: a second record with the same time and room is appended after the
// first, and Find keeps returning the first.
void ScheduleInfo::Add(ScheduleInfo* record)
{
    KeepForProcess(record);
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", );
    schedule.push_back(record);
    // An index waiting for its rebuild picks the record up then.
    if (!timeRoomDirty)
        byTimeRoom[{record->GetRoundTime(), record->GetRoomHash()}].push_back(record);
    if (!keyHashDirty)
        byKeyHash[record->GetKeyHash()].push_back(record);
}

ScheduleInfo* ScheduleInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", nullptr);
    // A negative index becomes a large unsigned value, so -1 fails the size check and yields
    // nullptr.
    size_t i = static_cast<unsigned>(index);
    return i < schedule.size() ? schedule[i] : nullptr;
}

ScheduleInfo* ScheduleInfo::Find(int64_t roundTime, const wxString& room)
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", nullptr);
    return FindLocked(roundTime, room);
}

ScheduleInfo* ScheduleInfo::FindByTDRR(const wxString& tournament, const wxString& division, const wxString& room,
                                       const wxString& round)
{
    // Hashed before the lock is taken, so the lock is held only for the look-up.
    int h = Hash(tournament);
    h = Hash(division, h);
    h = Hash(room, h);
    int keyHash = Hash(round, h);
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", nullptr);
    RefreshKeyHash();
    auto found = byKeyHash.find(keyHash);
    if (found == byKeyHash.end())
        return nullptr;
    for (ScheduleInfo* s : found->second) {
        if (s->GetKeyHash() == keyHash && EqualsWideNoCase(s->GetTournament(), tournament) &&
            EqualsWideNoCase(s->GetDivision(), division) && EqualsWideNoCase(s->GetRoom(), room) &&
            EqualsWideNoCase(s->GetRound(), round))
            return s;
    }
    return nullptr;
}

// The record with the earliest round time strictly later than time among
// those that match; the first in list order wins a tie.  Under the lock.
template <typename Match>
static ScheduleInfo* FindNextLocked(int64_t time, Match matches)
{
    // The strict less-than keeps the first record in list order when several share the earliest
    // time. Each call scans the whole list.
    ScheduleInfo* best = nullptr;
    int64_t bestTime = 0;
    for (ScheduleInfo* s : schedule) {
        int64_t t = s->GetRoundTime();
        if (t > time && (!best || t < bestTime) && matches(*s)) {
            best = s;
            bestTime = t;
        }
    }
    return best;
}

ScheduleInfo* ScheduleInfo::FindNextInRoom(int64_t time, const wxString& room)
{
    int hash = Hash(room);
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", nullptr);
    return FindNextLocked(time, [&](const ScheduleInfo& s) { return s.MatchesRoom(hash, room); });
}

ScheduleInfo* ScheduleInfo::FindNextForTeam(int64_t time, const wxString& team)
{
    int hash = Hash(team);
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", nullptr);
    return FindNextLocked(time, [&](const ScheduleInfo& s) { return s.HasTeam(hash, team); });
}

// Snapshots are taken under the lock and all matching runs without it; the pointers in
// result.teams point into result.records, so they hold only while that vector keeps its storage.
ScheduleInfo::TeamRounds ScheduleInfo::RoundsForTeams(const std::vector<wxString>& teams)
{
    TeamRounds result;
    result.teams.resize(teams.size());
    std::vector<Fields>& records = result.records;
    {
        REGISTRY_LOCK(registryMutex, "ScheduleInfo", result);
        records.reserve(schedule.size());
        for (const ScheduleInfo* s : schedule)
            records.push_back(s->Snapshot());
    }

    // Team hash -> the records with a team of that hash, each once, in list
    // order.
    std::unordered_map<int, std::vector<size_t>> byTeamHash;
    for (size_t r = 0; r < records.size(); ++r)
        for (int slot = 0; slot < MaxTeams; ++slot) {
            // A record with one hash in two slots (two empty slots both hash to 0) is listed once,
            // since r only grows and the last entry is checked.
            std::vector<size_t>& list = byTeamHash[records[r].teamHashes[slot]];
            if (list.empty() || list.back() != r)
                list.push_back(r);
        }

    for (size_t t = 0; t < teams.size(); ++t) {
        const wxString& team = teams[t];
        const int hash = Hash(team);
        auto found = byTeamHash.find(hash);
        if (found == byTeamHash.end())
            continue;
        std::vector<const Fields*> later;
        const Fields* atZero = nullptr;
        for (size_t r : found->second) {
            const Fields& f = records[r];
            bool plays = false;
            for (int slot = 0; slot < MaxTeams && !plays; ++slot)
                plays = f.teamHashes[slot] == hash && EqualsWideNoCase(f.teams[slot], team);
            if (!plays)
                continue;
            // Positive times are candidates; only the first record at time 0 is kept, and only
            // used when no positive time exists; negative times are dropped.
            if (f.roundTime > 0)
                later.push_back(&f);
            else if (f.roundTime == 0 && !atZero)
                atZero = &f;
        }
        // List order decides among equal times: the first stays, the others
        // are never the earliest strictly later than a time already listed.
        std::stable_sort(later.begin(), later.end(),
                         [](const Fields* a, const Fields* b) { return a->roundTime < b->roundTime; });
        // One record per distinct time, earliest first. Example: A at 200, B at 100, C at 200 in
        // list order sort stably to B, A, C, and out becomes B then A.
        std::vector<const Fields*>& out = result.teams[t];
        for (const Fields* f : later)
            if (out.empty() || out.back()->roundTime != f->roundTime)
                out.push_back(f);
        if (out.empty() && atZero)
            out.push_back(atZero);
    }
    return result;
}

// The record is removed from the list and from both indexes, but not deleted. If an index is dirty
// it is rebuilt from the list anyway, so a miss in Unindex does no harm.
void ScheduleInfo::Remove(int64_t roundTime, const wxString& room)
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", );
    ScheduleInfo* record = FindLocked(roundTime, room);
    if (!record)
        return;
    auto it = std::find(schedule.begin(), schedule.end(), record);
    if (it != schedule.end())
        schedule.erase(it);
    auto tr = byTimeRoom.find({record->GetRoundTime(), record->GetRoomHash()});
    if (tr != byTimeRoom.end())
        Unindex(tr->second, record);
    auto kh = byKeyHash.find(record->GetKeyHash());
    if (kh != byKeyHash.end())
        Unindex(kh->second, record);
}

// Records still marked when PurgeMarked runs leave the registry.
void ScheduleInfo::MarkAll()
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", );
    for (ScheduleInfo* s : schedule)
        s->SetMarked(true);
}

void ScheduleInfo::PurgeMarked()
{
    REGISTRY_LOCK(registryMutex, "ScheduleInfo", );
    // Every marked record leaves in one pass; the others keep their order.
    auto kept = std::stable_partition(schedule.begin(), schedule.end(),
                                      [](ScheduleInfo* s) { return !s->IsMarked(); });
    // With nothing marked the indexes still match the list, so no rebuild is forced.
    if (kept == schedule.end())
        return;
    schedule.erase(kept, schedule.end());
    // Rather than unindexing each removed record, both indexes are rebuilt at their next search.
    timeRoomDirty = true;
    keyHashDirty = true;
}
