// Waiting in a test for something another thread makes true, instead of
// sleeping for a guessed time: the condition is polled until it holds.  The
// limit only keeps a broken test from hanging; no test proves anything by
// it, so it is generous enough for a loaded machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zv_test {

template <typename Condition>
bool WaitUntil(Condition condition, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends a test whose call does not return.  A test that checks that a call
// comes back without waiting for something long (a minute's sleep, a peer
// that holds its line for a quarter of an hour) makes that wait far longer
// than limitMs and makes the call inside a guard's lifetime: when the call
// is still running after limitMs the process ends with a message naming
// it, because nothing after a call that never returns can run.  The limit
// says nothing about speed; it is generous enough for a loaded machine.
class HangGuard
{
public:
    explicit HangGuard(std::string what, int limitMs = 60000)
        : what_(std::move(what)), watchdog_([this, limitMs] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return finished_; })) {
                  std::fprintf(stderr, "Hung: %s did not return within %d ms\n", what_.c_str(), limitMs);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

} // namespace zv_test
