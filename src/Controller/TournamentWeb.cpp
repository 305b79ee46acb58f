// The static web site: a folder of HTML pages (statistics index, and per
// statistic a division index, team and individual standings and one
// schedule page per team; one score sheet per game) that any web server can
// serve and that our own HTTP server serves from the same folder.
//
// The build runs on the GUI thread, one short step per idle call, so that
// the main window never waits for more than one page or one statistic's
// recalculation.
//
// What must stay true of every page:
//  - Pages, their file names and the links between them are UTF-8,
//    converted from the stored text, so the server's decoded request path
//    names the very bytes the file was written under.
//  - Every text from the tournament is HTML-escaped (a team called
//    "<!TEAMSTANDINGS>" is text, never a marker) and every href
//    percent-encodes the file name's UTF-8 bytes.
//  - A page is written beside its final name and renamed over it, so the
//    server never serves half a page.  File names are one path component
//    ("/" and "\\" never survive the web name), so every page lands in the
//    web root.
//  - Score sheets are replayed in a private quiz model; the live quiz
//    belongs to the room window.
#include "TournamentController.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <mutex>
#include <unistd.h>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/intl.h>

#include "GenericController.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "MLTemplate.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"
#include "UrlCodec.h"
#include "Database.h"

namespace {

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// Text from the tournament as page text.
std::string Html(const wxString& text)
{
    return htmlEscape(Utf8(text));
}

// Lower case by the Unicode tables whatever the process locale is ("C"
// would leave "É" as it is and the file name would change with the locale).
wchar_t LowerChar(wchar_t c)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return unicode ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), unicode))
                   : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// The file-name form of a statistic's or team's name: lower case, and " ",
// "/" and "\\" made "_" (so it is always a single path component).
wxString WebName(const wxString& name)
{
    std::wstring out;
    out.reserve(name.length());
    for (wxUniChar ch : name) {
        const wchar_t c = static_cast<wchar_t>(ch.GetValue());
        out += (c == L' ' || c == L'/' || c == L'\\') ? L'_' : LowerChar(c);
    }
    return wxString(out);
}

// A file name in the web root: the UTF-8 web name plus suffix.
std::string PageName(const wxString& name, const char* suffix)
{
    return Utf8(WebName(name)) + suffix;
}

// The same name as an href: its UTF-8 bytes percent-encoded.
std::string PageHref(const wxString& name, const char* suffix)
{
    return UrlEncodeString(Utf8(WebName(name))) + suffix;
}

std::string WebRoot()
{
    return theTournamentModel ? theTournamentModel->WebRootPath() : std::string("web");
}

std::string PagePath(const std::string& fileName)
{
    return WebRoot() + "/" + fileName;
}

// A fresh template for every page, so a template edited during a build is
// used from the next page on.
std::string TemplatePath(const char* name)
{
    return WebRoot() + "/templates/" + name;
}

// The templates found missing since the start of the build; each is logged
// when first found so.  The ticker tape's page (GUI thread) and servlet
// (HTTP thread) ask too, hence the lock.
std::mutex missingTemplatesLock;
std::vector<std::string> missingTemplates;

// Writes the page under a temporary name and renames it over path.  False
// only when the file cannot be opened; a failed write is logged and the
// page left as it was.
bool WritePage(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) {
        const int error = errno;
        logError(ZV_HERE, "Unable to open file %s\n%d %s", path.c_str(), error, std::strerror(error));
        return false;
    }
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        logError(ZV_HERE, "Unable to write file %s\n %d %s", path.c_str(), error, std::strerror(error));
        std::remove(temp.c_str());
    }
    return true;
}

// The procedure of every page: a fresh template, its markers replaced in
// the order given (every occurrence), the page written.  False when the
// page file cannot be opened.
bool WriteFromTemplate(const char* templateName,
                       std::initializer_list<std::pair<const char*, std::string>> markers,
                       const std::string& fileName)
{
    // Without its template a page would be empty: the page there stays.
    if (!WebTemplateReadable(TemplatePath(templateName)))
        return true;
    MLTemplate page(TemplatePath(templateName));
    for (const auto& [marker, value] : markers)
        page.replace(marker, value);
    return WritePage(PagePath(fileName), page.getText());
}

