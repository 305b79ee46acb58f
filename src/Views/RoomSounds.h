// The room station's sounds: wave files from the working folder's "sounds"
// folder and the beep.  Playing blocks, so every sound plays on one worker
// thread; a new sound stops the one still playing.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZvWavFile.h"

// Plays a wave file (a path relative to the working folder) without
// waiting; a file that cannot be played is logged.
void PlayRoomSound(const wxString& path);

// The room's beep: with kernelBeep the PC speaker's 1000 Hz for 500 ms (a
// 1000 Hz, 500 ms tone on the sound card when the machine has no PC
// speaker; logged when it has neither), otherwise "sounds/Beep.wav".
void RoomBeep(bool kernelBeep);

// Stops the sound playing, drops what waits and ends the worker (shutdown).
// A later sound starts a new worker.
void StopRoomSounds();

// Where the sounds go.  Tests point them at files of their own or catch
// the samples in pcmSink instead of a sound card.
struct RoomSoundOutputs
{
    std::string speakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";
    std::string pcmDevice = "default";
    // How long the PC speaker's beep sounds (a test makes it long enough
    // that only a stop can end it).
    int speakerBeepMs = 500;
    // When set, takes every sound's samples instead of the sound card;
    // answers false for a failed device.
    std::function<bool(const zv::WavFormat&, const std::vector<std::uint8_t>&)> pcmSink;
};
void SetRoomSoundOutputs(const RoomSoundOutputs& outputs);

// Waits until nothing plays or waits to play; false on time-out.
bool WaitRoomSoundsIdle(int timeoutMs);
