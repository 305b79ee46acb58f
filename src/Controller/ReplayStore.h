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
// Checking an entry re-reads the game's rows.  To spare that, an entry
// also carries a stamp of the file taken before its rows were read (or
// last compared): SQLite's data version on a connection of the store's own,
// which changes with every commit by any other connection (this program's
// included, on whatever thread), together with the file's identity, size
// and time of change, which change when another file is renamed or copied
// over it.  While a new stamp equals the entry's, nothing has been written
// since its rows were read, and the entry stands without a re-read.  (A
// file copied over the live one in place, keeping the header fields SQLite
// compares, the size and the time of change, would go unseen; SQLite's own
// page cache and the database layer's check of the file would miss it too.)
//
// Threads: the GUI thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

class GenericController;
class GenericModel;
struct sqlite3;

// The tournament file as a reader found it before reading rows.  A stamp
// that could not be taken (connection 0) equals no other.
struct FileStamp {
    std::uint64_t connection = 0;   // which opening of the store's connection
    std::int64_t dataVersion = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec changed{};

    bool Valid() const { return connection != 0; }
    bool operator==(const FileStamp& other) const
    {
        return Valid() && connection == other.connection && dataVersion == other.dataVersion
               && device == other.device && inode == other.inode && size == other.size
               && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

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
    ReplayStore() = default;
    ~ReplayStore();
    ReplayStore(const ReplayStore&) = delete;
    ReplayStore& operator=(const ReplayStore&) = delete;

    // The identity of everything besides the rows a replay depends on: the
    // tournament file and the rule set the replay model was made for.
    static std::string Context(const wxString& databasePath, GenericModel& model);

    // The file at databasePath now; take it before reading the rows it is
    // to vouch for.  Not valid when the calling thread holds the database
    // bracket (its writes are not committed yet) or the file cannot be read.
    FileStamp Stamp(const wxString& databasePath);
    // The entry of game tdrri when it was kept for context and its stamp
    // equals now (nothing written since), or null.
    const KeptReplay* FindUnchanged(int tdrri, const std::string& context, const FileStamp& now) const;
    // The entry of game tdrri replayed from exactly inputs, or null; an
    // entry found takes stamp, which must predate the reading of inputs.
    const KeptReplay* Find(int tdrri, const std::string& inputs, const FileStamp& stamp);
    // True when a replay of inputs (the context, contextSize bytes, then the
    // rows) stands on its own: the game has its games row and at least one
    // event.  A replay of a game without them keeps names and times of the
    // game the model replayed before it, which a later user must not get.
    static bool Complete(const std::string& inputs, std::size_t contextSize, GenericModel& model);
    // Keeps result for game tdrri replayed from inputs when complete, else
    // drops the game's entry.  stamp must predate the reading of inputs.
    void Keep(int tdrri, std::string inputs, const KeptReplay& result, bool complete, const FileStamp& stamp);
    void Drop(int tdrri) { entries_.erase(tdrri); }
    void DropAll() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    // How often an entry was given (tests and diagnostics), and how often
    // of those after its rows were read again and compared.
    std::size_t Hits() const { return hits_; }
    std::size_t Compared() const { return compared_; }

private:
    struct Entry {
        std::string inputs;
        KeptReplay result;
        FileStamp stamp;
    };
    void CloseWatch();

    std::map<int, Entry> entries_;
    mutable std::size_t hits_ = 0;
    std::size_t compared_ = 0;
    // The store's own read connection, used for nothing but the data
    // version: it never writes, so every commit changes what it reads.
    sqlite3* watch_ = nullptr;
    std::string watchPath_;
    dev_t watchDevice_ = 0;
    ino_t watchInode_ = 0;
    std::uint64_t openings_ = 0;
};
