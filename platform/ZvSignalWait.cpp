/*
 * Runs a dedicated thread that sleeps on a signalfd for the given signal set and on an eventfd
 * used only to wake it for shutdown. The first signal that arrives is passed to the callback on
 * that thread, and the thread then ends, so the callback fires at most once. Stop writes to the
 * eventfd and joins; the destructor closes both descriptors only after that join.
 */
#include "ZvSignalWait.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zv {

SignalWaiter::SignalWaiter(const sigset_t& signals, std::function<void(int signalNumber)> onSignal)
{
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // If either descriptor fails, no thread starts, which is what Started reports.
    if (signalFd_ < 0 || wakeFd_ < 0)
        return;
    thread_.Start("zv-signals", [this, onSignal = std::move(onSignal)] {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The wake descriptor is checked first, so a Stop wins over a signal that arrives at
            // the same time.
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents == 0)
                continue;
            signalfd_siginfo info{};
            const ssize_t n = read(signalFd_, &info, sizeof info);
            if (n == static_cast<ssize_t>(sizeof info)) {
                onSignal(static_cast<int>(info.ssi_signo));
                return;
            }
            // The signalfd is non-blocking, so a wake-up that finds nothing to read loops back to
            // poll.
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    });
}

SignalWaiter::~SignalWaiter()
{
    Stop();
    // The descriptors are closed only after Stop has joined the thread that polls them.
    if (signalFd_ >= 0)
        close(signalFd_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void SignalWaiter::Stop()
{
    if (wakeFd_ >= 0) {
        // An eventfd stays readable while its counter is non-zero, so the wake is seen even if the
        // thread has not reached poll yet.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }
    thread_.Join();
}

} // namespace zv
