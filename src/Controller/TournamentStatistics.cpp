// Statistic calculation and the standings exports of TournamentController.
//
// The calculation replays every quiz of a statistic in a private quiz model
// with a replay controller, so the room's live quiz (theModel) is never
// touched, and rebuilds the statistic's team and quizzer records.  The
// exports first bring the statistic up to date as its reports do (a clean
// one stands), then write it.
#include "TournamentController.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "ModelLoading.h"
#include "Narrow.h"
#include "PrivateReplay.h"
#include "Prompt.h"
#include "PropItems.h"
#include "ReplayStore.h"
#include "Secrets.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace {

// A property read as a decimal integer: leading blanks and a sign, then the
// digits up to the first other character; no digits reads as 0.
int IntProperty(PropItems& properties, const wxString& statName, const char* key)
{
    const wxString value = properties.GetProperty(wxString::Format("/Stat/%s/%s", statName, key));
    return std::atoi(toNarrow(value).c_str());
}

// The name a team is counted under: every team whose name begins with
// "Top 12", "Top 16" or "Top 20" (any case) is one team of that name.
wxString StatTeamName(const wxString& name)
{
    static const wxString merged[] = {"Top 12", "Top 16", "Top 20"};
    if (name.length() >= 6) {
        const wxString head = name.Left(6);
        for (const wxString& top : merged)
            if (head.CmpNoCase(top) == 0)
                return top;
    }
    return name;
}

struct Scoring {
    int o3[3] = {10, 5, 1};
    int o2[2] = {8, 3};
    int pct = 75;
};

Scoring ReadScoring(PropItems& properties, const wxString& statName)
{
    Scoring read;
    read.o3[0] = IntProperty(properties, statName, "olympic3team1st");
    read.o3[1] = IntProperty(properties, statName, "olympic3team2nd");
    read.o3[2] = IntProperty(properties, statName, "olympic3team3rd");
    read.o2[0] = IntProperty(properties, statName, "olympic2team1st");
    read.o2[1] = IntProperty(properties, statName, "olympic2team2nd");
    const int pct = IntProperty(properties, statName, "modolympicpercentage");
    // The five olympic values default together, and only when none is set.
    Scoring scoring;
    const bool anySet = read.o3[0] >= 1 || read.o3[1] >= 1 || read.o3[2] >= 1 || read.o2[0] >= 1 || read.o2[1] >= 1;
    if (anySet)
        scoring = read;
    scoring.pct = pct < 1 ? 75 : pct;
    return scoring;
}

// Adds one finished quiz to the statistic.
void AddQuiz(StatInfo& stat, const KeptReplay& quiz, TDRRInfo& game, int tdrri, const Scoring& scoring)
{
    const int n = static_cast<int>(quiz.teams.size());
    game.SetTeamCount(n);
    StatInfo::TeamQuiz result;
    StatInfo::QuizzerQuiz seatResult;
    for (int t = 0; t < n; ++t) {
        const KeptReplay::Team& team = quiz.teams[static_cast<std::size_t>(t)];
        const wxString& quizName = team.name;
        game.SetTeam(t, quizName);
        const wxString name = StatTeamName(quizName);
        const int score = team.score;
        game.SetTeamScore(t, score);
        result = StatInfo::TeamQuiz();
        result.points = score;

        const int place = team.overtimePlace;
        const int s = score / 10;
        bool placed = true;
        int olympic = 0, modified = 0;
        if (place == 1 && (n == 3 || n == 2)) {
            const int m = s >= 10 ? s : 10;
            if (n == 3) {
                result.wins += 2;
                olympic = scoring.o3[0];
                modified = m;
            } else {
                result.wins += 1;
                olympic = scoring.o2[0];
                modified = (m * scoring.pct + 50) / 100;
            }
        } else if (place == 2 && (n == 3 || n == 2)) {
            const int m = s > 6 ? s - 1 : 5;
            if (n == 3) {
                result.wins += 1;
                result.losses += 1;
                olympic = scoring.o3[1];
                modified = m;
            } else {
                result.losses += 1;
                olympic = scoring.o2[1];
                modified = (m * scoring.pct + 50) / 100;
            }
        } else if (place == 3) {
            result.losses += 2;
            olympic = scoring.o3[2];
            modified = s > 3 ? s - 2 : 1;
        } else {
            placed = false;
        }
        if (placed) {
            result.placed = true;
            result.olympic = olympic;
            result.modified = modified;
            for (int other = 0; other < n; ++other) {
                if (other == t)
                    continue;
                const KeptReplay::Team& rival = quiz.teams[static_cast<std::size_t>(other)];
                const int r = rival.overtimePlace;
                if (r < 1 || r > 3 || r == place)
                    continue;
                result.headToHead.emplace_back(rival.name, r > place ? 1 : -1);
            }
        }
        stat.AddTeamQuiz(name, result);

        for (int seat = 0; seat < 5; ++seat) {
            const KeptReplay::Seat& kept = team.seats[seat];
            if (kept.name.empty())
                continue;
            seatResult.points = kept.points;
            seatResult.correct = kept.correct;
            seatResult.errors = kept.errors;
            seatResult.bonusPoints = kept.bonusPoints;
            seatResult.bonusAttempts = kept.bonusAttempts;
            seatResult.lateErrors = kept.lateErrors;
            stat.AddQuizzerQuiz(name, kept.name, tdrri, seatResult);
        }
    }
}

