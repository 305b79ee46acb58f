/*
 * Tests QuestionRecorder, which captures sound from a CaptureSource and writes it as rcds/Q<n>.wav
 * in the data folder when recording stops; GetRecordingDevice reads -1 whenever nothing is open.
 * The fixture gives the recorder a factory that builds a FakeCaptureSource over shared state. A
 * test can therefore set quotas and failures, wait until the fake has delivered everything, then
 * stop and compare the file's samples with the known byte pattern. Return codes, the device id and
 * the log are checked for several cases: no source, a refused open, a failure midway and an
 * unwritable folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Database.h"
#include "FakeCaptureSource.h"
#include "QuestionRecording.h"
#include "TestSupport.h"

using zvtest::FakeCaptureSource;
using zvtest::FakeCaptureState;

namespace fs = std::filesystem;

namespace {

// A recorder on a fake device in a data folder of its own; the question
// number is whatever the test sets.
struct RecorderFixture : ::testing::Test
{
    // Declared before recorder and read by the factory only when a recording starts, so replacing
    // it in RecordBytes gives the next recording a fresh fake.
    std::shared_ptr<FakeCaptureState> state = std::make_shared<FakeCaptureState>();
    int question = 7;
    std::string folder;
    // The three lambdas read the fixture's members at call time, so tests may change question and
    // folder after construction; folder is set in SetUp.
    QuestionRecorder recorder{[this] { return std::make_unique<FakeCaptureSource>(state); },
                              [this] { return question; },
                              [this] { return wxString(folder + "/"); }};

    void SetUp() override
    {
        folder = zvtest::MakeTempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::string Rcds(const std::string& name) const { return folder + "/rcds/" + name; }

    // Starts a recording that gets `bytes` of sound and waits until all of it is in.
    void RecordBytes(std::size_t bytes)
    {
        // A new state for each recording, so the delivered count and the drained flag start over.
        state = std::make_shared<FakeCaptureState>();
        state->quota = bytes;
        ASSERT_EQ(recorder.StartRecording(300000), 0);
        // Waits for the fake's quota to be taken, so the file holds exactly `bytes` of samples.
        ASSERT_TRUE(state->WaitDrained());
    }
};

std::vector<std::uint8_t> Samples(const std::string& path)
{
    zv::WavFormat format;
    std::vector<std::uint8_t> data;
    std::string why;
    EXPECT_TRUE(zv::ReadWavFile(path, format, data, &why)) << why;
    return data;
}

} // namespace

TEST_F(RecorderFixture, QuestionSevenBecomesAValidWaveFileInANewRcdsFolder)
{
    ASSERT_FALSE(zvtest::Exists(folder + "/rcds"));
    // 22050 bytes. In the mono, 2-byte, 22050-per-second format that the wave check reports, that
    // is 11025 frames.
    RecordBytes(22050 * 2 / 2);   // half a second
    EXPECT_NE(recorder.GetRecordingDevice(), -1);
    EXPECT_EQ(recorder.GetRecordingPath(), wxString(Rcds("Q7.wav")));

    EXPECT_EQ(recorder.StopRecording(), 0);
    EXPECT_EQ(recorder.GetRecordingDevice(), -1);
    // Channels, sample width, rate and frames, as Python's wave module reads them.
    EXPECT_EQ(zvtest::PythonWaveInfo(Rcds("Q7.wav")), "1 2 22050 11025");
    EXPECT_EQ(Samples(Rcds("Q7.wav")), zvtest::Pattern(22050));
    EXPECT_EQ(zvtest::ListFolder(folder + "/rcds"), std::vector<std::string>{"Q7.wav"});
}

TEST_F(RecorderFixture, RecordingFileUsesTheDataFolderOfTheDatabaseLayer)
{
    // No factory and no folder function: starting fails with ENODEV, and the path falls back to
    // the database layer's data folder.
    QuestionRecorder plain({}, [] { return 12; });
    EXPECT_EQ(plain.StartRecording(1000), ENODEV);   // no source at all
    EXPECT_EQ(plain.GetRecordingPath(), GetDataFolder() + "rcds/Q12.wav");
    EXPECT_EQ(QuestionRecorder::RecordingFile("/d/", 3), "/d/rcds/Q3.wav");
    // A slash is added when the folder lacks one.
    EXPECT_EQ(QuestionRecorder::RecordingFile("/d", 40), "/d/rcds/Q40.wav");
}

TEST_F(RecorderFixture, StopWithNothingOpenReturnsMinusOneAndLogsNothing)
{
    std::uintmax_t mark = zvtest::LogSize();
    // -1 both before any recording and after one has already been stopped; neither case writes to
    // the log.
    EXPECT_EQ(recorder.StopRecording(), -1);
    RecordBytes(100);
    EXPECT_EQ(recorder.StopRecording(), 0);
    EXPECT_EQ(recorder.StopRecording(), -1);
    EXPECT_EQ(zvtest::LogSince(mark), "");
}

TEST_F(RecorderFixture, SecondStartSavesTheFirstRecordingUnderItsOwnPath)
{
    question = 3;
    RecordBytes(4000);
    int first = recorder.GetRecordingDevice();
    question = 4;
    // The second start saves Q3 at once, while Q4 stays unwritten until stop.
    RecordBytes(6000);
    EXPECT_NE(recorder.GetRecordingDevice(), -1);
    EXPECT_NE(recorder.GetRecordingDevice(), first);
    EXPECT_EQ(Samples(Rcds("Q3.wav")), zvtest::Pattern(4000));
    EXPECT_FALSE(zvtest::Exists(Rcds("Q4.wav")));

    EXPECT_EQ(recorder.StopRecording(), 0);
    EXPECT_EQ(Samples(Rcds("Q4.wav")), zvtest::Pattern(6000));
    EXPECT_EQ(Samples(Rcds("Q3.wav")), zvtest::Pattern(4000));
}

TEST_F(RecorderFixture, NewRecordingOfTheSameQuestionReplacesTheFile)
{
    // 8000 bytes, then 2000: the later file replaces the earlier one instead of keeping its tail.
    RecordBytes(8000);
    ASSERT_EQ(recorder.StopRecording(), 0);
    RecordBytes(2000);
    ASSERT_EQ(recorder.StopRecording(), 0);
    EXPECT_EQ(Samples(Rcds("Q7.wav")), zvtest::Pattern(2000));
}

TEST_F(RecorderFixture, MaximumLengthEndsTheCaptureAndStopSavesIt)
{
    // A 200 ms limit: 22050 frames per second times 0.2 gives the 4410 frames checked below.
    ASSERT_EQ(recorder.StartRecording(200), 0);
    ASSERT_TRUE(recorder.WaitUntilFull(5000));
    EXPECT_NE(recorder.GetRecordingDevice(), -1);   // still open until stopped
    EXPECT_EQ(recorder.StopRecording(), 0);
    EXPECT_EQ(zvtest::PythonWaveInfo(Rcds("Q7.wav")), "1 2 22050 4410");
}

TEST_F(RecorderFixture, DeviceThatCannotOpenLeavesTheRecorderIdleAndIsLogged)
{
    // Open returns this code, and StartRecording passes it back.
    state->openError = 19;
    std::uintmax_t mark = zvtest::LogSize();
    EXPECT_EQ(recorder.StartRecording(300000), 19);
    EXPECT_EQ(recorder.GetRecordingDevice(), -1);
    EXPECT_EQ(recorder.StopRecording(), -1);
    std::string log = zvtest::LogSince(mark);
    EXPECT_NE(log.find(" INFO QuestionRecording.cpp "), std::string::npos) << log;
    EXPECT_NE(log.find("\nmciSendCommand Failed 19"), std::string::npos) << log;
    // A failed start creates no rcds folder.
    EXPECT_FALSE(zvtest::Exists(folder + "/rcds"));
}

TEST_F(RecorderFixture, NoSoundCardFailsCleanlyAndIsLogged)
{
    // A real ALSA source on a card name that does not exist. The error code depends on the system,
    // so only its sign and its logging are checked.
    QuestionRecorder alsa([] { return zv::MakeAlsaCaptureSource("hw:CARD=ZvNoSuchCard,DEV=0"); },
                          [] { return 7; }, [this] { return wxString(folder + "/"); });
    std::uintmax_t mark = zvtest::LogSize();
    int rc = alsa.StartRecording(300000);
    EXPECT_GT(rc, 0);
    EXPECT_EQ(alsa.GetRecordingDevice(), -1);
    EXPECT_EQ(alsa.StopRecording(), -1);
    std::string log = zvtest::LogSince(mark);
    EXPECT_NE(log.find("mciSendCommand Failed " + std::to_string(rc)), std::string::npos) << log;
    EXPECT_NE(log.find("ZvNoSuchCard"), std::string::npos) << log;
}

TEST_F(RecorderFixture, DeviceFailureMidwaySavesWhatCameBeforeAndReportsIt)
{
    // After 4410 bytes every read fails with code 32. StopRecording reports that code but still
    // saves the bytes delivered before the failure.
    state->failAfter = 4410;
    state->failCode = 32;
    ASSERT_EQ(recorder.StartRecording(300000), 0);
    ASSERT_TRUE(recorder.WaitUntilFull(5000));
    std::uintmax_t mark = zvtest::LogSize();
    EXPECT_EQ(recorder.StopRecording(), 32);
    EXPECT_EQ(recorder.GetRecordingDevice(), -1);
    EXPECT_EQ(Samples(Rcds("Q7.wav")), zvtest::Pattern(4410));
    EXPECT_NE(zvtest::LogSince(mark).find("mciSendCommand Failed 32"), std::string::npos);
}

TEST_F(RecorderFixture, UnwritableRecordingsFolderFailsAndLeavesTheRecorderIdle)
{
    // A plain file named rcds makes creating the folder fail with ENOTDIR at stop time, after
    // which the recorder is idle.
    zvtest::WriteFile(folder + "/rcds", "a file where the folder should be");
    RecordBytes(500);
    std::uintmax_t mark = zvtest::LogSize();
    int rc = recorder.StopRecording();
    EXPECT_EQ(rc, ENOTDIR);
    EXPECT_EQ(recorder.GetRecordingDevice(), -1);
    EXPECT_EQ(recorder.StopRecording(), -1);
    std::string log = zvtest::LogSince(mark);
    EXPECT_NE(log.find("mciSendCommand Failed " + std::to_string(ENOTDIR)), std::string::npos) << log;
}
