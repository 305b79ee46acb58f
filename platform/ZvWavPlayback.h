// Synchronous playback of a wave file on the sound card (ALSA).  The call
// returns when the sound has been played to the end.
#pragma once

#include <string>

namespace zv {

enum class PlayResult {
    Played,        // played to the end
    FileUnusable,  // missing, unreadable or not a PCM wave file
    DeviceFailed,  // no sound card, or the device refused the format
};

// device: an ALSA device name ("default" is the system's choice).  On a
// failure *why (when given) says what went wrong.
PlayResult PlayWavFile(const std::string& path, std::string* why = nullptr,
                       const std::string& device = "default");

} // namespace zv
