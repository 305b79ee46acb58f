// Waiting in a test for something another thread makes true, instead of
// sleeping for a guessed time: the condition is polled until it holds.  The
// limit only keeps a broken test from hanging; no test proves anything by
// it, so it is generous enough for a loaded machine.
#pragma once

#include <chrono>
#include <thread>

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

} // namespace zv_test
