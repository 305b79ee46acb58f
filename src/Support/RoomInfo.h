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
#pragma once

#include <cstdint>
#include <mutex>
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
    static void Clear();
    // Keys and names compared in their narrow form, ignoring the case of A-Z.
    static RoomInfo* Find(const wxString& key);
    static RoomInfo* FindByTDRR(const wxString& tournament, const wxString& division,
                                const wxString& room, const wxString& round);
    static RoomInfo* At(int index);
    // Commands handed out by TakeCommands since CreateMutex (the "Resend" figure).
    static int GetHandedOutCount();

private:
    mutable std::mutex fields_;        // guards f_
    Fields f_;
    std::vector<wxString> commands_;   // guarded by the registry mutex
};
