// The log file.  Every write and rotation holds the log's own recursive
// mutex (moveLog rotates while holding it).  Failures of the log itself,
// its mutex included, go to standard output only: reporting them through
// the log would wait on the same mutex again.
#include "LogFile.h"

#include <algorithm>

#include "ZvDataFolder.h"
#include "ZvThread.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kEntryLimit = 4095;   // header and message together
std::atomic<int> logLockTimeoutMs{30000};
std::atomic<bool> logEcho{true};

std::string logFolder()
{
    const char* dir = std::getenv("LOGDIR");
    if (dir && *dir)
        return dir;
    // The data folder, computed here without logging: this runs while the
    // log is being built.
    return zv::ComputeDataFolder().folder;
}

} // namespace

const char* sourceFileName(const char* path)
{
    if (!path)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::size_t Utf8LineBreakAt(std::string_view text, std::size_t at)
{
    const std::string_view rest = text.substr(at);
    if (rest.size() >= 2 && rest[0] == '\xC2' && rest[1] == '\x85')
        return 2;
    if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && (rest[2] == '\xA8' || rest[2] == '\xA9'))
        return 3;
    return 0;
}

void setLogEcho(bool on)
{
    logEcho = on;
}

void LogFile::setLockTimeoutMs(int ms)
{
    logLockTimeoutMs = ms;
}

int LogFile::lockTimeoutMs()
{
    return logLockTimeoutMs;
}

LogFile::LogFile(const char* name, int maxBytes, bool exitOnFailure)
    : maxBytes_(maxBytes), exitOnFailure_(exitOnFailure)
{
    init(logFolder(), name);
}

LogFile::LogFile(const char* folder, const char* name, int maxBytes, bool exitOnFailure)
    : maxBytes_(maxBytes), exitOnFailure_(exitOnFailure)
{
    init(folder ? folder : "", name);
}

void LogFile::init(const std::string& folder, const char* name)
{
    const std::string base = folder + "/" + (name ? name : "");
    previousPath_ = base + ".0";
    currentPath_ = base + ".1";
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0) {
        std::fputs("Logfile Deadlock", stdout);
        return;
    }
    openCurrent();
    mutex_.Release();
    rotateLog();
}

LogFile::~LogFile()
{
    close();
}

bool LogFile::openCurrent()
{
    // Read and append, created with 0666 less the umask: the file fopen's
    // "a+" gave.
    fd_ = ::open(currentPath_.c_str(), O_RDWR | O_CREAT | O_APPEND, 0666);
    if (fd_ < 0) {
        openFailure();
        return false;
    }
    return true;
}

void LogFile::openFailure()
{
    std::printf("Error (%d): Unable to open logfile %s\n", errno, currentPath_.c_str());
    std::fflush(stdout);
    previousPath_.clear();
    currentPath_.clear();
    if (exitOnFailure_) {
        std::printf("Unable to create Log File: Leaving CORE!\n");
        std::fflush(stdout);
        std::exit(-1);
    }
}

void LogFile::closeFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string LogFile::currentPath() const
{
    return currentPath_;
}

std::string LogFile::previousPath() const
{
    return previousPath_;
}

bool LogFile::isOpen() const
{
    return fd_ >= 0 && !currentPath_.empty();
}

void LogFile::rotateLog()
{
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0) {
        std::fputs("Logfile Deadlock", stdout);
        std::fflush(stdout);
        return;
    }
    struct Release {
        zv::RecursiveTimedMutex& m;
        ~Release() { m.Release(); }
    } release{mutex_};

    if (previousPath_.empty() || currentPath_.empty())
        return;

    long long size = 0;
    struct stat st;
    if (::stat(currentPath_.c_str(), &st) != 0) {
        const int err = errno;
        std::printf("Errno on stat is %d\n", err);
        std::fflush(stdout);
        size = static_cast<long long>(maxBytes_) + 1;
        if (err != EOVERFLOW) {
            // The current file went away under us: start it again.
            closeFile();
            if (!openCurrent())
                return;
        }
    } else {
        size = static_cast<long long>(st.st_size);
    }

    if (size > static_cast<long long>(maxBytes_)) {
        closeFile();
        std::remove(previousPath_.c_str());
        std::rename(currentPath_.c_str(), previousPath_.c_str());
        openCurrent();
    }
}

