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
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "MLTemplate.h"
#include "ModelLoading.h"
#include "Narrow.h"
#include "PrivateReplay.h"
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
void AppendCellByte(std::string& out, char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    case '\r': out += "&#13;"; return;
    case '\n': out += "&#10;"; return;
    default: break;
    }
    if ((u < 0x20 && c != '\t') || u == 0x7f)
        out += "&#xFFFD;";
    else
        out += c;
}

// The cell of a text, in UTF-8, appended to out in one pass.  Every page
// request writes some hundreds of them, so a text in ASCII (the usual
// case) is taken as it is stored, without a converted copy; any other
// text is converted to UTF-8 first.
void AppendCell(std::string& out, const wxString& text)
{
    out += "<td>";
    bool ascii = true;
    for (wxString::const_iterator it = text.begin(); it != text.end() && ascii; ++it)
        ascii = static_cast<wxUint32>(*it) - 1 < 0x7f;   // a NUL takes the converting path, as before
    if (ascii) {
        for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
            AppendCellByte(out, static_cast<char>(static_cast<wxUint32>(*it)));
    } else {
        for (char c : text.utf8_string())
            AppendCellByte(out, c);
    }
    out += "</td>";
}

std::string Cell(const wxString& text)
{
    std::string cell;
    AppendCell(cell, text);
    return cell;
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

// The tournament file as one page reads it: its connection is opened
// only when the page needs a statement.
class StoredGames
{
public:
    explicit StoredGames(const wxString& path) : path_(path) {}

    // Every stored game by its four names (the bytes SelectGameTdrri
    // compares), read in one statement; nothing when they cannot be read.
    std::optional<TickerScores::GameNames> Read()
    {
        TickerScores::GameNames games;
        if (!Open())
            return std::nullopt;
        static const char* const sql = "select tdrri, tournament, division, room, round from games";
        std::string errorText;
        const int rc = ExecSql(
            db_->get(), sql, {},
            [](void* context, int columns, char** values, char**) {
                if (columns < 5 || !values[0])
                    return 0;
                auto& found = *static_cast<TickerScores::GameNames*>(context);
                found[Names(values[1], values[2], values[3], values[4])] = std::atoi(values[0]);
                return 0;
            },
            &games, &errorText);
        if (rc != 0) {
            model_loading::ReportPrivateReadFailure(0, sql, {}, errorText);
            return std::nullopt;
        }
        model_loading::ReadFailureMemo::Process().Forget(0);
        return games;
    }

    // The game's stored rows as one text; nothing when they cannot be read.
    std::optional<std::string> Rows(int tdrri)
    {
        std::string rows;
        if (!Open())
            return std::nullopt;
        static const char* const sql = "select * from quiz where tdrri = ?";
        std::string errorText;
        const int rc = ExecSql(
            db_->get(), sql, {SqlInt(tdrri)},
            [](void* context, int columns, char** values, char**) {
                auto& text = *static_cast<std::string*>(context);
                for (int i = 0; i < columns; ++i) {
                    text += values[i] ? values[i] : "";
                    text += '\x1f';
                }
                text += '\x1e';
                return 0;
            },
            &rows, &errorText);
        if (rc != 0) {
            model_loading::ReportPrivateReadFailure(tdrri, sql, {SqlInt(tdrri)}, errorText);
            return std::nullopt;
        }
        return rows;
    }

    // The game's number in games, or -1 when none is stored.
    static int Find(const TickerScores::GameNames& games, const RoomInfo::Fields& room)
    {
        auto it = games.find(Names(toNarrow(room.tournament), toNarrow(room.division), toNarrow(room.room),
                                   toNarrow(room.round)));
        return it == games.end() ? -1 : it->second;
    }

private:
    static std::string Names(const std::string& t, const std::string& d, const std::string& r, const std::string& n)
    {
        return t + '\0' + d + '\0' + r + '\0' + n;
    }

    bool Open()
    {
        if (!db_)
            db_ = std::make_unique<PrivateDatabase>(path_);
        return db_->ok();
    }

    wxString path_;
    std::unique_ptr<PrivateDatabase> db_;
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

    const wxString path = GetDatabasePath();
    StoredGames file(path);
    const TickerScores::GameNames& games = scores.Games(path, [&file] { return file.Read(); });
    for (const wxString& key : keys) {
        const RoomInfo* room = RoomInfo::Find(key);
        if (!room)
            continue;
        const RoomInfo::Fields fields = room->Snapshot();
        // The room's own cells and its game are worked out again whenever
        // any text they come from differs from the last page's.
        TickerScores::RoomRow& row = scores.Row(key);
        if (row.gamesRead != scores.GameReads() || row.question != fields.question
            || row.tournament != fields.tournament || row.division != fields.division || row.room != fields.room
            || row.round != fields.round) {
            row.cells.clear();
            AppendCell(row.cells, fields.tournament);
            AppendCell(row.cells, fields.division);
            AppendCell(row.cells, fields.room);
            AppendCell(row.cells, fields.round);
            row.cells += Cell(fields.question);
            row.tdrri = StoredGames::Find(games, fields);
            row.tournament = fields.tournament;
            row.division = fields.division;
            row.room = fields.room;
            row.round = fields.round;
            row.question = fields.question;
            row.gamesRead = scores.GameReads();
        }
        text += "<tr>";
        text += row.cells;
        const int tdrri = row.tdrri;
        if (tdrri != -1)
            text += scores.Cells(tdrri, [&file, tdrri] { return file.Rows(tdrri); });
        text += "</tr>\n";
    }
    return text + "</table>";
}

} // namespace

