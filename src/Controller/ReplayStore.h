// What a replay of one stored game yields for the statistics, kept between
// the audit pass and the statistic calculations so that a game replayed by
// the audit is not replayed again by every statistic that holds it.
//
// An entry stands only for the exact stored rows it was replayed from: it
// keeps the full text of the game's games row and quiz rows in replay
// order, with the rule set and the tournament file, and a user compares
// that with the rows as they are now.  Any write (by this program or
// another process) that changes what a replay would read therefore makes
// the entry unusable; the explicit drops only free memory early.
//
// Threads: the GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

class GenericController;
class GenericModel;

struct KeptReplay {
    struct Seat {
        wxString name;
        int points = 0, correct = 0, errors = 0, lateErrors = 0, bonusPoints = 0, bonusAttempts = 0;
    };
    struct Team {
        wxString name;
        int score = 0;
        int overtimePlace = 0;
        Seat seats[5];
    };
    std::vector<Team> teams;
    bool done = false;
    int question = 0;
    bool dataOk = false;
    wxString validation;
    std::int64_t lastEventTime = 0;
    wxString tournament, division, room, round, key4server;

    // What the model and its controller hold after a full replay.
    static KeptReplay Of(GenericModel& model, GenericController& controller);
};

class ReplayStore
{
public:
    // The identity of everything besides the rows a replay depends on: the
    // tournament file and the rule set the replay model was made for.
    static std::string Context(const wxString& databasePath, GenericModel& model);

    // The entry of game tdrri replayed from exactly inputs, or null.
    const KeptReplay* Find(int tdrri, const std::string& inputs) const;
    // True when a replay of inputs (the context, contextSize bytes, then the
    // rows) stands on its own: the game has its games row and at least one
    // event.  A replay of a game without them keeps names and times of the
    // game the model replayed before it, which a later user must not get.
    static bool Complete(const std::string& inputs, std::size_t contextSize, GenericModel& model);
    // Keeps result for game tdrri replayed from inputs when complete, else
    // drops the game's entry.
    void Keep(int tdrri, std::string inputs, const KeptReplay& result, bool complete);
    void Drop(int tdrri) { entries_.erase(tdrri); }
    void DropAll() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    // How often Find gave an entry (tests and diagnostics).
    std::size_t Hits() const { return hits_; }

private:
    struct Entry {
        std::string inputs;
        KeptReplay result;
    };
    std::map<int, Entry> entries_;
    mutable std::size_t hits_ = 0;
};
