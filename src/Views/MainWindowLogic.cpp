/*
 * Holds the main window's logic apart from its widgets: bounded idle-time work, the saved frame
 * geometry, the recent-database list and title, the ordering of the quizzes list, the room-status
 * rows, the text of each cell in the games, schedule and statistics tables, and the choice of a
 * configured screen font. The functions read the registry, statistics and configuration objects
 * and return plain values or fill plain structures, so the window only has to place them.
 * SortGameIndexes resolves each index once and then sorts the indexes and the looked-up games
 * together.
 */
#include "MainWindowLogic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <wx/filename.h>

#include "Config.h"
#include "Narrow.h"
#include "PropItems.h"
#include "Prompt.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"

namespace mainwindow {

// ---- idle work -------------------------------------------------------------------

IdleSlice::IdleSlice(SteadyClock clock)
    : clock_(clock ? std::move(clock) : SteadyClock([] { return std::chrono::steady_clock::now(); }))
{
}

// Another call waits while a prompt window is showing, even with work left, and stops once the
// work reports nothing pending.
bool IdleSlice::MayCallAgain(const IdleWork& work) const
{
    return !PromptWindowShowing() && work.Pending();
}

IdleSliceOutcome IdleSlice::Run(IdleWork& work)
{
    IdleSliceOutcome outcome;
    // A Run entered from inside work.Call (depth_ above zero) makes exactly one call and returns,
    // so a nested slice never spends the outer slice's budget.
    const bool nested = depth_ > 0;
    const auto start = clock_();
    for (;;) {
        bool didWork = false;
        {
            // The guard raises depth_ for the length of the call and lowers it on any exit, an
            // exception included, so nesting is judged correctly afterwards.
            struct InCall {
                int& depth;
                explicit InCall(int& d) : depth(d) { ++depth; }
                ~InCall() { --depth; }
            } inCall(depth_);
            didWork = work.Call();
        }
        ++outcome.calls;
        if (!didWork)
            ++outcome.idleCalls;
        outcome.more = MayCallAgain(work);
        // At least one call is always made. The loop ends when no further call may follow, when
        // the slice is nested, or when the elapsed time reaches IdleSliceBudget; time is checked
        // only after a call, so one long call can run past the budget.
        if (!outcome.more || nested || clock_() - start >= IdleSliceBudget)
            return outcome;
    }
}

// ---- geometry --------------------------------------------------------------

FrameGeometry ParseFrameGeometry(const wxString& saved)
{
    // Reads five comma-separated integers, with atoi stopping at each comma. Once no comma is
    // left, rest stays as it is and the last value repeats: "5,6" reads as 5,6,6,6,6 and is
    // corrected below to x 5, y 6, 600 x 400, split 480. An empty string gives 0,0,600,400,480.
    std::string rest = toNarrow(saved);
    int values[5];
    for (int& v : values) {
        v = std::atoi(rest.c_str());
        const size_t comma = rest.find(',');
        if (comma != std::string::npos)
            rest.erase(0, comma + 1);
    }
    FrameGeometry g{values[0], values[1], values[2], values[3], values[4]};
    if (g.width < 100)
        g.width = 600;
    if (g.height < 100)
        g.height = 400;
    if (g.x < 0)
        g.x = 0;
    if (g.y < 0)
        g.y = 0;
    if (g.split <= 20)
        g.split = g.width * 4 / 5;
    return g;
}

wxString FormatFrameGeometry(const FrameGeometry& g)
{
    return wxString::Format("%d,%d,%d,%d,%d", g.x, g.y, g.width, g.height, g.split);
}

// ---- recent databases and title ----------------------------------------------

void PushRecent(RecentList& list, const wxString& path)
{
    // Shifts every entry down one, which drops the last, and puts path first; an earlier copy of
    // the same path is not removed.
    for (int i = RecentCount - 1; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = path;
    // Closes the gaps from index 1 on, with each pass moving an entry up over an empty slot until
    // nothing moves: [p, a, "", b] becomes [p, a, b, ""].
    bool moved = true;
    while (moved) {
        moved = false;
        for (int i = 1; i < RecentCount - 1; ++i)
            if (list[i].empty() && !list[i + 1].empty()) {
                list[i] = list[i + 1];
                list[i + 1].clear();
                moved = true;
            }
    }
}

wxString DatabaseTitle(const wxString& path)
{
    // GetName already drops the last extension, and the cut then removes ".sdb" in any case from
    // what is left: "Finals.SDB.bak" gives the title "Zorvane Server : Finals".
    wxString name = wxFileName(path).GetName();
    const int cut = name.Lower().Find(".sdb");
    if (cut != wxNOT_FOUND)
        name = name.Left(cut);
    return "Zorvane Server : " + name;
}

wxString CanonicalDatabasePath(const wxString& path)
{
    wxFileName fn(path);
    fn.MakeAbsolute();
    const std::string full = fn.GetFullPath().utf8_string();
    // realpath resolves links and "." or ".." parts but needs the path to exist; it returns a
    // malloc'd buffer, which is why the result is freed.
    if (char* real = realpath(full.c_str(), nullptr)) {
        wxString out = wxString::FromUTF8(real);
        std::free(real);
        return out;
    }
    // A file still to be created: its folder decides where it will live.
    const std::string folder = fn.GetPath().utf8_string();
    if (char* real = realpath(folder.c_str(), nullptr)) {
        wxString out = wxString::FromUTF8(real);
        std::free(real);
        return wxFileName(out, fn.GetFullName()).GetFullPath();
    }
    // When neither the file nor its folder exists, the absolute path comes back unresolved.
    return fn.GetFullPath();
}

// ---- quizzes ordering --------------------------------------------------------------

int CompareGames(const TDRRInfo& a, const TDRRInfo& b, int sortColumn, int columnCount)
{
    const int n = columnCount;
    // A column outside 0..n-1 makes every pair compare as equal.
    if (sortColumn < 0 || sortColumn > n - 1)
        return 0;
    // The comparison starts at the sort column and wraps through all the others as tie-breakers:
    // with 9 columns and column 7 the order is 7, 8, 0, 1, and so on up to 6.
    for (int i = sortColumn; i < sortColumn + n; ++i) {
        const int c = i % n;
        const wxString ta = a.GetColumnText(c);
        const wxString tb = b.GetColumnText(c);
        const int va = std::atoi(toNarrow(ta).c_str());
        const int vb = std::atoi(toNarrow(tb).c_str());
        // Values compare as numbers only when both parse as positive, so "9" comes before "10".
        // When either is text, empty or zero, both compare as case-insensitive text.
        if (va <= 0 || vb <= 0) {
            const int cmp = ta.CmpNoCase(tb);
            if (cmp < 0)
                return -1;
            if (cmp > 0)
                return 1;
        } else {
            if (va < vb)
                return -1;
            if (va > vb)
                return 1;
        }
    }
    return 0;
}

namespace {

void QuickSort(std::vector<int>& keys, std::vector<TDRRInfo*>& games, int low, int high, int sortColumn,
               int columnCount)
{
    int i = low;
    int j = high;
    // The middle element is the pivot, and keys are swapped in step with games so the index vector
    // ends up in the games' order.
    TDRRInfo* pivot = games[(low + high) / 2];
    auto cmp = [&](TDRRInfo* x, TDRRInfo* y) {
        // A game gone from the registry sorts as equal to everything.
        if (!x || !y)
            return 0;
        return CompareGames(*x, *y, sortColumn, columnCount);
    };
    // Hoare-style partition: i stops at an element not below the pivot and j at one not above it,
    // both step on after the swap, and then low..j and i..high are sorted recursively.
    while (i <= j) {
        while (cmp(games[i], pivot) < 0)
            ++i;
        while (cmp(games[j], pivot) > 0)
            --j;
        if (i <= j) {
            std::swap(keys[i], keys[j]);
            std::swap(games[i], games[j]);
            ++i;
            --j;
        }
    }
    if (low < j)
        QuickSort(keys, games, low, j, sortColumn, columnCount);
    if (i < high)
        QuickSort(keys, games, i, high, sortColumn, columnCount);
}

} // namespace

void SortGameIndexes(std::vector<int>& indexes, int sortColumn, int columnCount)
{
    // Fewer than two indexes, or a column outside 0..columnCount-1, leaves the vector untouched.
    if (sortColumn < 0 || sortColumn > columnCount - 1 || indexes.size() < 2)
        return;
    // Look every game up once: each registry call takes its lock.
    std::vector<TDRRInfo*> games;
    games.reserve(indexes.size());
    for (int index : indexes)
        games.push_back(TDRRInfo::At(index));
    QuickSort(indexes, games, 0, static_cast<int>(indexes.size()) - 1, sortColumn, columnCount);
}

// ---- room status -------------------------------------------------------------------

bool FormatRoomRow(const RoomInfo::Fields& room, const wxString& commands, int64_t now, RoomStatusRow& row)
{
    // A room that RoomIsGone reports gets no row; false tells the caller to skip it.
    if (RoomIsGone(room.lastContact, now))
        return false;
    const time_t clientTime = static_cast<time_t>(room.clientTime);
    struct tm local = {};
    localtime_r(&clientTime, &local);
    // The check-in time is the client's time in local hours and minutes, zero-padded, for example
    // 09:05.
    wxString checkedIn = wxString::Format("%2.2d:%2.2d", local.tm_hour, local.tm_min);
    wxString status = room.status;
    // A late room below question 21 with no status of its own gets the warning as its status; any
    // other late room has "**" added to its time instead.
    if (RoomIsLate(room.lastContact, now)) {
        if (room.question < 21 && status.empty())
            status = "Quiz Room not communicating?? Late??";
        else
            checkedIn += "**";
    }
    // Any status, the warning included, turns the row red.
    row.red = !status.empty();
    row.cells = {room.bldgRoom,
                 checkedIn,
                 room.tournament,
                 room.division,
                 room.room,
                 room.round,
                 wxString::Format("%d", room.question),
                 room.ipAddress,
                 room.version,
                 wxString::Format("%d", room.pendingJobs),
                 status,
                 commands};
    return true;
}

// ---- computed cells -------------------------------------------------------------

wxString GameCell(const TDRRInfo* game, int col)
{
    if (!game)
        return wxString();
    switch (col) {
    case 0: return game->GetTournament();
    case 1: return game->GetDivision();
    case 2: return game->GetRoom();
    case 3: return game->GetRound();
    case 4: return game->GetQuestionText();
    case 5: return game->IsDone() ? "Y" : "N";
    case 6: return game->IsDataOk() ? "Y" : "N";
    case 7: return game->IsSelected() ? "Y" : "";
    case 8: return game->GetInformation();
    default: return wxString();
    }
}

wxString ScheduleCell(const ScheduleInfo* round, int col)
{
    if (!round)
        return wxString();
    switch (col) {
    case 0: return round->FormatRoundTime();
    case 1: return round->GetTournament();
    case 2: return round->GetDivision();
    case 3: return round->GetRoom();
    case 4: return round->GetRound();
    case 5:
    case 6:
    // Columns 5 to 7 are team slots 0 to 2.
    case 7: return round->GetTeam(col - 5);
    case 8: return round->GetQuizmaster();
    case 9: return round->GetContentJudge();
    case 10: return round->GetScorekeeper();
    case 11: return round->GetStatsText();
    default: return wxString();
    }
}

int TeamQuizCount(const StatInfo& stat, unsigned quizzer, const PropItems* properties)
{
    const wxString team = stat.GetQuizzerTeam(quizzer);
    // A quizzer whose team matches no team name, compared without regard to case, counts as one
    // quiz.
    int q = 1;
    const int teams = stat.GetTeamCount();
    for (int t = 0; t < teams; ++t)
        if (stat.GetTeamName(t).CmpNoCase(team) == 0) {
            q = stat.GetTeamQuizzes(t);
            break;
        }
    if (team.CmpNoCase("Top 12") == 0 || team.CmpNoCase("Top 16") == 0 || team.CmpNoCase("Top 20") == 0)
        q /= 4;
    // A non-empty "/Stat/<name>/indinherit" property adds one quiz. For example, 10 quizzes on a
    // "Top 12" team become 2 after the integer division above, then 3.
    if (properties && !properties->GetProperty(wxString::Format("/Stat/%s/indinherit", stat.GetName())).empty())
        q += 1;
    return q;
}

wxString AverageText(int points, int q)
{
    // A team without quizzes would divide by zero; the views show 0.
    if (q == 0)
        return "0.00";
    // The division is done in float and printed with two decimals: 25 points over 3 quizzes gives
    // "8.33".
    return wxString::Format("%.2f", static_cast<double>(static_cast<float>(points) / static_cast<float>(q)));
}

namespace {

wxString Num3(int v) { return wxString::Format("%3d", v); }
wxString Num4(int v) { return wxString::Format("%4d", v); }

} // namespace

wxString IndividualCell(const StatInfo& stat, int row, int col, const PropItems* properties)
{
    const unsigned r = static_cast<unsigned>(row);
    switch (col) {
    case 0: return Num3(row + 1);
    case 1: return stat.GetQuizzerName(r);
    case 2: return stat.GetQuizzerTeam(r);
    case 3:
        // The team's quiz count, then the quizzer's own rounds in parentheses, each two characters
        // wide, for example "10 ( 8)".
        return wxString::Format("%2d (%2d)", TeamQuizCount(stat, r, properties), stat.GetQuizzerRounds(r));
    case 4: return Num4(stat.GetQuizzerScore(r));
    case 5: return AverageText(stat.GetQuizzerScore(r), TeamQuizCount(stat, r, properties));
    case 6: return Num3(stat.GetQuizzerCorrect(r));
    case 7: return Num3(stat.GetQuizzerErrors(r));
    case 8: return Num3(stat.GetQuizzerBonusPoints(r));
    case 9: return Num3(stat.GetQuizzerBonusAttempts(r));
    case 10: return Num3(stat.GetQuizzerErrors16Plus(r));
    case 11: return Num3(stat.GetQuizzerGenerals(r));
    case 12: return Num3(stat.GetQuizzerMemory(r));
    case 13: return Num3(stat.GetQuizzerAccording(r));
    case 14: return Num3(stat.GetQuizzerContext(r));
    case 15: return Num3(stat.GetQuizzerSpecial(r));
    default: return wxString();
    }
}

wxString IndividualByRoundCell(const StatInfo& stat, int row, int col)
{
    const unsigned r = static_cast<unsigned>(row);
    switch (col) {
    case 0: return Num3(row + 1);
    case 1: return stat.GetQuizzerName(r);
    case 2: return stat.GetQuizzerTeam(r);
    default: break;
    }
    if (col < 3)
        return wxString();
    // From column 3 on, each round entry takes three columns: col/3-1 picks the entry and col%3
    // the field, so column 7 is entry 1's score and column 9 is entry 2's round name.
    const int entry = col / 3 - 1;
    switch (col % 3) {
    case 0: {
        // Past the quizzer's own entries the key reads 0: no game.
        const int key = stat.GetQuizzerRoundKey(row, entry);
        // A key that matches no game in the registry also leaves the cell empty.
        const TDRRInfo* game = key > 0 ? TDRRInfo::Find(key) : nullptr;
        return game ? game->GetRound() : wxString();
    }
    case 1: return wxString::Format("%d", stat.GetQuizzerRoundScore(row, entry));
    default: return wxString::Format("%d", stat.GetQuizzerRoundErrors(row, entry));
    }
}

wxString TeamCell(const StatInfo& stat, int row, int col)
{
    const unsigned r = static_cast<unsigned>(row);
    switch (col) {
    case 0: return Num3(row + 1);
    case 1: return stat.GetTeamName(r);
    case 2: return Num4(stat.GetTeamQuizzes(r));
    case 3: return Num4(stat.GetTeamWins(r));
    case 4: return Num4(stat.GetTeamLosses(r));
    case 5: return Num4(stat.GetTeamOlympicPoints(r));
    case 6: return Num4(stat.GetTeamModifiedOlympicPoints(r));
    case 7: return Num4(stat.GetTeamTotalPoints(r));
    // Column 8 always holds the fixed text "Jack-Jill".
    case 8: return "Jack-Jill";
    default: return wxString();
    }
}

wxString TeamByRoundCell(const StatInfo& stat, int row, int col)
{
    // Three teams a row is not worked out; the table shows what the team
    // record holds in the columns it has always used.
    const unsigned r = static_cast<unsigned>(row);
    switch (col) {
    case 2: return stat.GetTeamName(r);
    case 3: return Num4(stat.GetTeamWins(r));
    case 4: return Num4(stat.GetTeamLosses(r));
    case 7: return Num4(stat.GetTeamOlympicPoints(r));
    default: return wxString();
    }
}

int ByRoundColumnCount(const StatInfo& stat)
{
    int widest = 0;
    const int n = stat.GetQuizzerCount();
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, stat.GetQuizzerRounds(static_cast<unsigned>(i)));
    // Three fixed columns plus three for each round of the quizzer with the most rounds, matching
    // IndividualByRoundCell's layout: 4 rounds give 15.
    return 3 + 3 * widest;
}

// ---- screen font ---------------------------------------------------------------------

namespace {

// Decimal number at p (sign allowed); p moves past it.
int ReadNumber(const char*& p)
{
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // When no digits follow, strtol leaves end at p, so a missing field reads as 0 and p does not
    // move.
    p = end;
    return static_cast<int>(v);
}

void SkipChar(const char*& p, char c)
{
    if (*p == c)
        ++p;
}

} // namespace

// Reads "/W/H=size/family/style/weight/underline/face/encoding". Only the leading '/' is required;
// a field left out reads as 0, or as an empty face, and the result is true from then on.
bool ParseScreenFontLine(const wxString& rest, int& screenW, int& screenH, ScreenFontSpec& spec)
{
    const std::string text = toNarrow(rest);
    const char* p = text.c_str();
    if (*p != '/')
        return false;
    ++p;
    screenW = ReadNumber(p);
    SkipChar(p, '/');
    screenH = ReadNumber(p);
    SkipChar(p, '=');
    spec.pointSize = ReadNumber(p);
    SkipChar(p, '/');
    spec.family = ReadNumber(p);
    SkipChar(p, '/');
    spec.style = ReadNumber(p);
    SkipChar(p, '/');
    spec.weight = ReadNumber(p);
    SkipChar(p, '/');
    spec.underline = ReadNumber(p) != 0;
    SkipChar(p, '/');
    // The face runs to the next '/' or to the end, so it may contain spaces but never a '/'.
    const char* faceEnd = std::strchr(p, '/');
    std::string face = faceEnd ? std::string(p, faceEnd) : std::string(p);
    p = faceEnd ? faceEnd : p + face.size();
    spec.face = fromNarrow(face);
    SkipChar(p, '/');
    spec.encoding = ReadNumber(p);
    spec.found = true;
    return true;
}

ScreenFontSpec ChooseScreenFontSpec(const wxString& name, int refW, int refH)
{
    ScreenFontSpec best;
    // Screens are compared by squared diagonal in long long. For an 800 x 600 window (1,000,000),
    // an entry for 640 x 480 (640,000, off by 360,000) wins over one for 1024 x 768 (1,638,400,
    // off by 638,400).
    const long long target = static_cast<long long>(refW) * refW + static_cast<long long>(refH) * refH;
    long long bestDiff = 1073741824LL;
    const std::string prefix = "font/" + toNarrow(name);
    int index = 0;
    std::string rest;
    while (lookupConfigNextCopy(prefix.c_str(), &index, &rest)) {
        int w = 0, h = 0;
        ScreenFontSpec spec;
        if (!ParseScreenFontLine(fromNarrow(rest), w, h, spec))
            continue;
        const long long diff = std::llabs(target - (static_cast<long long>(w) * w + static_cast<long long>(h) * h));
        // Strict less-than means the first of several equally close entries wins, and an entry
        // must beat the starting bound to be taken. Otherwise best stays default-built, and the
        // caller tests it through found.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = spec;
        }
    }
    return best;
}

} // namespace mainwindow
