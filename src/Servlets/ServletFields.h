// Small pieces shared by the servlets that hear from room stations: number
// fields read as stations write them, and the room record of a message.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "HttpServlet.h"
#include "RoomInfo.h"

namespace servlet_fields {

// A number field read as the C decimal conversion reads it: leading blanks
// and a sign accepted, reading stops at the first non-digit, no digits give
// 0.  Out-of-range texts saturate instead of being undefined.
inline int64_t ReadInt64(const std::string& text)
{
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

inline int ReadInt(const std::string& text)
{
    const int64_t value = ReadInt64(text);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

// What every station message says about its room (narrow bytes as received).
struct RoomMessage {
    std::string key;
    std::string bldgroom;
    std::string tournament;
    std::string division;
    std::string room;
    std::string round;
    int question = 0;
    int64_t clientTime = 0;
};

// The room fields of a request: bldgroom, key, tn, dn, rm, rd, qn, ts.
RoomMessage ReadRoomMessage(const HttpServletRequest& request);

// The record of the message's key (compared ignoring case), made with the
// given address and added when there is none; *added tells which.  A record
// first heard without a signature counts against the connection's peer
// address, except the address's first one for each room the building
// registry lists (see RoomInfo::AddUnsigned); a signed message takes its
// record out of that count for good.
RoomInfo* FindOrAddRoom(const RoomMessage& message, const std::string& address, const std::string& peer,
                        bool signedMessage, bool* added = nullptr);

// True when a building of the building registry lists the room (ignoring
// case), as the building coordinator's page matches them.
bool BuildingListsRoom(const wxString& room);

// The record's fields with the message's game, question, client time and
// the server's time as last contact; the caller adds its own and writes
// them back with one Update.
RoomInfo::Fields WithMessage(const RoomInfo& record, const RoomMessage& message);

} // namespace servlet_fields
