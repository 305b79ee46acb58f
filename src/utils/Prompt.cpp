#include "Prompt.h"

#include <atomic>

namespace {
Prompt silentPrompt;
std::atomic<Prompt*> currentPrompt{&silentPrompt};
}

Prompt& ThePrompt()
{
    return *currentPrompt.load();
}

void SetPrompt(Prompt* prompt)
{
    currentPrompt.store(prompt ? prompt : &silentPrompt);
}
