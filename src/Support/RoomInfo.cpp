// The room registry: stations in ascending order of their building/room
// label (ignoring case), and each station's queue of commands.
#include "RoomInfo.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "RegistryText.h"
#include "UrlCodec.h"
#include "ZvMutex.h"

namespace {

// Guards the list order and every record's commands_. REGISTRY_LOCK waits on it with a time-out
// and returns the caller's failure value when the wait ends.
zv::RecursiveTimedMutex registryMutex;   // the list and every command queue
// Commands handed out by TakeCommands since the last CreateMutex. It is atomic, so
// GetHandedOutCount reads it without the registry lock.
std::atomic<int> handedOut{0};

} // namespace

// The registry's indexes.  Changed under the registry mutex and this lock;
// the record setters, which take no registry lock, take this one alone to
// keep the key and last-contact indexes current.
struct RoomIndex {
    // (lower-cased label, order of adding): ascending labels, equal labels
    // in the order they were added.
    using Place = std::pair<std::wstring, uint64_t>;
    using Tree = __gnu_pbds::tree<Place, RoomInfo*, std::less<Place>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

    // Lock order is the registry mutex, then this lock, then a record's fields_. Link and Reindex
    // both take fields_ while holding this lock.
    std::mutex lock;
    // An order-statistics tree, so At(i) finds the i-th record with find_by_order instead of
    // walking the list.
    Tree list;
    // A multimap, because several records may share a key; keys are folded narrow.
    std::unordered_multimap<std::string, RoomInfo*> byKey;
    // Keyed by (last contact, order), so equal contact times stay distinct and HeardSince can
    // start from a lower bound.
    std::map<std::pair<int64_t, uint64_t>, RoomInfo*> byContact;
    // A peer's unsigned records, in the order they were added; used for the per-peer cap.
    std::unordered_map<std::string, std::vector<RoomInfo*>> unsignedByPeer;
    // (peer, lower-cased room name): the exempt record of a listed room.
    std::map<std::pair<std::string, std::wstring>, RoomInfo*> exemptByPeer;
    // Exempt records per peer, kept below ExemptListedPerAddress; a peer whose count reaches zero
    // is erased.
    std::unordered_map<std::string, size_t> exemptPerPeer;
    std::vector<RoomInfo*> relabelled;   // placed by an old label until the next Add
    // Grows with every Link and is never reset, so a record that is linked again sorts after every
    // other record with an equal label.
    uint64_t added = 0;

    static RoomInfo::Placement& At(RoomInfo* r) { return r->at_; }

    // Snapshots the label, key and contact under the record's fields_, then enters the record into
    // the three indexes. Callers set the unsigned and exempt placement themselves.
    void Link(RoomInfo* r)
    {
        RoomInfo::Placement& p = r->at_;
        {
            std::lock_guard<std::mutex> g(r->fields_);
            p.label = LowerWideText(r->f_.bldgRoom);
            p.key = FoldNarrow(r->f_.key);
            p.contact = r->f_.lastContact;
        }
        // Incremented before use, so the first order is 1.
        p.order = ++added;
        p.listed = true;
        p.relabelled = false;
        list.insert({Place(p.label, p.order), r});
        byKey.emplace(p.key, r);
        byContact.emplace(std::make_pair(p.contact, p.order), r);
    }

    // Erases by the stored placement, not the current fields: the fields may have changed since
    // the last Reindex. In byKey, only this record's entry is removed; other records with the same
    // key stay.
    void Unlink(RoomInfo* r)
    {
        RoomInfo::Placement& p = r->at_;
        list.erase(Place(p.label, p.order));
        auto range = byKey.equal_range(p.key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == r) {
                byKey.erase(it);
                break;
            }
        byContact.erase(std::make_pair(p.contact, p.order));
        if (p.isUnsigned) {
            // unsignedByPeer loses the peer's entry when its vector empties, so the map never
            // holds empty lists.
            std::vector<RoomInfo*>& mine = unsignedByPeer[p.peer];
            mine.erase(std::remove(mine.begin(), mine.end(), r), mine.end());
            if (mine.empty())
                unsignedByPeer.erase(p.peer);
        }
        if (p.relabelled)
            relabelled.erase(std::remove(relabelled.begin(), relabelled.end(), r), relabelled.end());
        Unexempt(r);
        p = RoomInfo::Placement();
    }

