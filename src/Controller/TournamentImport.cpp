// Score-event file import, schedule file import and load, and the test
// tournament's schedule file.
//
// Files are read as UTF-8 or Windows-1252 (decided once per file, see
// TextReading.h) and turned into the narrow form (Windows-1252) as they are
// read; lines may end LF or CRLF.  Long file work reports through the
// prompt's progress, which the GUI shows as a progress dialog with a cancel
// button.
#include "TournamentController.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <wx/arrstr.h>

#include "CalendarTime.h"
#include "Database.h"
#include "LogFile.h"
#include "Narrow.h"
#include "Prompt.h"
#include "ScheduleInfo.h"
#include "Secrets.h"
#include "StationUtils.h"
#include "TDRRInfo.h"
#include "TextReading.h"
#include "TournamentModel.h"

namespace {

// Piece sizes of the readers: a longer line is handled as several lines.
constexpr int kQuizLinePiece = 32764;
constexpr int kScheduleCopyPiece = 65529;
constexpr int kScheduleCountPiece = 65534;
constexpr int kScheduleLinePiece = 32764;

// The game of the last score-event line handled, shared by the file import
// (GUI thread) and the event-service download (background thread).
struct LastGame {
    std::mutex lock;
    wxString tournament, division, room, round;
    // The games row of this game could not be stored: its further lines
    // are refused without trying again.
    bool refused = false;
};

LastGame& TheLastGame()
{
    static LastGame last;
    return last;
}

// A file opened for reading as bytes; refuses a directory, which fopen
// would otherwise open and then fail to read.
class InputFile
{
public:
    explicit InputFile(const wxString& path)
    {
        file_ = std::fopen(path.utf8_string().c_str(), "rb");
        struct stat info {};
        if (file_ && (fstat(fileno(file_), &info) != 0 || S_ISDIR(info.st_mode))) {
            std::fclose(file_);
            file_ = nullptr;
            errno = EISDIR;
        }
    }
    ~InputFile()
    {
        if (file_)
            std::fclose(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    FILE* get() const { return file_; }

    // Counts the pieces of at most piece characters (a line, or a part of a
    // longer one), decides how the file's text is read, and goes back to the
    // start; -1 on a read error.
    int CountPieces(int piece)
    {
        std::vector<char> buffer(static_cast<size_t>(piece) + 1);
        int count = 0;
        while (std::fgets(buffer.data(), piece + 1, file_)) {
            decider_.Feed(buffer.data(), std::strlen(buffer.data()));
            ++count;
        }
        const bool failed = std::ferror(file_) != 0;
        std::rewind(file_);
        return failed ? -1 : count;
    }

    // How the text is read, as the last count decided.
    TextReading Reading() const { return decider_.Reading(); }

private:
    FILE* file_ = nullptr;
    TextReadingDecider decider_;
};

// The piece without its trailing carriage returns and line feeds.
std::string WithoutLineEnd(const char* piece)
{
    std::string text(piece);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A score-event line the import stores: tournament, division, room, round
// and time stamp given, and not cut inside a quoted field (a file cut
// short mid-line leaves a time stamp, or a digest, without its end).
bool IsCompleteEventLine(const std::vector<wxString>& f, bool cutInsideField)
{
    return !cutInsideField && !f[1].empty() && !f[2].empty() && !f[3].empty() && !f[4].empty() && !f[13].empty();
}

wxString Field(const wxString& line, int n, char quote)
{
    return GetCsvField(line, n, ',', quote);
}

// A line the schedule loader passes over without counting it as skipped:
// blank, or a name line (a team and a quizzer, nothing after them).
bool IsNameOrBlankLine(const wxString& line)
{
    if (line.Strip(wxString::both).empty())
        return true;
    return !Field(line, 0, '"').empty() && !Field(line, 1, '"').empty() && Field(line, 2, '"').empty();
}

// The round time of a schedule line's first field (YYYY-MM-DD-hh:mm...,
// local time, seconds dropped); 0 when the field gives none or its fields
// are not a calendar time.
int64_t RoundTime(const wxString& field)
{
    if (field.length() <= 16)
        return 0;
    const std::string text = toNarrow(field);
    const std::string_view v(text);
    return CalendarLocalTime(LeadingInt(v), LeadingInt(v.substr(5)), LeadingInt(v.substr(8)),
                             LeadingInt(v.substr(11)), LeadingInt(v.substr(14)));
}

// The game of the last score-event line handled, as "tournament / division
// / room / round", when the next complete line of file belongs to it too;
// else empty.  Reads on from where the import stopped.
wxString CutQuiz(FILE* file, std::vector<char>& buffer, NarrowLineReader& reader)
{
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file)) {
        bool cut = false;
        const std::vector<wxString> f =
            GetCsvFields(fromNarrow(reader.Narrow(WithoutLineEnd(buffer.data()))), 15, ',', '\'', &cut);
        if (!IsCompleteEventLine(f, cut))
            continue;
        LastGame& last = TheLastGame();
        std::lock_guard<std::mutex> hold(last.lock);
        if (f[1].CmpNoCase(last.tournament) != 0 || f[2].CmpNoCase(last.division) != 0 ||
            f[3].CmpNoCase(last.room) != 0 || f[4].CmpNoCase(last.round) != 0)
            return wxString();
        return last.tournament + " / " + last.division + " / " + last.room + " / " + last.round;
    }
    return wxString();
}

wxString SchedulePath(const char* name)
{
    return GetDataFolder() + name;
}

} // namespace

// ---- score events -------------------------------------------------------------

bool TournamentController::ImportScoreEventLine(const wxString& line, int& games, int& highest,
                                                const wxString& dbPath, int& stored, LineOutcome* outcome)
{
    LineOutcome ignored;
    LineOutcome& result = outcome ? *outcome : ignored;
    // A 15th field read from a CRLF file must not carry the line end.  One
    // pass over the line, and no copy of it unless it ends in one: an import
    // reads hundreds of thousands of lines.
    size_t length = line.length();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    bool cut = false;
    const std::vector<wxString> f = length == line.length() ? GetCsvFields(line, 15, ',', '\'', &cut)
                                                            : GetCsvFields(line.Left(length), 15, ',', '\'', &cut);
    if (!f[14].empty())
        logInfo(ZV_HERE, "MD5Str was full of -> %s", EscapeLogText(toNarrow(f[14])).c_str());
    if (!IsCompleteEventLine(f, cut)) {
        const bool blank = std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length),
                                       [](wxUniChar c) { return c == ' ' || c == '\t'; });
        result = blank ? LineOutcome::Blank : LineOutcome::Incomplete;
        return false;
    }
    const int question = LeadingInt(f[5]);
    const int eventNumber = LeadingInt(f[6]);
    const int team = LeadingInt(f[8]);
    const int quizzer = LeadingInt(f[9]);

    bool refused = false;
    {
        LastGame& last = TheLastGame();
        std::lock_guard<std::mutex> hold(last.lock);
        // Lines of one game follow each other and usually spell its names
        // alike: the exact comparison spares the case-blind one.
        auto same = [](const wxString& a, const wxString& b) { return a == b || a.CmpNoCase(b) == 0; };
        if (!same(f[1], last.tournament) || !same(f[2], last.division) || !same(f[3], last.room) ||
            !same(f[4], last.round)) {
            ++games;
            last.tournament = f[1];
            last.division = f[2];
            last.room = f[3];
            last.round = f[4];
            last.refused = false;
        }
        refused = last.refused;
    }
    if (refused) {
        result = LineOutcome::GameNotStored;
        return false;
    }

    TDRRInfo* game = TDRRInfo::FindByTDRR(f[1], f[2], f[3], f[4]);
    int tdrri = 0;
    if (game) {
        tdrri = game->GetTdrri();
    } else {
        // The game is registered only once its games row is stored: a
        // number without a row would be taken again by the next new game,
        // which would then inherit rows stored under it.
        tdrri = highest + 1;
        if (!InsertGame(dbPath, tdrri, f[1], f[2], f[3], f[4], "N", f[0])) {
            DeleteQuizEvents(dbPath, tdrri);
            DeleteGame(dbPath, tdrri);
            logError(ZV_HERE, "Quiz %s/%s/%s/%s not imported: its games row cannot be stored",
                     EscapeLogText(toNarrow(f[1])).c_str(), EscapeLogText(toNarrow(f[2])).c_str(),
                     EscapeLogText(toNarrow(f[3])).c_str(), EscapeLogText(toNarrow(f[4])).c_str());
            LastGame& last = TheLastGame();
            std::lock_guard<std::mutex> hold(last.lock);
            last.refused = true;
            result = LineOutcome::GameNotStored;
            return false;
        }
        highest = tdrri;
        game = new TDRRInfo(f[1], f[2], f[3], f[4], f[0], tdrri);
        TDRRInfo::Add(game);
    }
    game->SetQuestion(question);

    // StoreQuizEvent runs on a bracket; the callers hold one already, so
    // this only nests.
    result = LineOutcome::EventNotStored;
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", dbPath.utf8_string().c_str());
        return true;
    }
    if (StoreQuizEvent(dbPath, tdrri, question, eventNumber, f[7], team, quizzer, f[10], f[11], f[12], f[13],
                       nullptr, f[14])) {
        ++stored;
        result = LineOutcome::Stored;
    }
    CloseDatabase(__FILE__, __LINE__);
    return true;
}

