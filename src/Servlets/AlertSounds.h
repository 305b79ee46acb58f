// The alert sounds the server plays when a quiz room asks for help.  The
// servlets start a sound and go on at once; a test hands the servlet a
// recorder instead, so no sound card is needed to check what was played.
#pragma once

#include <functional>
#include <memory>
#include <string>

class AlertSounds
{
public:
    virtual ~AlertSounds() = default;
    // Starts playing the wave file at path (relative to the working folder)
    // and returns without waiting for it to end.
    virtual void Play(const std::string& path) = 0;
};

// Plays the sounds handed to it one after the other, in the order given, on
// a thread of its own: the alerts of one help request are heard in turn,
// never on top of each other, and Play never waits for the sound card.
class SerialAlertSounds : public AlertSounds
{
public:
    // play: plays one wave file to its end (the platform's playback).
    using Player = std::function<void(const std::string& path)>;
    explicit SerialAlertSounds(Player play);
    void Play(const std::string& path) override;

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

// The process-wide player: a SerialAlertSounds on the platform's wave
// playback.  A sound that cannot be played is skipped silently (a server
// without a sound card still serves help requests).
AlertSounds& SystemAlertSounds();
