// Heartbeat, help message and the making of the room key.
#include <cstdio>

#include "AppValues.h"
#include "Config.h"
#include "Digest.h"
#include "GenericModel.h"
#include "Job.h"
#include "LogFile.h"
#include "Secrets.h"
#include "StationMessages.h"
#include "StationUtils.h"
#include "UrlCodec.h"
#include "ZvClock.h"

namespace {

// Enters only the digest of a new room key.
const char kRoomKeySalt[] = "Vq7#Lm2!xR9@tK4$wZ1%nB6^hJ3&pD8*cF5(gS0";
// Ties the salt to a fixed length, so the salt cannot be edited in a way that silently changes its
// size. Any change to its characters changes the digest of every key made afterwards.
static_assert(sizeof kRoomKeySalt - 1 == 39, "the salt is 39 characters");

// The query part shared by heartbeat and help, up to and including "qn=".
std::string IdentityQuery(const RoomIdentity& id)
{
    // Only the room key goes in without UrlEncode; MakeKey4Server builds it from hex digits alone.
    // Every other text is encoded.
    return "bldgroom=" + UrlEncode(id.bldgRoom) + "&key=" + id.key4Server + "&tk=" + UrlEncode(id.tournamentKey) +
           "&tn=" + UrlEncode(id.tournament) + "&dn=" + UrlEncode(id.division) + "&rm=" + UrlEncode(id.room) +
           "&rd=" + UrlEncode(id.round) + "&qn=" + std::to_string(id.question);
}

std::string LowTimeText(int64_t now)
{
    // Keeps the low 32 bits and reads them as signed, so now = 3000000000 becomes "-1294967296"
    // and now = 4294967297 becomes "1".
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(now)));
}

bool QueueMessage(const std::string& url, bool persist)
{
    // The check uses the whole URL, so a long help text makes the entire message fail instead of
    // reaching the server truncated.
    if (url.size() > kMaxMessageUrl) {
        logError(ZV_HERE, "Message to the server not sent: its URL is %d characters long",
                 static_cast<int>(url.size()));
        return false;
    }
    Job* job = new Job();
    job->SetParm(0, url);
    // The URL carries the room key and the tournament key.
    logInfo(ZV_HERE, "Job Parm: %d->%s", 0, EscapeLogText(MaskSecrets(url)).c_str());
    // Retried every second. Unordered, so a heartbeat or help message never waits behind the
    // ordered score-event jobs; persist decides whether the job is stored.
    job->SetMaxWait(1);
    job->SetOrdered(false);
    job->Submit(persist);
    return true;
}

} // namespace

RoomIdentity RoomIdentityOf(GenericModel& model)
{
    RoomIdentity id;
    id.serverHost = toNarrow(model.GetServerHost());
    id.bldgRoom = toNarrow(model.GetBldgRoom());
    id.key4Server = toNarrow(model.GetKey4Server());
    id.tournamentKey = toNarrow(model.GetTournamentKey());
    id.tournament = toNarrow(model.GetTournament());
    id.division = toNarrow(model.GetDivision());
    id.room = toNarrow(model.GetRoom());
    id.round = toNarrow(model.GetRound());
    id.question = model.GetQuestionNumber();
    return id;
}

// With no ':' present, find returns npos and substr keeps the whole host.
std::string StationAddressTowards(const std::string& serverHost)
{
    // The probe wants a dotted address; a server host may name its port
    // ("10.1.1.5:8080"), which the probe does not use.
    return GetMyIpAddress(serverHost.substr(0, serverHost.find(':')));
}

std::string BuildPingUrl(const RoomIdentity& id, const std::string& version, int64_t now, int pendingJobs,
                         const std::string& myIp)
{
    std::string url = "http://" + UrlEncode(id.serverHost) + "/pingmsg?" + IdentityQuery(id) +
                      "&zvv=" + UrlEncode(version) + "&ts=" + LowTimeText(now) + "&jp=" + std::to_string(pendingJobs);
    // When the address is unknown, the parameter is left out rather than sent empty.
    if (!myIp.empty())
        url += "&myip=" + myIp;
    return url;
}

std::string BuildHelpUrl(const RoomIdentity& id, const std::string& message, int64_t now)
{
    return "http://" + UrlEncode(id.serverHost) + "/helpmsg?" + IdentityQuery(id) + "&msg=" + UrlEncode(message) +
           "&ts=" + LowTimeText(now);
}

bool StationSendPing(GenericModel& model)
{
    RoomIdentity id = RoomIdentityOf(model);
    // Counted before the ping's own job exists.
    int pending = GetPendingJobCount();
    std::string url = BuildPingUrl(id, programVersion, zv::NowSeconds(), pending,
                                   StationAddressTowards(id.serverHost));
    return QueueMessage(url, false);
}

bool StationSendHelp(GenericModel& model, const wxString& message)
{
    RoomIdentity id = RoomIdentityOf(model);
    // Help is persisted (true) so it survives a restart; pings are not, because a stale heartbeat
    // is worthless.
    return QueueMessage(BuildHelpUrl(id, toNarrow(message), zv::NowSeconds()), true);
}


std::string MakeKey4Server(int64_t now, const std::string& addresses, const std::string& host,
                           const std::string& noise)
{
    // With now = 100000000 (0x5f5e100), "%08llx" gives "05f5e100", so the stamp is
    // "0000000005f5e100". Once now needs more than eight hex digits, the stamp simply gets longer;
    // 40 bytes holds any 64-bit value.
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "00000000%08llx", static_cast<unsigned long long>(now));
    // The stamp is both the visible prefix of the key and part of the hashed text, followed by the
    // 32 hex digits of the MD5.
    return stamp + md5Hex(std::string(kRoomKeySalt) + addresses + host + stamp + noise);
}
