// The alert sounds the server plays when a quiz room asks for help.  The
// servlets hand over an alert and go on at once; a test hands the servlet a
// recorder instead, so no sound card is needed to check what was played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AlertSounds
{
public:
    virtual ~AlertSounds() = default;
    // Hands over one alert: the wave files at paths (relative to the working
    // folder), to be played one after the other.  Returns without waiting
    // for them.
    virtual void PlayAlert(const std::vector<std::string>& paths) = 0;
};

// Plays the alerts handed to it on a thread of its own, each sound to its
// end before the next, so the sounds of an alert are heard in turn and never
// on top of each other, and PlayAlert never waits for the sound card.
//
// At most one alert waits to start.  An alert handed over while another
// still waits adds nothing (the waiting one already follows the help message
// that brought it) and is counted in one log line a minute at most, so a
// flood of help messages costs neither memory nor an hour of beeping.  The
// sounds waiting therefore never exceed one alert's.
//
// The thread starts with the first alert and belongs to this object: Stop
// (or the destructor) drops the waiting alert, lets the sound playing end
// and joins the thread.
class SerialAlertSounds : public AlertSounds
{
public:
    // play: plays one wave file to its end (the platform's playback).
    using Player = std::function<void(const std::string& path)>;
    explicit SerialAlertSounds(Player play);
    ~SerialAlertSounds() override;
    SerialAlertSounds(const SerialAlertSounds&) = delete;
    SerialAlertSounds& operator=(const SerialAlertSounds&) = delete;

    void PlayAlert(const std::vector<std::string>& paths) override;
    // Ends the playing thread as described above; later alerts are
    // dropped.  Any thread but the player's own.
    void Stop();

private:
    void Run();

    const Player play_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::string> waiting_;   // the alert waiting to start; empty when none
    bool stopping_ = false;
    std::thread thread_;                 // not started until the first alert
    int droppedSinceReport_ = 0;
    std::int64_t lastReport_ = INT64_MIN / 2;   // zv::NowSeconds() of the last drop line
};

// The process-wide player: a SerialAlertSounds on the platform's wave
// playback.  A sound that cannot be played is skipped (a server without a
// sound card still serves help requests).
AlertSounds& SystemAlertSounds();
// Ends the process-wide player's thread; part of the shutdown sequence,
// after the HTTP server has stopped.
void StopSystemAlertSounds();