std::string Cell(int value)
{
    return "<td>" + std::to_string(value) + "</td>";
}

std::string Cell(const wxString& text)
{
    return "<td>" + Html(text) + "</td>";
}

wxString DayName(int weekday)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return wxGetTranslation(names[weekday >= 0 && weekday < 7 ? weekday : 0]);
}

struct tm LocalTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

// A formatted fragment as UTF-8 (numbers and the fixed texts around them).
template <class... Args>
std::string Format(const char* format, Args... args)
{
    return Utf8(wxString::Format(format, args...));
}

// Each schedule record listing the statistic (name compared ignoring case).
template <class Visit>
void ForEachScheduledRound(const wxString& statName, Visit visit)
{
    for (int i = 0;; ++i) {
        ScheduleInfo* record = ScheduleInfo::At(i);
        if (!record)
            break;
        const ScheduleInfo::Fields round = record->Snapshot();
        for (const wxString& stat : round.stats)
            if (stat.CmpNoCase(statName) == 0) {
                visit(round);
                break;
            }
    }
}

// Process-clock milliseconds, for the build's step timings.
long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

constexpr long kTicksPerSecond = 1000;

void ShowBuildStatus(const wxString& text)
{
    TheTournamentStatus().SetStatusText(0, text);
}

} // namespace

bool WebTemplateReadable(const std::string& path)
{
    if (access(path.c_str(), R_OK) == 0)
        return true;
    const int error = errno;
    std::lock_guard<std::mutex> hold(missingTemplatesLock);
    if (std::find(missingTemplates.begin(), missingTemplates.end(), path) == missingTemplates.end()) {
        missingTemplates.push_back(path);
        logError(ZV_HERE, "Web page template %s cannot be read (%d %s): its page is not written", path.c_str(), error,
                 std::strerror(error));
    }
    return false;
}

void ForgetMissingWebTemplates()
{
    std::lock_guard<std::mutex> hold(missingTemplatesLock);
    missingTemplates.clear();
}

std::vector<std::string> MissingWebTemplates()
{
    std::lock_guard<std::mutex> hold(missingTemplatesLock);
    return missingTemplates;
}

// ---- the build, one step per call ------------------------------------------------

