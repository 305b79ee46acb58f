// RoomInfo: one quiz-room station as the server hears it, and the room registry.
//
// The registry keeps its records in ascending order of the building/room
// label, compared without regard to case (a prefix first); rooms with equal
// labels keep the order in which they were added.  Its recursive mutex
// (30000 ms) guards the list and every record's command queue.  Records are
// never deleted, so pointers handed out stay valid; each record guards its
// other fields with a small lock of its own and the getters return copies.
// A reader that shows several fields together (a grid row, a status page)
// takes a Snapshot, and a writer that changes several fields from one message
// uses Update, so no reader ever sees half of one message and half of another.
//
// Anyone on the network can send a heartbeat or a help message under a new
// key.  A record first heard that way (AddUnsigned) counts against the peer
// address of the connection that brought it: beyond UnsignedPerAddress of
// them, the address's longest-silent one leaves the registry and its object
// carries the newcomer, so a flood from one address holds a fixed number of
// records and never pushes out a station that signed a score event
// (MarkSigned) or another address's rooms.  The object stays allocated, so a
// pointer taken before stays valid (it may then show the newcomer).
//
// The list is an order-statistics tree keyed by the lower-cased label and
// the order of adding, so Add, At and Find cost O(log n) whatever the number
// of records; an index by last contact gives the rooms heard lately without
// a walk over all of them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

class RoomInfo
{
public:
    // A copy of the record's fields (the command queue aside).
    struct Fields {
        wxString key;
        wxString bldgRoom;
        int64_t lastContact = 0;
        int64_t clientTime = 0;
        wxString tournament;
        wxString division;
        wxString room;
        wxString round;
        int question = 0;
        wxString status;
        wxString ipAddress;
        int pendingJobs = 0;
        wxString version;
    };

    RoomInfo(const wxString& key, const wxString& bldgRoom, const wxString& tournament,
             const wxString& division, const wxString& room, const wxString& round,
             const wxString& ipAddress);
    RoomInfo(const RoomInfo&) = delete;
    RoomInfo& operator=(const RoomInfo&) = delete;

    wxString GetKey() const;
    wxString GetBldgRoom() const;
    wxString GetTournament() const;
    wxString GetDivision() const;
    wxString GetRoom() const;
    wxString GetRound() const;
    wxString GetStatus() const;
    wxString GetIpAddress() const;
    wxString GetVersion() const;
    int64_t GetLastContact() const;
    int64_t GetClientTime() const;
    int GetQuestion() const;
    int GetPendingJobs() const;

    void SetKey(const wxString& key);
    // Changes the label only; the registry's order follows at the next Add.
    void SetBldgRoom(const wxString& bldgRoom);
    void SetTournament(const wxString& tournament);
    void SetDivision(const wxString& division);
    void SetRoom(const wxString& room);
    void SetRound(const wxString& round);
    void SetStatus(const wxString& status);
    void SetVersion(const wxString& version);
    void SetLastContact(int64_t time);
    void SetClientTime(int64_t time);
    void SetQuestion(int question);
    void SetPendingJobs(int jobs);

    // Every field read under one lock.
    Fields Snapshot() const;
    // Every field written under one lock, except the address, which is fixed
    // when the record is created.  Like SetBldgRoom, a new label reorders the
    // registry only at the next Add.
    void Update(const Fields& fields);

    // Command queue (under the registry lock).
    // Queues "quizzes?cmd=Resend&tournament=...&division=...&room=...&round=..."
    // (values URL-encoded) unless an equal command, ignoring case, waits.
    void QueueResend(const wxString& tournament, const wxString& division, const wxString& room,
                     const wxString& round);
    // Every queued command followed by "\n"; empties the queue and adds their
    // number to the handed-out count.  "" on a lock time-out.
    wxString TakeCommands();
    // The same text, leaving the queue and the handed-out count alone.
    wxString PeekCommands();

    // The registry.
    // Also sets the handed-out count to 0.
    static void CreateMutex();
    static void Add(RoomInfo* record);

    // Records first heard unsigned that one peer address may hold.
    static constexpr size_t UnsignedPerAddress = 16;
    // Listed rooms whose first record from one address is exempt from that
    // address's cap: an address holds at most UnsignedPerAddress plus these.
    static constexpr size_t ExemptListedPerAddress = 4;
    // Adds a record first heard without a signature from the connection's
    // peer address.  When the address holds UnsignedPerAddress such records
    // already, its longest-silent one (lowest last contact, the earlier added
    // on a tie) leaves the registry and takes this record's fields and an
    // empty command queue.  Returns the record now listed (the given one, or
    // the reused one, the given one then deleted).  A room a building lists
    // (roomListed) is exempt for the first such record of that room name
    // from the address, which never gives way, for the address's first
    // ExemptListedPerAddress listed rooms; a further one counts like any
    // other, so naming listed rooms is no way around the cap.
    static RoomInfo* AddUnsigned(RoomInfo* record, const wxString& peer, bool roomListed = false);
    // The record's key sent a signed score event: it no longer counts
    // against its address (nor holds its room's exemption) and is never
    // pushed out.
    static void MarkSigned(RoomInfo* record);
    // Records of the registry whose last contact is at or after since, in
    // the registry's order.  Costs O(log n + k log k) for k records.
    static std::vector<RoomInfo*> HeardSince(int64_t since);
    // Records of the registry first heard unsigned from the peer address.
    static size_t UnsignedCount(const wxString& peer);

    static void Clear();
    // Keys and names compared in their narrow form, ignoring the case of A-Z.
    static RoomInfo* Find(const wxString& key);
    static RoomInfo* FindByTDRR(const wxString& tournament, const wxString& division,
                                const wxString& room, const wxString& round);
    static RoomInfo* At(int index);
    // Commands handed out by TakeCommands since CreateMutex (the "Resend" figure).
    static int GetHandedOutCount();

private:
    friend struct RoomIndex;

    // Where the registry keeps the record; guarded by the registry's index
    // lock (taken before fields_, never after).
    struct Placement {
        bool listed = false;
        std::wstring label;        // lower-cased label at the last placing
        uint64_t order = 0;        // order of adding, for equal labels
        std::string key;           // key folded as Find compares it
        int64_t contact = 0;       // last contact as indexed
        bool relabelled = false;   // label changed since its placing
        bool isUnsigned = false;   // counts against peer
        bool exempt = false;       // peer's first unsigned record of listedRoom
        std::string peer;
        std::wstring listedRoom;   // lower-cased
    };

    // Brings the registry's indexes up to date with the fields.
    void Reindex();

    mutable std::mutex fields_;        // guards f_
    Fields f_;
    std::vector<wxString> commands_;   // guarded by the registry mutex
    Placement at_;
};
