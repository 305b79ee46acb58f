// The tournament server's administrative controller: one object for the
// life of the process (theTournamentController).  It owns the stage fields
// of the long work that the GUI thread's idle dispatcher runs one short
// step at a time (audit, web-site build, export, ticker tape), the
// once-a-minute background tick and its thread, and the loading of a
// tournament.  Other threads only move a stage from idle to "requested" or
// set a flag; the steps tolerate seeing a request one call late, so the
// fields are plain atomics without a lock.
//
// The road of a score event, in order:
//  1. Event stored: "/scoreevent" (HTTP thread) and, on the server, the
//     room window's own rulings (GUI thread) call RequestAudit(true): it
//     sets the new-data flag first, then moves audit stage 0 -> 1 (a pass
//     under way keeps its stage and runs again once it ends).  A score-event
//     file import calls RequestAudit(false), which restarts a pass.
//  2. Audit requested: OnIdle counts its calls 1..100 and runs AuditStep at
//     counts 2, 3, 6, 9 ... 99 (34 calls a cycle), none while the web stage
//     is above 0.  OnIdle is driven by the main window's idle handler, or
//     without windows by the main loop; both call it again at once while
//     HasPendingWork() and rest otherwise.
//  3. Pass: audit stage 1 counts the games, 2 replays one game a call (last
//     record first) and marks every statistic holding it dirty, 3 ends the
//     pass (stage 0, or 1 again when the new-data flag was set).
//  4. Statistics: a dirty statistic is recalculated where it is read
//     (CalculateStatistic): the web build's statistics sub-stage 1, the
//     standings exports and the main window's standings.
//  5. Pages and exports: WebBuildStep at count 1 (with "Generate Now"'s
//     settings-changed flag the counter runs 1, 2, 3, so every third call).
//     Web stage: 1 requested (by the minute's BackgroundTick or the
//     operator) and index page, 2 one statistic's sub-stage a call (1
//     calculate, 2 division, 3 team, 4 individual, 5 schedule pages), 3 one
//     score sheet a call, 4 ticker tape, 5 done and back to 0.  Export
//     stage: 1 requested by the tick, the whole export at count 100, then
//     0.  The ticker-tape page is written at count 60 whatever the stages,
//     once a second at most.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "MutexLock.h"
#include "ReplayStore.h"
#include "ZvClock.h"
#include "ZvMutex.h"
#include "ZvThread.h"

class GenericController;
class GenericModel;
class HelpMailWorker;
class HttpServlet;
class PrivateReplay;
class StatInfo;
class TDRRInfo;
class TickerScores;
class TournamentController;

// One servlet of the URL interface: its path and how to make it.  The
// servlets live above the controller; start-up hands their table down.
struct ServletRegistration {
    std::string path;
    std::function<HttpServlet*()> make;
};

// The once-a-minute background thread.  It sleeps 60 s minus the length
// of the previous tick (not at all after a tick of a minute or more), then
// runs the controller's BackgroundTick; the first tick comes 60 s after the
// start.  The thread is joinable: Stop wakes the sleep, lets a tick under
// way finish and joins, so that the process never exits under a live
// thread.
class BackGroundWork
{
public:
    // How the loop waits; the default sleeps on the stop signal.  Tests
    // hand in their own together with a manual clock.
    using Sleep = std::function<void(std::int64_t ms)>;

    // clock null: the process clock (zv::TheClock()).
    explicit BackGroundWork(TournamentController& controller, const zv::Clock* clock = nullptr,
                            Sleep sleep = nullptr);
    ~BackGroundWork();   // Stop()
    BackGroundWork(const BackGroundWork&) = delete;
    BackGroundWork& operator=(const BackGroundWork&) = delete;

    // Runs Entry on a thread of its own; false when it already runs.
    bool Run();
    // The loop; returns once a stop was requested (on the calling thread
    // when called directly).
    void Entry();
    // Asks the loop to end and wakes its sleep, without waiting.
    void RequestStop();
    // RequestStop, then joins the thread.  Safe when it never ran.
    void Stop();
    bool StopRequested() const;
    // True from Run until the thread has been joined.
    bool Running() const { return thread_.Joinable(); }
    // Threads inside the default sleep right now (tests wait for 1).
    int Sleepers() const { return sleepers_.load(); }

private:
    void Pause(std::int64_t ms);

