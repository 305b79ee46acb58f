/*
 * Decides whether outside bytes are UTF-8 or Windows-1252 and turns them into text.
 * TextReadingDecider::Feed runs each byte through SequenceOf and keeps the owed continuation count
 * and the allowed range between calls, so a sequence split across two pieces is still checked.
 * DecodeText and NarrowLineReader decode UTF-8 through CodePoints, which turns each bad byte into
 * U+FFFD. NarrowLineReader then narrows the result and counts the characters lost. LeadingInt
 * reads numbers the way atoi does, with narrow and wide text sharing ReadLeadingInt through
 * CodeOf.
 */
#include "TextReading.h"

#include <climits>

#include "Narrow.h"

namespace {

// The unsigned cast keeps bytes from 0x80 up positive, so they never compare as digits, signs or
// blanks.
unsigned long CodeOf(char c) { return static_cast<unsigned char>(c); }
unsigned long CodeOf(const wxUniChar& c) { return static_cast<unsigned long>(c.GetValue()); }

// LeadingInt over the characters from it to end.
template <typename Iterator>
int ReadLeadingInt(Iterator it, Iterator end)
{
    // Space plus '\t' through '\r' (tab, newline, vertical tab, form feed, carriage return).
    auto isBlank = [](unsigned long c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (it != end && isBlank(CodeOf(*it)))
        ++it;
    bool negative = false;
    if (it != end && (CodeOf(*it) == '-' || CodeOf(*it) == '+')) {
        negative = CodeOf(*it) == '-';
        ++it;
    }
    // Held just past int's range, so neither sign's limit is lost.
    constexpr long long kBeyond = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; it != end && CodeOf(*it) >= '0' && CodeOf(*it) <= '9'; ++it) {
        value = value * 10 + static_cast<long long>(CodeOf(*it) - '0');
        // "99999999999" stops growing at kBeyond and returns INT_MAX. "-2147483648" reaches
        // kBeyond exactly and negates to INT_MIN, so no lower clamp is needed.
        if (value > kBeyond)
            value = kBeyond;
    }
    value = negative ? -value : value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The number of continuation bytes after lead byte c and the range of the
// first of them (which rules out overlong forms, surrogates and code points
// beyond U+10FFFF); -1 for a byte that cannot start a character.
int SequenceOf(unsigned char c, unsigned char& low, unsigned char& high)
{
    // Only E0, ED, F0 and F4 narrow the first continuation byte's range. C0, C1, F5 to FF and a
    // bare continuation byte all return -1.
    low = 0x80;
    high = 0xBF;
    if (c < 0x80)
        return 0;
    if (c >= 0xC2 && c <= 0xDF)
        return 1;
    if (c >= 0xE0 && c <= 0xEF) {
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
        return 2;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
        return 3;
    }
    return -1;
}

constexpr wchar_t kUnreadable = 0xFFFD;

// The code points of UTF-8 bytes; each byte that is not part of a whole,
// valid sequence gives one U+FFFD.
std::wstring CodePoints(const unsigned char* p, std::size_t size)
{
    std::wstring out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        unsigned char low, high;
        const int follow = SequenceOf(p[i], low, high);
        if (follow == 0) {
            out.push_back(static_cast<wchar_t>(p[i++]));
            continue;
        }
        // The whole sequence must lie inside the buffer, so a lead byte cut off at the end gives
        // U+FFFD.
        bool whole = follow > 0 && i + static_cast<std::size_t>(follow) < size;
        for (int k = 1; whole && k <= follow; ++k) {
            const unsigned char b = p[i + static_cast<std::size_t>(k)];
            whole = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        }
        if (!whole) {
            out.push_back(kUnreadable);
            // Only the lead byte is used up, and the bytes after it are read again as starts. For
            // example E2 28 A1 gives U+FFFD, '(' and U+FFFD.
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits (0x1F, 0x0F or 0x07). For example C3 A9
        // gives 3 << 6 | 0x29 = 0xE9.
        unsigned long cp = p[i] & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k)
            cp = (cp << 6) | (p[i + static_cast<std::size_t>(k)] & 0x3F);
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(follow) + 1;
    }
    return out;
}

} // namespace

void TextReadingDecider::Feed(const char* bytes, std::size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    // Once invalid_ is set, later pieces are skipped and the answer stays Windows-1252.
    for (std::size_t i = 0; i < size && !invalid_; ++i) {
        const unsigned char c = p[i];
        if (pending_ > 0) {
            if (c < low_ || c > high_) {
                invalid_ = true;
                break;
            }
            // After the first continuation byte, the rest only need 80 to BF.
            low_ = 0x80;
            high_ = 0xBF;
            --pending_;
            continue;
        }
        if (c < 0x80)
            continue;
        nonAscii_ = true;
        pending_ = SequenceOf(c, low_, high_);
        if (pending_ < 0)
            invalid_ = true;
    }
}

TextReading TextReadingDecider::Reading() const
{
    // Text that ends mid-sequence, or that is pure ASCII, reads as Windows-1252.
    return !invalid_ && pending_ == 0 && nonAscii_ ? TextReading::Utf8 : TextReading::Windows1252;
}

TextReading DecideTextReading(const std::string& bytes)
{
    TextReadingDecider decider;
    decider.Feed(bytes);
    return decider.Reading();
}

wxString DecodeText(const std::string& bytes)
{
    // No byte-order mark is dropped here, so a leading EF BB BF decodes to U+FEFF.
    if (DecideTextReading(bytes) == TextReading::Utf8)
        return wxString(CodePoints(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return fromNarrow(bytes);
}

std::string NarrowLineReader::Narrow(const char* bytes, std::size_t size)
{
    // first_ is cleared on every call, including Windows-1252 ones, so the mark is only dropped
    // from the first piece.
    const bool first = first_;
    first_ = false;
    if (reading_ == TextReading::Windows1252)
        return std::string(bytes, size);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (first && size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        size -= 3;
    }
    const std::wstring points = CodePoints(p, size);
    const wxString text(points);
    std::string narrow = toNarrow(text);
    // The i-th code point is paired with the i-th narrow byte, and a '?' that was not '?' in the
    // source is counted.
    for (std::size_t i = 0; i < points.size() && i < narrow.size(); ++i)
        if (narrow[i] == '?' && points[i] != L'?')
            ++replaced_;
    return narrow;
}

std::string NarrowLineReader::Note() const
{
    if (reading_ == TextReading::Windows1252)
        return "read as Windows-1252";
    return "read as UTF-8, " + std::to_string(replaced_) + " characters outside Windows-1252 written as \"?\"";
}

int LeadingInt(std::string_view text)
{
    return ReadLeadingInt(text.begin(), text.end());
}

int LeadingInt(const wxString& text)
{
    return ReadLeadingInt(text.begin(), text.end());
}
