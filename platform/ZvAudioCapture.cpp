/*
 * Records sound into memory on a worker thread. AlsaCaptureSource loads the sound library on first
 * use, opens a non-blocking capture device and hands back whole frames as bytes.
 * AudioRecorder::Start opens the source, turns the maximum duration into a byte limit and launches
 * Run. Run appends chunks to samples_ under mutex_ until stop_ is set, the limit is reached or a
 * read fails. It then closes the source, records finished_ and error_, and wakes WaitUntilFull.
 * Stop joins the thread; Save writes a locked copy of the samples.
 */
#include "ZvAudioCapture.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <type_traits>

namespace zv {

namespace {

// The sound library is loaded when a recording first needs it, so the
// program (and every test binary that links the platform layer) runs on a
// machine without it; a recording there fails like a missing device.
struct AlsaLibrary
{
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_start) start = nullptr;
    decltype(&snd_pcm_wait) wait = nullptr;
    decltype(&snd_pcm_readi) readi = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_strerror) strerror = nullptr;
    bool ok = false;
};

// Resolves every symbol once under call_once. The && chain stops at the first missing symbol, so
// ok is true only when the library and all nine functions were found. Callers must check ok before
// calling any pointer.
const AlsaLibrary& Alsa()
{
    static AlsaLibrary lib;
    static std::once_flag once;
    std::call_once(once, [] {
        void* h = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return;
        auto load = [h](auto& fn, const char* name) {
            // The cast target is the field's own function-pointer type, deduced from the reference
            // fn.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
            return fn != nullptr;
        };
        lib.ok = load(lib.open, "snd_pcm_open") && load(lib.setParams, "snd_pcm_set_params") &&
                 load(lib.start, "snd_pcm_start") && load(lib.wait, "snd_pcm_wait") &&
                 load(lib.readi, "snd_pcm_readi") && load(lib.recover, "snd_pcm_recover") &&
                 load(lib.drop, "snd_pcm_drop") && load(lib.close, "snd_pcm_close") &&
                 load(lib.strerror, "snd_strerror");
    });
    return lib;
}

// Turns an ALSA return code into a positive errno, for example -16 becomes 16. A zero becomes EIO,
// so a failure can never read as success.
int positive(int alsaCode)
{
    int code = alsaCode < 0 ? -alsaCode : alsaCode;
    return code > 0 ? code : EIO;
}

class AlsaCaptureSource : public CaptureSource
{
public:
    explicit AlsaCaptureSource(std::string device) : device_(std::move(device)) {}
    ~AlsaCaptureSource() override { Close(); }

    int Open(const WavFormat& format, std::string& why) override
    {
        // Releases any handle from an earlier Open so reopening does not leak it.
        Close();
        const AlsaLibrary& alsa = Alsa();
        if (!alsa.ok) {
            why = "cannot open capture device " + device_ + ": the sound library libasound.so.2 is missing";
            return ENODEV;
        }
        int rc = alsa.open(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (rc < 0) {
            pcm_ = nullptr;
            why = "cannot open capture device " + device_ + ": " + alsa.strerror(rc);
            return positive(rc);
        }
        // Any sample size other than 8 bits is treated as signed 16-bit little-endian; 8-bit is
        // unsigned.
        snd_pcm_format_t pcmFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // 100 ms of latency is plenty for speech and keeps the read loop responsive.
        rc = alsa.setParams(pcm_, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                            format.sampleRate, 1, 100000);
        // A setParams failure skips start, and both failures share the error path below, which
        // closes the handle.
        if (rc >= 0)
            rc = alsa.start(pcm_);
        if (rc < 0) {
            why = "cannot set up capture device " + device_ + ": " + alsa.strerror(rc);
            Close();
            return positive(rc);
        }
        // Set only after setup succeeds; Read divides by it to count frames.
        frameBytes_ = format.BytesPerFrame();
        return 0;
    }

    long Read(std::uint8_t* buffer, std::size_t maxBytes) override
    {
        if (!pcm_)
            return -EBADF;
        const AlsaLibrary& alsa = Alsa();
        // Rounds down to whole frames. With 4-byte frames, maxBytes 10 gives 2 frames (8 bytes);
        // below one frame, nothing is read.
        snd_pcm_uframes_t frames = maxBytes / frameBytes_;
        if (frames == 0)
            return 0;
        // A 0 means the 100 ms wait timed out. Returning 0 lets the caller check its stop flag
        // again. A negative result is routed through the same error checks as readi.
        int w = alsa.wait(pcm_, 100);
        if (w == 0)
            return 0;
        snd_pcm_sframes_t n = w < 0 ? w : alsa.readi(pcm_, buffer, frames);
        // The device is non-blocking, so "no data yet" is not an error.
        if (n == -EAGAIN)
            return 0;
        // On overrun or suspend, the stream is recovered and restarted. If either step fails, the
        // code falls through and reports the error.
        if (n == -EPIPE || n == -ESTRPIPE) {
            // An overrun loses a moment of sound; the recording goes on.
            if (alsa.recover(pcm_, static_cast<int>(n), 1) == 0 && alsa.start(pcm_) >= 0)
                return 0;
        }
        if (n < 0)
            return -positive(static_cast<int>(n));
        return static_cast<long>(n) * static_cast<long>(frameBytes_);
    }

    void Close() override
    {
        if (pcm_) {
            const AlsaLibrary& alsa = Alsa();
            // Drop discards pending frames before the handle is closed; pcm_ is cleared so a later
            // Close does nothing.
            alsa.drop(pcm_);
            alsa.close(pcm_);
            pcm_ = nullptr;
        }
    }

private:
    std::string device_;
    snd_pcm_t* pcm_ = nullptr;
    std::size_t frameBytes_ = 2;
};

} // namespace