    TournamentController& controller_;
    const zv::Clock* clock_;
    Sleep sleep_;
    mutable std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stop_ = false;
    std::atomic<int> sleepers_{0};
    zv::WorkerThread thread_;
};

class TournamentController
{
public:
    // Sets the stage fields, creates the statistics mutex and theController,
    // then creates and registers the servlets in the table's order.
    explicit TournamentController(const std::vector<ServletRegistration>& servlets = {});
    virtual ~TournamentController();
    TournamentController(const TournamentController&) = delete;
    TournamentController& operator=(const TournamentController&) = delete;

    // ---- requests (any thread; none blocks) ----
    void RequestAudit(bool newData);
    void RequestExport();
    void RequestWebUpdate();
    void SetSettingsChanged();

    // ---- GUI thread ----
    // One pass of the idle dispatcher: true when a step did work.
    bool OnIdle();
    // True while work waits for the idle dispatcher: an audit pass (stage 1
    // to 3), a web-site build or an export requested or under way.  The idle
    // drivers call OnIdle again at once while it holds and rest otherwise.
    bool HasPendingWork() const;
    // How long the main loop without windows rests before its next OnIdle:
    // 0 while work waits, else kIdlePauseMs (which is also how long a stop
    // signal may wait to be seen).
    static constexpr int kIdlePauseMs = 50;
    int IdleWaitMs() const { return HasPendingWork() ? 0 : kIdlePauseMs; }
    // The schedule and the stored games into the registries, then the room
    // window's quiz (LoadRoomQuiz); then an audit pass is asked for.
    void LoadTournament();
    // The live quiz model takes the newest game stored under this room's
    // key, else the practice quiz (game kPracticeGame).
    void LoadRoomQuiz();
    static constexpr int kPracticeGame = 1;
    void ReloadSettings();
    [[noreturn]] void ExitProgram(int code);
    void SetupWebRoot(const wxString& webRoot);

    // The steps the idle dispatcher runs; each returns true when it did work.
    virtual bool AuditStep();
    virtual bool WebBuildStep();
    virtual bool ExportStep();
    virtual bool WriteTickerTapePage();
    // Loads the schedule file at path into the schedule registry.
    virtual int LoadSchedules(const wxString& path);

    // ---- quiz audit, score-event and schedule imports (GUI thread) ----
    // Audits one stored game: replays it in the controller's private replay
    // model (on the GUI thread a replay kept from exactly its stored rows
    // stands in) and stores question, done, data-ok and the validation text in
    // its record; marks every statistic holding it for recalculation and
    // adds it to the statistics its schedule entry names.
    void AuditGame(int tdrri);
    // AuditGame for the game with these names (ignoring case); none: nothing.
    void AuditQuiz(const wxString& tournament, const wxString& division, const wxString& room,
                   const wxString& round);
    // Stores one quiz-export line (an optional 15th field is the event's
    // digest).  games counts changes of the game from the previous line
    // handled by any caller in the process; highest is the highest game
    // number in use; stored counts the events the database accepted.
    // False when the line is incomplete or its new game cannot be stored.
    // A game whose games row cannot be stored is not registered, and the
    // following lines of the same game are refused without another try.
    // Call it inside a database bracket (it opens a nested one).
    enum class LineOutcome {
        Stored,          // the database accepted the event
        EventNotStored,  // the game is there, the event row was refused
        GameNotStored,   // the line's game has no games row and got none
        Incomplete,      // cut short or unreadable
        Blank,
    };
    bool ImportScoreEventLine(const wxString& line, int& games, int& highest, const wxString& dbPath,
                              int& stored, LineOutcome* outcome = nullptr);
    // Lets the next line of a game whose games row was refused try again:
    // each run of lines (a file, a download) starts with it.
    void RetryRefusedGame();
    // Imports a file of quiz-export lines in one transaction (a cancel
    // commits what came before it); returns the games counter.  A file that
    // cannot be read: an error box, and 0.  LastQuizImport tells what
    // became of the file's lines.
    int ImportQuizzes(const wxString& path);
    struct QuizImportCounts {
        int linesStored = 0;
        int linesIncomplete = 0;   // cut short or unreadable (blank lines are not counted)
        int linesNotStored = 0;    // complete, but their game or event could not be stored
        int quizzesRefused = 0;    // counted by the games counter, but their games row was refused
        bool cancelled = false;
        // After a cancel: the quizzes whose lines were all read, and the
        // quiz the cancel cut ("tournament / division / room / round",
        // empty when it fell between two quizzes) with its lines stored.
        int quizzesWhole = 0;
        wxString cutQuiz;
        int cutQuizLines = 0;
        int LinesSkipped() const { return linesIncomplete + linesNotStored; }
    };
    const QuizImportCounts& LastQuizImport() const { return quizImport_; }
    // Installs path as the data folder's "namesched.src" (the one before
    // becomes "namesched.prev") and reloads the schedule registry from it,
    // dropping rounds the new file no longer holds.  False when the file
    // cannot be read or copied (nothing changes) or the load was incomplete;
    // ScheduleImportFailure then says why in the operator's words.
    bool ImportSchedules(const wxString& path);
    const wxString& ScheduleImportFailure() const { return scheduleFailure_; }
    // What the last schedule load found: schedule lines (rounds) read, and
    // lines skipped that are neither schedule nor name lines nor blank.
    struct ScheduleCounts {
        int rounds = 0;
        int skipped = 0;
    };
    ScheduleCounts LastScheduleLoad() const { return scheduleCounts_; }
    // Writes a large test schedule "namesched.src" (100 teams, every pair
    // once) into the data folder; it is not loaded.
    void GenerateTestTournament();

