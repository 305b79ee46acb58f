/*
 * Plays the room station's sounds on one worker thread that starts on the first request. The
 * public functions hand each request to a single SoundWorker, which keeps at most one pending
 * request and raises an interrupt flag so that the sound now playing ends early. The worker takes
 * the request and a copy of the output settings under its mutex, plays without holding it, then
 * clears busy and notifies so WaitIdle can return. The kernel beep tries the PC speaker's input
 * device first and falls back to a built tone; wave files and that tone go to ALSA or to the test
 * sink.
 */
#include "RoomSounds.h"

#include "LogFile.h"
#include "ZvThread.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

constexpr int kBeepHz = 1000;
constexpr int kBeepMs = 500;
const char* const kBeepSound = "sounds/Beep.wav";

// A beep when kernelBeep is set, otherwise the wave file at path; Submit callers leave path empty
// for the beep.
struct SoundRequest
{
    bool kernelBeep = false;
    std::string path;
};

class SoundWorker
{
public:
    ~SoundWorker() { Stop(); }

    // Starts the thread on first use or after Stop, clearing quit_ first so Run does not return at
    // once. A request still pending is overwritten, so of several quick submissions only the last
    // one plays.
    void Submit(SoundRequest request)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!thread_.Joinable()) {
            quit_ = false;
            thread_.Start("room sounds", [this] { Run(); });
        }
        pending_ = std::move(request);
        // Cuts off the sound now playing (PlayPcm's loop or Pause); Run clears the flag when it
        // takes the next request.
        interrupt_ = true;
        cv_.notify_all();
    }

    // Drops what waits and interrupts what plays, so Run's wait sees quit_ and returns.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
            pending_.reset();
            interrupt_ = true;
            cv_.notify_all();
        }
        // Joined outside the lock, because Run must take m_ after the sound ends to reach the quit
        // check.
        thread_.Join();
    }

    // True once nothing plays and nothing waits; Run notifies cv_ after every sound, so this wakes
    // when the last one ends.
    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !busy_ && !pending_; });
    }

    void SetOutputs(const RoomSoundOutputs& outputs)
    {
        std::lock_guard<std::mutex> lock(m_);
        outputs_ = outputs;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // quit_ is checked before the request, so a stop wins over a request submitted just
            // before it.
            cv_.wait(lock, [this] { return quit_ || pending_.has_value(); });
            if (quit_)
                return;
            const SoundRequest request = std::move(*pending_);
            pending_.reset();
            interrupt_ = false;
            // busy_ is set in the same locked step that empties pending_, so WaitIdle never sees
            // both clear while a sound is starting.
            busy_ = true;
            // A copy, so a SetOutputs during playback changes only the next sound.
            const RoomSoundOutputs outputs = outputs_;
            // Unlocked while playing so that Submit and Stop can raise interrupt_ and notify.
            lock.unlock();
            if (request.kernelBeep)
                Beep(outputs);
            else
                PlayFile(outputs, request.path);
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    // Waits up to ms; false when a newer sound or the stop came first.
    bool Pause(int ms)
    {
        std::unique_lock<std::mutex> lock(m_);
        // wait_for answers true when interrupt_ was raised before the time ran out, so the
        // negation gives false on interruption and true after the full wait.
        return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupt_.load(); });
    }

    void PlayFile(const RoomSoundOutputs& outputs, const std::string& path)
    {
        zv::WavFormat format;
        std::vector<std::uint8_t> data;
        std::string why;
        // An unreadable file is logged with the reader's reason and nothing is played.
        if (!zv::ReadWavFile(path, format, data, &why)) {
            logWarning(ZV_HERE, "Sound %s: %s", path.c_str(), why.c_str());
            return;
        }
        if (!PlayPcm(outputs, format, data, &why))
            logWarning(ZV_HERE, "Sound %s: %s", path.c_str(), why.c_str());
    }

    void Beep(const RoomSoundOutputs& outputs)
    {
        // When the speaker device opens and takes the tone, it sounds for speakerBeepMs or until
        // interrupted and the beep is done. The sound-card tone is used only when the open or the
        // first write fails.
        const int fd = ::open(outputs.speakerDevice.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool sounded = SpeakerTone(fd, kBeepHz);
            if (sounded)
                Pause(outputs.speakerBeepMs);
            // Frequency 0 silences the speaker; sent even when the first write failed.
            SpeakerTone(fd, 0);
            ::close(fd);
            if (sounded)
                return;
        }
        std::string why;
        if (!PlayPcm(outputs, ToneFormat(), Tone(), &why))
            logWarning(ZV_HERE, "Beep: no PC speaker at %s and %s", outputs.speakerDevice.c_str(),
                       why.c_str());
    }

    static bool SpeakerTone(int fd, int hz)
    {
        // One EV_SND/SND_TONE event carrying the frequency; true only when the whole event was
        // written.
        input_event event{};
        event.type = EV_SND;
        event.code = SND_TONE;
        event.value = hz;
        return ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
    }

    static zv::WavFormat ToneFormat()
    {
        zv::WavFormat format;
        format.channels = 1;
        format.sampleRate = 22050;
        format.bitsPerSample = 16;
        return format;
    }

    // The kernel beep's sound for a machine without a PC speaker.
    static std::vector<std::uint8_t> Tone()
    {
        const zv::WavFormat format = ToneFormat();
        // 22050 * 500 / 1000 = 11025 frames, which is 22050 bytes of mono 16-bit samples.
        const int frames = static_cast<int>(format.sampleRate) * kBeepMs / 1000;
        std::vector<std::uint8_t> data;
        data.reserve(static_cast<std::size_t>(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            const double phase = 2.0 * M_PI * kBeepHz * i / format.sampleRate;
            // Amplitude 12000 of the 16-bit range; each sample goes out low byte first, matching
            // the S16_LE format PlayPcm picks for 16 bits.
            const auto sample = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(phase)));
            const auto bits = static_cast<std::uint16_t>(sample);
            data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            data.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
        return data;
    }

    // Plays in short pieces so that a newer sound or the stop cuts it off.
    bool PlayPcm(const RoomSoundOutputs& outputs, const zv::WavFormat& format,
                 const std::vector<std::uint8_t>& data, std::string* why)
    {
        // A set sink takes the whole sound at once, so interrupt_ cannot cut it off.
        if (outputs.pcmSink) {
            if (outputs.pcmSink(format, data))
                return true;
            *why = "sound device refused the sound";
            return false;
        }
        snd_pcm_t* pcm = nullptr;
        int rc = snd_pcm_open(&pcm, outputs.pcmDevice.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (rc < 0) {
            *why = "sound device " + outputs.pcmDevice + ": " + snd_strerror(rc);
            return false;
        }
        // 8 bits play as unsigned; any other width is played as signed 16-bit little-endian.
        const snd_pcm_format_t sampleFormat =
            format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // Lets ALSA resample (the 1) with 100000 microseconds, a tenth of a second, of latency.
        rc = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                                format.sampleRate, 1, 100000);
        if (rc < 0) {
            *why = "sound device " + outputs.pcmDevice + ": " + snd_strerror(rc);
            snd_pcm_close(pcm);
            return false;
        }
        const std::uint32_t frameBytes = format.BytesPerFrame();
        // sampleRate / 20 frames is 50 ms per write (1102 frames at 22050 Hz), so an interrupt is
        // heard within about one piece; max keeps it at least 1 for rates below 20.
        const snd_pcm_uframes_t piece = std::max<snd_pcm_uframes_t>(1, format.sampleRate / 20);
        // A trailing partial frame is not played.
        snd_pcm_uframes_t frames = data.size() / frameBytes;
        const std::uint8_t* p = data.data();
        while (frames > 0 && !interrupt_) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, std::min(frames, piece));
            if (n < 0) {
                // On an underrun or similar error ALSA tries to recover; if it does, the same
                // piece is written again.
                n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
                if (n < 0) {
                    *why = "sound device " + outputs.pcmDevice + ": " + snd_strerror(static_cast<int>(n));
                    snd_pcm_close(pcm);
                    return false;
                }
                continue;
            }
            p += static_cast<std::size_t>(n) * frameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(n);
        }
        // Dropping discards what ALSA still buffers so the cut is immediate; draining waits until
        // the last samples are heard.
        if (interrupt_)
            snd_pcm_drop(pcm);
        else
            snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        // An interrupted sound still counts as played.
        return true;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::optional<SoundRequest> pending_;
    bool quit_ = false;
    bool busy_ = false;
    // Atomic because PlayPcm reads it without the mutex.
    std::atomic<bool> interrupt_{false};
    RoomSoundOutputs outputs_;
    zv::WorkerThread thread_;
};

SoundWorker& Worker()
{
    // Built on the first call.
    static SoundWorker worker;
    return worker;
}

} // namespace

void PlayRoomSound(const wxString& path)
{
    // The wxString path is passed on as UTF-8.
    Worker().Submit({false, std::string(path.utf8_str())});
}

void RoomBeep(bool kernelBeep)
{
    if (kernelBeep)
        Worker().Submit({true, std::string()});
    else
        PlayRoomSound(kBeepSound);
}

void StopRoomSounds()
{
    Worker().Stop();
}

void SetRoomSoundOutputs(const RoomSoundOutputs& outputs)
{
    Worker().SetOutputs(outputs);
}

bool WaitRoomSoundsIdle(int timeoutMs)
{
    return Worker().WaitIdle(timeoutMs);
}
