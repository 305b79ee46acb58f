#include "Prompt.h"

#include <atomic>

namespace {
Prompt silentPrompt;
std::atomic<Prompt*> currentPrompt{&silentPrompt};
std::atomic<bool> progressShowing{false};
}

Prompt& ThePrompt()
{
    return *currentPrompt.load();
}

void SetPrompt(Prompt* prompt)
{
    currentPrompt.store(prompt ? prompt : &silentPrompt);
}

bool ProgressWindowShowing()
{
    return progressShowing.load();
}

void SetProgressWindowShowing(bool showing)
{
    progressShowing.store(showing);
}