bool TournamentController::WebBuildStep()
{
    const int stage = webStage_.load();
    if (stage < 1 || stage > 5)
        return false;
    webProgressStage_.store(stage);
    webSubStage_.store(webStatSubStage_);
    const auto started = std::chrono::steady_clock::now();

    switch (stage) {
    case 1:
        webBuildStart_ = zv::NowSeconds();
        ForgetMissingWebTemplates();
        ShowBuildStatus(wxGetTranslation("Generating Index Page"));
        WriteStatIndexPage();
        logInfo(ZV_HERE, "In Idle: Generating Index Page in %ld ms", ElapsedMs(started));
        webStatCursor_ = 0;
        webStage_.store(2);
        return true;

    case 2: {
        if (webStatSubStage_ == 0) {
            webStatCursor_ = 0;
            webStatSubStage_ = 1;
        }
        StatInfo* stat = StatInfo::At(static_cast<unsigned>(webStatCursor_));
        if (!stat) {
            webStatSubStage_ = 0;
            webStage_.store(3);
            return true;
        }
        const wxString name = stat->GetName();
        webStatName_ = toNarrow(name);
        const char* narrow = webStatName_.c_str();
        switch (webStatSubStage_) {
        case 1:
            CalculateStatistic(name);
            logInfo(ZV_HERE, "Calculate stat %s in %ld ms", narrow, ElapsedMs(started));
            webStatSubStage_ = 2;
            break;
        case 2:
            ShowBuildStatus(wxGetTranslation("Generating Web Page for Division ") + name);
            WriteDivisionIndexPage(name);
            logInfo(ZV_HERE, "In Idle: Generated Web Page Division %s in %ld ms", narrow, ElapsedMs(started));
            webStatSubStage_ = 3;
            break;
        case 3:
            ShowBuildStatus(wxGetTranslation("Generating Web Page for Team Standings ") + name);
            WriteTeamStandingsPage(name);
            logInfo(ZV_HERE, "In Idle: Generated Web Page for Team Standings %s in %ld ms", narrow,
                    ElapsedMs(started));
            webStatSubStage_ = 4;
            break;
        case 4:
            ShowBuildStatus(wxGetTranslation("Generating Web Page (Individual Standings) ") + name);
            WriteIndividualStandingsPage(name);
            logInfo(ZV_HERE, "In Idle: Generated Web Page (Individual Standings) %s in %ld ms (%ld)", narrow,
                    ElapsedMs(started), kTicksPerSecond);
            webStatSubStage_ = 5;
            break;
        case 5:
            ShowBuildStatus(wxGetTranslation("Generating Web Page (Divisional ScoreSheet/Schedule) ") + name);
            WriteSchedulePages(name);
            logInfo(ZV_HERE, "In Idle: Generated Web Page (Divisional ScoreSheet/Schedule %s in %ld ms (%ld)",
                    narrow, ElapsedMs(started), kTicksPerSecond);
            ++webStatCursor_;
            webStatSubStage_ = 1;
            break;
        default:
            webStage_.store(3);
            break;
        }
        return true;
    }

    case 3: {
        webSheetCursor_ = webSheetCursor_ < 0 ? 0 : webSheetCursor_ + 1;
        webScoreSheet_.store(webSheetCursor_);
        ShowBuildStatus(wxGetTranslation("Generating Web Pages for ScoreSheets"));
        if (WriteScoreSheetPage(webSheetCursor_)) {
            logInfo(ZV_HERE, "In Idle: Generated Web Pages for ScoreSheet %d in %ld millisecs (%ld)",
                    webSheetCursor_, ElapsedMs(started), kTicksPerSecond);
        } else {
            logInfo(ZV_HERE, "In Idle: Generated Web Pages for ScoreSheets %ld in %ld millisecs (%ld)",
                    static_cast<long>(webSheetCursor_), ElapsedMs(started), kTicksPerSecond);
            webSheetCursor_ = -1;
            webStage_.store(4);
        }
        return true;
    }

    case 4:
        ShowBuildStatus(wxGetTranslation("Generating Ticker Tape Web Page"));
        WriteTickerTapePage();
        logInfo(ZV_HERE, "In Idle: Generated Ticker Tape Page in %ld ms (%ld)", ElapsedMs(started),
                kTicksPerSecond);
        webStage_.store(5);
        return true;

    default: {
        const std::int64_t now = zv::NowSeconds();
        const int buildTime = static_cast<int>(now - webBuildStart_);
        const struct tm local = LocalTime(now);
        const std::vector<std::string> missing = MissingWebTemplates();
        if (missing.empty())
            ShowBuildStatus(wxString::Format(wxGetTranslation("Web built @ %2.2d:%2.2d Build time: %d seconds"),
                                             local.tm_hour, local.tm_min, buildTime));
        else
            ShowBuildStatus(wxString::Format(
                wxGetTranslation("Some web pages not written @ %2.2d:%2.2d: template %s missing (%d missing)"),
                local.tm_hour, local.tm_min, wxString::FromUTF8(missing.front()), static_cast<int>(missing.size())));
        logInfo(ZV_HERE, "In Idle: Web built in idle @ %2.2d:%2.2d Build time: %d seconds", local.tm_hour,
                local.tm_min, buildTime);
        webStage_.store(0);
        settingsChanged_.store(false);
        return true;
    }
    }
}

// ---- statistics pages ---------------------------------------------------------------

