// The wall clock, replaceable in tests so that time rules are tested without
// sleeping.  Production code asks zv::Now(); a test installs a ManualClock.
#pragma once

#include <chrono>
#include <cstdint>

namespace zv {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

// A clock that moves only when told.
class ManualClock : public Clock
{
public:
    explicit ManualClock(std::int64_t epochSeconds = 0) { Set(epochSeconds); }
    std::chrono::system_clock::time_point Now() const override { return now_; }
    void Set(std::int64_t epochSeconds)
    {
        now_ = std::chrono::system_clock::time_point(std::chrono::seconds(epochSeconds));
    }
    void Advance(std::chrono::milliseconds ms) { now_ += ms; }

private:
    std::chrono::system_clock::time_point now_;
};

// The clock in use; SetClock(nullptr) restores the system clock.
const Clock& TheClock();
void SetClock(const Clock* clock);

std::chrono::system_clock::time_point Now();
std::int64_t NowSeconds();   // seconds since 1970

} // namespace zv
