// The room registry: stations in ascending order of their building/room
// label (ignoring case), and each station's queue of commands.
#include "RoomInfo.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "RegistryText.h"
#include "UrlCodec.h"
#include "ZvMutex.h"

namespace {

zv::RecursiveTimedMutex registryMutex;   // the list and every command queue
std::vector<RoomInfo*> rooms;
std::atomic<int> handedOut{0};

// The sort key: the label lower-cased, compared character by character, so a
// label that is a prefix of another comes first.
std::vector<wxString> SortKeys()
{
    std::vector<wxString> keys;
    keys.reserve(rooms.size());
    for (RoomInfo* r : rooms)
        keys.push_back(LowerWide(r->GetBldgRoom()));
    return keys;
}

} // namespace

RoomInfo::RoomInfo(const wxString& key, const wxString& bldgRoom, const wxString& tournament,
                   const wxString& division, const wxString& room, const wxString& round,
                   const wxString& ipAddress)
{
    f_.key = key;
    f_.bldgRoom = bldgRoom;
    f_.tournament = tournament;
    f_.division = division;
    f_.room = room;
    f_.round = round;
    f_.ipAddress = ipAddress;
}

RECORD_FIELD_GET(RoomInfo, wxString, GetKey, f_.key)
RECORD_FIELD_GET(RoomInfo, wxString, GetBldgRoom, f_.bldgRoom)
RECORD_FIELD_GET(RoomInfo, wxString, GetTournament, f_.tournament)
RECORD_FIELD_GET(RoomInfo, wxString, GetDivision, f_.division)
RECORD_FIELD_GET(RoomInfo, wxString, GetRoom, f_.room)
RECORD_FIELD_GET(RoomInfo, wxString, GetRound, f_.round)
RECORD_FIELD_GET(RoomInfo, wxString, GetStatus, f_.status)
RECORD_FIELD_GET(RoomInfo, wxString, GetIpAddress, f_.ipAddress)
RECORD_FIELD_GET(RoomInfo, wxString, GetVersion, f_.version)
RECORD_FIELD_GET(RoomInfo, int64_t, GetLastContact, f_.lastContact)
RECORD_FIELD_GET(RoomInfo, int64_t, GetClientTime, f_.clientTime)
RECORD_FIELD_GET(RoomInfo, int, GetQuestion, f_.question)
RECORD_FIELD_GET(RoomInfo, int, GetPendingJobs, f_.pendingJobs)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetKey, f_.key)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetBldgRoom, f_.bldgRoom)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetTournament, f_.tournament)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetDivision, f_.division)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetRoom, f_.room)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetRound, f_.round)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetStatus, f_.status)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetVersion, f_.version)
RECORD_FIELD_SET(RoomInfo, int64_t, SetLastContact, f_.lastContact)
RECORD_FIELD_SET(RoomInfo, int64_t, SetClientTime, f_.clientTime)
RECORD_FIELD_SET(RoomInfo, int, SetQuestion, f_.question)
RECORD_FIELD_SET(RoomInfo, int, SetPendingJobs, f_.pendingJobs)

RoomInfo::Fields RoomInfo::Snapshot() const
{
    std::lock_guard<std::mutex> g(fields_);
    return f_;
}

void RoomInfo::Update(const Fields& fields)
{
    std::lock_guard<std::mutex> g(fields_);
    const wxString ipAddress = f_.ipAddress;
    f_ = fields;
    f_.ipAddress = ipAddress;
}

// ---- Command queue -------------------------------------------------------------

void RoomInfo::QueueResend(const wxString& tournament, const wxString& division, const wxString& room,
                           const wxString& round)
{
    wxString command = fromNarrow("quizzes?cmd=Resend&tournament=" + UrlEncode(toNarrow(tournament)) +
                                  "&division=" + UrlEncode(toNarrow(division)) + "&room=" +
                                  UrlEncode(toNarrow(room)) + "&round=" + UrlEncode(toNarrow(round)));
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    for (const wxString& queued : commands_)
        if (queued.CmpNoCase(command) == 0)
            return;
    commands_.push_back(command);
}

wxString RoomInfo::TakeCommands()
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", wxString());
    wxString text;
    for (const wxString& command : commands_)
        text += command + "\n";
    handedOut += static_cast<int>(commands_.size());
    commands_.clear();
    return text;
}

wxString RoomInfo::PeekCommands()
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", wxString());
    wxString text;
    for (const wxString& command : commands_)
        text += command + "\n";
    return text;
}

// ---- The registry ------------------------------------------------------------

void RoomInfo::CreateMutex()
{
    // The mutex lives as long as the process; only the count starts again.
    handedOut = 0;
}

int RoomInfo::GetHandedOutCount()
{
    return handedOut.load();
}

void RoomInfo::Add(RoomInfo* record)
{
    KeepForProcess(record);
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    // The result is the one a stable bubble sort gives: ascending labels,
    // equal labels in the order of adding.  A list that was still sorted
    // takes the new record after its last equal label; a list whose labels
    // were changed in place is sorted again as a whole.
    std::vector<wxString> keys = SortKeys();
    wxString key = LowerWide(record->GetBldgRoom());
    if (std::is_sorted(keys.begin(), keys.end())) {
        auto at = std::upper_bound(keys.begin(), keys.end(), key);
        rooms.insert(rooms.begin() + (at - keys.begin()), record);
        return;
    }
    rooms.push_back(record);
    keys.push_back(key);
    std::vector<size_t> order(rooms.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<RoomInfo*> sorted;
    sorted.reserve(rooms.size());
    for (size_t i : order)
        sorted.push_back(rooms[i]);
    rooms.swap(sorted);
}

void RoomInfo::Clear()
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    rooms.clear();
}

RoomInfo* RoomInfo::Find(const wxString& key)
{
    std::string wanted = FoldNarrow(key);
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    for (RoomInfo* r : rooms)
        if (FoldNarrow(r->GetKey()) == wanted)
            return r;
    return nullptr;
}

RoomInfo* RoomInfo::FindByTDRR(const wxString& tournament, const wxString& division, const wxString& room,
                               const wxString& round)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    for (RoomInfo* r : rooms) {
        if (EqualsNarrowNoCase(r->GetTournament(), tournament) && EqualsNarrowNoCase(r->GetDivision(), division) &&
            EqualsNarrowNoCase(r->GetRoom(), room) && EqualsNarrowNoCase(r->GetRound(), round))
            return r;
    }
    return nullptr;
}

RoomInfo* RoomInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    size_t i = static_cast<unsigned>(index);
    return i < rooms.size() ? rooms[i] : nullptr;
}
