// The process-wide log: ZVServer.1 (current) and ZVServer.0 (previous) in
// the folder named by LOGDIR, else in the data folder.
//
// Call form, from any thread, at any time (also before main):
//     logError(ZV_HERE, "Unable to open %s", path);
// ZV_HERE stands for the caller's source file, line and the (unused)
// context argument.
// The source path is logged by its last component.  Each entry is
//     "\n[YYYY-MM-DD:hh:mm:ss.mmm -ZZ00]  LEVEL file line\n" + message
// cut to 4095 characters, handed to the file in one write(2) before the
// call returns (a crash of the process afterwards loses no entry); the
// message alone is echoed to standard output.  A line of the message that
// would begin with "[" gets a blank before it, in the file and in the echo,
// so only an entry's head begins a line with "[".
//
// theLog is reached through a function-local static, so code that logs from
// its own static initialisers finds it constructed.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "ZvMutex.h"

// The source place of a log call: file, line, context.
#define ZV_HERE __FILE__, __LINE__, nullptr

#if defined(__GNUC__)
#define ZV_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ZV_PRINTF(fmtIndex, firstArg)
#endif

class LogFile
{
public:
    // Opens folder/name.1 (folder: LOGDIR, else the data folder) and rotates.
    LogFile(const char* name, int maxBytes, bool exitOnFailure);
    // The same in a given folder (tests, and moveLog's form).
    LogFile(const char* folder, const char* name, int maxBytes, bool exitOnFailure);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void rotateLog();
    void write(const char* level, const char* file, int line, const char* format, va_list args);
    void write(const char* level, const char* file, int line, const char* format, ...) ZV_PRINTF(5, 6);
    void moveLog(const char* folder, const char* name);
    void setMaxSize(int maxBytes) { maxBytes_ = maxBytes; }
    // Closes the file; later entries go to standard output.
    void close();

    // Paths of the two files; empty while the log is closed.
    std::string currentPath() const;
    std::string previousPath() const;
    bool isOpen() const;
    // The log's own mutex (tests hold it to see the deadlock report).
    zv::RecursiveTimedMutex& mutex() { return mutex_; }

    // Time-out of the log's mutex; 30000 ms unless a test shortens it.
    static void setLockTimeoutMs(int ms);
    static int lockTimeoutMs();

private:
    void init(const std::string& folder, const char* name);
    bool openCurrent();        // under the mutex
    void openFailure();        // under the mutex
    void closeFile();          // under the mutex
    // Formats the entry into entry (4096 bytes) from the formatted message
    // and answers its length.
    std::size_t formatEntry(char* entry, const char* level, const char* file, int line, const char* message,
                            std::size_t messageLength);
    // write() for logMessage: when echo is given (4096 bytes), puts the
    // message there as the entry shows it, cut at 4095 characters, and
    // answers its length, also when the entry could not be written; else
    // answers -1.
    int writeEntry(const char* level, const char* file, int line, const char* format, va_list args, char* echo);
    friend void logMessage(const char* level, const char* file, int line, const void* context, const char* format,
                           va_list args);

    int fd_ = -1;
    // The stamp of the last entry up to its seconds ("\n[YYYY-MM-DD:hh:mm:ss.")
    // and its zone part (" -ZZ00] "), made again when the second changes.
    long long stampSecond_ = -1;
    long stampZoneSeconds_ = 0;
    char stampHead_[48] = {};
    std::size_t stampHeadLength_ = 0;
    char stampZone_[32] = {};
    std::size_t stampZoneLength_ = 0;
    std::string previousPath_;
    std::string currentPath_;
    int maxBytes_;
    bool exitOnFailure_;
    zv::RecursiveTimedMutex mutex_;
};

// The process-wide log, constructed on first use with the name "ZVServer",
// 1073741823 bytes and exitOnFailure false; its file is closed at process
// exit, the object itself stays.
LogFile& theLogInstance();

// theLog->write(...), theLog->rotateLog(), (*theLog).moveLog(...)
struct TheLogAccess {
    LogFile* operator->() const { return &theLogInstance(); }
    LogFile& operator*() const { return theLogInstance(); }
};
inline constexpr TheLogAccess theLog{};

// Level functions: source path, line, context (ignored; pass nullptr),
// printf format and arguments.
void logInfo(const char* file, int line, const void* context, const char* format, ...) ZV_PRINTF(4, 5);
void logWarning(const char* file, int line, const void* context, const char* format, ...) ZV_PRINTF(4, 5);
void logError(const char* file, int line, const void* context, const char* format, ...) ZV_PRINTF(4, 5);
void logCritical(const char* file, int line, const void* context, const char* format, ...) ZV_PRINTF(4, 5);
void logAudit(const char* file, int line, const void* context, const char* format, ...) ZV_PRINTF(4, 5);
void logMessage(const char* level, const char* file, int line, const void* context, const char* format, va_list args);

// The last component of a source path ("/" separates).
const char* sourceFileName(const char* path);

// The length of the UTF-8 form of U+0085 (C2 85), U+2028 (E2 80 A8) or
// U+2029 (E2 80 A9) when one starts at text[at], else 0: viewers that read
// the log as UTF-8 break lines there.  A lone byte 0x85 is Windows-1252's
// ellipsis, the program's narrow text, and is no break.
std::size_t Utf8LineBreakAt(std::string_view text, std::size_t at);

// Standard output echo of logMessage; tests switch it off to keep their
// output readable.  On by default.
void setLogEcho(bool on);
