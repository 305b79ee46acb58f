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
#include <map>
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

// Stored games by their four names (the bytes SelectGameTdrri compares),
// read in one statement for the whole page.
class StoredGames
{
public:
    explicit StoredGames(const wxString& path) : db_(path)
    {
        if (!db_.ok())
            return;
        ExecSql(db_.get(), "select tdrri, tournament, division, room, round from games", {},
                [](void* context, int columns, char** values, char**) {
                    if (columns < 5 || !values[0])
                        return 0;
                    auto& games = *static_cast<std::map<std::string, int>*>(context);
                    games[Names(values[1], values[2], values[3], values[4])] = std::atoi(values[0]);
                    return 0;
                },
                &games_);
    }

    // The game's number, or -1 when none is stored.
    int Find(const RoomInfo::Fields& room) const
    {
        auto it = games_.find(Names(toNarrow(room.tournament), toNarrow(room.division), toNarrow(room.room),
                                    toNarrow(room.round)));
        return it == games_.end() ? -1 : it->second;
    }

    // The game's stored rows as one text.
    std::string Rows(int tdrri) const
    {
        std::string rows;
        if (!db_.ok())
            return rows;
        ExecSql(db_.get(), "select * from quiz where tdrri = ?", {SqlInt(tdrri)},
                [](void* context, int columns, char** values, char**) {
                    auto& text = *static_cast<std::string*>(context);
                    for (int i = 0; i < columns; ++i) {
                        text += values[i] ? values[i] : "";
                        text += '\x1f';
                    }
                    text += '\x1e';
                    return 0;
                },
                &rows);
        return rows;
    }

private:
    static std::string Names(const std::string& t, const std::string& d, const std::string& r, const std::string& n)
    {
        return t + '\0' + d + '\0' + r + '\0' + n;
    }

    PrivateDatabase db_;
    std::map<std::string, int> games_;
};

std::string TickerFragment(TickerScores& scores, const std::string& tableOpen)
{
    const std::int64_t now = zv::NowSeconds();

    // The rooms are chosen first and found again by key for their rows: a
    // room may change, or its lock time out, while earlier rows replay.
    std::vector<wxString> keys;
    for (const RoomInfo* room : RoomInfo::HeardSince(now - kTickerWindowSeconds))
        keys.push_back(room->GetKey());

    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "<center>%4.4d-%2.2d-%2.2d-%2.2d:%2.2d:%2.2d</center>", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string text = stamp + tableOpen + "<th>Tournament</th><th>Division</th><th>Room</th><th>Round</th><th>Question</th>"
                       "<th>Team #1</th><th>Score</th><th>Team #2</th><th>Score</th><th>Team #3</th><th>Score</th>\n";
    if (keys.empty())
        return text + "</table>";

    const StoredGames games(GetDatabasePath());
    for (const wxString& key : keys) {
        const RoomInfo* room = RoomInfo::Find(key);
        if (!room)
            continue;
        const RoomInfo::Fields fields = room->Snapshot();
        text += "<tr>" + Cell(fields.tournament) + Cell(fields.division) + Cell(fields.room) + Cell(fields.round)
                + Cell(fields.question);
        const int tdrri = games.Find(fields);
        if (tdrri != -1)
            text += scores.Cells(tdrri, [&games, tdrri] { return games.Rows(tdrri); });
        text += "</tr>\n";
    }
    return text + "</table>";
}

} // namespace

TickerScores::TickerScores() = default;
TickerScores::~TickerScores() = default;

std::string TickerScores::Cells(int tdrri, const std::function<std::string()>& rows)
{
    const auto now = zv::Now();
    auto cached = cache_.find(tdrri);
    if (cached != cache_.end())
        cached->second.asked = true;
    // A clock set back counts as a second gone by.
    if (cached != cache_.end() && now >= cached->second.replayed
        && now - cached->second.replayed < std::chrono::seconds(1))
        return cached->second.cells;
    const std::size_t rowsKey = std::hash<std::string>()(rows());
    if (cached != cache_.end() && cached->second.rowsKey == rowsKey) {
        cached->second.replayed = now;
        return cached->second.cells;
    }

    if (!model_) {
        model_ = GenericModel::CreateReplayModel();
        controller_ = GenericController::CreateFor(ControllerLinks::Replay(*model_));
    }
    model_->ClearScoreTable();
    model_->ResetRuleOptions();
    controller_->LoadQuiz(tdrri, false);
    ++replays_;
    std::string cells;
    const int teams = model_->GetNumberOfTeams();
    for (int t = 0; t < teams; ++t)
        cells += Cell(model_->GetTeamName(t)) + Cell(model_->GetTeamScore(t));
    for (int t = teams; t < kTickerTeams; ++t)
        cells += "<td/><td/>";
    Cached& entry = cache_[tdrri];
    entry.rowsKey = rowsKey;
    entry.replayed = now;
    entry.cells = cells;
    entry.asked = true;
    return cells;
}

void TickerScores::EndPage()
{
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.asked) {
            it->second.asked = false;
            ++it;
        } else {
            it = cache_.erase(it);
        }
    }
}

std::string TickerTapePage(TickerScores& scores, const std::string& tableOpen)
{
    const std::string templatePath = WebRoot() + "/templates/tickertape.html";
    if (!WebTemplateReadable(templatePath))
        return std::string();
    MLTemplate page(templatePath);
    page.replace("<!TICKERTAPE>", TickerFragment(scores, tableOpen));
    scores.EndPage();
    return page.getText();
}

bool TournamentController::WriteTickerTapePage()
{
    if (!tickerScores_)
        tickerScores_ = std::make_unique<TickerScores>();
    const std::string text = TickerTapePage(*tickerScores_, "<table>");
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
