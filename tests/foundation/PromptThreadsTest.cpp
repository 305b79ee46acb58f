// Which thread reaches the installed prompt: a prompt that shows windows
// only the thread that installed it, a prompt without windows (a test's
// recording prompt) every thread.  This binary never starts the toolkit,
// so the toolkit's own idea of the main thread would answer yes on every
// thread here: the rule must not depend on it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "Prompt.h"

namespace {

class Recording : public Prompt
{
public:
    explicit Recording(bool windows) : windows(windows) {}

    bool ShowsWindows() const override { return windows; }
    int Message(const wxString&, const wxString&, long) override
    {
        ++asked;
        return wxYES;
    }

    const bool windows;
    std::atomic<int> asked{0};
};

void OnAnotherThread(const std::function<void()>& work)
{
    std::thread(work).join();
}

TEST(PromptThreads, OnlyTheInstallingThreadReachesAPromptWithWindows)
{
    struct Case {
        const char* what;
        bool windows;
        bool installedElsewhere; // installed on another thread than this one
        bool askedElsewhere; // asked on another thread than this one
        bool reached;
    } cases[] = {
        {"windows, installed and asked here", true, false, false, true},
        {"windows, installed here, asked on a worker", true, false, true, false},
        {"windows, installed on a worker, asked here", true, true, false, false},
        {"windows, installed and asked on the same worker", true, true, true, true},
        {"no windows, asked on a worker", false, false, true, true},
        {"no windows, installed on a worker, asked here", false, true, false, true},
    };
    for (const Case& c : cases) {
        Recording prompt(c.windows);
        int answer = 0;
        auto ask = [&] { answer = ThePrompt().Message("Do you really want to exit?", "Quit?", wxYES_NO); };
        if (c.installedElsewhere && c.askedElsewhere) {
            OnAnotherThread([&] {
                SetPrompt(&prompt);
                ask();
            });
        } else {
            if (c.installedElsewhere)
                OnAnotherThread([&] { SetPrompt(&prompt); });
            else
                SetPrompt(&prompt);
            if (c.askedElsewhere)
                OnAnotherThread(ask);
            else
                ask();
        }
        SetPrompt(nullptr);
        EXPECT_EQ(prompt.asked.load(), c.reached ? 1 : 0) << c.what;
        EXPECT_EQ(answer, c.reached ? wxYES : wxNO) << c.what;
    }
}

} // namespace