void TournamentController::WriteStatIndexPage()
{
    const wxArrayString listed = theTournamentModel ? theTournamentModel->GetWebStats() : wxArrayString();
    std::vector<wxString> names(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());

    std::string fragment = "<table><tr>";
    for (size_t j = 0; j < names.size(); ++j) {
        fragment += "<td><a href=\"" + PageHref(names[j], "_index.html") + "\">" + Html(names[j]) + "</a><br></td>";
        if (j % 4 == 3 && j + 1 < names.size())
            fragment += "</tr><tr>";
    }
    fragment += "</tr></table>";

    WriteFromTemplate("statindex.html", {{"<!DIVISIONNAMES>", fragment}}, "statindex.html");
}

void TournamentController::WriteDivisionIndexPage(const wxString& statName)
{
    std::vector<wxString> teams;
    if (StatInfo* stat = StatInfo::Find(statName))
        for (int i = 0, n = stat->GetTeamCount(); i < n; ++i)
            teams.push_back(stat->GetTeamName(static_cast<unsigned>(i)));
    ForEachScheduledRound(statName, [&](const ScheduleInfo::Fields& round) {
        for (const wxString& team : round.teams)
            if (!team.empty())
                teams.push_back(team);
    });
    // Of neighbours equal ignoring case the last stays, so each name once.
    std::sort(teams.begin(), teams.end());
    std::vector<wxString> unique;
    for (size_t i = 0; i < teams.size(); ++i)
        if (i + 1 == teams.size() || teams[i].CmpNoCase(teams[i + 1]) != 0)
            unique.push_back(teams[i]);

    std::string links = "<table>";
    for (size_t i = 0; i < unique.size(); ++i) {
        if (i % 5 == 0)
            links += "<tr>";
        links += "<td><a href=\"" + PageHref(unique[i], "_schedule.html") + "\" align=center>" + Html(unique[i])
                 + "</a></td>";
        if (i % 5 == 4)
            links += "</tr>";
    }
    links += "</table>";

    WriteFromTemplate("divisionindex.html",
                      {{"<!DIVISIONNAME>", Html(statName)},
                       {"<!TEAMSTANDINGSLINK>", PageHref(statName, "_teamstandings.html")},
                       {"<!INDIVIDUALSTANDINGSLINK>", PageHref(statName, "_indstandings.html")},
                       {"<!SCHEDULESCORESHEETLINK>", PageHref(statName, "_schedulescoresheet.html")},
                       {"<!TEAMLINKS>", links}},
                      PageName(statName, "_index.html"));
}

void TournamentController::WriteTeamStandingsPage(const wxString& statName)
{
    std::string table = "<table><th>Place</th><th>Team Name</th><th>Rounds</th><th>Wins</th>"
                        "<th>Loses</th><th>Olympic Pts</th><th>Modified Olympic</th><th>Avg Score</th>";
    if (StatInfo* stat = StatInfo::Find(statName)) {
        for (int i = 0, n = stat->GetTeamCount(); i < n; ++i) {
            const unsigned t = static_cast<unsigned>(i);
            const int quizzes = stat->GetTeamQuizzes(t);
            const double average = quizzes ? static_cast<double>(stat->GetTeamTotalPoints(t)) / quizzes : 0.0;
            table += "<tr>" + Cell(i + 1) + "<td align=left>" + Html(stat->GetTeamName(t)) + "</td>" + Cell(quizzes)
                     + Cell(stat->GetTeamWins(t)) + Cell(stat->GetTeamLosses(t)) + Cell(stat->GetTeamOlympicPoints(t))
                     + Cell(stat->GetTeamModifiedOlympicPoints(t)) + Format("<td>%3.2f</td>", average) + "</tr>";
        }
    }
    table += "</table>";

    WriteFromTemplate("teamstandings.html", {{"<!DIVISIONNAME>", Html(statName)}, {"<!TEAMSTANDINGS>", table}},
                      PageName(statName, "_teamstandings.html"));
}