// Each quizzer gains one quiz and the rounded average of every quizzer of
// the same name in the other statistic (the last match's average stands).
void Inherit(StatInfo& stat, StatInfo& other)
{
    const int count = stat.GetQuizzerCount();
    for (int i = 0; i < count; ++i) {
        const wxString quizzer = stat.GetQuizzerName(i);
        const wxString team = stat.GetQuizzerTeam(i);
        const int points = stat.GetQuizzerScore(team, quizzer);
        for (int j = 0; j < other.GetQuizzerCount(); ++j) {
            if (other.GetQuizzerName(j).CmpNoCase(quizzer) != 0)
                continue;
            const int quizzes = other.GetTeamQuizzes(other.GetQuizzerTeam(j));
            const double average = quizzes != 0 ? double(other.GetQuizzerScore(j)) / quizzes : 0.0;
            stat.SetQuizzerScore(team, quizzer, points + static_cast<int>(std::lround(average)));
            stat.SetQuizzerRounds(team, quizzer, stat.GetQuizzerRounds(team, quizzer) + 1);
        }
    }
}

} // namespace

bool TournamentController::ReplayStatQuizzes(StatInfo& stat, bool reuse, const FinishedQuiz& add,
                                             std::vector<int>& unread)
{
    PrivateReplay replay;
    GenericModel& model = replay.Model();
    const wxString dbPath = GetDatabasePath();
    const wxString name = stat.GetName();
    std::string context;
    FileStamp stamp;
    std::unique_ptr<PrivateDatabase> rows;
    if (reuse) {
        context = ReplayStore::Context(dbPath, model);
        // Before any row is read: what is read from here on is at least as
        // new as the stamp.
        stamp = replayStore_.Stamp(dbPath);
    }
    // Whether the model holds what a calculation replaying every game in
    // order would hold at this point.
    bool inStep = true;
    for (int tdrri : stat.GetQuizzes()) {
        TDRRInfo* game = TDRRInfo::Find(tdrri);
        if (!game) {
            // The names come from the game's own row.  Without a row the
            // replay would keep the previous game's names, and a record made
            // from them would pass for that game.
            wxString tournament, division, room, round, ignore, key, error;
            if (!SelectGameByTdrri(dbPath, tdrri, tournament, division, room, round, ignore, key, error)) {
                if (!error.empty())
                    unread.push_back(tdrri);
                else if (missingGamesLogged_.insert(tdrri).second)
                    logError(ZV_HERE, "Statistic %s lists game %d, which has no games row: left out",
                             toNarrow(name).c_str(), tdrri);
                continue;
            }
            game = new TDRRInfo(tournament, division, room, round, key, tdrri);
            TDRRInfo::Add(game);
        }
        // A replay kept for exactly the rows stored now stands in for a new
        // one; otherwise the game is replayed and the result kept.  With
        // nothing written since the kept replay's rows were read, they are
        // not read again.
        KeptReplay replayed;
        const KeptReplay* quiz = nullptr;
        if (reuse)
            quiz = replayStore_.FindUnchanged(tdrri, context, stamp);
        if (reuse && !quiz) {
            if (!rows) {
                rows = std::make_unique<PrivateDatabase>(dbPath);
                // Replays from here on could follow reused games out of
                // step, unseen: the caller replays everything in order.
                if (!rows->ok())
                    return false;
            }
            std::string now = context;
            if (model_loading::ReadInputText(rows->get(), tdrri, now))
                quiz = replayStore_.Find(tdrri, now, stamp);
        }
        if (quiz) {
            inStep = false;
        } else {
            std::string inputs;
            if (reuse)
                inputs = context;
            model.KeepInputText(reuse ? &inputs : nullptr);
            const bool read = replay.Load(tdrri);
            model.KeepInputText(nullptr);
            if (!read) {
                // Left out, and nothing of it kept.  The model holds what a
                // calculation replaying every game in order would hold here.
                if (reuse)
                    replayStore_.Drop(tdrri);
                unread.push_back(tdrri);
                inStep = true;
                continue;
            }
            replayed = KeptReplay::Of(model, replay.Controller());
            if (reuse) {
                const bool complete = ReplayStore::Complete(inputs, context.size(), model);
                if (!complete && !inStep)
                    return false;
                inStep = inStep || complete;
                replayStore_.Keep(tdrri, std::move(inputs), replayed, complete, stamp);
            }
            quiz = &replayed;
        }
        game->SetQuizTime(quiz->lastEventTime);
        if (!quiz->done)
            continue;
        add(*quiz, *game, tdrri);
    }

    return true;
}