void TournamentController::RetryRefusedGame()
{
    LastGame& last = TheLastGame();
    std::lock_guard<std::mutex> hold(last.lock);
    last.refused = false;
}

int TournamentController::ImportQuizzes(const wxString& path)
{
    quizImport_ = QuizImportCounts();
    RetryRefusedGame();
    const wxString dbPath = GetDatabasePath();
    InputFile file(path);
    const int lineCount = file.ok() ? file.CountPieces(kQuizLinePiece) : -1;
    if (lineCount < 0) {
        // Asked before the database is opened: a box held open under the
        // bracket would stall every other user of the database.
        const int error = errno;
        logError(ZV_HERE, "Unable to read file %d %s", error, path.utf8_string().c_str());
        ThePrompt().Message(wxString::Format("Unable to read the file\n%s", path), "Error",
                            wxOK | wxICON_ERROR | wxCENTRE);
        return 0;
    }

    Prompt& prompt = ThePrompt();
    // Application-modal: the whole import is one database bracket.
    prompt.ProgressStart("Importing Quizzes", "Importing Quizzes from csv file", lineCount,
                         {.applicationModal = true});
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", dbPath.utf8_string().c_str());
        prompt.ProgressEnd();
        return 0;
    }
    int highest = SelectHighestTdrri(dbPath);
    int games = 0;
    int stored = 0;
    // "Importing Quizzes from %s (%d/%d)", built for every line from its
    // fixed head without formatting: the progress moves line by line, and
    // a cancel stops after the line it was shown with.
    const wxString head = "Importing Quizzes from " + path + " (";
    const wxString tail = wxString::Format("/%d)", lineCount);
    wxString progress;
    QuizImportCounts& counts = quizImport_;
    // The run of lines of the current game: whether the games counter
    // counted it, whether its games row was refused, and its lines stored.
    bool runCounted = false;
    bool runRefused = false;
    int runStored = 0;
    NarrowLineReader reader(file.Reading());
    std::vector<char> buffer(kQuizLinePiece + 1);
    while (std::fgets(buffer.data(), kQuizLinePiece + 1, file.get())) {
        const int gamesBefore = games;
        LineOutcome outcome = LineOutcome::Blank;
        ImportScoreEventLine(fromNarrow(reader.Narrow(WithoutLineEnd(buffer.data()))), games, highest, dbPath, stored,
                             &outcome);
        if (games != gamesBefore) {
            runCounted = true;
            runStored = 0;
            runRefused = outcome == LineOutcome::GameNotStored;
            if (runRefused)
                ++counts.quizzesRefused;
        }
        switch (outcome) {
        case LineOutcome::Stored:
            ++counts.linesStored;
            ++runStored;
            break;
        case LineOutcome::EventNotStored:
        case LineOutcome::GameNotStored:
            ++counts.linesNotStored;
            break;
        case LineOutcome::Incomplete:
            ++counts.linesIncomplete;
            break;
        case LineOutcome::Blank:
            break;
        }
        stored = std::min(stored, lineCount);
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, stored).ptr;
        progress = head;
        for (const char* d = digits; d != end; ++d)
            progress += *d;
        progress += tail;
        if (!prompt.ProgressUpdate(stored, progress)) {
            counts.cancelled = true;
            break;
        }
    }
    if (counts.cancelled) {
        // The quiz is cut when the next complete line continues it.
        const wxString cut = CutQuiz(file.get(), buffer, reader);
        counts.quizzesWhole = games - counts.quizzesRefused - (!cut.empty() && runCounted && !runRefused ? 1 : 0);
        counts.cutQuiz = cut;
        counts.cutQuizLines = cut.empty() ? 0 : runStored;
        const std::string cutShown = cut.empty() ? std::string("none") : EscapeLogText(toNarrow(cut));
        logInfo(ZV_HERE, "Import of %s cancelled: %d quizzes whole, cut: %s (%d lines stored)",
                path.utf8_string().c_str(), counts.quizzesWhole, cutShown.c_str(), counts.cutQuizLines);
    }
    prompt.ProgressEnd();
    CloseDatabase(__FILE__, __LINE__);
    logInfo(ZV_HERE, "Quiz file %s %s", path.utf8_string().c_str(), reader.Note().c_str());
    return games;
}