void TournamentController::WriteIndividualStandingsPage(const wxString& statName)
{
    std::string table = "<table><th>Place</th><th>Name</th><th>Team Name</th><th>Rounds</th><th>Score</th>"
                        "<th>Avg Score</th><th>Correct</th><th>Errors</th><th>Bonus</th><th>Bonus Attempts</th>";
    if (StatInfo* stat = StatInfo::Find(statName)) {
        const int teamCount = stat->GetTeamCount();
        std::vector<wxString> teamNames;
        std::vector<int> teamQuizzes;
        for (int t = 0; t < teamCount; ++t) {
            teamNames.push_back(stat->GetTeamName(static_cast<unsigned>(t)));
            teamQuizzes.push_back(stat->GetTeamQuizzes(static_cast<unsigned>(t)));
        }
        for (int i = 0, n = stat->GetQuizzerCount(); i < n; ++i) {
            const unsigned q = static_cast<unsigned>(i);
            const wxString team = stat->GetQuizzerTeam(q);
            // The quizzer's team's quizzes; 1 without a team record (and
            // for a record without quizzes, which would print "inf").
            int divisor = 1;
            for (int t = 0; t < teamCount; ++t)
                if (teamNames[t].CmpNoCase(team) == 0) {
                    divisor = teamQuizzes[t] > 0 ? teamQuizzes[t] : 1;
                    break;
                }
            const int score = stat->GetQuizzerScore(q);
            const float average = static_cast<float>(score) / static_cast<float>(divisor);
            table += "<tr>" + Cell(i + 1) + "<td align=left>" + Html(stat->GetQuizzerName(q)) + "</td>"
                     + "<td align=left>" + Html(team) + "</td>" + Cell(stat->GetQuizzerRounds(q)) + Cell(score)
                     + Format("<td>%2.2f</td>", static_cast<double>(average)) + Cell(stat->GetQuizzerCorrect(q))
                     + Cell(stat->GetQuizzerErrors(q)) + Cell(stat->GetQuizzerBonusPoints(q))
                     + Cell(stat->GetQuizzerBonusAttempts(q)) + "</tr>";
        }
    }
    table += "</table>";

    WriteFromTemplate("indstandings.html", {{"<!DIVISIONNAME>", Html(statName)}, {"<!INDIVIDUALSTANDINGS>", table}},
                      PageName(statName, "_indstandings.html"));
}

// ---- schedule pages ---------------------------------------------------------------------

