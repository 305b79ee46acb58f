#include "HelpMsgServlet.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AlertSounds.h"
#include "AppValues.h"
#include "Job.h"
#include "LogFile.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "PropItems.h"
#include "RoomInfo.h"
#include "Secrets.h"
#include "ServletFields.h"
#include "TextReading.h"
#include "TournamentModel.h"
#include "Utilities.h"
#include "ZvClock.h"

namespace {

const std::vector<std::string> kAlertFiles = {"sounds/Beep.wav", "sounds/Beepone.wav", "sounds/Beeptwo.wav"};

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

bool WebhookBrake::Allow(const std::string& key, std::int64_t now)
{
    const std::string lower = toLower(key);
    while (!recentPosts_.empty() && now - recentPosts_.front() >= 60)
        recentPosts_.pop_front();
    // Keys heard from once (a flood of made-up ones) do not stay for good.
    if (lastPostByKey_.size() > 4096) {
        for (auto it = lastPostByKey_.begin(); it != lastPostByKey_.end();)
            it = now - it->second >= kKeySeconds ? lastPostByKey_.erase(it) : std::next(it);
    }
    auto last = lastPostByKey_.find(lower);
    if (last != lastPostByKey_.end() && now - last->second < kKeySeconds)
        return false;
    if (static_cast<int>(recentPosts_.size()) >= kPerMinute)
        return false;
    lastPostByKey_[lower] = now;
    recentPosts_.push_back(now);
    return true;
}

bool WebhookBrake::Held(std::int64_t now, int* held)
{
    ++heldSinceReport_;
    if (now - lastReport_ < 60)
        return false;
    *held = heldSinceReport_;
    heldSinceReport_ = 0;
    lastReport_ = now;
    return true;
}

HelpMsgServlet::HelpMsgServlet(AlertSounds* sounds) : sounds_(sounds ? *sounds : SystemAlertSounds()) {}

std::string HelpMsgServlet::WebhookText(const std::string& sentMessage)
{
    // Stations of other programs and browsers send UTF-8; read as narrow
    // bytes it would reach the chat encoded twice.
    std::string text;
    for (char c : officials_web::Utf8(DecodeText(sentMessage))) {
        switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        default: text += c;
        }
    }
    const std::string quoted =
        nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The layout the webhook always received, the message now a sound JSON
    // string: a quote or a line end in it no longer breaks the body.
    return "{text: " + quoted + "}";
}

void HelpMsgServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    const wxString bldgRoom = fromNarrow(request.getParameter("bldgroom"));
    const wxString tournament = fromNarrow(request.getParameter("tn"));
    const wxString division = fromNarrow(request.getParameter("dn"));
    const wxString room = fromNarrow(request.getParameter("rm"));
    const wxString round = fromNarrow(request.getParameter("rd"));
    const int question = std::atoi(request.getParameter("qn").c_str());
    const std::string message = request.getParameter("msg");
    const int64_t clientTime = std::strtoll(request.getParameter("ts").c_str(), nullptr, 10);

    RoomInfo* record = servlet_fields::FindOrAddRoom(servlet_fields::ReadRoomMessage(request),
                                                     request.getRemoteAddr(), request.getRemoteAddr(), false);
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
    // Room stations send Windows-1252, browsers and other programs UTF-8.
    fields.status = DecodeText(message);
    record->Update(fields);

    sounds_.PlayAlert(kAlertFiles);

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
    const std::int64_t now = zv::NowSeconds();
    if (!webhookBrake_.Allow(request.getParameter("key"), now)) {
        int held = 0;
        if (webhookBrake_.Held(now, &held))
            logWarning(ZV_HERE,
                       "Help webhook: %d messages not posted (at most one per room in %d s and %d a minute in all)",
                       held, static_cast<int>(WebhookBrake::kKeySeconds), WebhookBrake::kPerMinute);
        return;
    }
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