    // ---- the static web site (GUI thread, called by WebBuildStep) ----
    // Each writes one page (or a statistic's schedule pages) from its
    // template in the web root's "templates" folder into the web root.
    void WriteStatIndexPage();
    void WriteDivisionIndexPage(const wxString& statName);
    void WriteTeamStandingsPage(const wxString& statName);
    void WriteIndividualStandingsPage(const wxString& statName);
    void WriteSchedulePages(const wxString& statName);
    // The score sheet of the game at that index of the game registry; false
    // when there is none or its page file cannot be opened.
    bool WriteScoreSheetPage(int index);

    // ---- statistics and standings (GUI thread) ----
    // Recalculates a dirty statistic by replaying each of its quizzes in a
    // private model, under the statistics mutex; a clean one stands.  A
    // game that cannot be read is left out, and the statistic stays marked
    // for recalculation so that a later one takes it in.  Answers the games
    // this call could not read (none when the statistic was clean).
    std::vector<int> CalculateStatistic(const wxString& statName);
    // The games the statistic's last calculation left out because they
    // could not be read (any thread).
    std::vector<int> GamesNotRead(const wxString& statName) const;
    // True when statName names a statistic whose standings the exports
    // below can write (the node the main window's tree has chosen is one
    // of its nodes); otherwise they write nothing.
    bool HasStandings(const wxString& statName) const;
    // Standings exports: the statistic is first calculated as
    // CalculateStatistic does (a clean one stands), then written under the
    // statistics mutex.  mode: 0 CSV, 1 HTML table, 2 text, anything else
    // an empty file.  True only when the file was written; a file that could
    // not be opened or written, or a statistics mutex that other work held
    // past its wait (nothing is written then), leaves the operator's words
    // for it in StandingsExportFailure (empty otherwise), for a box once the
    // caller holds nothing.
    bool ExportIndividualStats(const wxString& statName, const wxString& path, int mode);
    bool ExportIndividualStatsByRound(const wxString& statName, const wxString& path, int mode);
    bool ExportTeamStats(const wxString& statName, const wxString& path, int mode);
    // Not built: tells the operator so and writes nothing (false).
    bool ExportTeamStatsByRound(const wxString& statName, const wxString& path, int mode);
    // Not built: writes nothing (false).
    bool ExportSchedules(const wxString& path);
    const wxString& StandingsExportFailure() const { return standingsFailure_; }

    // ---- score-sheet export (GUI thread) ----
    // Writes the score sheets of every finished quiz of the named statistics
    // (none: every registered game from 2 up) as CSV lines into path with
    // the extension "tmp", then renames it to the extension "csv" (an
    // existing file is replaced).  A file that cannot be written or renamed:
    // an error box, shown once the statistics mutex is free; the ".tmp" stays.
    void ExportScoreSheets(const wxArrayString& statNames, const wxString& path);

