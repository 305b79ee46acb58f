/*
 * Unpacks a stored mail message into files, and encodes files as base64. deMimeFile opens the
 * message and gives it to a MimeReader. parsePart reads a header block (sender, content type,
 * transfer encoding), then reads the body line by line. It recurses into each part a boundary
 * marker opens and passes content lines to decodePart, which gathers content up to the next
 * marker, decodes it and writes it under the output folder. All recursion levels share the
 * reader's boundary stack: a part pushes the boundary its Content-Type declares, and the closing
 * marker pops it. Marker lines that end content are pushed back so the loop that owns them sees
 * them.
 */
#include "Mime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Digest.h"
#include "LogFile.h"
#include "Utilities.h"

namespace {

// The standard base64 alphabet, indexed by a six-bit value; indices stay below 64, so the
// terminating zero is never read.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An empty prefix never matches, so an empty marker cannot turn every line into a marker line.
bool StartsWithNoCase(const std::string& line, const std::string& prefix)
{
    return !prefix.empty() && line.size() >= prefix.size() &&
           strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Drops trailing LF, CR and zero bytes in any mix, e.g. "x;\r\n" becomes "x;".
std::string StripLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// Reads a message line by line (line end kept), with one line of push-back
// so that a marker line that ends a part's content goes back to the part
// loop that must act on it.
class LineReader
{
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    // A pushed-back line is answered first, without reading. Answers false only when no byte is
    // left; a last line without LF is still answered.
    bool next(std::string& line)
    {
        if (hasPending_) {
            line = std::move(pending_);
            hasPending_ = false;
            return true;
        }
        line.clear();
        int c;
        while ((c = std::fgetc(f_)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        return !line.empty();
    }
    // Holds one line; a second pushBack before next replaces the first.
    void pushBack(const std::string& line)
    {
        pending_ = line;
        hasPending_ = true;
    }

private:
    std::FILE* f_;
    std::string pending_;
    bool hasPending_ = false;
};

class MimeReader
{
public:
    // sender is the caller's string, overwritten by every From: header met, in nested parts too.
    // An empty folder writes files relative to the working directory.
    MimeReader(std::FILE* f, std::string& sender, std::string folder)
        : in_(f), sender_(sender), folder_(std::move(folder))
    {
    }

    std::vector<std::string> parsePart(const std::string& openingMarker, int depth);

private:
    void parseContentType(const std::string& line, std::string& fileName, std::string& boundary);
    std::string decodePart(const std::string& firstLine, const std::string& fileName, int encoding);
    bool isMarkerLine(const std::string& line) const;
    std::string currentMarker() const { return boundaries_.empty() ? std::string() : boundaries_.back(); }

    LineReader in_;
    std::string& sender_;
    std::string folder_;
    std::vector<std::string> boundaries_;   // innermost last
};

// Parameter value after name= in text: quoted, or (as many mailers write a
// boundary) a bare token.  At most 127 characters.
std::string ParameterValue(const std::string& text, const std::string& name, bool allowBare)
{
    // The name is matched case-blind in a lowered copy, but the value is cut from the original
    // text and keeps its case; the first occurrence wins.
    std::string lower = toLower(text);
    std::size_t at = lower.find(name);
    if (at == std::string::npos)
        return std::string();
    std::size_t start = at + name.size();
    std::string value;
    if (start < text.size() && text[start] == '"') {
        std::size_t end = text.find('"', start + 1);
        if (end == std::string::npos)
            return std::string();
        value = text.substr(start + 1, end - start - 1);
    } else {
        // Here the value is not quoted right after '='. Without allowBare, the next quoted string
        // further on is taken. With it, the bare token up to ';', blank or line end is taken, e.g.
        // boundary=xyz; gives xyz.
        std::size_t q = text.find('"', start);
        if (!allowBare && q != std::string::npos) {
            std::size_t end = text.find('"', q + 1);
            value = end == std::string::npos ? std::string() : text.substr(q + 1, end - q - 1);
        } else {
            std::size_t end = start;
            while (end < text.size() && !std::strchr("; \t\r\n", text[end]))
                ++end;
            value = text.substr(start, end - start);
        }
    }
    if (value.size() > 127)
        value.resize(127);
    return value;
}

void MimeReader::parseContentType(const std::string& line, std::string& fileName, std::string& boundary)
{
    // A line ending in ';' (before its line end) continues on the next, so parameters on folded
    // lines are seen; joining stops at end of input.
    std::string joined = line;
    while (!StripLineEnd(joined).empty() && StripLineEnd(joined).back() == ';') {
        std::string more;
        if (!in_.next(more))
            break;
        joined += more;
    }
    // filename= is tried first; a part with neither leaves the caller's fileName as it was.
    std::string name = ParameterValue(joined, "filename=", false);
    if (name.empty())
        name = ParameterValue(joined, "name=", false);
    if (!name.empty())
        fileName = name;
    std::string b = ParameterValue(joined, "boundary=", true);
    if (!b.empty()) {
        // Stored in the form a marker line has, "--" plus the value, cut to 127 characters like
        // the value.
        boundary = "--" + b;
        if (boundary.size() > 127)
            boundary.resize(127);
    }
}

bool MimeReader::isMarkerLine(const std::string& line) const
{
    // Tests every open boundary, not just the innermost, so a part's content also ends at an outer
    // marker.
    for (const auto& b : boundaries_)
        if (StartsWithNoCase(line, b))
            return true;
    return false;
}

std::vector<std::string> MimeReader::parsePart(const std::string& openingMarker, int depth)
{
    std::vector<std::string> files;
    int encoding = kMimeNone;
    std::string fileName;
    std::string line;

    // The header block runs to the first empty line (LF, CRLF or lone CR); next never answers an
    // empty line, so line[0] exists.
    while (in_.next(line)) {
        if (line[0] == '\n' || (line[0] == '\r' && line.size() > 1 && line[1] == '\n') || line == "\r")
            break;
        if (StartsWithNoCase(line, "From:")) {
            sender_ = StripLineEnd(line).substr(5);
        } else if (StartsWithNoCase(line, "Content-Type:")) {
            std::string boundary;
            parseContentType(line, fileName, boundary);
            // A boundary declared here stays on the shared stack until its closing marker is read,
            // at whatever depth that happens.
            if (!boundary.empty())
                boundaries_.push_back(boundary);
        } else if (StartsWithNoCase(line, "Content-Transfer-Encoding:")) {
            parseTransferEncoding(line, encoding);
        }
    }

    // Body lines met while no boundary is open are skipped.
    while (in_.next(line)) {
        const std::string marker = currentMarker();
        if (marker.empty())
            continue;
        // Checked before the plain marker, because the closing form also starts with it. Example:
        // with "--b" open, "--b--" pops it and ends this part; the enclosing part then goes on
        // with its own marker.
        if (StartsWithNoCase(line, marker + "--")) {
            boundaries_.pop_back();
            return files;
        }
        if (StartsWithNoCase(line, marker)) {
            if (marker == openingMarker) {
                // This part has ended and a sibling begins: the part that
                // declared the boundary opens it.
                in_.pushBack(line);
                return files;
            }
            if (depth > 64)   // nesting that deep is not a mail
                continue;
            // A marker this part did not open starts a child part, which reads its own headers.
            std::vector<std::string> nested = parsePart(marker, depth + 1);
            files.insert(files.end(), nested.begin(), nested.end());
            continue;
        }
        switch (encoding) {
        // Parts with no recognised transfer encoding (8bit, binary or none given) are read past
        // without writing anything.
        case kMimeNone:
            break;
        case kMimeSevenBit:
        case kMimeQuotedPrintable:
        case kMimeBase64: {
            // decodePart reads on up to the next marker, so one call handles the whole content.
            std::string written = decodePart(line, fileName, encoding);
            if (!written.empty())
                files.push_back(written);
            break;
        }
        default:
            logError(ZV_HERE, "Unknown/illegal decoding type %d", encoding);
            break;
        }
    }
    return files;
}

std::string MimeReader::decodePart(const std::string& firstLine, const std::string& rawName, int encoding)
{
    // The content runs to the next marker line, which goes back to the part
    // loop.
    std::string content;
    std::string line = firstLine;
    bool haveLine = true;
    while (haveLine) {
        if (isMarkerLine(line)) {
            in_.pushBack(line);
            break;
        }
        // Line ends are kept, so 7bit output holds the line break before the marker.
        content += line;
        haveLine = in_.next(line);
    }

    // The content has already been read past even when the name is unusable, so the marker still
    // returns to the part loop.
    const std::string name = safeMimeFileName(rawName);
    if (name.empty())
        return std::string();

    std::string bytes;
    if (encoding == kMimeSevenBit) {
        bytes = content;
    } else if (encoding == kMimeQuotedPrintable) {
        std::size_t i = 0;
        while (i < content.size()) {
            char c = content[i];
            if (c != '=') {
                bytes += c;
                ++i;
                continue;
            }
            // "=" at the end of a line (CRs before the LF ignored): a soft
            // line break that writes nothing.
            std::size_t j = i + 1;
            while (j < content.size() && content[j] == '\r')
                ++j;
            // Example: "a=\r\nb" gives "ab".
            if (j >= content.size() || content[j] == '\n') {
                i = j < content.size() ? j + 1 : j;
                continue;
            }
            char a = content[i + 1];
            // A non-hex character after '=' is kept as it stands, together with the '='.
            if (!IsHexDigit(a)) {
                bytes += '=';
                bytes += a;
                i += 2;
                continue;
            }
            char b = i + 2 < content.size() ? content[i + 2] : '\0';
            if (!IsHexDigit(b)) {
                bytes += '=';
                bytes += a;
                if (i + 2 < content.size())
                    bytes += b;
                i += 3;
                continue;
            }
            // Example: "=3D" gives '=' (0x3D).
            bytes += static_cast<char>(quotedPrintableHexValue(a, b));
            i += 3;
        }
    } else {
        std::string clean;
        for (char c : content)
            if (isBase64Char(static_cast<unsigned char>(c)) || c == '=')
                clean += c;
        bytes = base64Decode(clean);
    }

    const std::string target = (folder_.empty() ? std::string() : folder_ + "/") + name;
    // Opened "wb": a later part with the same name overwrites this file, and its name is answered
    // again.
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        logError(ZV_HERE, "Unable to open %s\nerrno = %d", target.c_str(), errno);
        return std::string();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return name;
}

} // namespace

// Characters outside 0-9, A-F, a-f are not rejected here; decodePart checks with IsHexDigit first.
// Example: '3','D' gives 3*16+13 = 61.
int quotedPrintableHexValue(char high, char low)
{
    auto v = [](char c) -> int {
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - '0';
    };
    return (v(high) * 16 + v(low)) & 0xff;
}

// Each word is matched anywhere in the line, case-blind, in this order; an unrecognised value
// leaves encoding unchanged.
void parseTransferEncoding(const std::string& line, int& encoding)
{
    std::string lower = toLower(line);
    if (lower.find("quoted-printable") != std::string::npos)
        encoding = kMimeQuotedPrintable;
    else if (lower.find("7bit") != std::string::npos)
        encoding = kMimeSevenBit;
    else if (lower.find("base64") != std::string::npos)
        encoding = kMimeBase64;
}

// Example: "C:\\tmp\\a:b.txt " keeps the last component "a:b.txt ", drops ':' and the trailing
// blank, and gives "ab.txt". An empty answer means no file is written.
std::string safeMimeFileName(const std::string& name)
{
    std::size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string out;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f && c != ':')
            out += static_cast<char>(c);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > 127)
        out.resize(127);
    if (out.empty() || out == "." || out == "..")
        return std::string();
    return out;
}

// Writes lines of 76 characters (19 groups), each ended by LF. The last line always ends with LF,
// so an empty source gives just "\n". Answers 0, or -1 (logged) when either file cannot be opened.
int base64EncodeFile(const std::string& source, const std::string& destination)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        logError(ZV_HERE, "Unable to open file %s\nErrno: %d", source.c_str(), errno);
        return -1;
    }
    std::FILE* out = std::fopen(destination.c_str(), "w");
    if (!out) {
        logError(ZV_HERE, "Unable to open file %s\nErrno: %d", destination.c_str(), errno);
        std::fclose(in);
        return -1;
    }
    std::string line;
    unsigned char group[3];
    for (;;) {
        std::size_t n = std::fread(group, 1, 3, in);
        if (n == 0)
            break;
        char quad[4];
        quad[0] = kAlphabet[group[0] >> 2];
        // A short last group is padded with zero bits and '='. Example: one byte 'M' (0x4D) gives
        // index 19 'T', then (1<<4)=16 'Q', then "==", so "TQ==".
        quad[1] = kAlphabet[((group[0] & 3) << 4) | (n > 1 ? group[1] >> 4 : 0)];
        quad[2] = n > 1 ? kAlphabet[((group[1] & 15) << 2) | (n > 2 ? group[2] >> 6 : 0)] : '=';
        quad[3] = n > 2 ? kAlphabet[group[2] & 63] : '=';
        // The line is flushed before a group is appended, so a full line is written only once
        // another group arrives; the last line goes out after the loop.
        if (line.size() >= 76) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
            line.clear();
        }
        line.append(quad, 4);
        if (n < 3)
            break;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(in);
    std::fclose(out);
    return 0;
}

// Answers the names of the files written, in order. A message that cannot be opened is logged,
// answers an empty list and leaves sender as it was.
std::vector<std::string> deMimeFile(const std::string& path, std::string& sender, const std::string& outputFolder)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        logError(ZV_HERE, "Unable to open file %s for de-mimeing %d", path.c_str(), errno);
        return {};
    }
    // Each message starts with no boundaries: markers left open by one
    // message must not steer the reading of the next.
    MimeReader reader(f, sender, outputFolder);
    // The empty opening marker equals no marker, which is never empty, so the top level never
    // hands a marker line back.
    std::vector<std::string> files = reader.parsePart(std::string(), 0);
    std::fclose(f);
    return files;
}
