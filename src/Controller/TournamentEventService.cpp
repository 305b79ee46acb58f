// The online event service: once a minute (background tick, statistics
// mutex held) the server checks in with the service and downloads the score
// events recorded since the last complete import, storing them as an
// imported score-event file would be.  The service is an outside server:
// its reply is read as untrusted text.
#include "TournamentController.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "Database.h"
#include "HttpFile.h"
#include "LogFile.h"
#include "Narrow.h"
#include "PropItems.h"
#include "Secrets.h"
#include "StationMessages.h"
#include "TournamentModel.h"

namespace {

// A reply larger than this is not read at all.
constexpr int kMaxReply = 64 * 1024 * 1024;
constexpr int kBlock = 65536;
constexpr size_t kMaxToken = 2047;

// The token after a "name=" at the start of line: the run of non-blank
// characters, at most kMaxToken of them.  False when line does not start so.
bool HeaderToken(const std::string& line, const char* name, std::string& token)
{
    const std::string prefix(name);
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    size_t end = prefix.size();
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    token = line.substr(prefix.size(), std::min(end - prefix.size(), kMaxToken));
    return !token.empty();
}

} // namespace

void TournamentController::ImportTarvoEvents()
{
    if (!theTournamentModel || !theTournamentModel->GetTarvoImport())
        return;
    CheckInWithTarvo(theTournamentModel->GetTarvoDns());
    DownloadTarvoEvents();
}

void TournamentController::CheckInWithTarvo(const std::string& host)
{
    // The service's name list, fetched from the service itself; the live
    // quiz model's server address is the room's and stays as it is.
    std::string address = host;
    if (address.empty() && theTournamentModel)
        address = theTournamentModel->GetTarvoDns();
    StationCheckInWithServer(address, false);
}

bool TournamentController::DownloadTarvoEvents()
{
    if (!theTournamentModel)
        return false;
    PropItems& properties = theTournamentModel->GetPropItems();
    const int key = std::atoi(toNarrow(properties.GetProperty("/Tarvo/LastKey")).c_str()) - 1000;
    const std::string url =
        "http://" + theTournamentModel->GetTarvoDns() + "/getevents?limit=10000&ikey=" + std::to_string(key);

    auto file = std::make_unique<HttpFile>();
    if (file->Open(url) != 0) {
        logError(ZV_HERE, "Unable to open url %s", EscapeLogText(url).c_str());
        file->Close();
        return false;
    }
    const int length = file->GetContentLength();
    logInfo(ZV_HERE, "File Download Starting: %s\nFile size: %i\nStarting to download...",
            EscapeLogText(url).c_str(), length);
    if (length < 0 || length > kMaxReply) {
        logError(ZV_HERE, "Event service reply of %d bytes refused (at most %d)", length, kMaxReply);
        file->Close();
        return false;
    }

    std::string text;
    text.reserve(static_cast<size_t>(length));
    std::unique_ptr<char[]> block(new char[kBlock + 1]);
    while (static_cast<int>(text.size()) < length) {
        const int n = file->Read(block.get(), kBlock + 1);
        if (n <= 0)
            break;
        // Never more than the announced length and its margin.
        const size_t room = static_cast<size_t>(length) + 1024 - text.size();
        text.append(block.get(), std::min(static_cast<size_t>(n), room));
    }
    file->Close();
    file.reset();
    if (static_cast<int>(text.size()) != length)
        return false;

    const wxString path = GetDatabasePath();
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(path).c_str());
        return false;
    }
    int last = -1;
    RetryRefusedGame();
    int highest = SelectHighestTdrri(path);
    int games = 0;
    int stored = 0;
    int lines = 0;
    size_t at = text.find_first_not_of("\r\n");
    while (at != std::string::npos && at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        std::string token;
        if (HeaderToken(line, "sha1sum=", token)) {
            logError(ZV_HERE, "Sha1sum = %s", EscapeLogText(token).c_str());
        } else if (HeaderToken(line, "LastKey=", token)) {
            last = std::atoi(token.c_str());
            logInfo(ZV_HERE, "Lastkey = %s", EscapeLogText(token).c_str());
        } else {
            ImportScoreEventLine(fromNarrow(line), games, highest, path, stored);
        }
        ++lines;
        at = text.find_first_not_of("\r\n", end);
    }
    CloseDatabase(__FILE__, __LINE__);

    // The key advances only when every line but the two header lines was
    // stored: otherwise the next minute asks again from the same key.
    if (stored + 2 == lines && last > 0)
        properties.SetProperty("/Tarvo/LastKey", wxString::Format("%d", last), true);
    return true;
}