    // ---- administration (GUI thread) ----
    // Buildings, rooms and statistics: the database row first, the registry
    // after it.  A row the database refuses is reported in an "Error" box.
    void AddBuilding(const wxString& building);
    void AddRoom(const wxString& building, const wxString& room);
    void AddStatistic(const wxString& statName);
    void DeleteBuilding(const wxString& building);
    void DeleteRoom(const wxString& building, const wxString& room);
    // tdrri < 0: every row of the statistic.  It leaves the registry in any case.
    void DeleteStatistic(const wxString& statName, int tdrri);
    // The game's registry record, events, games row and statistic keys.
    void DeleteQuiz(const wxString& tournament, const wxString& division, const wxString& room,
                    const wxString& round);
    // Marks the statistic for recalculation (statistics mutex).
    void ForceRecalculation(const wxString& statName);
    // The replays kept for the statistics (tests and diagnostics).
    const ReplayStore& KeptReplays() const { return replayStore_; }
    // Whether the game has the team (and, when quizzer is not empty, that
    // quizzer on it), names ignoring case (statistics mutex).
    bool QuizHasTeamOrQuizzer(int tdrri, const wxString& team, const wxString& quizzer);
    // Renames a team (or, with both quizzer names, one of its quizzers) in
    // the stored events of every game of the statistic, with cancellable
    // progress (statistics mutex).  Marks nothing dirty.
    void RenameTeamOrQuizzer(const wxString& statName, const wxString& oldTeam, const wxString& oldQuizzer,
                             const wxString& newTeam, const wxString& newQuizzer);
    // Queues the resend command on every room record of that room name; the
    // station gets it with its next heartbeat's reply.
    void RequestQuizResend(const wxString& tournament, const wxString& division, const wxString& room,
                           const wxString& round);
    // RequestQuizResend with the stored game's names (none: nothing).
    void RequestGameResend(int tdrri);
    void ReloadQuizzes();
    // Fills columns 0 to 3 of the games grid with every stored game not ignored.
    void ShowGames();
    // Shows one game's score sheet (Prompt::ShowScoreSheet over a private
    // replay); 5101 ends a series, 5100 goes on (also when nothing is shown:
    // practice game, out of range, no row, ignored).
    int PrintScoreSheets(int tdrri);

    // The main window's games grid as ShowGames fills it.  The main window
    // installs its grid; without one ShowGames writes nowhere.
    class GamesGrid
    {
    public:
        virtual ~GamesGrid() = default;
        // Makes room for rows rows (the grid keeps at least that many).
        virtual void EnsureRows(int rows) {}
        virtual void SetCell(int row, int column, const wxString& text) {}
    };
    static void SetGamesGrid(GamesGrid* grid);

    // ---- background thread ----
    void BackgroundTick();
    // Event-service download: check-in, then the events since the last
    // complete import, when "/Tournament/TarvoImport" is on.
    virtual void ImportTarvoEvents();
    // Downloads the service's name list from host (nothing else changes:
    // the live model's server address stays).  host empty: the setting.
    void CheckInWithTarvo(const std::string& host = std::string());
    // The download and import of one reply; false when nothing was
    // imported (no answer, length mismatch).
    bool DownloadTarvoEvents();

    // ---- HTTP thread ----
    // Mails a help request to the contacts of the building holding room
    // and to the tournament-wide contacts; the mail worker sends it, so
    // this never waits for the SMTP server.
    virtual void SendHelpRequest(const wxString& sender, const wxString& room, const wxString& text);
    // The worker that sends help requests (stopped by StopBackground).
    HelpMailWorker& MailWorker();

    // Starts the once-a-minute background thread (BackGroundWork).
    void StartBackground();
    // Wakes the background thread's sleep, lets a running tick finish and
    // joins the thread; stops and joins the help-mail worker too.  Safe to
    // call when neither started.
    void StopBackground();
    // The running background thread's object; null when none was started.
    BackGroundWork* Background() { return background_.get(); }

    // The statistics mutex: it serialises the statistics work of the GUI
    // thread with the background tick.  Created by the first controller and
    // kept for the process; null until then (or when creation failed).
    // Holders take it for lockTimeout(kLockStatistics) (300000 ms).
    static MutexHandle StatisticsMutex();

