// The signed upload of score events to the tournament server.
//
// One GET "/scoreevent?..." per event, as an ordered, stored job: the
// events reach the server one after another in the order recorded, and a
// request counts as delivered only when the reply carries the proof that
// only a holder of the shared key can make from this request's nonce.
#include <cstdio>

#include "Config.h"
#include "Digest.h"
#include "GenericModel.h"
#include "Job.h"
#include "LogFile.h"
#include "ScoreEventSigning.h"
#include "ScoreTable.h"
#include "Secrets.h"
#include "StationMessages.h"
#include "UrlCodec.h"

ScoreEventRequest BuildScoreEventRequest(const RoomIdentity& id, const ScoreEvent& event,
                                         const std::string& tableDigest, const std::string& myIp,
                                         const std::string& nonce, const std::string& key)
{
    const std::string name = toNarrow(event.GetName());
    const std::string code = toNarrow(event.GetEventCode());
    const std::string p1 = toNarrow(event.GetParm1());
    const std::string p2 = toNarrow(event.GetParm2());
    const std::string qn = std::to_string(event.GetQuestion());
    const std::string e = std::to_string(event.GetEventNumber());
    const std::string t = std::to_string(event.GetTeam());
    const std::string q = std::to_string(event.GetQuizzer());

    std::string url = "http://" + UrlEncode(id.serverHost) + "/scoreevent?bldgroom=" + UrlEncode(id.bldgRoom) +
                      "&key=" + id.key4Server + "&tk=" + UrlEncode(id.tournamentKey) +
                      "&tn=" + UrlEncode(id.tournament) + "&dn=" + UrlEncode(id.division) +
                      "&rm=" + UrlEncode(id.room) + "&rd=" + UrlEncode(id.round) + "&qn=" + qn + "&e=" + e +
                      "&n=" + UrlEncode(name) + "&t=" + t + "&q=" + q + "&ec=" + UrlEncode(code) +
                      "&p1=" + UrlEncode(p1) + "&p2=" + UrlEncode(p2) +
                      "&ts=" + std::to_string(static_cast<long long>(event.GetTimestamp())) + "&md5=" + tableDigest;
    if (!myIp.empty())
        url += "&myip=" + myIp;
    std::string signature = ScoreEventSignature(
        nonce, key,
        {id.bldgRoom, id.key4Server, id.tournamentKey, id.tournament, id.division, id.room, id.round, qn, e, name, t,
         q, code, p1, p2});
    url += "&nonce=" + nonce + "&s1s=" + UrlEncode(signature);
    return {url, ScoreEventProof(nonce, key)};
}

void StationUploadScoreEvent(GenericModel& model, const ScoreEvent& event)
{
    if (model.IsServerMode())
        return;
    Job* job = new Job();
    RoomIdentity id = RoomIdentityOf(model);
    if (id.key4Server.empty())
        logError(ZV_HERE, "bad key4server %s", id.key4Server.c_str());
    std::string digest = toNarrow(model.GetScoreTable().ComputeDigest());
    ScoreEventRequest request = BuildScoreEventRequest(id, event, digest, StationAddressTowards(id.serverHost),
                                                       randomDigits(), GetScoreEventKey());
    job->SetParm(0, request.url);
    job->SetParm(1, request.proof);
    // The URL carries the room key and the tournament key.
    logInfo(ZV_HERE, "Job Parm: %d->%s", 0, EscapeLogText(MaskSecrets(request.url)).c_str());
    job->SetMaxWait(1);
    job->SetOrdered(true);
    job->Submit(true);
}

namespace {
class StationUploader final : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel& model, const ScoreEvent& event) override
    {
        StationUploadScoreEvent(model, event);
    }
    void SetJobServerHost(const std::string& host) override { ::SetJobServerHost(host); }
};
}  // namespace

ScoreEventUploader& StationScoreEventUploader()
{
    static StationUploader uploader;
    return uploader;
}
