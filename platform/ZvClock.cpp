/*
 * Supplies the process-wide time source. TheClock returns the clock installed by SetClock, or else
 * the system clock. Now and NowSeconds read through it, so any installed clock must outlive its
 * use.
 */
#include "ZvClock.h"

#include <atomic>

namespace zv {

namespace {
class SystemClock : public Clock
{
public:
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
};
const SystemClock systemClock;
std::atomic<const Clock*> current{nullptr};
} // namespace

const Clock& TheClock()
{
    const Clock* c = current.load();
    return c ? *c : systemClock;
}

void SetClock(const Clock* clock)
{
    current.store(clock);
}

std::chrono::system_clock::time_point Now()
{
    return TheClock().Now();
}

std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

} // namespace zv
