#include "EventCodes.h"

EventCode ParseEventCode(const wxString& text)
{
    if (text.length() != 2)
        return EventCode::Unknown;
    // Only ASCII letters fold: a stored code is two narrow characters, and
    // no other character may pass for one of them.
    auto up = [](wxUniChar c) -> char {
        const wxUniChar::value_type v = c.GetValue();
        if (v >= 'a' && v <= 'z')
            return static_cast<char>(v - 'a' + 'A');
        return v < 128 ? static_cast<char>(v) : '\0';
    };
    const char a = up(text[0]);
    const char b = up(text[1]);
    for (const EventCodeInfo& info : kEventCodes)
        if (info.text[0] == a && info.text[1] == b)
            return info.code;
    return EventCode::Unknown;
}