std::vector<int> TournamentController::CalculateStatistic(const wxString& statName)
{
    MutexLock lock(StatisticsMutex(), 0);
    if (!StatisticsMutex() || lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
        logError(ZV_HERE, "StatInfo deadlock");
        return {};
    }
    StatInfo* stat = StatInfo::Find(statName);
    if (!stat) {
        logError(ZV_HERE, "Statistic %s not found", toNarrow(statName).c_str());
        return {};
    }
    if (!stat->IsDirty())
        return {};

    std::unique_ptr<PropItems> noProperties;
    PropItems* properties = theTournamentModel ? &theTournamentModel->GetPropItems() : nullptr;
    if (!properties) {
        noProperties = std::make_unique<PropItems>(wxString());
        properties = noProperties.get();
    }
    stat->ClearResults();
    const wxString name = stat->GetName();
    const Scoring scoring = ReadScoring(*properties, name);

    // The kept replays are the owner thread's; elsewhere every game is
    // replayed.
    const auto add = [&](const KeptReplay& quiz, TDRRInfo& game, int tdrri) {
        AddQuiz(*stat, quiz, game, tdrri, scoring);
    };
    std::vector<int> unread;
    if (!ReplayStatQuizzes(*stat, OnOwnerThread(), add, unread)) {
        // A game whose replay depends on the quiz replayed before it (no
        // games row or no events) met a model that had not replayed that
        // quiz: everything is replayed in order, as without kept replays.
        stat->ClearResults();
        unread.clear();
        ReplayStatQuizzes(*stat, false, add, unread);
    }

    const wxString inherit = properties->GetProperty(wxString::Format("/Stat/%s/indinherit", name));
    if (!inherit.empty())
        if (StatInfo* other = StatInfo::Find(inherit))
            Inherit(*stat, *other);

    stat->RankTeams(*properties);
    stat->SortQuizzers();
    // Without the games it could not read the statistic is not complete:
    // the next calculation tries them again.
    stat->SetDirty(!unread.empty());
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(unreadLock_);
        const auto before = unreadGames_.find(name);
        changed = before == unreadGames_.end() ? !unread.empty() : before->second != unread;
        if (unread.empty())
            unreadGames_.erase(name);
        else
            unreadGames_[name] = unread;
    }
    // Each calculation that meets the same unreadable games would say the
    // same: the log tells it when it changes.
    if (changed && !unread.empty())
        logError(ZV_HERE, "Statistic %s leaves out games that could not be read: %s",
                 EscapeLogText(toNarrow(name)).c_str(), GameNumbers(unread).c_str());
    else if (changed)
        logInfo(ZV_HERE, "Statistic %s takes in every game again", EscapeLogText(toNarrow(name)).c_str());
    return unread;
}

