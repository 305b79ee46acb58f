// AudioCapture: recording sound from a capture device into memory.
//
// A CaptureSource is the device seam: the ALSA source reads a sound card,
// tests plug in a source that makes up its samples.  An AudioRecorder owns
// one source while a recording is open, pulls samples from it on its own
// thread, stops by itself once it holds its maximum length (keeping what it
// has), and saves the samples as a wave file.
//
// Error codes returned here are positive (errno values, or the negated ALSA
// code), so they can never be mistaken for 0 (success) or -1 (nothing open).
#pragma once

#include "ZvWavFile.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv {

class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    // Opens the device for the given format.  Returns 0 or an error code and
    // a description in `why`.
    virtual int Open(const WavFormat& format, std::string& why) = 0;

    // Waits at most about 100 ms for samples and copies up to maxBytes of
    // whole frames into buffer.  Returns the number of bytes copied (0 when
    // nothing arrived in time) or a negative error code (negated).
    virtual long Read(std::uint8_t* buffer, std::size_t maxBytes) = 0;

    // Stops capturing and releases the device.  Safe to call twice.
    virtual void Close() = 0;
};

// The ALSA capture device of that name ("default" is the system's choice).
std::unique_ptr<CaptureSource> MakeAlsaCaptureSource(const std::string& device = "default");

class AudioRecorder
{
public:
    explicit AudioRecorder(std::unique_ptr<CaptureSource> source,
                           const WavFormat& format = WavFormat());
    ~AudioRecorder();   // stops the capture thread and closes the source

    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens the source and starts capturing on a thread of its own, up to
    // maxMilliseconds of sound.  Returns 0 or an error code (the source is
    // closed again after a failure).
    int Start(unsigned maxMilliseconds, std::string& why);

    // Stops capturing (at once if it is still running) and closes the
    // source.  Returns 0, or the error code that ended the capture early
    // when the device failed; the samples up to the failure are kept.
    int Stop();

    // Writes the samples captured so far as a wave file.  0 or an errno value.
    int Save(const std::string& path);

    // Waits until the capture thread has ended by itself (maximum length or
    // device failure), at most timeoutMs.  True when it has ended.
    bool WaitUntilFull(unsigned timeoutMs);

    std::size_t CapturedBytes() const;
    const WavFormat& Format() const { return format_; }

private:
    void Run();

    std::unique_ptr<CaptureSource> source_;
    WavFormat format_;
    std::size_t limitBytes_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;          // guards samples_, finished_, error_
    std::condition_variable finishedCv_;
    std::vector<std::uint8_t> samples_;
    bool finished_ = false;
    int error_ = 0;
    bool open_ = false;
};

} // namespace zv
