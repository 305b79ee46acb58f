/*
 * Builds the millisecond time stamps the seat interfaces carry and moves seat events from scan
 * threads to the GUI thread. MakeSeatTime and SeatTimeDiffMs work only on SeatTime values, and the
 * report classes copy their payload for wxWidgets cloning. SetSeatEventTarget, GetSeatEventTarget
 * and PostSeatEvent share one handler pointer under one mutex, so a post either reaches the
 * handler registered at that moment or returns false.
 */
#include "SeatEvents.h"

#include "ZvClock.h"

#include <chrono>
#include <ctime>
#include <mutex>

wxDEFINE_EVENT(JumpReportEventType, JumpReport);
wxDEFINE_EVENT(HardwareReportEventType, HardwareReport);

namespace {

// Guards the target for the whole post, so the room window cannot go away
// between a seat thread's look at the pointer and its use.
std::mutex targetMutex;
wxEvtHandler* target = nullptr;

} // namespace

SeatTime MakeSeatTime(const zv::Clock& clock)
{
    using namespace std::chrono;
    auto now = clock.Now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    SeatTime t;
    t.time = ms / 1000;
    long rest = static_cast<long>(ms % 1000);
    // ms % 1000 keeps the sign of ms, so a time before 1970 is floored here: -1500 ms first gives
    // -1 s and -500, then 500 ms of second -2.
    if (rest < 0) {
        rest += 1000;
        --t.time;
    }
    t.millitm = static_cast<std::uint16_t>(rest);
    std::time_t secs = static_cast<std::time_t>(t.time);
    ::tzset();
    std::tm local{};
    ::localtime_r(&secs, &local);
    // After tzset, ::timezone holds seconds west of UTC; dividing by 60 gives minutes, so a zone
    // one hour east gives -3600 and then -60.
    t.timezone = static_cast<std::int16_t>(::timezone / 60);
    t.dstflag = static_cast<std::int16_t>(local.tm_isdst > 0 ? 1 : 0);
    return t;
}

std::int64_t SeatTimeDiffMs(const SeatTime& a, const SeatTime& b)
{
    std::int64_t secs = b.time - a.time;
    std::int64_t ms = static_cast<std::int64_t>(b.millitm) - a.millitm;
    // With a at 10 s 900 ms and b at 11 s 100 ms, 1 s and -800 ms become 0 s and 200 ms, so the
    // result is 200.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    return secs * 1000 + ms;
}

JumpReport::JumpReport(int set, int seat, int order, SeatTime time, bool selected)
    : wxEvent(kSeatEventWindowId, JumpReportEventType),
      set_(set), seat_(seat), order_(order), down_(false), time_(time), selected_(selected)
{
}

JumpReport::JumpReport(const JumpReport& other)
    : wxEvent(other),
      set_(other.set_), seat_(other.seat_), order_(other.order_), down_(other.down_),
      time_(other.time_), selected_(other.selected_)
{
}

JumpReport::JumpReport(const JumpReport& other, SeatEventPayloadOnly)
    : wxEvent(0, wxEVT_NULL),
      set_(other.set_), seat_(other.seat_), order_(other.order_), down_(other.down_),
      time_(other.time_), selected_(other.selected_)
{
}

HardwareReport::HardwareReport(int code)
    : wxEvent(kSeatEventWindowId, HardwareReportEventType), code_(code)
{
}

HardwareReport::HardwareReport(const HardwareReport& other)
    : wxEvent(other), code_(other.code_)
{
}

HardwareReport::HardwareReport(const HardwareReport& other, SeatEventPayloadOnly)
    : wxEvent(0, wxEVT_NULL), code_(other.code_)
{
}

void SetSeatEventTarget(wxEvtHandler* handler)
{
    std::lock_guard<std::mutex> lock(targetMutex);
    target = handler;
}

wxEvtHandler* GetSeatEventTarget()
{
    std::lock_guard<std::mutex> lock(targetMutex);
    return target;
}

bool PostSeatEvent(const wxEvent& event)
{
    std::lock_guard<std::mutex> lock(targetMutex);
    if (!target)
        return false;
    // The clone is queued while the lock is still held, and wxQueueEvent takes ownership of it.
    wxQueueEvent(target, event.Clone());
    return true;
}
