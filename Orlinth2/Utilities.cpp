#include "Utilities.h"

#include "LogFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ---- text ------------------------------------------------------------------

void removeSpaces(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

void makeLower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void makeUpper(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string toLower(const std::string& text)
{
    std::string s = text;
    makeLower(s);
    return s;
}

std::string trimSpaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

char* trimTrailingSpaces(char* text)
{
    if (!text)
        return text;
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    return text;
}

std::string rotateLetters(const std::string& text)
{
    std::string s = text;
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return s;
}

std::map<std::string, std::string> makeNameMap()
{
    return {{"hstnzzgb", "hstnzzgb"}};
}

// ---- numbers ---------------------------------------------------------------

namespace {
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char buf[50];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

std::string numberFormat(int width, int precision, char conversion)
{
    char fmt[40];
    if (width < 0 && precision < 0)
        std::snprintf(fmt, sizeof fmt, "%%%c", conversion);
    else if (precision < 0)
        std::snprintf(fmt, sizeof fmt, "%%%d%c", width, conversion);
    else if (width < 0)
        std::snprintf(fmt, sizeof fmt, "%%.%d%c", precision, conversion);
    else
        std::snprintf(fmt, sizeof fmt, "%%%d.%d%c", width, precision, conversion);
    return fmt;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
std::string withFormat(const std::string& fmt, T value)
{
    char buf[50];
    std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    return buf;
}
#pragma GCC diagnostic pop
} // namespace

std::string intToString(int value)
{
    return formatted("%d", value);
}

std::string intToString(int value, int width)
{
    return withFormat(numberFormat(width, -1, 'd'), value);
}

std::string intToString(int value, int width, int precision)
{
    return withFormat(numberFormat(width, precision, 'd'), value);
}

std::string floatToString(float value)
{
    return formatted("%f", static_cast<double>(value));
}

std::string floatToString(float value, int width, int precision)
{
    return withFormat(numberFormat(width, precision, 'f'), static_cast<double>(value));
}

std::string doubleToString(double value)
{
    return formatted("%f", value);
}

std::string doubleToString(double value, int width, int precision)
{
    return withFormat(numberFormat(width, precision, 'f'), value);
}

// ---- time stamps -----------------------------------------------------------

TimestampStruct toTimestampStruct(std::time_t time)
{
    struct tm lt;
    localtime_r(&time, &lt);
    TimestampStruct ts;
    ts.year = static_cast<std::int16_t>(lt.tm_year + 1900);
    ts.month = static_cast<std::uint16_t>(lt.tm_mon + 1);
    ts.day = static_cast<std::uint16_t>(lt.tm_mday);
    ts.hour = static_cast<std::uint16_t>(lt.tm_hour);
    ts.minute = static_cast<std::uint16_t>(lt.tm_min);
    ts.second = static_cast<std::uint16_t>(lt.tm_sec);
    ts.fraction = 0;
    return ts;
}

std::string timestampToString(TimestampStruct ts)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.4d-%2.2d-%2.2d-%2.2d.%2.2d.%2.2d.%6.6d", ts.year, ts.month, ts.day, ts.hour,
                  ts.minute, ts.second, static_cast<int>(ts.fraction));
    return buf;
}

std::string timestampToString(std::time_t time)
{
    return timestampToString(toTimestampStruct(time));
}

namespace {

// "TZ=:<file>" as pinLocalTimeZone set it; empty when it set nothing.
std::string pinnedZoneEntry;

} // namespace

void pinLocalTimeZone(const char* zoneFile)
{
    if (std::getenv("TZ") != nullptr)
        return;
    const std::string value = std::string(":") + zoneFile;
    setenv("TZ", value.c_str(), 1);
    tzset();
    pinnedZoneEntry = "TZ=" + value;
}

std::vector<char*> childEnvironment()
{
    std::vector<char*> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (pinnedZoneEntry.empty() || pinnedZoneEntry != *entry)
            entries.push_back(*entry);
    entries.push_back(nullptr);
    return entries;
}

std::string dayStartToString(int year, int month, int day)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.4d-%2.2d-%2.2d 00:00:00.0", year, month, day);
    return buf;
}

int compareTimestamps(const TimestampStruct* a, const TimestampStruct* b)
{
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    int r;
    if ((r = cmp(a->year, b->year)) != 0)
        return r;
    if ((r = cmp(a->month, b->month)) != 0)
        return r;
    if ((r = cmp(a->day, b->day)) != 0)
        return r;
    if ((r = cmp(a->hour, b->hour)) != 0)
        return r;
    if ((r = cmp(a->minute, b->minute)) != 0)
        return r;
    if ((r = cmp(a->second, b->second)) != 0)
        return r;
    return cmp(a->fraction, b->fraction);
}

