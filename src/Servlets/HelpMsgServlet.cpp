#include "HelpMsgServlet.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "AlertSounds.h"
#include "AppValues.h"
#include "Job.h"
#include "LogFile.h"
#include "Narrow.h"
#include "PropItems.h"
#include "RoomInfo.h"
#include "Secrets.h"
#include "TournamentModel.h"
#include "ZvClock.h"

namespace {

const char* const kAlertFiles[] = {"sounds/Beep.wav", "sounds/Beepone.wav", "sounds/Beeptwo.wav"};

// The tournament's webhook URL; "" when none is set or no tournament is loaded.
std::string WebhookUrl()
{
    if (!theTournamentModel)
        return std::string();
    return toNarrow(theTournamentModel->GetPropItems().GetProperty("/SLACKKEY"));
}

// The job runner speaks plain HTTP only: a job for any other address
// would fail at every scan without a word.  The address is a secret, so
// the line names only its scheme.
bool WebhookSendable(const std::string& url)
{
    if (url.size() >= 7 && wxString(url.substr(0, 7)).IsSameAs("http://", false))
        return true;
    const std::size_t colon = url.find(':');
    const std::string scheme = colon != std::string::npos && colon <= 10 ? url.substr(0, colon) : std::string("?");
    logWarning(ZV_HERE, "Help message webhook not sent: its address (%s:...) is not http://, the only kind the "
                        "server can send",
               EscapeLogText(scheme).c_str());
    return false;
}

} // namespace

HelpMsgServlet::HelpMsgServlet(AlertSounds* sounds) : sounds_(sounds ? *sounds : SystemAlertSounds()) {}

std::string HelpMsgServlet::WebhookText(const std::string& narrowMessage)
{
    const std::string quoted = nlohmann::json(fromNarrow(narrowMessage).utf8_string())
                                   .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The layout the webhook always received, the message now a sound JSON
    // string: a quote or a line end in it no longer breaks the body.
    return "{text: " + quoted + "}";
}

void HelpMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    const wxString key = fromNarrow(request.getParameter("key"));
    const wxString bldgRoom = fromNarrow(request.getParameter("bldgroom"));
    const wxString tournament = fromNarrow(request.getParameter("tn"));
    const wxString division = fromNarrow(request.getParameter("dn"));
    const wxString room = fromNarrow(request.getParameter("rm"));
    const wxString round = fromNarrow(request.getParameter("rd"));
    const int question = std::atoi(request.getParameter("qn").c_str());
    const std::string message = request.getParameter("msg");
    const int64_t clientTime = std::strtoll(request.getParameter("ts").c_str(), nullptr, 10);
    const wxString peer = fromNarrow(request.getRemoteAddr());

    RoomInfo* record = RoomInfo::Find(key);
    if (!record) {
        record = new RoomInfo(key, bldgRoom, tournament, division, room, round, peer);
        RoomInfo::Add(record);
    }
    // One Update, so the room-status view never shows the new message with
    // the old round.
    RoomInfo::Fields fields = record->Snapshot();
    fields.tournament = tournament;
    fields.division = division;
    fields.room = room;
    fields.round = round;
    fields.clientTime = clientTime;
    fields.lastContact = zv::NowSeconds();
    fields.question = question;
    fields.bldgRoom = bldgRoom;
    fields.status = fromNarrow(message);
    record->Update(fields);

    for (const char* file : kAlertFiles)
        sounds_.Play(file);

    if (networkOff.load()) {
        response.setStatus(400);
        TheTournamentStatus().RequestScreenUpdate(2);
        return;
    }

    response.getWriter().print("Help Msg Rcvd\n");
    response.setStatus(200);
    TheTournamentStatus().RequestScreenUpdate(2);

    const std::string url = WebhookUrl();
    if (url.empty() || !WebhookSendable(url))
        return;
    Job* job = new Job();
    job->SetParm(0, url);
    job->SetContents(WebhookText(message));
    job->SetHeaders("Content-type: application/json\r\n");
    logInfo(ZV_HERE, "Job Parm: %d->%s", 0, EscapeLogText(MaskSecrets(url, SecretText::WebhookUrl)).c_str());
    job->SetMaxWait(1);
    job->SetOrdered(false);
    job->Submit(true);
}

void HelpMsgServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}
