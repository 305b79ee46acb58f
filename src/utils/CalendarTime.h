// Local times written as fields (schedule stamps): checked against the
// calendar before the C library sees them, as mktime would otherwise carry
// a month 13 or a 45th day into another date.
#pragma once

#include <cstdint>
#include <string_view>

// True when the fields name a time on the calendar: month 1-12, a day that
// exists in that month of that year, hour 0-23, minute 0-59.
bool IsCalendarTime(int year, int month, int day, int hour, int minute);

// Seconds since 1970 of that local time at second 0, daylight saving as the
// C library places it (a time in the spring-forward gap included); 0 when
// the fields are not a calendar time or the time is not after 1970.
int64_t CalendarLocalTime(int year, int month, int day, int hour, int minute);

// Seconds since 1970 of a quiz row's stored time stamp
// ("YYYY-MM-DD-hh.mm.ss.ffffff") read as local time.  Each field is the
// number that starts at its fixed place (year 0, month 5, day 8, hour 11,
// minute 14, second 17; a place past the end reads 0), read as LeadingInt
// reads it; fields beyond their range carry over as mktime carries them.
// -1, as mktime answers, for a time the C library cannot hold, or whose
// year it could not give back as a number (year - 1900 or year + 1900 out
// of int's range).
int64_t StampLocalTime(std::string_view text);
