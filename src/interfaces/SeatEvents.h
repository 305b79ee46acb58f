// Seat events: what a seat thread tells the quiz-room window.
//
// A seat thread never calls a window or the quiz model.  It builds a
// JumpReport for every seat whose state changed, or a HardwareReport when the
// seat-controller box is found (code 2) or lost (code 1), and hands a clone
// to the registered event handler with wxQueueEvent; the handler's owner (the
// room window) dispatches it later on the GUI thread.  Both events carry the
// room window's id, 6700, so its event table matches them by (type, id).
//
// The room window registers itself with SetSeatEventTarget(this) when it is
// built and SetSeatEventTarget(nullptr) before it goes; a report posted while
// no handler is registered is lost.
#pragma once

#include <cstdint>

#include <wx/event.h>

namespace zv { class Clock; }

// The millisecond time stamp the seat interfaces store and pass whole, in
// the layout of the C runtime's 64-bit ftime record.
struct SeatTime
{
    std::int64_t time = 0;          // seconds since 1 January 1970 UTC
    std::uint16_t millitm = 0;      // milliseconds, 0..999
    std::int16_t timezone = 0;      // minutes west of UTC (standard time)
    std::int16_t dstflag = 0;       // nonzero while daylight saving is in force

    bool operator==(const SeatTime&) const = default;
};

// The clock's present moment as a time stamp.
SeatTime MakeSeatTime(const zv::Clock& clock);

// Milliseconds from a to b (b - a), borrowing from the seconds when b's
// milliseconds are the smaller.
std::int64_t SeatTimeDiffMs(const SeatTime& a, const SeatTime& b);

// The room window's id, which both seat events carry.
constexpr int kSeatEventWindowId = 6700;

// Marks the payload-only copy of a report: the event fields stay those of a
// fresh event (id 0, null type), so the copy matches no event-table entry.
struct SeatEventPayloadOnly {};

class JumpReport : public wxEvent
{
public:
    JumpReport(int set, int seat, int order, SeatTime time, bool selected);
    JumpReport(const JumpReport& other);
    JumpReport(const JumpReport& other, SeatEventPayloadOnly);
    ~JumpReport() override = default;

    wxEvent* Clone() const override { return new JumpReport(*this); }

    int GetSet() const { return set_; }
    int GetSeat() const { return seat_; }
    int GetOrder() const { return order_; }
    bool IsDown() const { return down_; }
    bool IsSelected() const { return selected_; }
    SeatTime GetTime() const { return time_; }

    void SetDown(bool down) { down_ = down; }
    void SetSet(int set) { set_ = set; }
    void SetSeat(int seat) { seat_ = seat; }
    void SetOrder(int order) { order_ = order; }

private:
    int set_;        // seat group 0..2
    int seat_;       // seat in the group 0..4
    int order_;      // jump order; every seat interface sends 1
    bool down_;      // pressed (true) or released
    SeatTime time_;  // when the pass or box line that saw the change was taken
    bool selected_;  // every seat interface sends false
};

class HardwareReport : public wxEvent
{
public:
    explicit HardwareReport(int code);
    HardwareReport(const HardwareReport& other);
    HardwareReport(const HardwareReport& other, SeatEventPayloadOnly);
    ~HardwareReport() override = default;

    wxEvent* Clone() const override { return new HardwareReport(*this); }

    int GetCode() const { return code_; }

private:
    int code_;   // 2: box found and set up; 1: box lost or its thread stopped
};

wxDECLARE_EVENT(JumpReportEventType, JumpReport);
wxDECLARE_EVENT(HardwareReportEventType, HardwareReport);

// The handler that receives seat events (the room window); null for none.
void SetSeatEventTarget(wxEvtHandler* handler);
wxEvtHandler* GetSeatEventTarget();

// Queues a clone of the event on the registered handler, from any thread.
// Returns false (and the report is lost) when no handler is registered.
bool PostSeatEvent(const wxEvent& event);