TickerScores::TickerScores() = default;
TickerScores::~TickerScores() = default;

std::string TickerScores::Cells(int tdrri, const std::function<std::optional<std::string>()>& rows)
{
    const auto now = zv::Now();
    auto cached = cache_.find(tdrri);
    if (cached != cache_.end())
        cached->second.asked = true;
    // A clock set back counts as a second gone by.
    if (cached != cache_.end() && now >= cached->second.replayed
        && now - cached->second.replayed < std::chrono::seconds(1))
        return cached->second.cells;
    // A game that cannot be read has no cells, and nothing of it is kept.
    std::optional<std::string> stored = rows();
    if (!stored) {
        cache_.erase(tdrri);
        return std::string();
    }
    if (cached != cache_.end() && cached->second.rows == *stored) {
        cached->second.replayed = now;
        return cached->second.cells;
    }

    if (!replay_)
        replay_ = std::make_unique<PrivateReplay>();
    ++replays_;
    if (!replay_->Load(tdrri)) {
        cache_.erase(tdrri);
        return std::string();
    }
    GenericModel& model = replay_->Model();
    std::string cells;
    const int teams = model.GetNumberOfTeams();
    for (int t = 0; t < teams; ++t)
        cells += Cell(model.GetTeamName(t)) + Cell(model.GetTeamScore(t));
    for (int t = teams; t < kTickerTeams; ++t)
        cells += "<td/><td/>";
    Cached& entry = cache_[tdrri];
    entry.rows = std::move(*stored);
    entry.replayed = now;
    entry.cells = cells;
    entry.asked = true;
    return cells;
}

const TickerScores::GameNames& TickerScores::Games(const wxString& path,
                                                   const std::function<std::optional<GameNames>()>& read)
{
    const auto now = zv::Now();
    if (gamesKept_ && path == gamesPath_ && now >= gamesRead_ && now - gamesRead_ < std::chrono::seconds(1))
        return games_;
    std::optional<GameNames> games = read();
    ++gameReads_;
    // A failed read lists no game, and is not kept: the next page reads
    // again.
    gamesKept_ = games.has_value();
    games_ = games ? std::move(*games) : GameNames();
    gamesPath_ = path;
    gamesRead_ = now;
    return games_;
}

TickerScores::RoomRow& TickerScores::Row(const wxString& key)
{
    RoomRow& row = rows_[key];
    row.asked = true;
    return row;
}

namespace {

// Drops the entries not asked for since the last page and clears the mark
// of the others.
template <class Map>
void KeepAskedOnly(Map& entries)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.asked) {
            it->second.asked = false;
            ++it;
        } else {
            it = entries.erase(it);
        }
    }
}

} // namespace

void TickerScores::EndPage()
{
    KeepAskedOnly(cache_);
    KeepAskedOnly(rows_);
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