// ---- schedules ----------------------------------------------------------------------

bool TournamentController::ImportSchedules(const wxString& path)
{
    // The chosen file is checked before anything in the data folder
    // changes: an unreadable file leaves the schedule as it was.
    scheduleFailure_.clear();
    InputFile input(path);
    if (!input.ok() || input.CountPieces(kScheduleCopyPiece) < 0) {
        const int error = errno;
        logError(ZV_HERE, "Unable to read file %d %s", error, path.utf8_string().c_str());
        scheduleFailure_ = wxString::Format("The schedule file cannot be read:\n%s\n\n%s", path,
                                            wxString(std::strerror(error)));
        return false;
    }
    const wxString next = SchedulePath("namesched.next");
    const wxString src = SchedulePath("namesched.src");
    const wxString prev = SchedulePath("namesched.prev");
    FILE* out = std::fopen(next.utf8_string().c_str(), "wb");
    if (!out) {
        const int error = errno;
        logError(ZV_HERE, "Unable to open file %d %s", error, next.utf8_string().c_str());
        scheduleFailure_ = wxString::Format("The schedule cannot be stored in the data folder:\n%s\n\n%s", next,
                                            wxString(std::strerror(error)));
        return false;
    }
    // The copy is narrow text, like every file a station reads.
    int copied = 0;
    bool failed = false;
    NarrowLineReader reader(input.Reading());
    std::vector<char> buffer(kScheduleCopyPiece + 1);
    while (std::fgets(buffer.data(), kScheduleCopyPiece + 1, input.get())) {
        const std::string narrow = reader.Narrow(buffer.data(), std::strlen(buffer.data()));
        if (std::fwrite(narrow.data(), 1, narrow.size(), out) != narrow.size()) {
            failed = true;
            break;
        }
        ++copied;
    }
    failed = failed || std::ferror(input.get()) != 0;
    failed = (std::fclose(out) != 0) || failed;
    if (failed) {
        logError(ZV_HERE, "Unable to copy schedule file %s", path.utf8_string().c_str());
        std::remove(next.utf8_string().c_str());
        scheduleFailure_ = wxString::Format("The schedule file could not be copied into the data folder:\n%s", path);
        return false;
    }
    logInfo(ZV_HERE, "Schedule file %s %s", path.utf8_string().c_str(), reader.Note().c_str());

    // The first import has no "namesched.src" to keep.
    std::remove(prev.utf8_string().c_str());
    std::rename(src.utf8_string().c_str(), prev.utf8_string().c_str());
    std::rename(next.utf8_string().c_str(), src.utf8_string().c_str());

    ScheduleInfo::MarkAll();
    const int loaded = LoadSchedules(src);
    if (loaded != copied) {
        // The rounds the load did not reach stay, still marked, until a
        // complete import.
        logError(ZV_HERE, "Invalid/bad load of schedule file %d %d", loaded, copied);
        scheduleFailure_ = wxString::Format("The schedule was loaded only in part (%d of %d lines); the rounds "
                                            "it did not reach are kept from the previous schedule.",
                                            loaded, copied);
        return false;
    }
    ScheduleInfo::PurgeMarked();
    return true;
}