namespace {

// Appends text to out (capacity kEntryLimit + 1 with its terminator) from
// *used on, cut where the entry limit is; the form snprintf would give.
void AppendCut(char* out, std::size_t* used, const char* text, std::size_t length)
{
    const std::size_t room = static_cast<std::size_t>(kEntryLimit) - std::min<std::size_t>(*used, kEntryLimit);
    const std::size_t n = std::min(length, room);
    std::memcpy(out + *used, text, n);
    *used += n;
    out[*used] = '\0';
}

void AppendCut(char* out, std::size_t* used, const char* text)
{
    AppendCut(out, used, text, std::strlen(text));
}

void AppendCut(char* out, std::size_t* used, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendCut(out, used, digits, static_cast<std::size_t>(end - digits));
}

// Appends a message as AppendCut does, with a blank before each of its lines
// that would begin with "[": only an entry's head begins a line with it, so
// text from outside that copies a head cannot pass for an entry.  A line
// begins after LF, CR (editors break lines there too) and the UTF-8 line
// breaks of Unicode; a line that begins otherwise is copied as it is.
void AppendMarked(char* out, std::size_t* used, const char* message, std::size_t length)
{
    const std::string_view text(message, length);
    std::size_t from = 0;
    bool lineStart = true;
    for (std::size_t i = 0; i < length;) {
        if (lineStart && message[i] == '[') {
            AppendCut(out, used, message + from, i - from);
            AppendCut(out, used, " ", 1);
            from = i;
        }
        const std::size_t lineBreak = (message[i] == '\n' || message[i] == '\r') ? 1 : Utf8LineBreakAt(text, i);
        lineStart = lineBreak > 0;
        i += lineBreak > 0 ? lineBreak : 1;
    }
    AppendCut(out, used, message + from, length - from);
}

} // namespace

std::size_t LogFile::formatEntry(char* entry, const char* level, const char* file, int line, const char* message,
                                 std::size_t messageLength)
{
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    // The zone is read again once a minute, not for every entry: tzset
    // looks at the zone file each time, which cost a busy server a good
    // part of its time per request.
    static std::atomic<long long> zoneReadMinute{-1};
    const long long minute = static_cast<long long>(tv.tv_sec) / 60;
    if (zoneReadMinute.exchange(minute) != minute)
        ::tzset();
    // Standard-time offset west of UTC in whole hours; daylight saving is
    // not taken into account (an east zone prints two minus signs).
    const long zoneSeconds = ::timezone;
    // Date, time and zone change at most once a second: entries of the same
    // second (a board refresh writes dozens) share them and only the
    // milliseconds are new.  A zone read again in the meantime makes them
    // again.
    if (static_cast<long long>(tv.tv_sec) != stampSecond_ || zoneSeconds != stampZoneSeconds_) {
        struct tm lt;
        time_t secs = tv.tv_sec;
        ::localtime_r(&secs, &lt);
        const int head = std::snprintf(stampHead_, sizeof stampHead_, "\n[%4.4d-%2.2d-%2.2d:%2.2d:%2.2d:%2.2d.",
                                       lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        const int zone = std::snprintf(stampZone_, sizeof stampZone_, " -%2.2d00] ", static_cast<int>(zoneSeconds / 3600));
        stampHeadLength_ = head > 0 ? std::min<std::size_t>(static_cast<std::size_t>(head), sizeof stampHead_ - 1) : 0;
        stampZoneLength_ = zone > 0 ? std::min<std::size_t>(static_cast<std::size_t>(zone), sizeof stampZone_ - 1) : 0;
        stampSecond_ = static_cast<long long>(tv.tv_sec);
        stampZoneSeconds_ = zoneSeconds;
    }

    // "\n[stamp.mmm -ZZ00]  LEVEL file line\n", then the message.
    const int millis = static_cast<int>(tv.tv_usec / 1000);
    const char ms[3] = {static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                        static_cast<char>('0' + millis % 10)};
    std::size_t used = 0;
    entry[0] = '\0';
    AppendCut(entry, &used, stampHead_, stampHeadLength_);
    AppendCut(entry, &used, ms, sizeof ms);
    AppendCut(entry, &used, stampZone_, stampZoneLength_);
    AppendCut(entry, &used, " ", 1);
    AppendCut(entry, &used, level ? level : "");
    AppendCut(entry, &used, " ", 1);
    AppendCut(entry, &used, file ? file : "");
    AppendCut(entry, &used, " ", 1);
    AppendCut(entry, &used, line);
    AppendCut(entry, &used, "\n", 1);
    AppendMarked(entry, &used, message, messageLength);
    entry[kEntryLimit] = '\0';
    // Up to the first NUL, as the entry was always taken (a "%c" of 0 ends it).
    return std::strlen(entry);
}

int LogFile::writeEntry(const char* level, const char* file, int line, const char* format, va_list args, char* echo)
{
    // The message, cut at the entry's limit (embedded NULs included, as
    // vsnprintf counted them), and its echo with the same marks as in the
    // entry.
    char message[kEntryLimit + 1];
    std::size_t messageLength = 0;
    if (format) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(message, sizeof message, format, copy);
        va_end(copy);
        messageLength = n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), kEntryLimit) : 0;
    }
    message[messageLength] = '\0';
    int echoLength = -1;
    if (echo) {
        std::size_t used = 0;
        echo[0] = '\0';
        AppendMarked(echo, &used, message, messageLength);
        echoLength = static_cast<int>(used);
    }

    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0) {
        std::fputs("Logfile Deadlock", stdout);
        std::fflush(stdout);
        return echoLength;
    }
    char entry[kEntryLimit + 1];
    const std::size_t length = formatEntry(entry, level, file, line, message, messageLength);
    if (fd_ < 0 || currentPath_.empty()) {
        std::printf("Unable to write to logfile!!!!\n%s\n", entry);
    } else {
        // One write(2) hands the whole entry to the kernel: once the call
        // returns, a crash of the process cannot lose it.
        const char* next = entry;
        std::size_t left = length;
        while (left > 0) {
            const ssize_t n = ::write(fd_, next, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                std::printf("Unable to write to logfile : errno = %d\n", errno);
                break;
            }
            next += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    mutex_.Release();
    return echoLength;
}

void LogFile::write(const char* level, const char* file, int line, const char* format, va_list args)
{
    writeEntry(level, file, line, format, args, nullptr);
}

void LogFile::write(const char* level, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write(level, file, line, format, args);
    va_end(args);
}

void LogFile::moveLog(const char* folder, const char* name)
{
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0) {
        std::fputs("Logfile Deadlock", stdout);
        std::fflush(stdout);
        return;
    }
    const std::string base = std::string(folder ? folder : "") + "/" + (name ? name : "");
    previousPath_ = base + ".0";
    currentPath_ = base + ".1";
    closeFile();
    if (openCurrent())
        rotateLog();   // recursive: the mutex is ours already
    mutex_.Release();
}