void clearTimestamp(TimestampStruct* ts)
{
    std::memset(ts, 0, sizeof *ts);
}

void printTimestamp(const TimestampStruct* ts)
{
    std::printf("TS: y=%d, m=%d, d=%d, h=%d, m=%d, s=%d, f=%d\n", ts->year, ts->month, ts->day, ts->hour, ts->minute,
                ts->second, static_cast<int>(ts->fraction));
}

// ---- files -----------------------------------------------------------------

namespace {
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool isDir(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return names;
    while (struct dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}
} // namespace

int copyFile(const std::string& source, const std::string& destination, int pauseMs)
{
    logInfo(ZV_HERE, "Task: \"Copying %s -> %s\"", source.c_str(), destination.c_str());
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        logError(ZV_HERE, "Error: \"Unable to open %s (Errno: %d).\"", source.c_str(), errno);
        return -1;
    }
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (!out) {
        logError(ZV_HERE, "Error: \"Unable to open %s (Errno: %d).\"", destination.c_str(),
                 errno);
        std::fclose(in);
        return -1;
    }
    std::vector<char> buf(32768);
    while (!std::feof(in)) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        if (std::ferror(in)) {
            logError(ZV_HERE, "Error: \"%s\"", std::strerror(errno));
            std::fclose(in);
            std::fclose(out);
            return -1;
        }
        if (std::fwrite(buf.data(), 1, got, out) < got) {
            logError(ZV_HERE, "Error: \"Unable to write to %s.\"", destination.c_str());
            std::fclose(in);
            std::fclose(out);
            return -1;
        }
        // The pause keeps a long copy from hogging the disk.
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    std::fclose(in);
    // Buffered data is written at close; a full disk shows up here.
    if (std::fclose(out) != 0) {
        logError(ZV_HERE, "Error: \"Unable to write to %s.\"", destination.c_str());
        return -1;
    }
    return 0;
}

int createDbUpdateFile(const std::string& folder)
{
    const std::string path = joinPath(folder, "dbupdate");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
    if (fd < 0) {
        logError(ZV_HERE, "Error: \"Couldn't create dbupdate file\"");
        return -1;
    }
    ::close(fd);
    logInfo(ZV_HERE, "Task: \"Created new dbupdate file\"");
    return 0;
}

int removeDbUpdateFile(const std::string& folder)
{
    const std::string path = joinPath(folder, "dbupdate");
    if (::unlink(path.c_str()) != 0) {
        logError(ZV_HERE, "Error: \"Unable to delete dbupdate file %s\nerrno=%d\"", path.c_str(),
                 errno);
        return -1;
    }
    logInfo(ZV_HERE, "Task: \"Removed dbupdate file\"");
    return 0;
}

int checkDirectory(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        logError(ZV_HERE, "Error: \"%s doesn't exist\"", path.c_str());
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        logError(ZV_HERE, "Error: \"%s isn't a directory\"", path.c_str());
        return -1;
    }
    return 0;
}

void deleteOldFiles(const std::string& folder, int days, bool verbose)
{
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    int searched = 0;
    int deleted = 0;
    for (const std::string& name : listFolder(folder)) {
        if (name == "." || name == "..")
            continue;
        ++searched;
        const std::string path = joinPath(folder, name);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoff) {
            logInfo(ZV_HERE, "\"Deleting %s\"", name.c_str());
            if (::unlink(path.c_str()) != 0)
                logError(ZV_HERE, "Error: \"Deleting %s errno=%d", path.c_str(), errno);
            else
                ++deleted;
        }
        if (verbose && searched % 1000 == 0)
            logInfo(ZV_HERE, "Searched %d files Deleted %d files", searched, deleted);
    }
    if (verbose)
        logInfo(ZV_HERE, "Searched %d files Deleted %d files", searched, deleted);
}

void deleteOldFiles(const std::string& folder)
{
    deleteOldFiles(folder, 31, false);
}

void deleteOldFiles(const std::string& folder, int days)
{
    deleteOldFiles(folder, days, false);
}

