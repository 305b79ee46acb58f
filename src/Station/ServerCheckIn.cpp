// Server check-in (the name-list download) and the name-list import.
//
// namelist.1 is the download in progress, namelist.0 the list in use.  The
// list in use is replaced only by a rename of a download that arrived whole
// and is not empty, so an interrupted transfer or an empty answer leaves
// the old list exactly as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <strings.h>
#include <vector>

#include "CalendarTime.h"
#include "Config.h"
#include "Database.h"
#include "Digest.h"
#include "GenericModel.h"
#include "HttpFile.h"
#include "LogFile.h"
#include "Prompt.h"
#include "ScheduleInfo.h"
#include "StationMessages.h"
#include "StationUtils.h"
#include "TextReading.h"

namespace {

// The name is appended directly to the folder text; no separator is added here.
std::string DataFile(const char* name)
{
    return GetDataFolder().utf8_string() + name;
}

// A line of blanks only becomes empty, and the importer then skips it.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The lines of the file in the narrow form (read as UTF-8 or Windows-1252,
// see TextReading.h), line ends (LF or CR LF) removed.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* digest)
{
    // Binary mode keeps any CR, which is removed per line below, so LF and CR LF files produce the
    // same lines and the same digest.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<std::string> raw;
    TextReadingDecider decider;
    // Two passes: the decider sees every line before any is converted, so one reading (UTF-8 or
    // Windows-1252) is chosen for the whole file, not line by line.
    for (std::string line; std::getline(in, line);) {
        decider.Feed(line);
        raw.push_back(std::move(line));
    }
    NarrowLineReader reader(decider.Reading());
    Md5Context md5;
    md5Init(&md5);
    for (const std::string& bytes : raw) {
        std::string line = reader.Narrow(bytes);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The digest covers every line as read, each with one "\n".
        std::string counted = line + "\n";
        md5Update(&md5, reinterpret_cast<const unsigned char*>(counted.data()),
                  static_cast<unsigned int>(counted.size()));
        lines->push_back(line);
    }
    logInfo(ZV_HERE, "Name list %s %s", path.c_str(), reader.Note().c_str());
    unsigned char sum[16];
    md5Final(sum, &md5);
    char hex[33];
    // Writes the 16 digest bytes as 32 lowercase hex digits; each snprintf writes two digits and a
    // terminator that the next one overwrites.
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    *digest = hex;
    return true;
}

// atoi gives 0 for non-digit text, which then becomes a non-calendar time for ScheduleStampTime.
int Number(const std::string& s, size_t at, size_t len)
{
    return std::atoi(s.substr(at, len).c_str());
}

} // namespace

bool StationCheckInWithServer(GenericModel& model, bool showProgress)
{
    return StationCheckInWithServer(toNarrow(model.GetServerHost()), showProgress);
}

bool StationCheckInWithServer(const std::string& serverHost, bool showProgress)
{
    Prompt& prompt = ThePrompt();
    if (showProgress)
        prompt.ProgressStart("Check in with Server", "Checking in with the server.", 100);
    // Every exit after ProgressStart must end the progress display, including the failure paths.
    auto endProgress = [&] {
        if (showProgress)
            prompt.ProgressEnd();
    };
    const std::string url = "http://" + serverHost + "/namelist";
    HttpFile http;
    if (http.Open(url) != 0) {
        logError(ZV_HERE, "Unable to open url %s", url.c_str());
        endProgress();
        http.Close();
        return false;
    }
    const int length = http.GetContentLength();
    const std::string partial = DataFile("namelist.1");
    const std::string current = DataFile("namelist.0");
    // "wb" truncates any earlier partial download, so a leftover namelist.1 is never appended to.
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        logCritical(ZV_HERE, "Unable to save to namelist.1 file");
        endProgress();
        http.Close();
        return false;
    }
    std::vector<char> buffer(65536);
    int received = 0;
    bool writeFailed = false;
    // Ends when the advertised length has arrived or a read returns nothing; a missing length
    // leaves length at 0 or below, so nothing is read.
    while (received < length) {
        int n = http.Read(buffer.data(), 64536);
        if (n < 1)
            break;
        // A failed write does not stop the download; the failure is only reported after the file
        // is closed.
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
            writeFailed = true;
        received += n;
        if (showProgress) {
            char message[128];
            std::snprintf(message, sizeof message, "Downloading %s (%d/%d)", "NameList", received, length);
            // The product is computed in long long: received = 30000000 gives 3000000000, which
            // overflows int. Inside the loop received < length, so length is positive here.
            prompt.ProgressUpdate(static_cast<int>(static_cast<long long>(received) * 100 / length), message);
        }
    }
    endProgress();
    // An error on close also counts, since buffered bytes may only be written at that point.
    if (std::fclose(out) != 0)
        writeFailed = true;
    http.Close();
    if (writeFailed) {
        logCritical(ZV_HERE, "Unable to save to namelist.1 file");
        return false;
    }
    // Only a whole, non-empty list replaces the one in use: a reply without
    // a length or with an empty body would otherwise wipe the rosters.
    if (!http.HasContentLength() || length <= 0) {
        logError(ZV_HERE, "Name list from %s has no content; the list in use is kept",
                 url.c_str());
        return false;
    }
    // A short download leaves namelist.1 behind and namelist.0 untouched, and the call returns
    // false without logging.
    if (received != length)
        return false;
    // The rename is the only step that changes namelist.0.
    if (std::rename(partial.c_str(), current.c_str()) != 0) {
        logInfo(ZV_HERE, "Unable to rename file Errno = %d\n%s\n%s", errno, partial.c_str(),
                current.c_str());
        return false;
    }
    return true;
}

