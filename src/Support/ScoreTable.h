// ScoreEvent and ScoreTable: the events of one quiz and their digest chain.
//
// A quiz is the sequence of its score events.  The table keeps them in the
// order in which they were added (never sorted), numbers them within their
// question, and gives every event appended in order the MD5 of the whole
// table's text with that event in its slot.  Stored digests depend on the
// exact text form below, byte for byte:
//
//   "Id: %3d " + "Qn: %2d En: %3d Nm: %s Team: %d Quizzer: %d Evt: %s P1: %s P2: %s Ts: %d" + "\n"
//
// The text is the narrow (Windows-1252) form and the time stamp its low 32
// bits as a signed number.
//
// Digest cost.  The table only ever grows at its end between Clear calls, so
// the MD5 state over the lines of slots 0..count-1 is carried forward: an add
// feeds just the new line, and an in-order add finishes a copy of the state.
// A change in place (DeleteEvent re-coding an event, or a setter that changes
// the text form of an event fetched with GetEvent) marks the carried state
// stale; the next digest then rebuilds it from the whole text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <wx/string.h>

#include "OddRows.h"

class ScoreEvent
{
public:
    ScoreEvent(int question, int eventNumber, const wxString& name, int team, int quizzer,
               const wxString& eventCode, const wxString& parm1, const wxString& parm2,
               int64_t timestamp, const wxString& digest);
    // A new event: empty parameters, time stamp now, empty digest.
    ScoreEvent(int question, int eventNumber, const wxString& name, int team, int quizzer,
               const wxString& eventCode);

    int GetQuestion() const { return question_; }
    int GetEventNumber() const { return eventNumber_; }
    wxString GetName() const { return name_; }
    int GetTeam() const { return team_; }
    int GetQuizzer() const { return quizzer_; }
    wxString GetEventCode() const { return eventCode_; }
    wxString GetParm1() const { return parm1_; }
    wxString GetParm2() const { return parm2_; }
    int64_t GetTimestamp() const { return timestamp_; }
    wxString GetDigest() const { return digest_; }

    // A copy belongs to no table.
    ScoreEvent(const ScoreEvent& other);
    ScoreEvent& operator=(const ScoreEvent& other);

    void SetEventCode(const wxString& code);
    void SetDigest(const wxString& digest) { digest_ = digest; }
    void SetName(const wxString& name);
    // 1 replaces parm1, 2 parm2; any other index is logged and changes nothing.
    void SetParm(int index, const wxString& text);

    wxString ToString() const;
    // The text form in its narrow bytes, as the digest reads it.
    std::string ToNarrowString() const;

private:
    friend class ScoreTable;
    void TextChanged();

    // Set while a table holds the event: a change of the text form tells the
    // table that its carried digest state is stale.
    std::atomic<bool>* staleFlag_ = nullptr;
    int question_;
    int eventNumber_;
    wxString name_;
    int team_;
    int quizzer_;
    wxString eventCode_;
    wxString parm1_;
    wxString parm2_;
    int64_t timestamp_;
    wxString digest_;
};

class ScoreTable
{
public:
    static constexpr int Slots = 1000;        // room in the table
    static constexpr int AddLimit = 991;      // an add is refused once this many are in use
    static constexpr int Questions = 100;     // questions 0..99
    static constexpr int MaxEventNumber = 1000;
    // AddEvent's answer for a refused event.  Slot 0 is a real slot (the first
    // event of an empty table), so a refusal is told apart by this value.
    static constexpr int Refused = -2;
    static constexpr int LockFailed = -1;

    ScoreTable();
    ~ScoreTable();
    ScoreTable(const ScoreTable&) = delete;
    ScoreTable& operator=(const ScoreTable&) = delete;

    // Slot index of the new event; Refused, or LockFailed on a lock time-out.
    int AddNewEvent(int question, const wxString& name, int team, int quizzer, const wxString& eventCode);
    // The table takes the event when it stores it (result >= 0).  On Refused
    // or LockFailed the caller still owns it.
    int AddEvent(ScoreEvent* event);
    // Re-codes the first event with this question and event number as "DE".
    void DeleteEvent(int question, int eventNumber);
    int GetCount();
    // The event in the slot (the table keeps owning it), null when empty.
    ScoreEvent* GetEvent(int index);
    void Clear();
    wxString ComputeDigest();
    void Dump();
    void Compact();

    // A load of stored rows (a replay) of one game lasts as long as this
    // object.  A row that AddEvent refuses during it is reported once per
    // game and row for the life of the process (the memo): the first time,
    // one line, and the table is dumped once at the end of the load.  A load
    // that meets only rows reported before writes nothing of them; rows the
    // full memo cannot remember are counted in one line at the end.  The
    // rows stay stored (the station's queue needs their acknowledgement);
    // only their replay is quiet.
    class StoredLoad
    {
    public:
        StoredLoad(ScoreTable& table, int game, OddRowMemo& memo = OddRowMemo::Process());
        ~StoredLoad();
        StoredLoad(const StoredLoad&) = delete;
        StoredLoad& operator=(const StoredLoad&) = delete;
        // Events refused since the load began, reported or not.
        int Refused() const;

    private:
        ScoreTable& table_;
        bool begun_ = false;
    };

    // Every operation waits lockTimeout(kLockStatistics) ms for the table's
    // lock; Dump spaces its legend by zv::NowSeconds() (both set by tests).

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