void LogFile::close()
{
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0)
        return;
    closeFile();
    previousPath_.clear();
    currentPath_.clear();
    mutex_.Release();
}

namespace {
LogFile* processLog = nullptr;

void closeProcessLog()
{
    if (processLog)
        processLog->close();
}

void writeThreadWarning(const char* file, int line, const char* message)
{
    logWarning(file, line, nullptr, "%s", message);
}
} // namespace

LogFile& theLogInstance()
{
    // Built on first use, so loggers in other static initialisers find it.
    // It is never destroyed: destructors of other static objects may still
    // log at exit.  An exit handler closes its file instead; later entries
    // go to standard output.
    static LogFile* log = [] {
        processLog = new LogFile("ZVServer", 1073741823, false);
        std::atexit(closeProcessLog);
        // The threads layer below the log reports through it from now on.
        zv::SetThreadWarningWriter(writeThreadWarning);
        return processLog;
    }();
    return *log;
}

void logMessage(const char* level, const char* file, int line, const void* context, const char* format, va_list args)
{
    (void)context;
    const char* name = sourceFileName(file);
    const bool echoOn = logEcho;
    // The echo is capped like the file entry: outside text (a header block,
    // a request body) can be as large as a peer cares to send, and standard
    // output is often a file nobody rotates.  It is echoed also when the
    // entry could not be written.
    char echo[kEntryLimit + 1];
    va_list forLog;
    va_copy(forLog, args);
    const int n = theLogInstance().writeEntry(level, name, line, format, forLog, echoOn ? echo : nullptr);
    va_end(forLog);
    if (echoOn) {
        const std::size_t length = n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), kEntryLimit) : 0;
        echo[length] = '\n';
        std::fwrite(echo, 1, length + 1, stdout);
    }
}

#define ZV_LEVEL_FUNCTION(fn, word)                                                    \
    void fn(const char* file, int line, const void* context, const char* format, ...) \
    {                                                                                  \
        va_list args;                                                                  \
        va_start(args, format);                                                        \
        logMessage(word, file, line, context, format, args);                           \
        va_end(args);                                                                  \
    }

ZV_LEVEL_FUNCTION(logInfo, "INFO")
ZV_LEVEL_FUNCTION(logWarning, "WARNING")
ZV_LEVEL_FUNCTION(logError, "ERROR")
ZV_LEVEL_FUNCTION(logCritical, "CRITICAL")
ZV_LEVEL_FUNCTION(logAudit, "AUDIT")
