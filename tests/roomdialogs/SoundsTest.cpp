// The room's sounds: the worker, the kernel beep and its stand-in tone, the
// logged failures and the generated sound files.
#include "RoomSounds.h"

#include "LogFile.h"
#include "ZvWavFile.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Tests of the room's sounds that redirect both outputs through SetRoomSoundOutputs: the PC
// speaker device becomes a temporary file that collects the kernel input_event records written to
// it, and the sound card becomes a sink lambda that stores each sample block in played. Each test
// starts a sound with RoomBeep or PlayRoomSound and waits for WaitRoomSoundsIdle. It then checks
// the speaker events, the captured samples or the log text. TearDown stops the sounds and puts
// back default outputs, so each test starts from a quiet worker.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives an empty string when ZV_RUNTIME_DIR is unset, which GeneratedSoundsArePlayableWaveFiles
// rejects before building any path from it.
std::string RuntimeDir()
{
    const char* dir = std::getenv("ZV_RUNTIME_DIR");
    return dir != nullptr ? dir : "";
}

class Sounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // The process id keeps parallel test runs from sharing one speaker file; removing it
        // leaves no speaker unless a test creates the file itself.
        speaker = ::testing::TempDir() + "zv-speaker-" + std::to_string(getpid());
        std::remove(speaker.c_str());
    }
    void TearDown() override
    {
        // Stopping first ensures no sound still in progress calls the sink after the outputs are
        // reset, since that sink writes into this fixture.
        StopRoomSounds();
        SetRoomSoundOutputs(RoomSoundOutputs{});
        std::remove(speaker.c_str());
    }

    // Samples that reached the sound card stand-in.
    struct Played { zv::WavFormat format; std::vector<std::uint8_t> data; };
    RoomSoundOutputs Catching(bool deviceWorks = true)
    {
        RoomSoundOutputs out;
        out.speakerDevice = speaker;
        // The lock guards played because the sink is called by the sound worker while the test
        // thread may read it; deviceWorks is returned as the sink's result.
        out.pcmSink = [this, deviceWorks](const zv::WavFormat& f, const std::vector<std::uint8_t>& d) {
            std::lock_guard<std::mutex> lock(m);
            played.push_back({f, d});
            return deviceWorks;
        };
        return out;
    }
    std::string LogText() const { return ReadAll(theLog->currentPath()); }

    std::string speaker;
    std::mutex m;
    std::vector<Played> played;
};

std::vector<input_event> SpeakerEvents(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    // The division drops a trailing partial record; a missing or empty file gives no events.
    std::vector<input_event> events(bytes.size() / sizeof(input_event));
    std::memcpy(events.data(), bytes.data(), events.size() * sizeof(input_event));
    return events;
}

TEST_F(Sounds, KernelBeepSoundsThePcSpeakerAtOneKilohertzForHalfASecond)
{
    std::ofstream(speaker).flush();   // stands in for the speaker's input device
    SetRoomSoundOutputs(Catching());
    const auto start = std::chrono::steady_clock::now();
    RoomBeep(true);
    ASSERT_TRUE(WaitRoomSoundsIdle(30000));
    const auto took = std::chrono::steady_clock::now() - start;

    const auto events = SpeakerEvents(speaker);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EV_SND);
    EXPECT_EQ(events[0].code, SND_TONE);
    EXPECT_EQ(events[0].value, 1000);
    EXPECT_EQ(events[1].value, 0) << "the tone is switched off";
    // A 500 ms beep measured against 450 ms leaves 50 ms for timer slack.
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_TRUE(played.empty()) << "the sound card stays quiet when the speaker beeps";
}

