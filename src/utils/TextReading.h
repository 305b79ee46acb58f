// How text from outside is read: as UTF-8 when its bytes are valid UTF-8
// and hold a character beyond ASCII, else as Windows-1252 byte for byte.
// The program's own files are Windows-1252 (an "é" is the single byte E9,
// never valid UTF-8), so they keep reading as they always did; files from
// today's editors and spreadsheets, usually UTF-8 and often with a
// byte-order mark, read as written.
//
// A file is decided once, over all of its bytes, before its lines are read:
// feed every piece of the counting pass to a TextReadingDecider, then read
// the lines through a NarrowLineReader made with its answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <wx/string.h>

enum class TextReading { Windows1252, Utf8 };

// Streams a file's bytes in pieces of any size (a UTF-8 sequence may be
// split between two pieces) and says how the whole is read.
class TextReadingDecider
{
public:
    void Feed(const char* bytes, std::size_t size);
    void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }
    TextReading Reading() const;

private:
    bool invalid_ = false;
    bool nonAscii_ = false;
    int pending_ = 0;               // continuation bytes still owed
    unsigned char low_ = 0x80;      // range of the next continuation byte
    unsigned char high_ = 0xBF;
};

// The reading of one text on its own (a request field, a server's reply).
TextReading DecideTextReading(const std::string& bytes);

// The text of bytes read by that rule.
wxString DecodeText(const std::string& bytes);

// Turns the pieces of a file, in order, into the narrow form (Windows-1252
// bytes).  Read as UTF-8, a leading byte-order mark is dropped and every
// character outside Windows-1252 (or a sequence cut by a piece boundary)
// becomes "?" and is counted; read as Windows-1252, the bytes pass as they
// are.
class NarrowLineReader
{
public:
    explicit NarrowLineReader(TextReading reading) : reading_(reading) {}

    std::string Narrow(const char* bytes, std::size_t size);
    std::string Narrow(const std::string& bytes) { return Narrow(bytes.data(), bytes.size()); }

    TextReading Reading() const { return reading_; }
    int Replaced() const { return replaced_; }
    // For the log: "read as UTF-8, 2 characters outside Windows-1252 written
    // as \"?\"" or "read as Windows-1252".
    std::string Note() const;

private:
    TextReading reading_;
    bool first_ = true;
    int replaced_ = 0;
};

// The number a field starts with, as the C library's atoi reads it (blanks,
// a sign, digits; 0 when there is none), except that a number beyond int's
// range reads as int's nearest limit instead of being undefined.  The
// wide form reads the field's characters without converting it first.
int LeadingInt(std::string_view text);
int LeadingInt(const wxString& text);
