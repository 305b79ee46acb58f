// The alert sounds the server plays when a quiz room asks for help.  The
// servlets start a sound and go on at once; a test hands the servlet a
// recorder instead, so no sound card is needed to check what was played.
#pragma once

#include <string>

class AlertSounds
{
public:
    virtual ~AlertSounds() = default;
    // Starts playing the wave file at path (relative to the working folder)
    // and returns without waiting for it to end.
    virtual void Play(const std::string& path) = 0;
};

// The process-wide player: each sound on a thread of its own through the
// platform's wave playback.  A sound that cannot be played is skipped
// silently (a server without a sound card still serves help requests).
AlertSounds& SystemAlertSounds();