TEST_F(Sounds, StopEndsABeepAtOnceAndSwitchesTheToneOff)
{
    // A beep of ten minutes: only the stop can end it.
    std::ofstream(speaker).flush();
    RoomSoundOutputs outputs = Catching();
    outputs.speakerBeepMs = 600000;
    SetRoomSoundOutputs(outputs);
    RoomBeep(true);
    // Waiting for the tone-on event makes the stop land while the beep is sounding.
    ASSERT_TRUE(zv_test::WaitUntil([&] { return SpeakerEvents(speaker).size() == 1; }));
    {
        zv_test::HangGuard guard("the stop of a sounding beep");
        StopRoomSounds();
    }
    const auto events = SpeakerEvents(speaker);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, 1000);
    EXPECT_EQ(events[1].value, 0) << "the tone is switched off";
}

TEST_F(Sounds, WithoutPcSpeakerTheBeepIsAHalfSecondKilohertzTone)
{
    SetRoomSoundOutputs(Catching());
    RoomBeep(true);
    ASSERT_TRUE(WaitRoomSoundsIdle(30000));
    ASSERT_EQ(played.size(), 1u);
    const Played& p = played[0];
    ASSERT_EQ(p.format.bitsPerSample, 16);
    ASSERT_EQ(p.format.channels, 1);
    // Samples are 16-bit mono, so two bytes make a frame; half a second at 44100 Hz is 22050
    // frames.
    const size_t frames = p.data.size() / 2;
    EXPECT_EQ(frames, p.format.sampleRate / 2u);
    // A 1000 Hz sine crosses zero upwards 1000 times a second.
    int upward = 0;
    for (size_t i = 1; i < frames; ++i) {
        // Each sample is assembled little-endian, low byte first.
        const auto a = static_cast<std::int16_t>(p.data[2 * i - 2] | (p.data[2 * i - 1] << 8));
        const auto b = static_cast<std::int16_t>(p.data[2 * i] | (p.data[2 * i + 1] << 8));
        upward += a < 0 && b >= 0;
    }
    // A 1000 Hz tone over 0.5 s crosses upward 500 times; the slack of 2 covers where the sine
    // starts and stops.
    EXPECT_NEAR(upward, 500, 2);
}

TEST_F(Sounds, NeitherSpeakerNorSoundCardIsLogged)
{
    RoomSoundOutputs out;
    out.speakerDevice = speaker;
    // With no pcmSink set and a device name that does not exist, neither output can play.
    out.pcmDevice = "zv_no_such_device";
    SetRoomSoundOutputs(out);
    RoomBeep(true);
    ASSERT_TRUE(WaitRoomSoundsIdle(30000));
    EXPECT_NE(LogText().find("Beep: no PC speaker at " + speaker), std::string::npos) << LogText();
}

TEST_F(Sounds, BeepWithoutKernelBeepPlaysTheBeepSoundAndAMissingFileIsLogged)
{
    SetRoomSoundOutputs(Catching());
    RoomBeep(false);   // the test's folder has no sounds
    ASSERT_TRUE(WaitRoomSoundsIdle(30000));
    EXPECT_TRUE(played.empty());
    EXPECT_NE(LogText().find("Sound sounds/Beep.wav:"), std::string::npos) << LogText();
}

TEST_F(Sounds, GeneratedSoundsArePlayableWaveFiles)
{
    ASSERT_FALSE(RuntimeDir().empty());
    SetRoomSoundOutputs(Catching());
    for (const char* name : {"Beep.wav", "Beepone.wav", "Knock.wav", "what a sound.wav", "what a jump.wav"}) {
        const std::string path = RuntimeDir() + "/sounds/" + name;
        zv::WavFormat format;
        std::vector<std::uint8_t> data;
        std::string why;
        ASSERT_TRUE(zv::ReadWavFile(path, format, data, &why)) << name << ": " << why;
        // More than a twentieth of a second of audio, for example over 4410 bytes at 88200 bytes
        // per second.
        EXPECT_GT(data.size(), format.BytesPerSecond() / 20) << name;
        // Cleared for each file so that played[0] belongs to the file just played.
        played.clear();
        PlayRoomSound(path);
        ASSERT_TRUE(WaitRoomSoundsIdle(30000));
        ASSERT_EQ(played.size(), 1u) << name;
        EXPECT_EQ(played[0].data, data) << name;
    }
}

} // namespace
