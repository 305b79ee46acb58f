// The log file.  Every write and rotation holds the log's own recursive
// mutex (moveLog rotates while holding it).  Failures of the log itself,
// its mutex included, go to standard output only: reporting them through
// the log would wait on the same mutex again.
#include "LogFile.h"

#include <algorithm>

#include "ZvDataFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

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
    stream_ = std::fopen(currentPath_.c_str(), "a+");
    if (!stream_) {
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
    return stream_ != nullptr && !currentPath_.empty();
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
            if (stream_) {
                std::fclose(stream_);
                stream_ = nullptr;
            }
            if (!openCurrent())
                return;
        }
    } else {
        size = static_cast<long long>(st.st_size);
    }

    if (size > static_cast<long long>(maxBytes_)) {
        if (stream_) {
            std::fclose(stream_);
            stream_ = nullptr;
        }
        std::remove(previousPath_.c_str());
        std::rename(currentPath_.c_str(), previousPath_.c_str());
        openCurrent();
    }
}

std::string LogFile::formatEntry(const char* level, const char* file, int line, const char* format, va_list args)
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
    struct tm lt;
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &lt);
    // Standard-time offset west of UTC in whole hours; daylight saving is
    // not taken into account (an east zone prints two minus signs).
    const int zoneHours = static_cast<int>(::timezone / 3600);

    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "[%4.4d-%2.2d-%2.2d:%2.2d:%2.2d:%2.2d.%3.3d -%2.2d00] ", lt.tm_year + 1900,
                  lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 1000),
                  zoneHours);

    char entry[kEntryLimit + 1];
    int used = std::snprintf(entry, sizeof entry, "\n%s %s %s %d\n", stamp, level ? level : "", file ? file : "",
                             line);
    if (used < 0)
        used = 0;
    if (used < kEntryLimit && format) {
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(entry + used, sizeof entry - static_cast<std::size_t>(used), format, copy);
        va_end(copy);
    }
    entry[kEntryLimit] = '\0';
    return std::string(entry);
}

void LogFile::write(const char* level, const char* file, int line, const char* format, va_list args)
{
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0) {
        std::fputs("Logfile Deadlock", stdout);
        std::fflush(stdout);
        return;
    }
    const std::string entry = formatEntry(level, file, line, format, args);
    if (!stream_ || currentPath_.empty()) {
        std::printf("Unable to write to logfile!!!!\n%s\n", entry.c_str());
    } else {
        if (std::fwrite(entry.data(), 1, entry.size(), stream_) != entry.size())
            std::printf("Unable to write to logfile : errno = %d\n", errno);
        std::fflush(stream_);
    }
    mutex_.Release();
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
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (openCurrent())
        rotateLog();   // recursive: the mutex is ours already
    mutex_.Release();
}

void LogFile::close()
{
    if (mutex_.Lock(lockTimeoutMs()) != zv::kWaitObject0)
        return;
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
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
        return processLog;
    }();
    return *log;
}

void logMessage(const char* level, const char* file, int line, const void* context, const char* format, va_list args)
{
    (void)context;
    const char* name = sourceFileName(file);
    va_list forLog;
    va_copy(forLog, args);
    theLogInstance().write(level, name, line, format, forLog);
    va_end(forLog);
    if (logEcho) {
        // The echo is capped like the file entry: outside text (a header
        // block, a request body) can be as large as a peer cares to send,
        // and standard output is often a file nobody rotates.
        char echo[kEntryLimit + 1];
        va_list forEcho;
        va_copy(forEcho, args);
        const int n = std::vsnprintf(echo, sizeof echo, format, forEcho);
        va_end(forEcho);
        if (n > 0)
            std::fwrite(echo, 1, std::min<std::size_t>(static_cast<std::size_t>(n), kEntryLimit), stdout);
        std::fputc('\n', stdout);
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