    // Stage fields (read by tests and the web/audit steps).
    int AuditStage() const { return auditStage_.load(); }
    bool NewData() const { return newData_.load(); }
    int WebStage() const { return webStage_.load(); }
    bool SettingsChanged() const { return settingsChanged_.load(); }
    int ExportStage() const { return exportStage_.load(); }
    // The idle dispatcher's counter (1 to 100 once it ran) and the longest
    // idle call seen so far, in seconds.
    int IdleCounter() const { return idleCounter_; }
    std::int64_t LongestIdleTask() const { return longestIdleTask_; }

protected:
    // Runs in RequestAudit between setting the new-data flag and reading
    // the audit stage; nothing in the program.  Tests run a finishing pass
    // here to show that no request is lost.
    virtual void AfterAuditFlagSet() {}

    std::atomic<int> auditStage_{1};
    std::atomic<bool> newData_{false};
    // Set by a load: the end of the pass it asked for has the main window
    // show its Quizzes report again, which was filled before the pass.
    std::atomic<bool> showReportAfterPass_{false};
    std::atomic<int> webStage_{0};
    std::atomic<bool> settingsChanged_{false};
    std::atomic<int> exportStage_{0};
    // Why the last automatic export could not write (GUI thread); empty
    // once one wrote again.  Each cause is logged once.
    wxString exportFailure_;

    // Progress of the web-site build, kept by WebBuildStep and logged when
    // an idle call runs long: the web stage and statistics sub-stage found
    // at the start of the latest build step, the score-sheet cursor after
    // its latest advance and the statistic most recently taken up.
    std::atomic<int> webProgressStage_{0};
    std::atomic<int> webSubStage_{0};
    std::atomic<int> webScoreSheet_{0};
    std::string webStatName_;

    // The build's own state between steps (GUI thread only).
    int webStatSubStage_ = 0;      // 0 not begun, 1 calculate ... 5 schedule pages
    int webStatCursor_ = 0;        // statistic registry index in hand
    int webSheetCursor_ = -1;      // last score-sheet index tried; -1 none
    std::int64_t webBuildStart_ = 0;
    // The private replay of the score-sheet pages, made at first use.
    std::unique_ptr<PrivateReplay> webReplay_;

    // The audit pass: games counted at its start and the next registry
    // index to audit (runs downward, -1 once index 0 was visited).
    int auditGameCount_ = 0;
    int auditIndex_ = -1;
    // The tournament file as the pass found it before its first read: what
    // the pass replays is at least as new (GUI thread only).
    FileStamp auditStamp_;
    // The game audited last, and whether the audit's model holds its replay
    // (not when a kept replay stood in for it).
    int auditLastGame_ = 0;
    bool auditModelInStep_ = true;
    // AuditGame with the replay kept under stamp (taken before its rows
    // are read).
    void AuditGameStamped(int tdrri, const FileStamp& stamp);
    // The private replay of the audit, made at the first audit.
    std::unique_ptr<PrivateReplay> auditReplay_;
    // Replays (with reuse: takes the kept replay of) each game of the
    // statistic in its order, writes the quiz time back to its record and
    // passes each finished quiz to add; a game that could not be read is
    // left out and added to unread.  False when reuse cannot stand in for
    // replays in order; the caller then starts again without it.
    using FinishedQuiz = std::function<void(const KeptReplay& quiz, TDRRInfo& game, int tdrri)>;
    bool ReplayStatQuizzes(StatInfo& stat, bool reuse, const FinishedQuiz& add, std::vector<int>& unread);
    // What the audit's and the statistics' replays yielded per game (the
    // owner thread's only).
    ReplayStore replayStore_;
    // The thread that made the controller (the GUI thread in the program):
    // only its audits and calculations keep and reuse replays.
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
    const std::thread::id owner_ = std::this_thread::get_id();
    // The games each statistic's last calculation could not read.
    mutable std::mutex unreadLock_;
    std::map<wxString, std::vector<int>> unreadGames_;
    // The ticker-tape page's own replayed scores, made at its first page.
    std::unique_ptr<TickerScores> tickerScores_;

