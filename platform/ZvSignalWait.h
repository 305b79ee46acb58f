// Waits on a thread of its own for one of a set of signals that every
// thread keeps blocked (the stop signals), and hands the first one that
// arrives to a callback on that thread.  The waiter belongs to this object:
// Stop wakes and joins it whether or not a signal came.
#pragma once

#include <csignal>
#include <functional>

#include "ZvThread.h"

namespace zv {

class SignalWaiter
{
public:
    // signals must be blocked in every thread of the process before this
    // starts, or one of them may end the process instead of reaching here.
    // onSignal runs once at most, on the waiter's thread.
    SignalWaiter(const sigset_t& signals, std::function<void(int signalNumber)> onSignal);
    ~SignalWaiter();   // Stop
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;

    // False when the waiter could not be set up (nothing waits then).
    bool Started() const { return thread_.Joinable(); }
    // Wakes the waiter and joins it; a signal that arrives afterwards stays
    // pending.  Any thread but the waiter's own (from onSignal it returns at
    // once and the waiter ends after the callback).
    void Stop();

private:
    int signalFd_ = -1;
    int wakeFd_ = -1;
    WorkerThread thread_;
};

} // namespace zv
