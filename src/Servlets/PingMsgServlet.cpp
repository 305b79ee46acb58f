#include "PingMsgServlet.h"

#include "LogFile.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "Secrets.h"
#include "ServletFields.h"
#include "TournamentModel.h"

void PingMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    using servlet_fields::ReadInt;

    // 1. A heartbeat carries no signature and is answered whether the
    // network is on or off.
    const servlet_fields::RoomMessage m = servlet_fields::ReadRoomMessage(request);
    const std::string tk = request.getParameter("tk");
    const std::string zvv = request.getParameter("zvv");
    const int pendingJobs = ReadInt(request.getParameter("jp"));
    std::string address = request.getParameter("myip");
    if (address.empty())
        address = request.getRemoteAddr();

    // 2.
    logInfo(ZV_HERE, "PingEvent: BldgRoom: %s, Key: %s, Tk: %s, TN: %s, DN: %s, Room: %s, Round: %s, Question: %d",
            EscapeLogText(m.bldgroom).c_str(), EscapeLogText(MaskSecrets(m.key, SecretText::Value)).c_str(),
            EscapeLogText(MaskSecrets(tk, SecretText::Value)).c_str(), EscapeLogText(m.tournament).c_str(),
            EscapeLogText(m.division).c_str(), EscapeLogText(m.room).c_str(), EscapeLogText(m.round).c_str(),
            m.question);

    // 3. The address is the one of the record's first message; a record
    // made here counts against the connection's address, whatever myip says.
    RoomInfo* room = servlet_fields::FindOrAddRoom(m, address, request.getRemoteAddr(), false);

    // 4-6, written together so the room-status view never shows half of
    // one heartbeat.  The label is compared before it is taken over: two
    // stations on one key show up as the warning status.
    const wxString label = fromNarrow(m.bldgroom);
    RoomInfo::Fields fields = servlet_fields::WithMessage(*room, m);
    if (!fields.bldgRoom.IsSameAs(label, false))
        fields.status = "Two rooms using same unique key ";
    fields.bldgRoom = label;
    fields.pendingJobs = pendingJobs;
    fields.version = fromNarrow(zvv);
    room->Update(fields);

    // 7, 8.
    response.getWriter().print(toNarrow(room->TakeCommands()) + "\n");
    TheTournamentStatus().RequestScreenUpdate(2);
    response.setStatus(200);
}

void PingMsgServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
