/*
 * Checks the WAV writer and reader from both sides. Ramps of sample bytes are written, then
 * Python's wave module, soxi and ReadWavFile must agree on the channels, sample width, rate, frame
 * count and data. A second test makes the write fail, once at the temporary ".part" file and once
 * at a missing folder, and checks the error reported and the file kept. Chunk, Riff and FmtBody
 * build RIFF byte streams by hand so the reader meets good, odd and broken files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "ZvWavFile.h"

using zv::WavFormat;

namespace {

// Each byte is the low 8 bits of i * 7 + 3 (3, 10, 17, …), so a dropped, doubled or shifted byte
// changes the comparison with what was read back.
std::vector<std::uint8_t> Ramp(std::size_t bytes)
{
    std::vector<std::uint8_t> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

// Tag, then the body length as a little-endian 32-bit count, then the body. An odd body gets one
// pad byte that the count leaves out: "xyz" gives count 3 and 12 bytes in all.
std::string Chunk(const char* tag, const std::string& body)
{
    std::string c(tag, 4);
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        c.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    c += body;
    if (body.size() & 1)
        c.push_back('\0');
    return c;
}

// The RIFF count covers "WAVE" and the chunks but not the 8 bytes of "RIFF" and the count itself.
std::string Riff(const std::string& chunks)
{
    std::string body = "WAVE" + chunks;
    std::string r = "RIFF";
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    return r + body;
}

std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    // Takes the fmt body from the writer's own header, relying on the canonical 44-byte layout.
    // There the 12-byte RIFF header and the 8-byte fmt tag and count come first, so the 16 body
    // bytes start at offset 20.
    std::vector<std::uint8_t> h = zv::WavHeader(WavFormat{channels, rate, bits}, 0);
    std::string body(reinterpret_cast<const char*>(h.data()) + 20, 16);
    // The first two body bytes are the format tag, little-endian; 1 is PCM, and ReaderCases passes
    // 3 for its "not pcm" case.
    body[0] = static_cast<char>(tag & 0xff);
    body[1] = static_cast<char>(tag >> 8);
    return body;
}

} // namespace

// Python's wave module and sox are independent readers of the files we write.
TEST(WavFile, WrittenFilesAreReadByOtherTools)
{
    struct Case { WavFormat format; std::size_t bytes; };
    const Case cases[] = {
        {{1, 22050, 16}, 22050 * 2},        // one second of mono speech
        {{2, 44100, 16}, 4 * 1000},
        {{1, 8000, 8}, 8001},               // odd length: needs the pad byte
        {{1, 22050, 16}, 0},                // stopped before any sound arrived
    };
    std::string dir = zvtest::MakeTempFolder("wav-tools");
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir + "/case" + std::to_string(n++) + ".wav";
        std::vector<std::uint8_t> samples = Ramp(c.bytes);
        int error = 0;
        ASSERT_TRUE(zv::WriteWavFile(path, c.format, samples.data(), samples.size(), &error)) << error;
        // Bytes over bytes per frame: 4000 bytes of 16-bit stereo are 1000 frames, and 8001 bytes
        // of 8-bit mono are 8001 frames.
        std::size_t frames = c.bytes / c.format.BytesPerFrame();
        // The same "channels width rate frames" line the Python helper prints, with width in
        // bytes.
        std::string expected = std::to_string(c.format.channels) + " " + std::to_string(c.format.bitsPerSample / 8) +
                               " " + std::to_string(c.format.sampleRate) + " " + std::to_string(frames);
        EXPECT_EQ(zvtest::PythonWaveInfo(path), expected) << path;
        std::string soxOut;
        EXPECT_EQ(zvtest::Run({"soxi", "-s", path}, &soxOut), 0) << path;
        EXPECT_EQ(soxOut, std::to_string(frames) + "\n") << path;

        WavFormat back;
        std::vector<std::uint8_t> data;
        std::string why;
        ASSERT_TRUE(zv::ReadWavFile(path, back, data, &why)) << why;
        EXPECT_EQ(back.channels, c.format.channels);
        EXPECT_EQ(back.sampleRate, c.format.sampleRate);
        EXPECT_EQ(back.bitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(data, samples);
        // A write that succeeds leaves no temporary file beside the result.
        EXPECT_FALSE(zvtest::Exists(path + ".part"));
    }
}

TEST(WavFile, FailedWriteKeepsTheEarlierFile)
{
    std::string dir = zvtest::MakeTempFolder("wav-keep");
    std::string path = dir + "/Q1.wav";
    std::vector<std::uint8_t> first = Ramp(200);
    ASSERT_TRUE(zv::WriteWavFile(path, WavFormat(), first.data(), first.size()));
    std::string before = zvtest::ReadFile(path);

    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directory(path + ".part");
    std::vector<std::uint8_t> second = Ramp(400);
    int error = 0;
    // The write must fail at the temporary file and leave the earlier 200-byte file byte for byte
    // as it was.
    EXPECT_FALSE(zv::WriteWavFile(path, WavFormat(), second.data(), second.size(), &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(zvtest::ReadFile(path), before);

    // A folder that does not exist is reported with its errno.
    error = 0;
    EXPECT_FALSE(zv::WriteWavFile(dir + "/missing/Q2.wav", WavFormat(), second.data(), second.size(), &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(WavFile, ReaderCases)
{
    // Mono 11025 Hz 16-bit, so a frame is 2 bytes. The case cut short declares 16 data bytes but
    // has only 5, and 4 are kept.
    const std::string pcm16 = FmtBody(1, 1, 11025, 16);
    struct Case { const char* name; std::string bytes; bool ok; std::size_t dataBytes; };
    const Case cases[] = {
        {"plain", Riff(Chunk("fmt ", pcm16) + Chunk("data", "abcd")), true, 4},
        {"list chunk before data is skipped", Riff(Chunk("fmt ", pcm16) + Chunk("LIST", "xyz") + Chunk("data", "abcdef")), true, 6},
        {"data cut short keeps whole frames", Riff(Chunk("fmt ", pcm16)) + "data" + std::string("\x10\0\0\0", 4) + "abcde", true, 4},
        {"not pcm", Riff(Chunk("fmt ", FmtBody(3, 1, 11025, 32)) + Chunk("data", "abcd")), false, 0},
        {"no format chunk", Riff(Chunk("data", "abcd")), false, 0},
        {"no data chunk", Riff(Chunk("fmt ", pcm16)), false, 0},
        {"short format chunk", Riff(Chunk("fmt ", pcm16.substr(0, 10))), false, 0},
        {"not riff", std::string("RIFX") + std::string(40, '\0'), false, 0},
        {"empty file", std::string(), false, 0},
    };
    std::string dir = zvtest::MakeTempFolder("wav-read");
    for (const Case& c : cases) {
        std::string path = dir + "/in.wav";
        zvtest::WriteFile(path, c.bytes);
        WavFormat format;
        std::vector<std::uint8_t> data;
        std::string why;
        EXPECT_EQ(zv::ReadWavFile(path, format, data, &why), c.ok) << c.name << ": " << why;
        // Every failing case expects no data bytes at all.
        EXPECT_EQ(data.size(), c.dataBytes) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}
