#include "StationUtils.h"

#include "LogFile.h"
#include "Narrow.h"
#include "ZvDataFolder.h"
#include "ZvSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string GetAppDataFolder()
{
    const zv::DataFolderInfo info = zv::ComputeDataFolder();
    if (!info.appDataSet)
        logError(ZV_HERE, "Application data missing? %s", info.folder.c_str());
    return info.folder;
}

const std::string& GetAppDataFolderCached()
{
    static const std::string folder = GetAppDataFolder();
    return folder;
}

std::string GetCurrentDir()
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf))
        return std::string();
    return buf;
}

void StartWinsock()
{
    // Sockets need no start on this platform.
}

std::string GetHostName()
{
    StartWinsock();
    char buf[128];
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return std::string();
    buf[sizeof buf - 1] = '\0';
    return buf;
}

namespace {
std::mutex addressMutex;

std::string cachedAddress;   // shared by every destination, as the lookup always was
} // namespace

void ClearMyIpAddressCache()
{
    std::lock_guard<std::mutex> lk(addressMutex);
    cachedAddress.clear();
}

std::string GetMyIpAddress(const std::string& destination)
{
    return GetMyIpAddress(destination, 80);
}

std::string GetMyIpAddress(const std::string& destination, int port, int connectTimeoutMs)
{
    {
        std::lock_guard<std::mutex> lk(addressMutex);
        if (!cachedAddress.empty()) {
            if (std::rand() % 1000 == 0 || cachedAddress == "127.0.0.1")
                cachedAddress.clear();
            else
                return cachedAddress;
        }
    }

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int err = 0;
    std::string result;
    if (s < 0) {
        err = errno;
    } else {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            err = errno;
        } else if ((err = zv::ConnectWithin(s, destination, port, connectTimeoutMs)) != 0) {
            // the destination's port could not be reached
        } else {
            sockaddr_in name{};
            socklen_t len = sizeof name;
            if (::getsockname(s, reinterpret_cast<sockaddr*>(&name), &len) != 0) {
                err = errno;
            } else {
                char text[INET_ADDRSTRLEN] = "";
                ::inet_ntop(AF_INET, &name.sin_addr, text, sizeof text);
                result = text;
            }
        }
        ::close(s);
    }
    if (result.empty()) {
        logWarning(ZV_HERE, "Unable to get my ip address for destination %s %d\n",
                   destination.c_str(), err);
        return std::string();
    }
    std::lock_guard<std::mutex> lk(addressMutex);
    cachedAddress = result;
    return result;
}

namespace {
template <class Ch>
inline unsigned long code(Ch c)
{
    return static_cast<unsigned long>(static_cast<std::make_unsigned_t<Ch>>(c));
}

template <class Ch>
inline bool isPad(Ch c)
{
    return code(c) == ' ' || code(c) == 0xA0;   // blank, non-breaking space
}

// The narrow form holds the non-breaking space as the byte 0xA0, the wide
// form as U+00A0: both are the code 0xA0.
//
// Reads the field starting at i (leading blanks, a quoted or plain text, its
// separator) into field, untrimmed, and leaves i at the next field.  The
// caller's buffer is reused: skipping fields allocates nothing.  False when
// the field opens a quote that the line never closes (a line cut inside it).
template <class Line, class Str>
bool nextCsvField(const Line& line, std::size_t& i, char separatorChar, char quoteChar, Str& field)
{
    using Ch = typename Str::value_type;
    const Ch separator = static_cast<Ch>(static_cast<unsigned char>(separatorChar));
    const Ch quote = static_cast<Ch>(static_cast<unsigned char>(quoteChar));
    const std::size_t len = line.size();
    field.clear();
    while (i < len) {
        const unsigned long c = code(line[i]);
        if (c == ' ' || c == '\r' || c == '\n' || c == 0xA0)
            ++i;
        else
            break;
    }
    bool closed = true;
    if (i < len && line[i] == quote) {
        ++i;
        closed = false;
        while (i < len) {
            if (line[i] == quote) {
                if (i + 1 < len && line[i + 1] == quote) {
                    field.push_back(quote);
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            field.push_back(line[i++]);
        }
        while (i < len && isPad(line[i]))
            ++i;
    } else {
        while (i < len && line[i] != separator)
            field.push_back(line[i++]);
    }
    if (i < len && line[i] == separator)
        ++i;
    return closed;
}

// Where the field starts and ends without blanks and non-breaking spaces
// at either end.
template <class Str>
std::pair<std::size_t, std::size_t> unpaddedBounds(const Str& field)
{
    std::size_t b = 0, e = field.size();
    while (b < e && isPad(field[b]))
        ++b;
    while (e > b && isPad(field[e - 1]))
        --e;
    return {b, e};
}

// The field without blanks and non-breaking spaces at either end.
template <class Str>
Str trimmedCsvField(const Str& field)
{
    const auto [b, e] = unpaddedBounds(field);
    return field.substr(b, e - b);
}

template <class Str>
Str csvField(const Str& line, int n, char separator, char quote)
{
    std::size_t i = 0;
    Str field;
    for (int k = 0; k <= n; ++k)
        nextCsvField(line, i, separator, quote, field);
    return trimmedCsvField(field);
}
} // namespace

std::string GetCsvField(const std::string& line, int n, char separator, char quote)
{
    return csvField(line, n, separator, quote);
}

std::string GetCsvField(const char* line, int n, char separator, char quote)
{
    return csvField(line ? std::string(line) : std::string(), n, separator, quote);
}

wxString GetCsvField(const wxString& line, int n, char separator, char quote)
{
    return wxString(csvField(line.ToStdWstring(), n, separator, quote));
}

std::vector<wxString> GetCsvFields(const wxString& line, int count, char separator, char quote, bool* unclosedQuote)
{
    // Read in place and each field made once: an import splits hundreds of
    // thousands of lines.
    const std::wstring_view text(line.wc_str(), line.length());
    std::vector<wxString> fields;
    fields.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    std::size_t i = 0;
    std::wstring field;
    bool allClosed = true;
    for (int k = 0; k < count; ++k) {
        allClosed = nextCsvField(text, i, separator, quote, field) && allClosed;
        const auto [b, e] = unpaddedBounds(field);
        fields.emplace_back(field.data() + b, e - b);
    }
    if (unclosedQuote)
        *unclosedQuote = !allClosed;
    return fields;
}