    // Can be called on a record that is not exempt; it then only clears the listed room.
    void Unexempt(RoomInfo* r)
    {
        RoomInfo::Placement& p = r->at_;
        if (p.exempt) {
            exemptByPeer.erase(std::make_pair(p.peer, p.listedRoom));
            auto count = exemptPerPeer.find(p.peer);
            if (count != exemptPerPeer.end() && --count->second == 0)
                exemptPerPeer.erase(count);
        }
        p.exempt = false;
        p.listedRoom.clear();
    }

    // Records whose label changed in place take their new place (Add sorts).
    void PlaceRelabelled()
    {
        // Each record is erased under its old label and reinserted under its current label with
        // the same order, so equal labels keep their adding order.
        for (RoomInfo* r : relabelled) {
            RoomInfo::Placement& p = r->at_;
            list.erase(Place(p.label, p.order));
            {
                std::lock_guard<std::mutex> g(r->fields_);
                p.label = LowerWideText(r->f_.bldgRoom);
            }
            p.relabelled = false;
            list.insert({Place(p.label, p.order), r});
        }
        relabelled.clear();
    }

    // The records are neither deleted nor unlinked one by one; only their placements are reset, so
    // pointers already handed out stay valid.
    void Clear()
    {
        for (auto& entry : list)
            entry.second->at_ = RoomInfo::Placement();
        list.clear();
        byKey.clear();
        byContact.clear();
        unsignedByPeer.clear();
        exemptByPeer.clear();
        exemptPerPeer.clear();
        relabelled.clear();
    }
};

namespace {

// Allocated on the heap and never destroyed, so late callers never meet a destroyed index.
RoomIndex& Index()
{
    // Never destroyed: records outlive every static.
    static RoomIndex* const index = new RoomIndex;
    return *index;
}

} // namespace

// The record belongs to no index until Add or AddUnsigned places it.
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

// Each getter returns a copy taken under fields_; each setter assigns under it.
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
RECORD_FIELD_SET(RoomInfo, const wxString&, SetTournament, f_.tournament)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetDivision, f_.division)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetRoom, f_.room)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetRound, f_.round)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetStatus, f_.status)
RECORD_FIELD_SET(RoomInfo, const wxString&, SetVersion, f_.version)
RECORD_FIELD_SET(RoomInfo, int64_t, SetClientTime, f_.clientTime)
RECORD_FIELD_SET(RoomInfo, int, SetQuestion, f_.question)
RECORD_FIELD_SET(RoomInfo, int, SetPendingJobs, f_.pendingJobs)

// The key, label and last contact are indexed: their setters bring the
// indexes up to date.
void RoomInfo::SetKey(const wxString& key)
{
    {
        std::lock_guard<std::mutex> g(fields_);
        f_.key = key;
    }
    // Called after fields_ is released: Reindex takes the index lock before fields_, and holding
    // fields_ here would reverse that order.
    Reindex();
}

void RoomInfo::SetBldgRoom(const wxString& bldgRoom)
{
    {
        std::lock_guard<std::mutex> g(fields_);
        f_.bldgRoom = bldgRoom;
    }
    Reindex();
}

void RoomInfo::SetLastContact(int64_t time)
{
    {
        std::lock_guard<std::mutex> g(fields_);
        f_.lastContact = time;
    }
    Reindex();
}

// Takes no registry mutex. It copies the indexed fields under fields_ and compares them with the
// placement. Key and contact changes move their index entries at once, while a label change is
// only queued. Records not listed are ignored.
void RoomInfo::Reindex()
{
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    if (!at_.listed)
        return;
    std::string key;
    int64_t contact = 0;
    wxString label;
    {
        std::lock_guard<std::mutex> f(fields_);
        key = FoldNarrow(f_.key);
        contact = f_.lastContact;
        label = f_.bldgRoom;
    }
    if (key != at_.key) {
        auto range = index.byKey.equal_range(at_.key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == this) {
                index.byKey.erase(it);
                break;
            }
        at_.key = key;
        index.byKey.emplace(key, this);
    }
    if (contact != at_.contact) {
        // For example, contact 100 with order 7 changed to 150: the entry (100,7) is erased and
        // (150,7) inserted.
        index.byContact.erase(std::make_pair(at_.contact, at_.order));
        at_.contact = contact;
        index.byContact.emplace(std::make_pair(contact, at_.order), this);
    }
    // The order follows at the next Add, as it always did.
    if (!at_.relabelled && LowerWideText(label) != at_.label) {
        at_.relabelled = true;
        index.relabelled.push_back(this);
    }
}