int TournamentController::LoadSchedules(const wxString& path)
{
    scheduleCounts_ = ScheduleCounts();
    InputFile file(path);
    if (!file.ok())
        return 0;
    const int lineCount = std::max(file.CountPieces(kScheduleCountPiece), 0);
    Prompt& prompt = ThePrompt();
    prompt.ProgressStart("Loading Schedules", "Loading Schedules", lineCount);

    int read = 0;
    NarrowLineReader reader(file.Reading());
    std::vector<char> buffer(kScheduleLinePiece + 1);
    while (std::fgets(buffer.data(), kScheduleLinePiece + 1, file.get())) {
        const wxString line = fromNarrow(reader.Narrow(WithoutLineEnd(buffer.data())));
        const int64_t time = RoundTime(Field(line, 0, '"'));
        if (time <= 0 && !IsNameOrBlankLine(line))
            ++scheduleCounts_.skipped;
        if (time > 0) {
            ++scheduleCounts_.rounds;
            wxString f[11];
            for (int i = 1; i <= 10; ++i)
                f[i] = Field(line, i, '"');
            wxArrayString teams, officials, stats;
            for (int i = 5; i <= 7; ++i)
                teams.Add(f[i]);
            for (int i = 8; i <= 10; ++i)
                officials.Add(f[i]);
            for (int i = 11; i <= 48; ++i) {
                const wxString stat = Field(line, i, '"');
                if (!stat.empty())
                    stats.Add(stat);
            }
            if (ScheduleInfo* round = ScheduleInfo::Find(time, f[3])) {
                // One update, so that no reader sees half of the new line.
                ScheduleInfo::Fields fields = round->Snapshot();
                fields.tournament = f[1];
                fields.division = f[2];
                fields.round = f[4];
                fields.quizmaster = f[8];
                fields.contentJudge = f[9];
                fields.scorekeeper = f[10];
                for (int i = 0; i < 3; ++i)
                    fields.teams[i] = teams[i];
                fields.stats = stats;
                fields.marked = false;
                round->Update(fields);
            } else {
                ScheduleInfo::Add(new ScheduleInfo(time, f[1], f[2], f[3], f[4], teams, officials, stats));
            }
        }
        ++read;
        if (!prompt.ProgressUpdate(read, wxString::Format("Loading Schedules from %s (%d/%d)", path, read,
                                                          lineCount)))
            break;
    }
    prompt.ProgressEnd();
    const wxString report = wxString::Format("Schedule: rounds read %d, lines skipped %d", scheduleCounts_.rounds,
                                             scheduleCounts_.skipped);
    TheTournamentStatus().SetStatusText(3, report);
    logInfo(ZV_HERE, "%s from %s", toNarrow(report).c_str(), path.utf8_string().c_str());
    logInfo(ZV_HERE, "Schedule file %s %s", path.utf8_string().c_str(), reader.Note().c_str());
    return read;
}

