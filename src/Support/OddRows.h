// Stored rows that a replay cannot use (outside the score table's limits, or
// with an event code the rules do not know) stay stored: the station that
// sent them needs their acknowledgement.  Every replay of their game meets
// them again, and the idle audit replays every game after each new event,
// so each such row is reported once per game for the life of the process.
//
// The memo is bounded.  Once it is full, rows it has not seen are no longer
// remembered; a pass counts them and reports the count in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>

class OddRowMemo
{
public:
    static constexpr std::size_t kProcessCapacity = 8192;

    explicit OddRowMemo(std::size_t capacity);
    OddRowMemo(const OddRowMemo&) = delete;
    OddRowMemo& operator=(const OddRowMemo&) = delete;

    enum class Seen {
        First,   // new: report it
        Again,   // reported before: say nothing
        Full,    // new, but the memo is full: count it
    };
    // The row is the event's text form; safe from any thread.
    Seen Note(int game, std::string_view row);

    // The one memo of the process, shared by every replay.
    static OddRowMemo& Process();

private:
    std::mutex lock_;
    const std::size_t capacity_;
    std::unordered_set<std::uint64_t> seen_;
};
