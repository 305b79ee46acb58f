/*
 * Reads and writes PCM wave files made of a 44-byte canonical header followed by the samples.
 * WavHeader builds the header with little-endian put helpers. WriteWavFile writes header, samples
 * and an optional pad byte to a temporary file, syncs it and renames it over the target.
 * ReadWavFile loads the whole file, walks its chunks and takes the format from a "fmt " chunk
 * before returning the first "data" chunk.
 */
#include "ZvWavFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace zv {

namespace {

// Little-endian, low byte first: 0x1234 is stored as 0x34 then 0x12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Loops because write may store fewer bytes than asked. An interrupted call is retried, and any
// other error leaves errno set for the caller.
bool writeAll(int fd, const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Keeps the arithmetic in WavFormat sound. With 1 to 8 channels of 8 or 16 bits, a frame is 1 to
// 16 bytes and never 0. The largest byte rate, 384000 times 16, is 6144000.
bool WavFormat::IsValid() const
{
    return channels >= 1 && channels <= 8 && sampleRate >= 1000 && sampleRate <= 384000 &&
           (bitsPerSample == 8 || bitsPerSample == 16);
}

std::vector<std::uint8_t> WavHeader(const WavFormat& format, std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> h;
    h.reserve(44);
    // The RIFF size counts everything after its own field, pad byte included.
    std::uint32_t padded = dataBytes + (dataBytes & 1u);
    putTag(h, "RIFF");
    // 36 counts "WAVE" (4), the fmt chunk (24) and the data chunk's tag and size (8). For 5 data
    // bytes, padded is 6 and this field holds 42, while the data size below stays 5.
    put32(h, 36u + padded);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, format.channels);
    put32(h, format.sampleRate);
    put32(h, format.BytesPerSecond());
    put16(h, static_cast<std::uint16_t>(format.BytesPerFrame()));
    put16(h, format.bitsPerSample);
    putTag(h, "data");
    put32(h, dataBytes);
    return h;
}

bool WriteWavFile(const std::string& path, const WavFormat& format,
                  const void* data, std::size_t bytes, int* error)
{
    // Maps a zero code to EIO, so a false return always comes with a nonzero error.
    auto failWith = [&](int code) {
        if (error)
            *error = code ? code : EIO;
        return false;
    };
    if (!format.IsValid())
        return failWith(EINVAL);
    // A RIFF file cannot describe more than 4 GiB; refuse rather than wrap.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - 64u)
        return failWith(EFBIG);

    std::string temp = path + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failWith(errno);
    std::vector<std::uint8_t> header = WavHeader(format, static_cast<std::uint32_t>(bytes));
    static const std::uint8_t pad = 0;
    // Stops at the first failing step, so errno on the next line still holds that step's error.
    // fsync puts the data on disk before the rename makes it visible under path.
    bool ok = writeAll(fd, header.data(), header.size()) && writeAll(fd, data, bytes) &&
              ((bytes & 1u) == 0 || writeAll(fd, &pad, 1)) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    // A close error counts only when every earlier step succeeded.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    // On any failure, the rename included, the temporary file is removed and whatever is at path
    // stays as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        return failWith(code);
    }
    return true;
}

bool ReadWavFile(const std::string& path, WavFormat& format,
                 std::vector<std::uint8_t>& data, std::string* why)
{
    data.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(why, path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> all;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.insert(all.end(), buf, buf + n);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return fail(why, path + ": read error");
    if (all.size() < 12 || std::memcmp(all.data(), "RIFF", 4) != 0 ||
        std::memcmp(all.data() + 8, "WAVE", 4) != 0)
        return fail(why, path + ": not a RIFF WAVE file");

    bool haveFormat = false;
    std::size_t pos = 12;
    // Each chunk starts with an 8-byte header: a 4-byte tag and a little-endian size.
    while (pos + 8 <= all.size()) {
        const std::uint8_t* chunk = all.data() + pos;
        std::uint32_t size = get32(chunk + 4);
        std::size_t body = pos + 8;
        std::size_t available = all.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16)
                return fail(why, path + ": short format chunk");
            const std::uint8_t* p = all.data() + body;
            if (get16(p) != 1)
                return fail(why, path + ": not PCM");
            format.channels = get16(p + 2);
            format.sampleRate = get32(p + 4);
            // The byte rate and block align at offsets 8 and 12 are ignored; WavFormat derives
            // them from these fields.
            format.bitsPerSample = get16(p + 14);
            if (!format.IsValid())
                return fail(why, path + ": unsupported PCM format");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail(why, path + ": data before format");
            // Cut to what the file holds, then down to whole frames. With 7 bytes left and a
            // 4-byte stereo 16-bit frame, take is 4.
            std::size_t take = size < available ? size : available;
            take -= take % format.BytesPerFrame();
            data.assign(all.begin() + static_cast<std::ptrdiff_t>(body),
                        all.begin() + static_cast<std::ptrdiff_t>(body + take));
            return true;
        }
        // An odd size is followed by a pad byte. A chunk running past the file's end stops the
        // walk.
        std::size_t next = body + size + (size & 1u);
        if (next <= pos || next > all.size())
            break;
        pos = next;
    }
    return fail(why, path + (haveFormat ? ": no data chunk" : ": no format chunk"));
}

} // namespace zv