bool IsScheduleStamp(const std::string& f)
{
    // Matches the shape "YYYY-MM-DD-hh:mm:ss.ffffff" (4+1+2+1+2+1+2+1+2+1+2+1+6 = 26 characters);
    // the digits themselves are not checked here.
    return f.size() == 26 && f[4] == '-' && f[7] == '-' && f[10] == '-' && f[13] == ':' && f[16] == ':' &&
           f[19] == '.';
}

int64_t ScheduleStampTime(const std::string& f)
{
    if (!IsScheduleStamp(f))
        return 0;
    // Fields: year at 0, month at 5, day at 8, hour at 11, minute at 14; the seconds and the
    // fraction are not passed.
    return CalendarLocalTime(Number(f, 0, 4), Number(f, 5, 2), Number(f, 8, 2), Number(f, 11, 2), Number(f, 14, 2));
}

bool ImportNameListFile(GenericModel& model, std::string& nameListDigest)
{
    const std::string path = DataFile("namelist.0");
    std::vector<std::string> lines;
    std::string digest;
    if (!ReadLines(path, &lines, &digest)) {
        logInfo(ZV_HERE, "Unable to open namelist.0 file %d\n%s", errno, path.c_str());
        return false;
    }
    // An unchanged file makes the call return true at once, with no progress display and no
    // clearing. An empty remembered digest never equals the 32 hex digits, so the first call
    // always imports.
    if (strcasecmp(digest.c_str(), nameListDigest.c_str()) == 0)
        return true;

    Prompt& prompt = ThePrompt();
    const int count = static_cast<int>(lines.size());
    prompt.ProgressStart("Importing Name Lists", "Importing Name Lists file", count);
    // Rosters and team names are cleared before the loop, so a cancelled import leaves them partly
    // filled; the digest is left as it was, so the next call imports again.
    model.ClearTeamRosters();
    model.ClearKnownTeamNames();
    bool cancelled = false;
    for (int i = 0; i < count; ++i) {
        char message[128];
        std::snprintf(message, sizeof message, "Retrieving NameList and Schedules (%d/%d)", i + 1, count);
        // A false return from ProgressUpdate means the user cancelled.
        if (!prompt.ProgressUpdate(i + 1, message)) {
            cancelled = true;
            break;
        }
        const std::string line = Trim(lines[i]);
        if (line.empty())
            continue;
        // Fields are split on commas, with double quotes around fields that contain them.
        auto field = [&](int n) { return GetCsvField(line, n, ',', '"'); };
        const std::string first = field(0);
        if (IsScheduleStamp(first)) {
            int64_t when = ScheduleStampTime(first);
            // Stamps whose numbers are not a calendar time give 0 and the line is dropped, as the
            // server's schedule load also does.
            if (when <= 0)
                continue;
            wxArrayString teams, officials, stats;
            // Schedule line layout: stamp, tournament, division, room, round, three teams (5 to
            // 7), three officials (8 to 10), then stats from 11.
            for (int n = 5; n <= 7; ++n)
                teams.Add(fromNarrow(field(n)));
            for (int n = 8; n <= 10; ++n)
                officials.Add(fromNarrow(field(n)));
            // Stats end at the first empty field, so an empty stat in the middle cuts off the
            // rest.
            for (int n = 11;; ++n) {
                std::string s = field(n);
                if (s.empty())
                    break;
                stats.Add(fromNarrow(s));
            }
            const wxString room = fromNarrow(field(3));
            // A round is identified by its time and room; a repeated line overwrites that round's
            // other fields instead of adding a second round.
            ScheduleInfo* round = ScheduleInfo::Find(when, room);
            if (round) {
                // One update, so the schedule's readers see the old line or the new one.
                ScheduleInfo::Fields f = round->Snapshot();
                f.tournament = fromNarrow(field(1));
                f.division = fromNarrow(field(2));
                f.round = fromNarrow(field(4));
                f.quizmaster = officials[0];
                f.contentJudge = officials[1];
                f.scorekeeper = officials[2];
                // Copies at most the three teams read and at most MaxTeams, whichever is smaller.
                for (size_t t = 0; t < teams.size() && t < static_cast<size_t>(ScheduleInfo::MaxTeams); ++t)
                    f.teams[t] = teams[t];
                f.stats = stats;
                round->Update(f);
            } else {
                ScheduleInfo::Add(new ScheduleInfo(when, fromNarrow(field(1)), fromNarrow(field(2)), room,
                                                   fromNarrow(field(4)), teams, officials, stats));
            }
        } else {
            // Any other line is a roster line: field 0 is the team and field 1 a quizzer name.
            // Each line adds one quizzer and names the team again.
            const wxString team = fromNarrow(first);
            model.AddKnownTeamName(team);
            model.AddToTeamRoster(team, fromNarrow(field(1)));
        }
    }
    prompt.ProgressEnd();
    // The digest is remembered only after every line was processed.
    if (!cancelled)
        nameListDigest = digest;
    return true;
}

bool StationContactServer(GenericModel& model, bool useServer, bool useImportedNames, std::string& nameListDigest)
{
    if (useServer) {
        // A failed check-in is shown to the user but does not stop the import; whatever namelist.0
        // is present is still read.
        if (!StationCheckInWithServer(model, true))
            ThePrompt().Message("Unable to contact server", "Server Contact", wxOK | wxCENTRE);
    } else if (!useImportedNames) {
        // Neither flag set: nothing is imported and the call reports success.
        return true;
    }
    return ImportNameListFile(model, nameListDigest);
}