    // Game numbers a statistic listed without a games row, each logged once.
    std::set<int> missingGamesLogged_;
    wxString standingsFailure_;
    wxString scheduleFailure_;
    ScheduleCounts scheduleCounts_;
    QuizImportCounts quizImport_;

private:
    int idleCounter_ = 0;
    std::int64_t longestIdleTask_ = 0;
    std::int64_t lastTickerSecond_ = -1;   // when OnIdle last wrote the ticker page
    std::unique_ptr<BackGroundWork> background_;
    std::unique_ptr<HelpMailWorker> helpMail_;
};

extern TournamentController* theTournamentController;

// The team cells of stored games for the ticker tape, replayed in a
// private replay made at first use (the live quiz is never touched).  A
// game is replayed at most once a second, and after that only when its
// stored rows changed; in between its cells are those of its last replay.
// The model is left holding whatever game it replayed last.  Only the games
// of the latest page are kept, so the cache holds no more games than one
// page shows.  The stored games' names are kept the same way: read
// at most once a second, so a page within the second needs no statement.
class TickerScores
{
public:
    TickerScores();
    ~TickerScores();
    TickerScores(const TickerScores&) = delete;
    TickerScores& operator=(const TickerScores&) = delete;

    // The name and score cells of each team of game tdrri, padded with
    // "<td/><td/>" up to three teams.  rows reads the game's stored rows as
    // one text (the cache's key; nothing when the read failed), asked only
    // when the last replay is a second old or more.  A game that cannot be
    // read gets no cells and is not kept: it is replayed at the next page.
    std::string Cells(int tdrri, const std::function<std::optional<std::string>()>& rows);
    // Forgets the games not asked for by Cells since the last call: called
    // at the end of each page.
    void EndPage();
    // Replays made so far, and the games whose cells are kept.
    int Replays() const { return replays_; }
    std::size_t CachedGames() const { return cache_.size(); }

    // Stored game numbers by their four names (tournament, division, room
    // and round, each as stored, joined by NULs).
    using GameNames = std::unordered_map<std::string, int>;
    // The stored games of the file at path.  read reads them (nothing when
    // the read failed); it is asked at most once a second for the same path
    // (a clock set back counts as a second gone by), at once for another
    // path or after a failed read; in between the last read is given again.
    const GameNames& Games(const wxString& path, const std::function<std::optional<GameNames>()>& read);
    // Times read was asked.
    int GameReads() const { return gameReads_; }

    // The first cells of a room's row (its four names and its question)
    // and its stored game's number (-1 when none), as the page last wrote
    // them; they stand while the room's texts and question are the same
    // and the stored games have not been read again since.
    struct RoomRow {
        wxString tournament, division, room, round;
        int question = 0;
        int gamesRead = -1;   // GameReads() when made; -1 never made
        std::string cells;
        int tdrri = -1;
        bool asked = false;   // by Row since the last EndPage
    };
    // The kept row of the room with that key (empty when new); EndPage
    // forgets the rooms not asked for since the last one.
    RoomRow& Row(const wxString& key);

private:
    struct Cached {
        std::string rows;   // the stored rows it was replayed from
        std::chrono::system_clock::time_point replayed;
        std::string cells;
        bool asked = false;   // by Cells since the last EndPage
    };
    std::unique_ptr<PrivateReplay> replay_;
    std::unordered_map<int, Cached> cache_;
    std::map<wxString, RoomRow> rows_;
    int replays_ = 0;
    GameNames games_;
    wxString gamesPath_;
    std::chrono::system_clock::time_point gamesRead_;
    bool gamesKept_ = false;
    int gameReads_ = 0;
};

// The ticker-tape page (UTF-8): the web root's "templates/tickertape.html"
// with "<!TICKERTAPE>" replaced by the time line and one table row per room
// heard from within the last hour, with the team cells of its stored game
// from scores.  tableOpen is the table's opening tag.  Empty when the
// template cannot be read.  Costs grow with the rooms heard within the hour,
// not with all the rooms ever heard.
std::string TickerTapePage(TickerScores& scores, const std::string& tableOpen);

// The web root's page templates.  WebTemplateReadable: the file at path can
// be read; a missing one is logged the first time it is found missing since
// ForgetMissingWebTemplates (called at the start of every web build) and
// listed by MissingWebTemplates, in the order found.  Any thread.
bool WebTemplateReadable(const std::string& path);
void ForgetMissingWebTemplates();
std::vector<std::string> MissingWebTemplates();
