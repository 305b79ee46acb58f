// Small helpers of the support library: text, numbers, time stamps, files.
// Failures are logged; int results are 0 for success, negative for failure.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// Text.
void removeSpaces(std::string& text);
void makeLower(std::string& text);
void makeUpper(std::string& text);
std::string toLower(const std::string& text);
std::string trimSpaces(const std::string& text);
char* trimTrailingSpaces(char* text);
std::string rotateLetters(const std::string& text);   // kept for stored data only
std::map<std::string, std::string> makeNameMap();

// Numbers (width and precision -1 mean absent).
std::string intToString(int value);
std::string intToString(int value, int width);
std::string intToString(int value, int width, int precision);
std::string floatToString(float value);
std::string floatToString(float value, int width, int precision);
std::string doubleToString(double value);
std::string doubleToString(double value, int width, int precision);

// Time stamps in the layout of the SQL timestamp record.
struct TimestampStruct {
    std::int16_t year;
    std::uint16_t month;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint32_t fraction;
};
TimestampStruct toTimestampStruct(std::time_t time);
std::string timestampToString(TimestampStruct ts);     // 2025-02-05-14.03.07.000000
// The stored time stamp of a moment, in local time with a zero fraction.
std::string timestampToString(std::time_t time);
// Fixes the process's local time zone: when TZ is unset it becomes
// ":" + zoneFile, the very file the C library reads for an unset TZ, so
// local times come out the same.  Set, the zone is read once; unset, every
// mktime reads the file's status again (a file-system call for each stored
// time stamp a quiz load converts).  A TZ already set, even empty, stays.
// Call it before any thread starts: it changes the environment.
void pinLocalTimeZone(const char* zoneFile = "/etc/localtime");
// The environment for a program this process starts (null-terminated,
// pointing into environ: use it at once): the process's own, less a TZ
// that pinLocalTimeZone set.  Other libraries (ICU, Java) read
// ":/etc/localtime" as a zone name they do not know and fall back to
// UTC, so a child sees the zone as it would have without the pin.
std::vector<char*> childEnvironment();
// The start of a local day as SQL compares it with stored time stamps:
// "2025-02-05 00:00:00.0".
std::string dayStartToString(int year, int month, int day);
int compareTimestamps(const TimestampStruct* a, const TimestampStruct* b);
void clearTimestamp(TimestampStruct* ts);
void printTimestamp(const TimestampStruct* ts);

// Files ("/" separates; a folder may or may not end in "/").
int copyFile(const std::string& source, const std::string& destination, int pauseMs);
int createDbUpdateFile(const std::string& folder);
int removeDbUpdateFile(const std::string& folder);
int checkDirectory(const std::string& path);
void deleteOldFiles(const std::string& folder, int days, bool verbose);
void deleteOldFiles(const std::string& folder);
void deleteOldFiles(const std::string& folder, int days);
std::string randomFileName(const std::string& folder, const std::string& extension);
std::string createRandomFile(const std::string& folder, const std::string& extension, bool create);
int placeholderFileOperation(const std::string& a, const std::string& b);
int dupdir(const std::string& source, const std::string& destination);
void syncEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder);
void copyNewEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder);
void removeEntry(const std::string& sourceFolder, const std::string& name, const std::string& destinationFolder);
std::vector<std::string> sortNames(std::vector<std::string> names);