void TournamentController::GenerateTestTournament()
{
    constexpr int kTeams = 100;
    constexpr int kRounds = 250;
    constexpr int kRooms = 250;

    const wxString path = SchedulePath("namesched.src");
    FILE* out = std::fopen(path.utf8_string().c_str(), "wb");
    if (!out) {
        const int error = errno;
        logError(ZV_HERE, "Unable to open file %d %s", error, path.utf8_string().c_str());
        return;
    }
    // Name lines end CRLF like every name list a station reads.
    for (int t = 0; t < kTeams; ++t)
        for (int q = 0; q < 5; ++q)
            std::fprintf(out, "\"Team %d\",\"Quizzer %d-%d\"\r\n", t, t, q);

    // Each pair goes into the first empty room of the first round where
    // neither team plays yet.  Rooms of a round fill from room 0 without
    // gaps, so a round's quizzes are a list and its teams a set.
    std::vector<std::vector<std::pair<int, int>>> grid(kRounds);
    std::vector<std::bitset<kTeams>> playing(kRounds);
    std::set<std::pair<int, int>> scheduled;
    for (int m = 0; m < kTeams; ++m) {
        for (int n = 0; n < kTeams; ++n) {
            if (m == n || scheduled.count({std::min(m, n), std::max(m, n)}))
                continue;
            bool placed = false;
            for (int r = 0; r < kRounds && !placed; ++r) {
                if (playing[r][m] || playing[r][n] || static_cast<int>(grid[r].size()) >= kRooms)
                    continue;
                grid[r].emplace_back(m, n);
                playing[r][m] = playing[r][n] = true;
                scheduled.insert({std::min(m, n), std::max(m, n)});
                placed = true;
            }
            if (!placed)
                logInfo(ZV_HERE, "Unable to add quiz");
        }
    }

    struct tm clock {};
    clock.tm_year = 2006 - 1900;
    clock.tm_mon = 5;
    clock.tm_mday = 1;
    clock.tm_hour = 7;
    clock.tm_min = 30;
    clock.tm_isdst = -1;
    for (int r = 0; r < kRounds; ++r) {
        clock.tm_min += 30;
        clock.tm_isdst = -1;
        std::time_t t = std::mktime(&clock);
        localtime_r(&t, &clock);
        if (clock.tm_hour > 20) {
            clock.tm_mday += 1;
            clock.tm_hour = 7;
            clock.tm_min = 30;
            clock.tm_sec = 0;
            clock.tm_isdst = -1;
            t = std::mktime(&clock);
            localtime_r(&t, &clock);
        }
        for (size_t c = 0; c < grid[r].size(); ++c) {
            const auto [a, b] = grid[r][c];
            const int room = static_cast<int>(c);
            std::fprintf(out,
                         "\"%4.4d-%2.2d-%2.2d-%2.2d:%2.2d:%2.2d.000000\","
                         "\"TestTournament 2006\",\"BigDivision\",\"Room %d\",\"Round %d\","
                         "\"Team %d\",\"Team %d\",\"\","
                         "\"QM %d\",\"CJ %d\",\"SK %d\",\"Prelims\"\r\n",
                         clock.tm_year + 1900, clock.tm_mon + 1, clock.tm_mday, clock.tm_hour, clock.tm_min,
                         clock.tm_sec, room, r, a, b, room, room, room);
        }
    }
    if (std::fclose(out) != 0)
        logError(ZV_HERE, "Unable to write file %s", path.utf8_string().c_str());
}
