// A capture device that makes up its samples, for the recorder tests.
//
// It delivers `quota` bytes of a known pattern (byte i is PatternByte(i)) as
// fast as it is asked, then behaves like a quiet microphone: each read
// waits a moment and returns nothing.  It can refuse to open, or fail after
// a number of bytes.  The state is shared so the test keeps seeing it after
// the source has been handed to a recorder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "ZvAudioCapture.h"

namespace zvtest {

inline std::uint8_t PatternByte(std::size_t i)
{
    return static_cast<std::uint8_t>((i * 31 + i / 251) & 0xff);
}

struct FakeCaptureState
{
    int openError = 0;                                         // Open's answer
    std::size_t quota = std::numeric_limits<std::size_t>::max(); // bytes before going quiet
    std::size_t failAfter = std::numeric_limits<std::size_t>::max();
    int failCode = 5;                                          // EIO

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t delivered = 0;
    bool drained = false;     // a read came after the quota was delivered
    int opens = 0;
    int closes = 0;
    bool open = false;

    // Waits (bounded) until every byte of the quota has been taken by the recorder.
    bool WaitDrained(int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return drained; });
    }
};

class FakeCaptureSource : public zv::CaptureSource
{
public:
    explicit FakeCaptureSource(std::shared_ptr<FakeCaptureState> state) : state(std::move(state)) {}

    int Open(const zv::WavFormat&, std::string& why) override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->opens;
        if (state->openError) {
            why = "fake device refuses to open";
            return state->openError;
        }
        state->open = true;
        return 0;
    }

    long Read(std::uint8_t* buffer, std::size_t maxBytes) override
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->delivered >= state->failAfter)
            return -state->failCode;
        std::size_t limit = std::min(state->quota, state->failAfter);
        if (state->delivered >= limit) {
            state->drained = true;
            state->changed.notify_all();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        }
        std::size_t n = std::min(maxBytes, limit - state->delivered);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = PatternByte(state->delivered + i);
        state->delivered += n;
        return static_cast<long>(n);
    }

    void Close() override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->open)
            ++state->closes;
        state->open = false;
    }

private:
    std::shared_ptr<FakeCaptureState> state;
};

inline std::vector<std::uint8_t> Pattern(std::size_t bytes, std::size_t from = 0)
{
    std::vector<std::uint8_t> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        v[i] = PatternByte(from + i);
    return v;
}

} // namespace zvtest
