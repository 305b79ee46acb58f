#include "CalendarTime.h"

#include <ctime>

bool IsCalendarTime(int year, int month, int day, int hour, int minute)
{
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int64_t CalendarLocalTime(int year, int month, int day, int hour, int minute)
{
    if (!IsCalendarTime(year, month, day, hour, minute))
        return 0;
    struct tm when {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = 0;
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    return time > 0 ? static_cast<int64_t>(time) : 0;
}