void TournamentController::WriteSchedulePages(const wxString& statName)
{
    StatInfo* stat = StatInfo::Find(statName);
    if (!stat)
        return;

    bool threeTeams = false;
    std::vector<wxString> teams;
    auto collect = [&](const wxString& name) {
        for (const wxString& known : teams)
            if (known.CmpNoCase(name) == 0)
                return;
        teams.push_back(name);
    };
    for (int i = 0, n = stat->GetTeamCount(); i < n; ++i)
        collect(stat->GetTeamName(static_cast<unsigned>(i)));
    ForEachScheduledRound(statName, [&](const ScheduleInfo::Fields& round) {
        int named = 0;
        for (const wxString& team : round.teams)
            if (!team.empty()) {
                ++named;
                collect(team);
            }
        if (named > 2)
            threeTeams = true;
    });
    if (teams.empty())
        return;

    // Every page scans the whole game registry: read it once for all pages
    // (a deque: its records are never copied as it grows).
    std::deque<TDRRInfo::Fields> games;
    for (int i = 0;; ++i) {
        TDRRInfo* game = TDRRInfo::At(i);
        if (!game)
            break;
        games.push_back(game->Snapshot());
        games.back().teamCount = std::clamp(games.back().teamCount, 0, TDRRInfo::MaxTeams);
        if (games.back().teamCount > 2)
            threeTeams = true;
    }
    const std::int64_t now = zv::NowSeconds();
    // Every team's rounds from one reading of the schedule.
    const ScheduleInfo::TeamRounds rounds = ScheduleInfo::RoundsForTeams(teams);
    // A round's day and time, written once for every page that lists it.
    std::unordered_map<std::int64_t, std::string> when;

    for (size_t which = 0; which < teams.size(); ++which) {
        const wxString& team = teams[which];
        std::vector<const TDRRInfo::Fields*> played;
        for (const TDRRInfo::Fields& game : games)
            for (int t = 0; t < game.teamCount; ++t)
                if (game.teams[t].CmpNoCase(team) == 0) {
                    played.push_back(&game);
                    break;
                }
        std::stable_sort(played.begin(), played.end(),
                         [](const TDRRInfo::Fields* a, const TDRRInfo::Fields* b) { return a->quizTime < b->quizTime; });

        std::string table = "<table border=1><th>Round</th><th>Time</th><th>Room</th><th>Team #1</th><th>Score</th>"
                            "<th>Team #2</th><th>Score</th>";
        if (threeTeams)
            table += "<th>Team #3 </th > <th>Score</th>";
        for (const TDRRInfo::Fields* game : played) {
            const struct tm local = LocalTime(game->quizTime);
            wxString day = DayName(local.tm_wday);
            if (game->quizTime < now - 604800)
                day += wxString::Format(" %2.2d/%2.2d/%4.4d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
            table += "<tr>" + Cell(game->round)
                     + Format("<td><a href=\"scoresheet%d.html\">", game->tdrri) + Html(day)
                     + Format(" %2.2d:%2.2d</a></td>", local.tm_hour, local.tm_min) + Cell(game->room);
            for (int t = 0; t < game->teamCount; ++t)
                table += Cell(game->teams[t]) + Cell(game->scores[t]);
            if (game->teamCount < 3 && threeTeams)
                table += "<td>&nbsp;</td><td>&nbsp;</td>";
            table += "</tr>";
        }

        // The rounds still to come.
        for (const ScheduleInfo::Fields* next : rounds[which]) {
            const ScheduleInfo::Fields& round = *next;
            const bool done = std::any_of(played.begin(), played.end(), [&](const TDRRInfo::Fields* game) {
                return game->room.CmpNoCase(round.room) == 0 && game->round.CmpNoCase(round.round) == 0;
            });
            if (done)
                continue;
            auto [at, added] = when.try_emplace(round.roundTime);
            if (added)
                at->second = Html(DayName(LocalTime(round.roundTime).tm_wday)) + " "
                             + Html(ScheduleInfo::FormatRoundTime(round.roundTime));
            table += "<tr>" + Cell(round.round) + "<td>" + at->second + "</td>" + Cell(round.room);
            for (const wxString& name : round.teams)
                if (!name.empty())
                    table += Cell(name) + "<td>Not Yet</td>";
            table += "</tr>\n";
        }
        table += "</table>";

        WriteFromTemplate("schedule.html",
                          {{"<!DIVISIONNAME>", Html(statName)}, {"<!TEAMNAME>", Html(team)}, {"<!TEAMSCHEDULE>", table}},
                          PageName(team, "_schedule.html"));
    }
}

// ---- score sheets --------------------------------------------------------------------------

namespace {

// A score-sheet cell: an empty text as "&nbsp;".
std::string SheetCell(const wxString& text)
{
    return text.empty() ? std::string("<td>&nbsp;</td>") : Cell(text);
}

// Every overtime answer sits in column 21, where a correct one ("20") reads
// "C" as on the printed sheet.
std::string MarkCell(const wxString& mark, int question)
{
    return SheetCell(question == 21 && mark.CmpNoCase("20") == 0 ? wxString("C") : mark);
}

std::string ScoreSheetTable(GenericModel& model, GenericController& controller, int tdrri, const wxString& division,
                            const wxString& room, const wxString& round)
{
    std::string table = "<table>";
    table += Format("<caption><h2><a href=\"/audio/%d.wav\">", tdrri) + Html(division) + " " + Html(room)
             + " Round " + Html(round) + "</a></h2></caption>";
    for (int t = 0, teams = model.GetNumberOfTeams(); t < teams; ++t) {
        table += "<tr><td rowspan=2 colspan=2>" + Html(model.GetTeamName(t)) + "</td>"
                 + Format("<td colspan=10>Quizzers with Correct Tossups: %d</td>", model.CountScoringQuizzers(t))
                 + "<td colspan=10>&nbsp;</td><td colspan=3>Coaches Initials</td><td colspan=2>Place</td></tr>";
        table += Format("<tr><td colspan=10>Overruled Challenges: %d</td>", model.GetTeamOverruledChallenges(t))
                 + "<td colspan=10>&nbsp;</td><td colspan=3>" + Html(model.GetCoachInitials(t)) + "</td>"
                 + Format("<td colspan=2>%d</td></tr>", controller.GetOvertimePlace(t));
        table += "</tr><tr><td colspan=2>QuizzerName</td>";
        for (int q = 1; q <= 20; ++q)
            table += Format("<td><a href=\"audio/%dQ%d.wav\">%d</a></td>", tdrri, q, q);
        table += "<td>OT</td><td>Score</td><td>Correct</td><td>Error</td><td>Foul</td></tr>";
        for (int seat = 0; seat < 5; ++seat) {
            const wxString name = model.GetQuizzerName(t, seat);
            if (name.empty())
                continue;
            table += Format("<tr><td>%d</td><td align=left>", seat + 1) + Html(name) + "</td>";
            for (int q = 1; q <= 21; ++q)
                table += MarkCell(model.GetQuizzerMark(t, seat, q), q);
            table += Cell(model.GetQuizzerPoints(t, seat)) + Cell(model.GetQuizzerCorrect(t, seat))
                     + Cell(model.GetQuizzerErrors(t, seat)) + Cell(model.GetQuizzerFouls(t, seat)) + "</tr>";
        }
        table += "<tr><td colspan=2>Bonus/Penalty Pts</td>";
        for (int q = 1; q <= 21; ++q)
            table += SheetCell(model.GetTeamQuestionPoints(t, q));
        table += "<td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td>";
        table += "</tr><tr><td colspan=2>Running Score</td>";
        for (int q = 1; q <= 21; ++q)
            table += SheetCell(model.GetTeamRunningScore(t, q));
        table += Cell(model.GetTeamScore(t)) + Cell(model.GetTeamCorrect(t)) + Cell(model.GetTeamErrors(t))
                 + Cell(model.GetTeamFouls(t)) + "</tr><tr><td></td><td></td></tr>";
    }
    table += "</table>";
    return table;
}

} // namespace

bool TournamentController::WriteScoreSheetPage(int index)
{
    TDRRInfo* game = index >= 0 ? TDRRInfo::At(index) : nullptr;
    if (!game)
        return false;
    ShowBuildStatus(wxString::Format(wxGetTranslation("Generating Web Scoresheet %d"), index));

    const TDRRInfo::Fields record = game->Snapshot();
    const int tdrri = record.tdrri;
    wxString tournament = record.tournament, division = record.division, room = record.room, round = record.round;
    // A game that cannot be read keeps its last page (the replay logs why,
    // once per cause); the build goes on with the next one.
    if (!webReplay_)
        webReplay_ = std::make_unique<PrivateReplay>();
    if (!webReplay_->Load(tdrri))
        return true;
    wxString ignore = "N", key4server, readError;
    const bool stored = SelectGameByTdrri(GetDatabasePath(), tdrri, tournament, division, room, round, ignore,
                                          key4server, readError);
    if (!readError.empty())
        return true;
    if (ignore.empty())
        ignore = "N";

    std::string table;
    if (stored && ignore.CmpNoCase("Y") != 0)
        table = ScoreSheetTable(webReplay_->Model(), webReplay_->Controller(), tdrri, division, room, round);

    return WriteFromTemplate("scoresheet.html",
                             {{"<!TOURNAMENT>", Html(tournament)},
                              {"<!DIVISION>", Html(division)},
                              {"<!ROOM>", Html(room)},
                              {"<!ROUND>", Html(round)},
                              {"<!AUDIO>", "<a href=\"/\">Audio</a>"},
                              {"<!SCORESHEET>", table}},
                             Format("scoresheet%d.html", tdrri));
}