std::string randomFileName(const std::string& folder, const std::string& extension)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz1234567890";
    for (;;) {
        std::string name;
        for (int i = 0; i < 8; ++i)
            name.push_back(kChars[std::rand() % 36]);
        name.push_back('.');
        std::string path = joinPath(folder, name + extension);
        if (path.size() > 259)
            path.resize(259);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return path;
    }
}

std::string createRandomFile(const std::string& folder, const std::string& extension, bool create)
{
    const std::string path = randomFileName(folder, extension);
    if (create) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0666);
        if (fd < 0)
            logError(ZV_HERE, "Unable to create ranfile file %s\nerrno=%d", path.c_str(), errno);
        else
            ::close(fd);
    }
    return path;
}

int placeholderFileOperation(const std::string&, const std::string&)
{
    return -3;
}

std::vector<std::string> sortNames(std::vector<std::string> names)
{
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

namespace {
void dupdirwork(std::vector<std::string> from, std::vector<std::string> to)
{
    std::printf("inside dupdirwork\n");
    static const char* const kSkipped[] = {".", "..", "paradox.lck", "pdoxusrs.lck", "pagefile.sys", "win386.swp"};
    std::size_t i = 0, j = 0;
    while (i < from.size() || j < to.size()) {
        if (i < from.size() &&
            std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* s) { return from[i] == s; })) {
            ++i;
            continue;
        }
        if (j < to.size() && (to[j] == "." || to[j] == "..")) {
            ++j;
            continue;
        }
        if (i < from.size() && j < to.size()) {
            std::printf("Comparing %s to %s\n", from[i].c_str(), to[j].c_str());
            const int c = ::strcasecmp(from[i].c_str(), to[j].c_str());
            if (c <= 0)
                ++i;
            if (c >= 0)
                ++j;
        } else if (i < from.size()) {
            ++i;
        } else {
            ++j;
        }
    }
}
} // namespace

int dupdir(const std::string& source, const std::string& destination)
{
    std::printf("Dupdir %s -> %s\n", source.c_str(), destination.c_str());
    std::vector<std::string> from = listFolder(source);
    for (const auto& n : from)
        std::printf("From %s\n", n.c_str());
    std::vector<std::string> to = listFolder(destination);
    for (const auto& n : to)
        std::printf("To %s\n", n.c_str());
    dupdirwork(sortNames(from), sortNames(to));
    return 0;
}

void removeEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder)
{
    const std::string dst = joinPath(destinationFolder, name);
    if (isDir(dst)) {
        dupdir(joinPath(sourceFolder, name) + "/", dst + "/");
        std::printf("Removing directory %s\n", dst.c_str());
        std::fprintf(stderr, "Removing directory %s\n", dst.c_str());
        ::rmdir(dst.c_str());
    } else {
        std::printf("Removing %s\n", dst.c_str());
        std::fprintf(stderr, "Removing %s\n", dst.c_str());
        ::chmod(dst.c_str(), 0666);
        ::unlink(dst.c_str());
    }
}

void copyNewEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder)
{
    const std::string src = joinPath(sourceFolder, name);
    const std::string dst = joinPath(destinationFolder, name);
    struct stat st;
    if (::stat(src.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        std::printf("Making directory %s\n", dst.c_str());
        std::fprintf(stderr, "Making directory %s\n", dst.c_str());
        ::mkdir(dst.c_str(), 0777);
        dupdir(src + "/", dst + "/");
        ::chmod(dst.c_str(), st.st_mode & 07777);
    } else {
        copyFile(src, dst, 0);
    }
}

void syncEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder)
{
    const std::string src = joinPath(sourceFolder, name);
    const std::string dst = joinPath(destinationFolder, name);
    struct stat s;
    if (::stat(src.c_str(), &s) != 0)
        return;
    if (S_ISDIR(s.st_mode)) {
        dupdir(src + "/", dst + "/");
        return;
    }
    struct stat d;
    bool present = ::stat(dst.c_str(), &d) == 0;
    if (present && S_ISDIR(d.st_mode)) {
        removeEntry(sourceFolder, name, destinationFolder);
        present = false;
    }
    const long long diff = present ? static_cast<long long>(s.st_mtime) - static_cast<long long>(d.st_mtime) : 99;
    const bool same = present && (diff == 0 || diff == 1 || diff == -1) && s.st_size == d.st_size;
    if (!same)
        copyFile(src, dst, 0);
    if (::stat(dst.c_str(), &d) == 0 && (d.st_mode & 07777) != (s.st_mode & 07777))
        ::chmod(dst.c_str(), s.st_mode & 07777);
}
