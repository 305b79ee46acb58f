// Shared pieces of the seat tests: a handler that records posted seat
// events, a clock that runs with the system clock from a movable offset,
// a settings file in the test's own folder, and a look at the log.
#pragma once

#include "SeatEvents.h"
#include "ZvClock.h"

#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Config;

// Stands in for the room window: takes every queued event.
class EventRecorder : public wxEvtHandler
{
public:
    EventRecorder() { SetSeatEventTarget(this); }
    ~EventRecorder() override { SetSeatEventTarget(nullptr); }

    void QueueEvent(wxEvent* event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.emplace_back(event);
        cv_.notify_all();
    }

    std::vector<JumpReport> Jumps() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<JumpReport> out;
        for (auto& e : events_)
            if (e->GetEventType() == JumpReportEventType)
                out.push_back(*static_cast<JumpReport*>(e.get()));
        return out;
    }

    std::vector<int> HardwareCodes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> out;
        for (auto& e : events_)
            if (e->GetEventType() == HardwareReportEventType)
                out.push_back(static_cast<HardwareReport*>(e.get())->GetCode());
        return out;
    }

    std::size_t JumpCount() const { return Jumps().size(); }

    // Waits (at most timeoutMs) until the condition holds.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<wxEvent>> events_;
};

// The system clock plus an offset that tests move forward.
class OffsetClock : public zv::Clock
{
public:
    std::chrono::system_clock::time_point Now() const override
    {
        return std::chrono::system_clock::now() + std::chrono::seconds(offset_.load());
    }
    void Advance(int seconds) { offset_ += seconds; }

private:
    std::atomic<long> offset_{0};
};

// A settings file with the given lines in the test's working folder, loaded
// as the process's settings table.
std::unique_ptr<Config> MakeSettings(const std::vector<std::string>& lines, const std::string& name = "seats.ini");

// The text of the current log file.
std::string LogText();

// A fresh folder under the working folder.
std::string FreshFolder(const std::string& name);
