// A serial port through termios: 115200 baud, 8 data bits, no parity, one
// stop bit, raw bytes, read one character at a time with a time-out.
//
// One thread reads (the seat thread that owns the line); any thread may
// write or close.  Writes and the close are serialised on one mutex, and a
// read re-checks, under that mutex, that the descriptor it polled is still
// the open one, so no byte ever goes to, or comes from, a descriptor number
// that the system has handed to another file after a close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace zv {

class SerialPort
{
public:
    enum class Read { Char, Timeout, Lost };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing device for reading and writing, without making it
    // the controlling terminal.  0, or errno's value.
    int Open(const std::string& path);

    // 115200 8N1, raw, no flow control; the rest of the settings as found.
    // 0, or errno's value.
    int Configure();

    bool IsOpen() const;
    const std::string& Path() const { return path_; }

    // Waits up to timeoutMs for one character.  Lost: the line reported an
    // error or hang-up, or the port was closed.
    Read ReadChar(char& c, int timeoutMs);

    // False when the line reports an error or hang-up (the port stays open).
    bool CheckLine() const;

    // Bytes waiting in the output queue, or -1 when they cannot be asked.
    int OutQueue() const;

    // Writes the bytes, waiting up to 100 ms plus 100 ms per byte for room.
    // Returns the number written (fewer on a time-out) or -1 on an error or a
    // closed port.
    long Write(const char* data, std::size_t size);
    long Write(const std::string& text) { return Write(text.data(), text.size()); }

    void Close();

private:
    mutable std::mutex mutex_;     // guards fd_, generation_, and every write and close
    int fd_ = -1;
    std::uint64_t generation_ = 0; // counts closes, so a reader notices one
    std::string path_;
};

} // namespace zv
