#include "OddRows.h"

namespace {

// FNV-1a over the game number and the row's bytes.
std::uint64_t RowKey(int game, std::string_view row)
{
    std::uint64_t h = 14695981039346656037ull;
    auto feed = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    const auto g = static_cast<std::uint32_t>(game);
    for (int shift = 0; shift < 32; shift += 8)
        feed(static_cast<unsigned char>(g >> shift));
    feed(0);
    for (char c : row)
        feed(static_cast<unsigned char>(c));
    return h;
}

} // namespace

OddRowMemo::OddRowMemo(std::size_t capacity) : capacity_(capacity) {}

OddRowMemo::Seen OddRowMemo::Note(int game, std::string_view row)
{
    const std::uint64_t key = RowKey(game, row);
    std::lock_guard<std::mutex> hold(lock_);
    if (seen_.count(key))
        return Seen::Again;
    if (seen_.size() >= capacity_)
        return Seen::Full;
    seen_.insert(key);
    return Seen::First;
}

OddRowMemo& OddRowMemo::Process()
{
    // Never destroyed: replays on other threads may still run while the
    // process ends.
    static OddRowMemo* memo = new OddRowMemo(kProcessCapacity);
    return *memo;
}
