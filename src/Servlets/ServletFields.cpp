/*
 * Reads the room fields of a station's request into a RoomMessage, finds or creates that room's
 * record by its key, and merges a message into a snapshot of the record's fields so the caller can
 * write them back with a single Update.
 */
#include "ServletFields.h"

#include <ctime>

#include "BldgInfo.h"
#include "Narrow.h"

namespace servlet_fields {

RoomMessage ReadRoomMessage(const HttpServletRequest& request)
{
    RoomMessage m;
    m.bldgroom = request.getParameter("bldgroom");
    m.key = request.getParameter("key");
    m.tournament = request.getParameter("tn");
    m.division = request.getParameter("dn");
    m.room = request.getParameter("rm");
    m.round = request.getParameter("rd");
    // Missing or malformed numbers do not fail the request: "" gives 0, "12abc" gives 12, and a
    // question text beyond the int range such as "99999999999" is clamped to INT32_MAX by ReadInt.
    m.question = ReadInt(request.getParameter("qn"));
    m.clientTime = ReadInt64(request.getParameter("ts"));
    return m;
}

bool BuildingListsRoom(const wxString& room)
{
    if (room.empty())
        return false;
    // Walks the registry from index 0 until At returns null; slots are tried from 1 upward.
    for (int b = 0; BldgInfo* building = BldgInfo::At(b); ++b)
        for (int slot = 1; slot < BldgInfo::Slots; ++slot)
            if (building->GetRoomName(slot).CmpNoCase(room) == 0)
                return true;
    return false;
}

RoomInfo* FindOrAddRoom(const RoomMessage& m, const std::string& address, const std::string& peer,
                        bool signedMessage, bool* added)
{
    const wxString key = fromNarrow(m.key);
    RoomInfo* record = RoomInfo::Find(key);
    // Set before any add, so it reports whether the key was new, not whether the record was
    // registered.
    if (added)
        *added = record == nullptr;
    if (!record) {
        record = new RoomInfo(key, fromNarrow(m.bldgroom), fromNarrow(m.tournament), fromNarrow(m.division),
                              fromNarrow(m.room), fromNarrow(m.round), fromNarrow(address));
        if (signedMessage)
            RoomInfo::Add(record);
        else
            record = RoomInfo::AddUnsigned(record, fromNarrow(peer), BuildingListsRoom(record->GetRoom()));
    } else if (signedMessage) {
        RoomInfo::MarkSigned(record);
    }
    return record;
}

RoomInfo::Fields WithMessage(const RoomInfo& record, const RoomMessage& m)
{
    RoomInfo::Fields f = record.Snapshot();
    f.tournament = fromNarrow(m.tournament);
    f.division = fromNarrow(m.division);
    f.room = fromNarrow(m.room);
    f.round = fromNarrow(m.round);
    f.clientTime = m.clientTime;
    // Server wall-clock seconds, independent of the station's own ts.
    f.lastContact = static_cast<int64_t>(std::time(nullptr));
    f.question = m.question;
    return f;
}

} // namespace servlet_fields