// All fields are copied under one lock, so the snapshot is consistent.
RoomInfo::Fields RoomInfo::Snapshot() const
{
    std::lock_guard<std::mutex> g(fields_);
    return f_;
}

// Everything is replaced except the IP address, which keeps the value the record already had.
void RoomInfo::Update(const Fields& fields)
{
    {
        std::lock_guard<std::mutex> g(fields_);
        const wxString ipAddress = f_.ipAddress;
        f_ = fields;
        f_.ipAddress = ipAddress;
    }
    Reindex();
}

// ---- Command queue -------------------------------------------------------------

void RoomInfo::QueueResend(const wxString& tournament, const wxString& division, const wxString& room,
                           const wxString& round)
{
    // The command is built before the lock, to keep the locked section short; each part is
    // URL-encoded.
    wxString command = fromNarrow("quizzes?cmd=Resend&tournament=" + UrlEncode(toNarrow(tournament)) +
                                  "&division=" + UrlEncode(toNarrow(division)) + "&room=" +
                                  UrlEncode(toNarrow(room)) + "&round=" + UrlEncode(toNarrow(round)));
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    // A command already queued (ignoring case) is not queued again.
    for (const wxString& queued : commands_)
        if (queued.CmpNoCase(command) == 0)
            return;
    commands_.push_back(command);
}

// Joins the queue as newline-terminated lines and empties it. For example, two queued commands
// give "a\nb\n" and raise handedOut by 2.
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

// Same text as TakeCommands, but the queue and the count are left as they are.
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
    // Kept before the lock is taken, so the record is kept even when the lock times out.
    KeepForProcess(record);
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    // A record already listed is left as it is, so adding it twice makes no duplicate.
    if (record->at_.listed)
        return;
    // Relabelled records take their new places before the new record is linked.
    index.PlaceRelabelled();
    index.Link(record);
}

// Returns the record that is now listed: the one passed in, or an older record of the same peer
// that was reused. The caller must use the result, because the record passed in may have been
// deleted.
RoomInfo* RoomInfo::AddUnsigned(RoomInfo* record, const wxString& peer, bool roomListed)
{
    const std::string from = toNarrow(peer);
    const std::wstring room = roomListed ? LowerWideText(record->GetRoom()) : std::wstring();
    RoomInfo* listed = record;
    {
        MutexLock registryLock(&registryMutex, 0);
        // On a time-out the record stays out of every index but is kept and returned.
        if (registryLock.lock(lockTimeout(kLockRegistry), __FILE__, __LINE__) != 0) {
            logError(ZV_HERE, "RoomInfo deadlock");
            KeepForProcess(record);
            return record;
        }
        RoomIndex& index = Index();
        std::lock_guard<std::mutex> g(index.lock);
        index.PlaceRelabelled();
        const auto exempted = index.exemptPerPeer.find(from);
        const bool exemptLeft =
            exempted == index.exemptPerPeer.end() || exempted->second < RoomInfo::ExemptListedPerAddress;
        // A listed room becomes exempt only while the peer is below its exempt cap and holds no
        // exempt record for the same room. When emplace finds the room already taken, the record
        // takes the unsigned path.
        if (roomListed && exemptLeft && index.exemptByPeer.emplace(std::make_pair(from, room), record).second) {
            ++index.exemptPerPeer[from];
            index.Link(record);
            record->at_.exempt = true;
            record->at_.peer = from;
            record->at_.listedRoom = room;
            KeepForProcess(record);
            return record;
        }
        std::vector<RoomInfo*>& mine = index.unsignedByPeer[from];
        // At the cap, the record with the oldest last contact is reused (ties go to the earliest
        // added). It is unlinked, takes the new record's fields and an empty queue, and is linked
        // again with a fresh order.
        if (mine.size() >= UnsignedPerAddress) {
            RoomInfo* silent = mine.front();
            for (RoomInfo* r : mine) {
                const RoomInfo::Placement& a = r->at_;
                const RoomInfo::Placement& b = silent->at_;
                if (a.contact < b.contact || (a.contact == b.contact && a.order < b.order))
                    silent = r;
            }
            index.Unlink(silent);
            {
                // scoped_lock takes both field locks without risking a lock-order deadlock.
                std::scoped_lock both(silent->fields_, record->fields_);
                silent->f_ = record->f_;
            }
            silent->commands_.clear();
            listed = silent;
        }
        index.Link(listed);
        listed->at_.isUnsigned = true;
        listed->at_.peer = from;
        // Looked up again rather than through mine: Unlink erases the peer's entry when its vector
        // empties, which would leave mine dangling.
        index.unsignedByPeer[from].push_back(listed);
    }
    // Only a record that was replaced by a reused one is deleted; it was never linked or kept.
    if (listed != record)
        delete record;
    else
        KeepForProcess(record);
    return listed;
}