std::unique_ptr<CaptureSource> MakeAlsaCaptureSource(const std::string& device)
{
    return std::make_unique<AlsaCaptureSource>(device);
}

AudioRecorder::AudioRecorder(std::unique_ptr<CaptureSource> source, const WavFormat& format)
    : source_(std::move(source)), format_(format)
{
}

AudioRecorder::~AudioRecorder()
{
    Stop();
}

int AudioRecorder::Start(unsigned maxMilliseconds, std::string& why)
{
    // Ends and joins any earlier recording before the source is reopened.
    Stop();
    if (!source_) {
        why = "no capture source";
        return ENODEV;
    }
    if (!format_.IsValid()) {
        why = "unsupported capture format";
        return EINVAL;
    }
    int rc = source_->Open(format_, why);
    if (rc != 0) {
        source_->Close();
        // A source that reports failure with a non-positive code still yields a nonzero result.
        return rc > 0 ? rc : EIO;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
        finished_ = false;
        error_ = 0;
        // Computed in 64 bits so that rate × milliseconds cannot overflow. For example, 16000 Hz
        // and 5000 ms give 80000 frames, which is 160000 bytes with 2-byte frames.
        std::uint64_t frames = static_cast<std::uint64_t>(format_.sampleRate) * maxMilliseconds / 1000u;
        limitBytes_ = static_cast<std::size_t>(frames * format_.BytesPerFrame());
        // Room for a five-minute question up front; a longer maximum grows as it goes.
        samples_.reserve(std::min<std::size_t>(limitBytes_, 32u << 20));
    }
    // Cleared before the thread starts, so Run does not see the stop request left by the previous
    // Stop.
    stop_ = false;
    open_ = true;
    thread_ = std::thread([this] { Run(); });
    return 0;
}

void AudioRecorder::Run()
{
    // A tenth of a second per read keeps Stop prompt.
    std::size_t framesPerRead = std::max<std::size_t>(format_.sampleRate / 10u, 1u);
    // Holds a tenth of a second of frames, and at least one frame for rates below 10 Hz.
    std::vector<std::uint8_t> chunk(framesPerRead * format_.BytesPerFrame());
    int error = 0;
    for (;;) {
        std::size_t have;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the size is read under the lock. The blocking Read runs unlocked, so Save and
            // CapturedBytes are not held up.
            have = samples_.size();
        }
        if (stop_ || have >= limitBytes_)
            break;
        // The last read is capped to stay within the limit. With a limit of 160000, 158000 held
        // and a 3200-byte chunk, want is 2000.
        std::size_t want = std::min(chunk.size(), limitBytes_ - have);
        long n = source_->Read(chunk.data(), want);
        if (n < 0) {
            error = static_cast<int>(-n);
            break;
        }
        if (n > 0) {
            // Guards against a source that reports more bytes than it was asked for.
            std::size_t take = std::min(static_cast<std::size_t>(n), want);
            std::lock_guard<std::mutex> lock(mutex_);
            samples_.insert(samples_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    // Release the device as soon as the recording is over, not only when
    // the caller gets round to stopping it.
    source_->Close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the same lock the waiter uses, before notifying, so WaitUntilFull cannot miss
        // the change.
        finished_ = true;
        error_ = error;
    }
    finishedCv_.notify_all();
}

int AudioRecorder::Stop()
{
    if (!open_)
        return 0;
    // Run reads this atomic on every pass, so the join below waits at most about one Read.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    open_ = false;
    // Run has already closed the source; the ALSA Close does nothing on an already released
    // handle.
    source_->Close();
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

int AudioRecorder::Save(const std::string& path)
{
    std::vector<std::uint8_t> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock so writing the file does not stall the capture thread's appends.
        copy = samples_;
    }
    int error = 0;
    return WriteWavFile(path, format_, copy.data(), copy.size(), &error) ? 0 : error;
}

bool AudioRecorder::WaitUntilFull(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate returns true at once if capture already ended and guards against spurious
    // wakeups; the result is false on timeout.
    return finishedCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
}

std::size_t AudioRecorder::CapturedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
}

} // namespace zv
