#include <gtest/gtest.h>

#include "FakeCaptureSource.h"
#include "TestSupport.h"
#include "ZvAudioCapture.h"

using zvtest::FakeCaptureSource;
using zvtest::FakeCaptureState;

namespace {

std::vector<std::uint8_t> ReadSamples(const std::string& path)
{
    zv::WavFormat format;
    std::vector<std::uint8_t> data;
    std::string why;
    EXPECT_TRUE(zv::ReadWavFile(path, format, data, &why)) << why;
    return data;
}

} // namespace

// The recording ends by itself at its maximum length and keeps exactly that
// much sound, also when the device would go on delivering.
TEST(AudioRecorder, StopsAtMaximumLengthAndKeepsWhatItHas)
{
    struct Case { unsigned maxMs; std::size_t expectedBytes; };
    const Case cases[] = {
        {250, 5512 * 2},     // 22050 Hz, 16-bit mono: 5512.5 frames, whole frames only
        {1000, 22050 * 2},
        {0, 0},
    };
    std::string dir = zvtest::MakeTempFolder("recorder-max");
    for (const Case& c : cases) {
        auto state = std::make_shared<FakeCaptureState>();
        zv::AudioRecorder recorder(std::make_unique<FakeCaptureSource>(state));
        std::string why;
        ASSERT_EQ(recorder.Start(c.maxMs, why), 0) << why;
        ASSERT_TRUE(recorder.WaitUntilFull(5000)) << c.maxMs;
        {
            // The device is released as soon as the maximum is reached.
            std::lock_guard<std::mutex> lock(state->mutex);
            EXPECT_FALSE(state->open);
        }
        EXPECT_EQ(recorder.Stop(), 0);
        std::string path = dir + "/max" + std::to_string(c.maxMs) + ".wav";
        ASSERT_EQ(recorder.Save(path), 0);
        EXPECT_EQ(ReadSamples(path), zvtest::Pattern(c.expectedBytes)) << c.maxMs;
    }
}

TEST(AudioRecorder, StopBeforeMaximumKeepsEverySampleInOrder)
{
    auto state = std::make_shared<FakeCaptureState>();
    state->quota = 30001 * 2;   // not a multiple of the recorder's read size
    zv::AudioRecorder recorder(std::make_unique<FakeCaptureSource>(state));
    std::string why;
    ASSERT_EQ(recorder.Start(300000, why), 0);
    ASSERT_TRUE(state->WaitDrained());
    EXPECT_FALSE(recorder.WaitUntilFull(0));
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_EQ(state->closes, 1);
    std::string path = zvtest::MakeTempFolder("recorder-stop") + "/q.wav";
    ASSERT_EQ(recorder.Save(path), 0);
    EXPECT_EQ(ReadSamples(path), zvtest::Pattern(30001 * 2));
}

TEST(AudioRecorder, DeviceFailureKeepsTheSoundBeforeIt)
{
    auto state = std::make_shared<FakeCaptureState>();
    state->failAfter = 4410 * 3;
    state->failCode = 32;
    zv::AudioRecorder recorder(std::make_unique<FakeCaptureSource>(state));
    std::string why;
    ASSERT_EQ(recorder.Start(300000, why), 0);
    ASSERT_TRUE(recorder.WaitUntilFull(5000));
    EXPECT_EQ(recorder.Stop(), 32);
    std::string path = zvtest::MakeTempFolder("recorder-fail") + "/q.wav";
    ASSERT_EQ(recorder.Save(path), 0);
    EXPECT_EQ(ReadSamples(path), zvtest::Pattern(4410 * 3));
}

TEST(AudioRecorder, RefusedOpenIsReportedAndClosesNothingOpen)
{
    auto state = std::make_shared<FakeCaptureState>();
    state->openError = 19;
    zv::AudioRecorder recorder(std::make_unique<FakeCaptureSource>(state));
    std::string why;
    EXPECT_EQ(recorder.Start(1000, why), 19);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(recorder.WaitUntilFull(0));
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_EQ(recorder.CapturedBytes(), 0u);
}

// On a machine without that sound card (any machine for this name) the ALSA
// source fails to open with a positive code and a reason.
TEST(AudioRecorder, AlsaWithoutTheDeviceFailsCleanly)
{
    zv::AudioRecorder recorder(zv::MakeAlsaCaptureSource("hw:CARD=ZvNoSuchCard,DEV=0"));
    std::string why;
    int rc = recorder.Start(1000, why);
    EXPECT_GT(rc, 0);
    EXPECT_NE(why.find("ZvNoSuchCard"), std::string::npos) << why;
    EXPECT_EQ(recorder.Stop(), 0);
}
