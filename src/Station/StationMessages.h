// What a quiz-room station says to its tournament server: the signed upload
// of every score event, the heartbeat, help messages, the room key, the
// check-in that downloads the name list and the import of that list.
//
// Every request is a job (Job.h): built here on the caller's thread, sent
// and retried by the job thread.  The builders take their inputs
// explicitly, so they are tested without a live model; the Station*
// functions read the model and the settings and queue the jobs.  The rule
// controller's operations of the same names call the Station* functions.
//
// Texts on the wire and in signatures are narrow (Windows-1252) bytes.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "Config.h"
#include "ScoreEventUploader.h"

class GenericModel;
class ScoreEvent;

// The room's identity as every message carries it (narrow texts).
struct RoomIdentity
{
    std::string serverHost;     // "/Tournament/IpName": host, optionally ":port"
    std::string bldgRoom;
    std::string key4Server;     // the room key
    std::string tournamentKey;
    std::string tournament;
    std::string division;
    std::string room;
    std::string round;
    int question = 0;
};
RoomIdentity RoomIdentityOf(GenericModel& model);

// The station's own address towards the server host ("" when unknown).
std::string StationAddressTowards(const std::string& serverHost);

// ---- heartbeat and help ---------------------------------------------------------------
// URLs longer than this are refused rather than cut.
constexpr size_t kMaxMessageUrl = 16383;

// "http://host/pingmsg?bldgroom=..&key=..&tk=..&tn=..&dn=..&rm=..&rd=..&qn=..&zvv=..&ts=..&jp=.."
// then "&myip=" and the address when it is known.  ts is the low 32 bits of
// now, as a signed number.
std::string BuildPingUrl(const RoomIdentity& id, const std::string& version, int64_t now, int pendingJobs,
                         const std::string& myIp);
std::string BuildHelpUrl(const RoomIdentity& id, const std::string& message, int64_t now);

// Queue the heartbeat (not ordered, retried every second, memory only) and
// a help message (stored, so it survives a restart).  False when nothing
// was queued (URL too long).
bool StationSendPing(GenericModel& model);
bool StationSendHelp(GenericModel& model, const wxString& message);

// ---- the room key ----------------------------------------------------------------------
// "00000000" + at least eight hex digits of now, then the MD5 (hex) of the
// salt, addresses, host, that stamp and noise.
std::string MakeKey4Server(int64_t now, const std::string& addresses, const std::string& host,
                           const std::string& noise);
// Makes and saves "/Tournament/Key4Server" when it is empty and gives it to
// the model; nothing when a key exists.
void StationGenKey4Server(GenericModel& model);

// ---- score-event upload -------------------------------------------------------------------
struct ScoreEventRequest
{
    std::string url;     // parameter 0 of the job
    std::string proof;   // parameter 1: what the reply must carry after "sha1sum="
};
ScoreEventRequest BuildScoreEventRequest(const RoomIdentity& id, const ScoreEvent& event,
                                         const std::string& tableDigest, const std::string& myIp,
                                         const std::string& nonce, const std::string& key);
// Queue the signed upload of one event: ordered, retried every second,
// stored.  Does nothing in server mode.
void StationUploadScoreEvent(GenericModel& model, const ScoreEvent& event);

// The uploader that start-up gives the live quiz model: every event goes
// out through StationUploadScoreEvent, and the job runner is told the
// server host.  One for the process; it lives as long as the process.
ScoreEventUploader& StationScoreEventUploader();

// ---- name list -------------------------------------------------------------------------------
// Downloads "http://<serverHost>/namelist" into the data folder's
// "namelist.1" and makes it "namelist.0" only when it arrived whole (as
// many bytes as its Content-Length, which must be present) and is not
// empty; the old list is replaced by rename, so it is never lost half-way.
bool StationCheckInWithServer(const std::string& serverHost, bool showProgress);
bool StationCheckInWithServer(GenericModel& model, bool showProgress);

// True for a schedule line's first field: 26 characters with '-' at 4, 7
// and 10, ':' at 13 and 16 and '.' at 19.
bool IsScheduleStamp(const std::string& field);
// Its local time (seconds 0, fraction ignored); 0 when its fields are not a
// calendar time (the server's schedule load skips the same lines).
int64_t ScheduleStampTime(const std::string& field);

// Imports namelist.0 into the schedule registry and the model's rosters and
// known team names unless its digest equals nameListDigest; a complete
// import remembers the new digest.  The file is read as UTF-8 or
// Windows-1252 (TextReading.h); the digest covers its narrow form.  False
// when the file cannot be opened.
bool ImportNameListFile(GenericModel& model, std::string& nameListDigest);
// Check-in first when the station uses a server (a failure is shown and the
// list at hand is imported); nothing when neither flag is set.
bool StationContactServer(GenericModel& model, bool useServer, bool useImportedNames,
                          std::string& nameListDigest);

// The rule controller's ContactServer: its flags and its name-list digest
// (GetUseServer, GetUseImportedNames, Get/SetNameListDigest) with the model.
template <class Controller>
bool ContactServerFor(Controller& controller, GenericModel& model)
{
    std::string digest = toNarrow(controller.GetNameListDigest());
    const bool result =
        StationContactServer(model, controller.GetUseServer(), controller.GetUseImportedNames(), digest);
    controller.SetNameListDigest(fromNarrow(digest));
    return result;
}
