#include "PingMsgServlet.h"

#include <ctime>

#include "LogFile.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "Secrets.h"
#include "ServletFields.h"
#include "TournamentModel.h"

void PingMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    using servlet_fields::ReadInt;
    using servlet_fields::ReadInt64;

    // 1. A heartbeat carries no signature and is answered whether the
    // network is on or off.
    const std::string bldgroom = request.getParameter("bldgroom");
    const std::string key = request.getParameter("key");
    const std::string tk = request.getParameter("tk");
    const std::string tn = request.getParameter("tn");
    const std::string dn = request.getParameter("dn");
    const std::string rm = request.getParameter("rm");
    const std::string rd = request.getParameter("rd");
    const int question = ReadInt(request.getParameter("qn"));
    const std::string zvv = request.getParameter("zvv");
    const int64_t ts = ReadInt64(request.getParameter("ts"));
    const int pendingJobs = ReadInt(request.getParameter("jp"));
    std::string address = request.getParameter("myip");
    if (address.empty())
        address = request.getRemoteAddr();

    // 2.
    logInfo(ZV_HERE, "PingEvent: BldgRoom: %s, Key: %s, Tk: %s, TN: %s, DN: %s, Room: %s, Round: %s, Question: %d",
            EscapeLogText(bldgroom).c_str(), EscapeLogText(MaskSecrets(key, SecretText::Value)).c_str(),
            EscapeLogText(MaskSecrets(tk, SecretText::Value)).c_str(), EscapeLogText(tn).c_str(),
            EscapeLogText(dn).c_str(), EscapeLogText(rm).c_str(), EscapeLogText(rd).c_str(), question);

    // 3. The address is the one of the record's first message.
    const wxString wideKey = fromNarrow(key);
    const wxString label = fromNarrow(bldgroom);
    RoomInfo* room = RoomInfo::Find(wideKey);
    if (!room) {
        room = new RoomInfo(wideKey, label, fromNarrow(tn), fromNarrow(dn), fromNarrow(rm), fromNarrow(rd),
                            fromNarrow(address));
        RoomInfo::Add(room);
    }

    // 4-6, written together so the room-status view never shows half of
    // one heartbeat.  The label is compared before it is taken over: two
    // stations on one key show up as the warning status.
    RoomInfo::Fields fields = room->Snapshot();
    fields.tournament = fromNarrow(tn);
    fields.division = fromNarrow(dn);
    fields.room = fromNarrow(rm);
    fields.round = fromNarrow(rd);
    fields.clientTime = ts;
    fields.lastContact = static_cast<int64_t>(std::time(nullptr));
    fields.question = question;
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
