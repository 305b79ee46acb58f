// The ticker tape: the live view of the rooms heard from within the last
// hour, with the current score of each room's stored game.  One builder
// serves both the static page that the idle work writes into the web root
// and the "/tickertape" page of the HTTP server; they differ only in the
// table's opening tag.
#include "TournamentController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "MLTemplate.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "TournamentModel.h"

namespace {

// A room stays on the tape this long after its last contact.
constexpr std::int64_t kTickerWindowSeconds = 3600;
// Teams a row has cells for; a smaller game pads its row with empty cells.
constexpr int kTickerTeams = 3;

// Room texts come from any peer that sends a score event.  Besides the
// markup, a line break is written as a character reference and other
// control characters as the replacement character: the servlet logs the
// whole page, where a raw line break would start a line that could pass
// for a log entry of its own.  Browsers show the cell the same.
std::string Cell(const wxString& text)
{
    std::string cell = "<td>";
    for (char c : htmlEscape(text.utf8_string())) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r')
            cell += "&#13;";
        else if (c == '\n')
            cell += "&#10;";
        else if ((u < 0x20 && c != '\t') || u == 0x7f)
            cell += "&#xFFFD;";
        else
            cell += c;
    }
    return cell + "</td>";
}

std::string Cell(int number)
{
    return "<td>" + std::to_string(number) + "</td>";
}

// The static web site's folder: the very bytes the HTTP server serves from
// and the site's pages are written under (converting them as text would
// send the page elsewhere for a folder name outside ASCII).
std::string WebRoot()
{
    std::string root = theTournamentModel ? theTournamentModel->WebRootPath() : std::string();
    if (root.empty()) {
        char cwd[4096];
        root = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/web";
    }
    return root;
}

std::string TickerFragment(GenericModel& model, GenericController& controller, const std::string& tableOpen)
{
    const std::int64_t now = zv::NowSeconds();

    // The rooms are chosen first and found again by key for their rows: a
    // room may change, or its lock time out, while earlier rows replay.
    std::vector<wxString> keys;
    for (int i = 0;; ++i) {
        const RoomInfo* room = RoomInfo::At(i);
        if (!room)
            break;
        const RoomInfo::Fields fields = room->Snapshot();
        if (fields.lastContact + kTickerWindowSeconds >= now)
            keys.push_back(fields.key);
    }

    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "<center>%4.4d-%2.2d-%2.2d-%2.2d:%2.2d:%2.2d</center>", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string text = stamp + tableOpen + "<th>Tournament</th><th>Division</th><th>Room</th><th>Round</th><th>Question</th>"
                       "<th>Team #1</th><th>Score</th><th>Team #2</th><th>Score</th><th>Team #3</th><th>Score</th>\n";

    const wxString dbPath = GetDatabasePath();
    for (const wxString& key : keys) {
        const RoomInfo* room = RoomInfo::Find(key);
        if (!room)
            continue;
        const RoomInfo::Fields fields = room->Snapshot();
        text += "<tr>" + Cell(fields.tournament) + Cell(fields.division) + Cell(fields.room) + Cell(fields.round)
                + Cell(fields.question);
        const int tdrri = SelectGameTdrri(dbPath, fields.tournament, fields.division, fields.room, fields.round);
        if (tdrri != -1) {
            model.ClearScoreTable();
            model.ResetRuleOptions();
            controller.LoadQuiz(tdrri, false);
            const int teams = model.GetNumberOfTeams();
            for (int t = 0; t < teams; ++t)
                text += Cell(model.GetTeamName(t)) + Cell(model.GetTeamScore(t));
            for (int t = teams; t < kTickerTeams; ++t)
                text += "<td/><td/>";
        }
        text += "</tr>\n";
    }
    return text + "</table>";
}

} // namespace

std::string TickerTapePage(GenericModel& model, GenericController& controller, const std::string& tableOpen)
{
    const std::string templatePath = WebRoot() + "/templates/tickertape.html";
    if (!WebTemplateReadable(templatePath))
        return std::string();
    MLTemplate page(templatePath);
    page.replace("<!TICKERTAPE>", TickerFragment(model, controller, tableOpen));
    return page.getText();
}

bool TournamentController::WriteTickerTapePage()
{
    if (!tickerModel_) {
        tickerModel_ = GenericModel::CreateReplayModel();
        tickerController_ = GenericController::CreateFor(ControllerLinks::Replay(*tickerModel_));
    }
    const std::string text = TickerTapePage(*tickerModel_, *tickerController_, "<table>");
    if (text.empty())
        return false;   // no template: the page there stays

    // Written beside the page and renamed over it, so that the HTTP server
    // never serves half a page.
    const std::string path = WebRoot() + "/tickertape.html";
    std::string partial = WebRoot() + "/.tickertape.html.XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) {
        const int error = errno;
        logError(ZV_HERE, "Unable to open file %s\n%d %s", path.c_str(), error, std::strerror(error));
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    } else if (!file) {
        close(fd);
    }
    // The page is public: readable like the other files of the site.
    if (written)
        chmod(partial.c_str(), 0644);
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        if (written)
            error = errno;
        logError(ZV_HERE, "Unable to write file %s\n %d %s", path.c_str(), error, std::strerror(error));
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