// Removes exempt and unsigned standing only; the record stays in the list and in the key and
// contact indexes.
void RoomInfo::MarkSigned(RoomInfo* record)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    RoomInfo::Placement& p = record->at_;
    index.Unexempt(record);
    if (!p.isUnsigned)
        return;
    std::vector<RoomInfo*>& mine = index.unsignedByPeer[p.peer];
    mine.erase(std::remove(mine.begin(), mine.end(), record), mine.end());
    if (mine.empty())
        index.unsignedByPeer.erase(p.peer);
    p.isUnsigned = false;
    p.peer.clear();
}

// Returns 0 for an unknown peer and when the lock times out.
size_t RoomInfo::UnsignedCount(const wxString& peer)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", 0);
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    auto it = index.unsignedByPeer.find(toNarrow(peer));
    return it == index.unsignedByPeer.end() ? 0 : it->second.size();
}

std::vector<RoomInfo*> RoomInfo::HeardSince(int64_t since)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", {});
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    // Sorted in place by their labels under the index lock, without a copy
    // of each label: the ticker asks for this on every request.
    std::vector<RoomInfo*> records;
    // Starts at (since, 0). Since orders start at 1, this takes every record whose last contact is
    // at or after since. For example, contacts 90, 100 and 120 with since 100 give two records.
    for (auto it = index.byContact.lower_bound(std::make_pair(since, uint64_t{0})); it != index.byContact.end(); ++it)
        records.push_back(it->second);
    // Sorted by (label, order), the same order as the list.
    std::sort(records.begin(), records.end(), [](const RoomInfo* a, const RoomInfo* b) {
        return std::tie(a->at_.label, a->at_.order) < std::tie(b->at_.label, b->at_.order);
    });
    return records;
}

// The records stay allocated, and the order counter is not reset.
void RoomInfo::Clear()
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", );
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    index.Clear();
}

RoomInfo* RoomInfo::Find(const wxString& key)
{
    // Matched by the narrow fold, as the key index stores it.
    const std::string wanted = FoldNarrow(key);
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    RoomIndex& index = Index();
    std::lock_guard<std::mutex> g(index.lock);
    // The first in the registry's order when keys repeat.
    RoomInfo* first = nullptr;
    auto range = index.byKey.equal_range(wanted);
    for (auto it = range.first; it != range.second; ++it) {
        RoomInfo* r = it->second;
        // Among equal keys, the smallest (label, order) wins, which is the first record in list
        // order.
        if (!first || RoomIndex::Place(r->at_.label, r->at_.order) < RoomIndex::Place(first->at_.label, first->at_.order))
            first = r;
    }
    return first;
}

RoomInfo* RoomInfo::FindByTDRR(const wxString& tournament, const wxString& division, const wxString& room,
                               const wxString& round)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    std::vector<RoomInfo*> listed;
    {
        RoomIndex& index = Index();
        std::lock_guard<std::mutex> g(index.lock);
        // The pointers are copied under the index lock, and the getters run after it is released,
        // since each getter takes a record's fields_. The registry mutex stays held throughout.
        listed.reserve(index.list.size());
        for (const auto& entry : index.list)
            listed.push_back(entry.second);
    }
    for (RoomInfo* r : listed) {
        // The first record in list order whose tournament, division, room and round all match
        // wins, comparing without case.
        if (EqualsNarrowNoCase(r->GetTournament(), tournament) && EqualsNarrowNoCase(r->GetDivision(), division) &&
            EqualsNarrowNoCase(r->GetRoom(), room) && EqualsNarrowNoCase(r->GetRound(), round))
            return r;
    }
    return nullptr;
}

RoomInfo* RoomInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "RoomInfo", nullptr);
    RoomIndex& rooms = Index();
    std::lock_guard<std::mutex> g(rooms.lock);
    // A negative index becomes a large unsigned value and so returns nullptr; for example, -1
    // becomes 4294967295.
    const size_t i = static_cast<unsigned>(index);
    if (i >= rooms.list.size())
        return nullptr;
    return rooms.list.find_by_order(i)->second;
}
