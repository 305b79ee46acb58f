/*
 * Turns local times given as fields, or as a stamp with fixed places, into seconds since 1970
 * through mktime. CalendarLocalTime checks the fields against the calendar first and answers 0 for
 * any it rejects. StampLocalTime lets mktime carry fields over and answers -1 when the year cannot
 * be held.
 */
#include "CalendarTime.h"

#include <climits>
#include <ctime>

#include "TextReading.h"

namespace {

// value - offset as a field of struct tm; false when it falls outside int.
bool TmField(int value, int offset, int& field)
{
    // Done in 64 bits so that a value such as INT_MIN - 1900 is seen as out of range instead of
    // wrapping.
    const int64_t shifted = static_cast<int64_t>(value) - offset;
    if (shifted < INT_MIN || shifted > INT_MAX)
        return false;
    field = static_cast<int>(shifted);
    return true;
}

} // namespace

bool IsCalendarTime(int year, int month, int day, int hour, int minute)
{
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int64_t CalendarLocalTime(int year, int month, int day, int hour, int minute)
{
    if (!IsCalendarTime(year, month, day, hour, minute))
        return 0;
    struct tm when {};
    if (!TmField(year, 1900, when.tm_year))
        return 0;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = 0;
    // -1 lets mktime decide whether daylight saving applies at that time.
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    // A mktime failure (-1) and 1970 itself both fold into 0.
    return time > 0 ? static_cast<int64_t>(time) : 0;
}

int64_t StampLocalTime(std::string_view text)
{
    auto field = [&](std::size_t at) { return at < text.size() ? LeadingInt(text.substr(at)) : 0; };
    struct tm when {};
    if (!TmField(field(0), 1900, when.tm_year) || !TmField(field(5), 1, when.tm_mon))
        return -1;
    when.tm_mday = field(8);
    when.tm_hour = field(11);
    when.tm_min = field(14);
    when.tm_sec = field(17);
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    // Readers write the year back as tm_year + 1900: a year carried past
    // that is a time nobody could show.
    if (when.tm_year > INT_MAX - 1900)
        return -1;
    return static_cast<int64_t>(time);
}
