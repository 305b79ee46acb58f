// Local calendar times for tests that fix the clock: the seconds since 1970
// of a local date and time, and a time zone set for a test's span.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zv_test {

// A local date and time as seconds since 1970; the zone's rules decide
// daylight saving, and a day past a month's end runs into the next month.
inline std::int64_t LocalTime(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields));
}

// The local time zone set while the object lives, the one before put back
// after it.
class LocalZone
{
public:
    explicit LocalZone(const char* tz)
    {
        if (const char* before = std::getenv("TZ"))
            saved = before;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> saved;
};

} // namespace zv_test
