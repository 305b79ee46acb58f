// TDRRInfo: one game (tournament, division, room, round) and the game registry.
//
// The registry is a process-wide list of record pointers in the order of
// adding, guarded by its own recursive mutex (30000 ms).  Records are never
// deleted: a pointer from Find, FindByTDRR or At stays valid for the life of
// the process, also after Remove or Clear, and callers update the record
// through it.  Record fields are shared by the GUI, HTTP and background
// threads, so each record guards its fields with a small lock of its own and
// the text getters return copies.  Snapshot reads a whole record under that
// lock and Update writes its changeable fields under it, so an audit's
// results (question, done, data ok, problem text, teams and scores) are seen
// all old or all new.
#pragma once

#include <cstdint>
#include <mutex>

#include <wx/string.h>

class TDRRInfo
{
public:
    static constexpr int MaxTeams = 5;

    // A copy of the record's fields.
    struct Fields {
        wxString tournament;
        wxString division;
        wxString room;
        wxString round;
        int question = 0;
        bool done = false;
        bool dataOk = false;
        wxString key4server;
        int64_t quizTime = 0;
        int tdrri = 0;
        int teamCount = 0;
        wxString teams[MaxTeams];
        int scores[MaxTeams] = {};
        bool selected = false;
        wxString information;
    };

    TDRRInfo(const wxString& tournament, const wxString& division, const wxString& room,
             const wxString& round, const wxString& key4server, int tdrri);
    TDRRInfo(const TDRRInfo&) = delete;
    TDRRInfo& operator=(const TDRRInfo&) = delete;

    wxString GetTournament() const;
    wxString GetDivision() const;
    wxString GetRoom() const;
    wxString GetRound() const;
    wxString GetInformation() const;
    int GetTdrri() const;
    int GetTeamCount() const;
    int64_t GetQuizTime() const;
    bool IsDone() const;
    bool IsDataOk() const;
    bool IsSelected() const;
    int GetQuestion() const;
    // The question as "%d".
    wxString GetQuestionText() const;
    // Index 0..4; outside: logged, "" / 0.
    wxString GetTeam(int index) const;
    int GetTeamScore(int index) const;

    void SetQuestion(int question);
    void SetTeamCount(int count);
    void SetQuizTime(int64_t time);
    void SetDone(bool done);
    void SetDataOk(bool ok);
    void SetSelected(bool selected);
    void SetInformation(const wxString& text);
    void SetTeam(int index, const wxString& name);
    void SetTeamScore(int index, int score);

    // Every field read under one lock.
    Fields Snapshot() const;
    // Every changeable field written under one lock.  The game's names, its
    // number and key4server are fixed when the record is created (the
    // registry's indexes rely on them) and are not taken from fields.
    void Update(const Fields& fields);

    // Games-grid text: 0 tournament, 1 division, 2 room, 3 round, 4 question,
    // 7 "Y" when selected; every other column "".
    wxString GetColumnText(int column) const;

    // The registry.
    static void CreateMutex();
    static void Add(TDRRInfo* record);
    static void Clear();
    static void Remove(int tdrri);
    static TDRRInfo* Find(int tdrri);
    // Texts compared in their narrow form, ignoring the case of A-Z only.
    static TDRRInfo* FindByTDRR(const wxString& tournament, const wxString& division,
                                const wxString& room, const wxString& round);
    static TDRRInfo* At(int index);
    static int GetHighestTdrri();

private:
    mutable std::mutex fields_;   // guards f_
    Fields f_;
};