std::vector<int> TournamentController::GamesNotRead(const wxString& statName) const
{
    std::lock_guard<std::mutex> hold(unreadLock_);
    const auto found = unreadGames_.find(statName);
    return found == unreadGames_.end() ? std::vector<int>() : found->second;
}

// ---- standings exports ----------------------------------------------------------------

namespace {

enum ExportMode { kCsv = 0, kHtml = 1, kText = 2 };

// A name inside double quotes, an embedded double quote doubled.
wxString Quoted(const wxString& text)
{
    wxString out = text;
    out.Replace("\"", "\"\"");
    return "\"" + out + "\"";
}

// Names escaped for HTML (in their narrow form, as the file is written).
wxString HtmlText(const wxString& text)
{
    return fromNarrow(htmlEscape(toNarrow(text)));
}

// Fixed-point text with "." whatever the locale.
std::string Fixed(float value, int decimals)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// The standings file: narrow text; CSV and text lines end CRLF, HTML LF.
class ExportFile
{
public:
    ExportFile(const wxString& path, int mode) : mode_(mode)
    {
        file_ = std::fopen(path.utf8_string().c_str(), "wb");
        if (!file_) {
            error_ = errno;
            logError(ZV_HERE, "Unable to write file %d\n%s", error_, path.utf8_string().c_str());
        }
    }
    ~ExportFile()
    {
        if (file_)
            std::fclose(file_);
    }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Writes text; each "\n" in it becomes the mode's line end.
    void Write(const wxString& text)
    {
        std::string bytes = toNarrow(text);
        if (mode_ != kHtml) {
            std::string crlf;
            for (char c : bytes) {
                if (c == '\n')
                    crlf += '\r';
                crlf += c;
            }
            bytes.swap(crlf);
        }
        if (ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            ok_ = false;
            error_ = errno;
        }
    }
    bool Close()
    {
        const bool closed = std::fclose(file_) == 0;
        if (!closed && ok_)
            error_ = errno;
        file_ = nullptr;
        return ok_ && closed;
    }
    // The system's error number of the first failure.
    int Error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    int mode_;
    bool ok_ = true;
    int error_ = 0;
};

// The operator's words for a standings file that was not written.
wxString ExportFailure(const wxString& path, const wxString& reason)
{
    return wxString::Format("The file was not written:\n%s\n\n%s", path, reason);
}

wxString ExportFailure(const wxString& path, int error)
{
    return ExportFailure(path, wxString(std::strerror(error ? error : EIO)));
}

// The quizzes of the first team record of that name; 1 without a record.
int TeamQuizzesOf(const StatInfo& stat, const wxString& team)
{
    for (int i = 0; i < stat.GetTeamCount(); ++i)
        if (stat.GetTeamName(i).CmpNoCase(team) == 0)
            return stat.GetTeamQuizzes(i);
    return 1;
}

// Lead cells of an individual row: place, quizzer name, team name.
wxString QuizzerLead(const StatInfo& stat, int i, int mode)
{
    if (mode == kHtml)
        return wxString::Format("<tr><td>%3d</td><td align=left>%s</td><td align=left>%s</td>", i + 1,
                                HtmlText(stat.GetQuizzerName(i)), HtmlText(stat.GetQuizzerTeam(i)));
    return wxString::Format("%3d,%s,%s,", i + 1, Quoted(stat.GetQuizzerName(i)), Quoted(stat.GetQuizzerTeam(i)));
}

wxString IndividualRow(const StatInfo& stat, int i, int mode)
{
    const int teamQuizzes = TeamQuizzesOf(stat, stat.GetQuizzerTeam(i));
    const int score = stat.GetQuizzerScore(i);
    const float average = teamQuizzes != 0 ? static_cast<float>(score) / static_cast<float>(teamQuizzes) : 0.0f;
    const int counts[] = {stat.GetQuizzerCorrect(i),     stat.GetQuizzerErrors(i),    stat.GetQuizzerBonusPoints(i),
                          stat.GetQuizzerBonusAttempts(i), stat.GetQuizzerErrors16Plus(i), stat.GetQuizzerGenerals(i),
                          stat.GetQuizzerMemory(i),      stat.GetQuizzerAccording(i), stat.GetQuizzerContext(i)};
    wxString row = QuizzerLead(stat, i, mode);
    if (mode == kHtml) {
        row += wxString::Format("<td align=right>%d</td><td align=right>%4d</td><td align=right>%s</td>",
                                stat.GetQuizzerRounds(i), score, Fixed(average, 2));
        for (int c : counts)
            row += wxString::Format("<td align=right>%4d</td>", c);
        row += wxString::Format("<td align=right>%4d</td></tr>\n", stat.GetQuizzerSpecial(i));
        return row;
    }
    row += wxString::Format("%d,%d,%s,", stat.GetQuizzerRounds(i), score, Fixed(average, mode == kCsv ? 2 : 6));
    for (int c : counts)
        row += wxString::Format("%d,", c);
    row += wxString::Format("%d\n", stat.GetQuizzerSpecial(i));
    return row;
}

wxString ByRoundRow(const StatInfo& stat, int i, int mode)
{
    wxString row = QuizzerLead(stat, i, mode);
    const int rounds = stat.GetQuizzerRounds(i);
    for (int r = 0; r < rounds; ++r) {
        const TDRRInfo* game = TDRRInfo::Find(stat.GetQuizzerRoundKey(i, r));
        const wxString round = game ? game->GetRound() : wxString();
        const int points = stat.GetQuizzerRoundScore(i, r);
        const int errors = stat.GetQuizzerRoundErrors(i, r);
        if (mode == kHtml)
            row += wxString::Format("<td align=right>%s</td><td align=right>%4d</td><td align=right>%4d</td>",
                                    HtmlText(round), points, errors);
        else
            row += wxString::Format("%s,%d,%d,", Quoted(round), points, errors);
    }
    row += mode == kHtml ? "</tr>" : "\n";
    return row;
}

wxString TeamRow(const StatInfo& stat, int i, int mode)
{
    const int counts[] = {stat.GetTeamQuizzes(i), stat.GetTeamWins(i), stat.GetTeamLosses(i),
                          stat.GetTeamOlympicPoints(i), stat.GetTeamModifiedOlympicPoints(i)};
    wxString row;
    if (mode == kHtml) {
        row = wxString::Format("<tr><td>%3d</td><td align=left>%s</td>", i + 1, HtmlText(stat.GetTeamName(i)));
        for (int c : counts)
            row += wxString::Format("<td align=right>%4d</td>", c);
        return row + wxString::Format("<td align=right>%4d</td></tr>\n", stat.GetTeamTotalPoints(i));
    }
    // The text form leaves the team name bare.
    row = wxString::Format("%3d,%s,", i + 1, mode == kCsv ? Quoted(stat.GetTeamName(i)) : stat.GetTeamName(i));
    for (int c : counts)
        row += wxString::Format("%4d,", c);
    return row + wxString::Format("%4d\n", stat.GetTeamTotalPoints(i));
}

enum class Standings { Individual, ByRound, Team };

bool WriteStandings(const StatInfo& stat, const wxString& path, int mode, Standings which, wxString& failure)
{
    ExportFile out(path, mode);
    if (!out.IsOpen()) {
        failure = ExportFailure(path, out.Error());
        return false;
    }
    if (mode == kCsv || mode == kHtml || mode == kText) {
        if (which == Standings::Team) {
            if (mode == kHtml)
                out.Write("<table><th>Place</th><th>Team</th><th># Quizzes</th><th>Wins</th><th>Loses</th>"
                          "<th>Olympic Pts</th><th>Mod. Olympic Pts</th><th>Total Pts</th>\n");
            for (int i = 0; i < stat.GetTeamCount(); ++i)
                out.Write(TeamRow(stat, i, mode));
        } else {
            if (mode == kHtml && which == Standings::Individual)
                out.Write("<table><th>Place</th><th>Name</th><th>Team</th><th>Rounds</th><th>Score</th><th>Avg</th>"
                          "<th>Correct</th><th>Errors</th><th>Bonus Pts</th><th>Bonus Attempts</th>"
                          "<th>Errs 16+/5+</th><th>Generals</th><th>Memory</th><th>According</th>"
                          "<th>Context</th>\n");
            if (mode == kHtml && which == Standings::ByRound) {
                int widest = 0;
                for (int i = 0; i < stat.GetQuizzerCount(); ++i)
                    widest = std::max(widest, stat.GetQuizzerRounds(i));
                wxString header = "<table><th>Place</th><th>Name</th><th>Team</th>";
                for (int r = 0; r < widest; ++r)
                    header += "<th>Round</th><th>Score</th><th>Errors";
                out.Write(header + "\n");
            }
            for (int i = 0; i < stat.GetQuizzerCount(); ++i) {
                // An unnamed record is left out but keeps its place number.
                if (stat.GetQuizzerName(i).empty())
                    continue;
                out.Write(which == Standings::Individual ? IndividualRow(stat, i, mode) : ByRoundRow(stat, i, mode));
            }
        }
        if (mode == kHtml)
            out.Write("</table>");
    }
    if (!out.Close()) {
        logError(ZV_HERE, "Unable to write file %d\n%s", out.Error(), path.utf8_string().c_str());
        failure = ExportFailure(path, out.Error());
        return false;
    }
    return true;
}

// The statistic calculated as showing its reports calculates it (nothing is
// replayed again while its games are unchanged), then written.  The
// statistics mutex is held from the calculation to the last byte, so the
// file holds exactly what was calculated; when other work holds it past the
// wait, nothing is written and failure says so.
bool CalculateAndWrite(TournamentController& controller, const wxString& statName, const wxString& path, int mode,
                       Standings which, wxString& failure)
{
    failure.clear();
    if (!StatInfo::Find(statName))
        return false;
    MutexLock lock(TournamentController::StatisticsMutex(), 0);
    if (!TournamentController::StatisticsMutex() ||
        lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
        logError(ZV_HERE, "StatInfo deadlock: statistic %s was not exported",
                 EscapeLogText(toNarrow(statName)).c_str());
        failure = ExportFailure(path, "The statistics are busy with other work. Try again in a moment.");
        return false;
    }
    controller.CalculateStatistic(statName);
    // Found again with the mutex held: the statistic may have left the
    // registry (another file opened) while the export waited for it.
    StatInfo* stat = StatInfo::Find(statName);
    return stat && WriteStandings(*stat, path, mode, which, failure);
}

} // namespace

bool TournamentController::HasStandings(const wxString& statName) const
{
    return StatInfo::Find(statName) != nullptr;
}

bool TournamentController::ExportIndividualStats(const wxString& statName, const wxString& path, int mode)
{
    return CalculateAndWrite(*this, statName, path, mode, Standings::Individual, standingsFailure_);
}

bool TournamentController::ExportIndividualStatsByRound(const wxString& statName, const wxString& path, int mode)
{
    return CalculateAndWrite(*this, statName, path, mode, Standings::ByRound, standingsFailure_);
}

bool TournamentController::ExportTeamStats(const wxString& statName, const wxString& path, int mode)
{
    return CalculateAndWrite(*this, statName, path, mode, Standings::Team, standingsFailure_);
}

bool TournamentController::ExportTeamStatsByRound(const wxString&, const wxString&, int)
{
    // An earlier export's failure is not this one's.
    standingsFailure_.clear();
    ThePrompt().Message("Not Implemented", "Not Implemented", wxOK | wxICON_ERROR);
    return false;
}

bool TournamentController::ExportSchedules(const wxString&)
{
    return false;
}
