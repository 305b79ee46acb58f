/*
 * Plays a PCM wave file through ALSA and returns only once it has been heard to the end. The file
 * is read whole, the device is set to its sample format, channels and rate, and then all frames
 * are written and drained.
 */
#include "ZvWavPlayback.h"

#include "ZvWavFile.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

namespace zv {

PlayResult PlayWavFile(const std::string& path, std::string* why, const std::string& device)
{
    WavFormat format;
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadWavFile(path, format, data, &reason)) {
        if (why)
            *why = path + ": " + reason;
        return PlayResult::FileUnusable;
    }

    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        if (why)
            *why = "sound device " + device + ": " + snd_strerror(rc);
        return PlayResult::DeviceFailed;
    }
    snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    rc = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                            format.sampleRate, 1, 500000);
    if (rc < 0) {
        if (why)
            *why = "sound device " + device + ": " + snd_strerror(rc);
        snd_pcm_close(pcm);
        return PlayResult::DeviceFailed;
    }

    const std::uint32_t frameBytes = format.BytesPerFrame();
    snd_pcm_uframes_t frames = data.size() / frameBytes;
    const std::uint8_t* p = data.data();
    while (frames > 0) {
        // writei may take fewer frames than offered, so the pointer and count advance by what it
        // took.
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, frames);
        if (n < 0) {
            // Recovers silently from an underrun or suspend and retries the same frames. A failed
            // recovery closes the device and ends playback.
            n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (n < 0) {
                if (why)
                    *why = "sound device " + device + ": " + snd_strerror(static_cast<int>(n));
                snd_pcm_close(pcm);
                return PlayResult::DeviceFailed;
            }
            continue;
        }
        p += static_cast<std::size_t>(n) * frameBytes;
        frames -= static_cast<snd_pcm_uframes_t>(n);
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return PlayResult::Played;
}

} // namespace zv
