// WavFile: PCM wave files (RIFF "WAVE" with a "fmt " and a "data" chunk).
//
// One writer and one reader for every part of the program that records or
// plays sound, so the header layout lives in one place.  Samples are
// little-endian signed 16-bit or unsigned 8-bit PCM, interleaved by channel,
// exactly as a wave file stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct WavFormat
{
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 22050;   // frames per second
    std::uint16_t bitsPerSample = 16;   // 8 or 16

    std::uint32_t BytesPerFrame() const { return channels * (bitsPerSample / 8u); }
    std::uint32_t BytesPerSecond() const { return sampleRate * BytesPerFrame(); }
    bool IsValid() const;
};

// The 44-byte header of a canonical PCM wave file holding dataBytes of samples.
std::vector<std::uint8_t> WavHeader(const WavFormat& format, std::uint32_t dataBytes);

// Writes a complete wave file: header, samples, and a pad byte when the data
// has an odd length.  The file is written under a temporary name next to
// path and renamed over it, so a failed write never leaves a truncated file
// in place of an earlier recording.  On failure returns false with errno's
// value in *error (never 0).
bool WriteWavFile(const std::string& path, const WavFormat& format,
                  const void* data, std::size_t bytes, int* error = nullptr);

// Reads a PCM wave file.  Unknown chunks are skipped; a data chunk that
// claims more bytes than the file holds is cut to what is there.  On failure
// returns false and describes the reason in *why.
bool ReadWavFile(const std::string& path, WavFormat& format,
                 std::vector<std::uint8_t>& data, std::string* why = nullptr);

} // namespace zv
