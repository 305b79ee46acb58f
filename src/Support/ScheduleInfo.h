// ScheduleInfo: one scheduled quiz, and the schedule registry.
//
// Every record carries hashes of its texts (h = h*33 + code point over the
// lower-cased text, 32-bit wrap-around) so that searches compare numbers
// first; a match always also compares the texts ignoring case.  The registry
// is a list in the order of adding under a recursive mutex (30000 ms);
// records are never deleted.  Record fields have a small lock of their own;
// Snapshot and Update read and write a whole record under it at once, so a
// reader never pairs a new text with an old hash or half of a reloaded line
// with the other half of the line before.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class ScheduleInfo
{
public:
    static constexpr int MaxTeams = 5;

    // A copy of the record's fields.
    struct Fields {
        int64_t roundTime = 0;
        wxString tournament;
        wxString division;
        wxString room;
        wxString round;
        int keyHash = 0;    // Update recomputes the hashes from the texts
        int roomHash = 0;
        wxString teams[MaxTeams];
        int teamHashes[MaxTeams] = {};
        wxString quizmaster;
        wxString contentJudge;
        wxString scorekeeper;
        wxArrayString stats;
        bool marked = false;
    };

    // teams and officials need at least three names each (officials:
    // quizmaster, content judge, scorekeeper).
    ScheduleInfo(int64_t roundTime, const wxString& tournament, const wxString& division,
                 const wxString& room, const wxString& round, const wxArrayString& teams,
                 const wxArrayString& officials, const wxArrayString& stats);
    ScheduleInfo(const ScheduleInfo&) = delete;
    ScheduleInfo& operator=(const ScheduleInfo&) = delete;

    int64_t GetRoundTime() const;
    wxString GetTournament() const;
    wxString GetDivision() const;
    wxString GetRoom() const;
    wxString GetRound() const;
    wxString GetQuizmaster() const;
    wxString GetContentJudge() const;
    wxString GetScorekeeper() const;
    wxString GetTeam(int slot) const;
    wxArrayString GetStats() const;
    // Each statistics name in double quotes, joined by ",".
    wxString GetStatsText() const;
    // Local time as "%2.2d/%2.2d/%4.4d %2.2d:%2.2d" (month/day/year hour:minute).
    wxString FormatRoundTime() const;
    static wxString FormatRoundTime(int64_t roundTime);
    bool IsMarked() const;
    int GetKeyHash() const;
    int GetRoomHash() const;
    int GetTeamHash(int slot) const;

    void SetTournament(const wxString& text);
    void SetDivision(const wxString& text);
    void SetRoom(const wxString& text);
    void SetRound(const wxString& text);
    void SetTeam(int slot, const wxString& name);
    // Copies the first names (at most five) into slots 0, 1, ...; later slots
    // keep their names.
    void SetTeams(const wxArrayString& names);
    void SetRoundTime(int64_t time);
    void SetQuizmaster(const wxString& text);
    void SetContentJudge(const wxString& text);
    void SetScorekeeper(const wxString& text);
    void SetStats(const wxArrayString& stats);
    void SetMarked(bool marked);
    void Rehash();

    // Every field read under one lock.
    Fields Snapshot() const;
    // Every field written under one lock, with the hashes computed from the
    // new texts (the hashes given are ignored).
    void Update(const Fields& fields);

    // The text hash: lower-cased, h = h*33 + code point, wrapping at 32 bits.
    static int Hash(const wxString& text, int start = 0);

    // The registry.
    static void CreateMutex();
    static void Add(ScheduleInfo* record);
    static ScheduleInfo* At(int index);
    static ScheduleInfo* Find(int64_t roundTime, const wxString& room);
    static ScheduleInfo* FindByTDRR(const wxString& tournament, const wxString& division,
                                    const wxString& room, const wxString& round);
    // Earliest round time strictly later than time; ties: the first added.
    static ScheduleInfo* FindNextInRoom(int64_t time, const wxString& room);
    static ScheduleInfo* FindNextForTeam(int64_t time, const wxString& team);
    // The rounds of each team (same order as teams), as a walk of
    // FindNextForTeam from time 0 meets them: by round time, one round per
    // time, a tie going to the first added.  A team whose rounds are all at
    // time 0 gets the first of them, once.  The registry is read once, under
    // its lock, whatever the number of teams.
    struct TeamRounds {
        std::vector<Fields> records;                    // the schedule as read, in list order
        std::vector<std::vector<const Fields*>> teams;  // each team's rounds, into records
        TeamRounds() = default;
        TeamRounds(TeamRounds&&) = default;             // moving keeps records where they are
        TeamRounds(const TeamRounds&) = delete;
        TeamRounds& operator=(const TeamRounds&) = delete;
        const std::vector<const Fields*>& operator[](size_t team) const { return teams[team]; }
        size_t size() const { return teams.size(); }
    };
    static TeamRounds RoundsForTeams(const std::vector<wxString>& teams);
    static void Remove(int64_t roundTime, const wxString& room);
    // Empties the registry and its indexes (another tournament file opens);
    // records stay valid.
    static void Clear();
    static void MarkAll();
    static void PurgeMarked();

private:
    // Sets the key, room and team hashes from the texts in f.
    static void HashInto(Fields& f);
    // Sets one of the four hashed texts and marks the indexes it affects.
    void SetText(wxString Fields::*field, const wxString& text, bool roomChanged);
    bool MatchesRoom(int hash, const wxString& lowered) const;
    bool HasTeam(int hash, const wxString& lowered) const;

    mutable std::mutex fields_;   // guards f_
    Fields f_;
};
