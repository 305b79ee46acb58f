// What the running program delivers, beside the same work driven back to
// back, for the test tournament cut to 500 games and whole (4,950 games),
// each game a finished quiz of sixty events:
//
//  In this process (the work itself, on the same tournament file), in turns
//  with the program below:
//  - audit pass after the statistic's replays were dropped (Force
//    Recalculation), as the first pass of a fresh program finds none kept;
//  - audit pass with every replay kept but the file written since (one row
//    that changes no game, committed on a connection of its own), so that
//    it reads every game's rows again to compare, as the passes that
//    stations' events bring do;
//  - audit pass with every replay kept, back to back (AuditStep until done)
//    and through the idle dispatcher at full pace with its longest single
//    OnIdle call;
//  - web build the same two ways, back to back (WebBuildStep until done)
//    and through the idle dispatcher with its longest single OnIdle call,
//    each into a web root emptied of its pages, as the program's first
//    build finds its own.
//  The last four are warm (every replay kept, the build's models made) and
//  find the file as the one before left it; which of back to back and
//  through OnIdle goes first changes from turn to turn.  Before the turns:
//  audit pass + statistic + the three standings CSVs, in turns with
//  `sqlite3` reading the same rows (games, then every event in order).
//
//  The real program (ZVServer, its own data folder and port), started on a
//  copy of the same file, without windows and then on a display of its own
//  (xvfb-run), reading its log on standard output as it comes:
//  - every audit pass as delivered ("Auditing Quizzes" to "Auditing
//    Quizzes Done"): the start-up pass and the passes score events bring;
//  - the automatic web build as delivered: the web interval is one minute,
//    so the first background tick asks for it ("Generating Index Page" to
//    "Web built");
//  - without windows only: a new quiz sent as signed score events by 1 and
//    by 50 stations at once (each its own quiz), and the time from each
//    station's last answered event until "/tickertape" shows that quiz's
//    final score, and until the next audit pass that started after the
//    last event has ended.
//
//  Play, in this process again, last: five stations send new quizzes'
//  signed score events, an event a second each, to the score-event servlet
//  on an HTTP server of this process (the program's servlet and server on
//  the same tournament file), while the web build runs through the idle
//  dispatcher: its longest single OnIdle call while the file changes under
//  the statistic's kept replays.
//
// The program's delivered pass and build are set beside the back-to-back
// work of this process, a fresh program for each turn (its start-up pass,
// then its first minute's build), five turns without windows and five with
// (the program stopped before the work here, so the two never share the
// machine); the side that goes first changes from turn to turn.  The
// program's start-up pass is set beside the pass that found no replays
// kept, the passes that stations' quizzes bring (every other game kept,
// the file written) beside the pass that found every replay kept after a
// write, the program's build beside the build back to back.  The machine
// is shared, so each figure is printed as median and range of its samples;
// each goal is printed beside its figure with "met" or "NOT MET" (a missed
// goal does not change the exit status).  Every request a station sends is
// counted, and every one not answered with its proof is a failed request:
// a failed request, a program that did not start or did not deliver its
// pass and build end the run with 1, its figures measuring something else.
// The run time of each size and of the whole run is printed at the end.
// ZV_DELIVERY_GAMES runs one size, ZV_DELIVERY_TURNS changes the number of
// turns (default 5).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "../common/BenchSupport.h"
#include "../common/Goals.h"
#include "../common/TournamentBenchSupport.h"
#include "AppValues.h"
#include "Database.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "ScoreEventServlet.h"
#include "ScoreEventSigning.h"
#include "ServerProcess.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "Utilities.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_support::Ms;
using bench_support::Sqlite3Reads;

// ---- figures ------------------------------------------------------------------

struct Figure {
    std::vector<double> samples;
    void Add(double v) { samples.push_back(v); }
    double Median() const
    {
        if (samples.empty())
            return 0;
        std::vector<double> v = samples;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double Min() const { return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end()); }
    double Max() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

void Print(const std::string& what, const Figure& f, const char* unit)
{
    if (f.samples.empty()) {
        std::printf("  %-58s (no sample)\n", what.c_str());
        return;
    }
    std::printf("  %-58s %9.3f %s  [%.3f .. %.3f, n=%zu]\n", what.c_str(), f.Median(), unit, f.Min(), f.Max(),
                f.samples.size());
}

// The ratio of the two medians beside its goal.
void Ratio(const std::string& what, const Figure& a, const Figure& b, bench_support::Goal goal)
{
    if (a.samples.empty() || b.samples.empty() || b.Median() <= 0) {
        std::printf("  %-58s (no sample)  %s\n", what.c_str(), goal.Verdict(0, false).c_str());
        return;
    }
    const double ratio = a.Median() / b.Median();
    std::printf("  %-58s %9.2f x    %s\n", what.c_str(), ratio, goal.Verdict(ratio).c_str());
}

// The ratio of the two medians, with no goal: a figure shown beside another.
void Beside(const std::string& what, const Figure& a, const Figure& b)
{
    if (a.samples.empty() || b.samples.empty() || b.Median() <= 0) {
        std::printf("  %-58s (no sample)\n", what.c_str());
        return;
    }
    std::printf("  %-58s %9.2f x\n", what.c_str(), a.Median() / b.Median());
}

// The highest sample (every one must keep the goal) beside its goal.
void Highest(const std::string& what, const Figure& f, const char* unit, bench_support::Goal goal)
{
    if (f.samples.empty()) {
        std::printf("  %-58s (no sample)  %s\n", what.c_str(), goal.Verdict(0, false).c_str());
        return;
    }
    std::printf("  %-58s %9.3f %s  %s\n", what.c_str(), f.Max(), unit, goal.Verdict(f.Max()).c_str());
}

// Set when a run could not be measured as it should (a failed request, a
// program that did not start or did not deliver): the exit status.
bool runFailed = false;

void RunFailed(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    runFailed = true;
}

// ---- the test tournament --------------------------------------------------------

std::string sourceDir;
std::string runtimeDir;
bench_support::NoUploads uploads;

std::unique_ptr<TournamentController> tournament;
std::string webRoot;
std::string tournamentFile;
int gameCount = 0;
int eventCount = 0;

// The schedule file of the test tournament, cut to its first `games` rounds
// (the name lines stay).
void CutSchedule(const std::string& path, int games)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, kept;
    int rounds = 0;
    while (std::getline(in, line)) {
        const bool round = line.rfind("\"2", 0) == 0;
        if (round && rounds++ >= games)
            continue;
        kept += line + "\n";
    }
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
}

void CopyTemplates(const std::string& webRoot)
{
    std::filesystem::create_directories(webRoot + "/templates");
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir + "/web/templates"))
        std::filesystem::copy_file(entry.path(), webRoot + "/templates/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
}

// The tournament file and schedule in folder (the data folder of this
// process), loaded into the registries.
void MakeTournament(const std::string& folder, int games)
{
    const std::string dbPath = folder + "/tournament.sdb";
    tournamentFile = dbPath;
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        bench_support::Exec(db, bench_support::ReadText(sourceDir + "/data/ZorvaneBlank3.sql"));
        sqlite3_close(db);
    }
    SetDatabasePath(dbPath);
    theTournamentModel = new TournamentModel(uploads);
    webRoot = folder + "/web";
    CopyTemplates(webRoot);
    theTournamentModel->SetWebRoot(webRoot);
    tournament = std::make_unique<TournamentController>();
    tournament->GenerateTestTournament();
    const std::string schedule = toNarrow(GetDataFolder()) + "namesched.src";
    CutSchedule(schedule, games);
    tournament->LoadSchedules(fromNarrow(schedule));
    StatInfo::Add(new StatInfo("Prelims"));
    InsertStatItem("Prelims", -1);
    eventCount = 0;
    gameCount = bench_support::StoreTestGames(dbPath, eventCount);
}

void DropTournament()
{
    tournament.reset();
    delete theTournamentModel;
    theTournamentModel = nullptr;
    TDRRInfo::Clear();
    ScheduleInfo::Clear();
    StatInfo::Clear();
}

// ---- the work in this process ----------------------------------------------------

// A commit on the tournament file that changes no game, from a connection
// of its own as another thread's or program's would be: after it the kept
// replays no longer vouch for the file unread, as after a station's event.
void WriteOneRow()
{
    static int written = 0;
    sqlite3* db = nullptr;
    sqlite3_open(tournamentFile.c_str(), &db);
    bench_support::Exec(db, "insert or replace into propitems values('/Bench/Written','" + std::to_string(++written) +
                                "')");
    sqlite3_close(db);
}

// A pass over kept replays (warm), or over none, as the first pass of a
// fresh program (cold: the statistic's games replayed anew).
double AuditPassBackToBack(bool cold = false)
{
    if (cold)
        tournament->ForceRecalculation("Prelims");
    tournament->RequestAudit(false);
    const auto start = Clock::now();
    while (tournament->AuditStep()) {}
    return Ms(start) / 1000;
}

// A web build that recalculates the statistic, as every build after new
// scores does, into a web root that holds nothing but its templates, as
// the program's first build finds its own.  The pages a build writes go
// under a temporary name renamed over the page; renamed over a page
// already on disk, ext4 writes the new page out at once (its guard for
// files replaced by rename), a few milliseconds a page on this disk, which
// a build into an empty folder never pays: builds over old pages and into
// an empty folder would measure different work.
void RequestBuild()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(webRoot, error))
        if (!entry.is_directory(error))
            std::filesystem::remove(entry.path(), error);
    if (error)
        RunFailed("The web root " + webRoot + " could not be emptied: " + error.message());
    if (StatInfo* stat = StatInfo::Find("Prelims"))
        stat->SetDirty(true);
    tournament->RequestWebUpdate();
}

double WebBuildBackToBack()
{
    RequestBuild();
    const auto start = Clock::now();
    while (tournament->WebBuildStep()) {}
    return Ms(start) / 1000;
}

// Requests, then calls OnIdle until nothing waits; the whole time in
// seconds and the longest single call in milliseconds.
std::pair<double, double> DrivenByIdle(const std::function<void()>& request)
{
    request();
    double longest = 0;
    const auto start = Clock::now();
    while (tournament->HasPendingWork()) {
        const auto call = Clock::now();
        tournament->OnIdle();
        longest = std::max(longest, Ms(call));
    }
    return {Ms(start) / 1000, longest};
}

double StandingsWork(const std::string& folder)
{
    return bench_support::StandingsWork(*tournament, folder);
}

// The figures of the work in this process, one sample of each a turn.
struct InProcessFigures {
    Figure passNoneKept, passAfterWrite, pass, passIdle, passIdleLongest, build, buildIdle, buildIdleLongest;
};

// One turn of the work in this process: the pass that finds no replay kept
// (it keeps them all again); the pass that finds every replay kept but the
// file written since, so that it reads every game's rows again to compare;
// then the warm pass and the build, each back to back and through OnIdle,
// idleFirst telling which of the two goes first.  Nothing is written to
// the file after the second pass, so each of the last four finds it as
// the one before left it.
void InProcessTurn(InProcessFigures& f, bool idleFirst)
{
    f.passNoneKept.Add(AuditPassBackToBack(true));
    WriteOneRow();
    f.passAfterWrite.Add(AuditPassBackToBack());
    const std::function<void()> pass[2] = {
        [&] { f.pass.Add(AuditPassBackToBack()); },
        [&] {
            const auto [total, longest] = DrivenByIdle([] { tournament->RequestAudit(false); });
            f.passIdle.Add(total);
            f.passIdleLongest.Add(longest);
        }};
    const std::function<void()> build[2] = {
        [&] { f.build.Add(WebBuildBackToBack()); },
        [&] {
            const auto [total, longest] = DrivenByIdle(RequestBuild);
            f.buildIdle.Add(total);
            f.buildIdleLongest.Add(longest);
        }};
    const int first = idleFirst ? 1 : 0;
    pass[first]();
    pass[1 - first]();
    build[first]();
    build[1 - first]();
}

// ---- the real program ----------------------------------------------------------------

// ZVServer as a child process in a process group of its own; its output is
// read line by line on a thread, and the lines the figures need are kept
// with the time they arrived.
class Program
{
public:
    struct Line {
        Clock::time_point at;
        std::string text;
    };

    Program(const std::string& appData, bool windowed)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (chdir(runtimeDir.c_str()) != 0)
                _exit(126);
            setenv("APPDATA", appData.c_str(), 1);
            setenv("LOGDIR", appData.c_str(), 1);
            const std::string program = runtimeDir + "/ZVServer";
            if (windowed) {
                execlp("xvfb-run", "xvfb-run", "-a", "-s", "-noreset -screen 0 1280x1024x24", program.c_str(),
                       static_cast<char*>(nullptr));
            } else {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        reader_ = std::thread([this] { Read(); });
    }

    ~Program()
    {
        Stop();
        if (reader_.joinable())
            reader_.join();
        if (out_ >= 0)
            close(out_);
    }

    // SIGTERM to the group (the program stops through its orderly end),
    // then SIGKILL after 30 s.
    void Stop()
    {
        if (pid_ <= 0 || stopped_)
            return;
        stopped_ = true;
        kill(-pid_, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    // The first kept line at index from or later that holds text; its index,
    // or -1 after limit.
    int WaitFor(const std::string& text, int from, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> hold(lock_);
        const auto end = Clock::now() + limit;
        for (;;) {
            for (int i = from; i < static_cast<int>(lines_.size()); ++i)
                if (lines_[i].text.find(text) != std::string::npos)
                    return i;
            from = static_cast<int>(lines_.size());
            if (ended_ || arrived_.wait_until(hold, end) == std::cv_status::timeout) {
                for (int i = from; i < static_cast<int>(lines_.size()); ++i)
                    if (lines_[i].text.find(text) != std::string::npos)
                        return i;
                return -1;
            }
        }
    }

    Line At(int index)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_.at(static_cast<size_t>(index));
    }
    int Count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(lines_.size());
    }
    // The first kept line after time t that holds text; -1 if none yet.
    int After(Clock::time_point t, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (int i = 0; i < static_cast<int>(lines_.size()); ++i)
            if (lines_[i].at > t && lines_[i].text.find(text) != std::string::npos)
                return i;
        return -1;
    }

private:
    // Keeps the lines the figures are read from; the rest (every game of a
    // pass, every page of a build) only passes through.
    static bool Wanted(const std::string& line)
    {
        static const char* const kept[] = {"In Idle: Auditing Quizzes Done", "Generating Index Page", "Web built",
                                           "LoadTournament done", "HTTP server started", "Network switched on"};
        for (const char* k : kept)
            if (line.find(k) != std::string::npos)
                return true;
        // The start of a pass: the line ends there (progress lines go on).
        const std::string start = "In Idle: Auditing Quizzes";
        const size_t at = line.find(start);
        return at != std::string::npos && line.find_first_not_of(" \r", at + start.size()) == std::string::npos;
    }

    void Read()
    {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            pending.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = pending.substr(start, end - start);
                if (Wanted(line)) {
                    std::lock_guard<std::mutex> hold(lock_);
                    lines_.push_back({now, std::move(line)});
                    arrived_.notify_all();
                }
            }
            pending.erase(0, start);
        }
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        arrived_.notify_all();
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool stopped_ = false;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Line> lines_;
    bool ended_ = false;
};

// The data folder of one run of the program: its settings (the port), the
// tournament file copied in, the schedule, and the web settings (a web
// root of its own; with web, an automatic build every minute).
std::string PrepareProgramFolder(const std::string& base, const std::string& name, const std::string& dbPath,
                                 int port, bool web)
{
    const std::string appData = base + "/" + name;
    const std::string data = appData + "/Kestavar/Zorvane";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/Zorvane.ini", std::ios::trunc) << "/Http/Port=" << port << "\n";
    std::filesystem::copy_file(dbPath, data + "/ZVServer2.sdb", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(toNarrow(GetDataFolder()) + "namesched.src", data + "/namesched.src",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string webRoot = appData + "/web";
    CopyTemplates(webRoot);
    sqlite3* db = nullptr;
    sqlite3_open((data + "/ZVServer2.sdb").c_str(), &db);
    bench_support::Exec(db, std::string("insert or replace into propitems values('/Tournament/AutoUpdateWeb','") +
                                (web ? "true" : "false") + "');"
                            "insert or replace into propitems values('/Tournament/WebTimer','1');"
                            "insert or replace into propitems values('/Tournament/WebRoot','" + webRoot + "');");
    sqlite3_close(db);
    return appData;
}

// Pass durations (s): every kept pass start from line from on paired with
// the end that follows it.
void Passes(Program& program, Figure& into, int from = 0)
{
    int start = -1;
    for (int i = from; i < program.Count(); ++i) {
        const std::string text = program.At(i).text;
        if (text.find("Auditing Quizzes Done") != std::string::npos) {
            if (start >= 0)
                into.Add(std::chrono::duration<double>(program.At(i).at - program.At(start).at).count());
            start = -1;
        } else if (text.find("In Idle: Auditing Quizzes") != std::string::npos) {
            start = i;
        }
    }
}

// The program's first web build; false when it did not come within limit.
bool WebBuild(Program& program, Figure& into, std::chrono::seconds limit)
{
    const int start = program.WaitFor("Generating Index Page", 0, limit);
    if (start < 0)
        return false;
    const int done = program.WaitFor("Web built", start + 1, limit);
    if (done < 0)
        return false;
    into.Add(std::chrono::duration<double>(program.At(done).at - program.At(start).at).count());
    return true;
}

// ---- stations ----------------------------------------------------------------------

std::string Encoded(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '+')
            out += "%2B";
        else if (c == '/')
            out += "%2F";
        else if (c == '=')
            out += "%3D";
        else if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

struct Event {
    int question, number;
    std::string name;
    int team, seat;
    const char* code;
};

// A new quiz: two teams with two quizzers each, then one correct answer a
// question (no bonus), the teams in turn and each team's two quizzers in
// turn.  Three questions end 40 to 20.
std::vector<Event> QuizEvents(const std::string& alpha, const std::string& beta, int questions = 3)
{
    std::vector<Event> events;
    int n = 0;
    const std::string teams[2] = {alpha, beta};
    for (int t = 0; t < 2; ++t) {
        events.push_back({1, n++, teams[t], t, t, "TN"});
        for (int q = 0; q < 2; ++q)
            events.push_back({1, n++, teams[t] + "Q" + std::to_string(q), t, q, "QN"});
    }
    for (int q = 1; q <= questions; ++q)
        events.push_back({q, n++, "", (q - 1) % 2, (q - 1) / 2 % 2, "TC"});
    return events;
}

std::string Request(const std::string& key, const std::string& round, const Event& e, int serial)
{
    const std::string tn = "Delivery", dn = "Senior", rm = "Room" + key;
    const std::string qn = std::to_string(e.question), en = std::to_string(e.number);
    const std::string t = std::to_string(e.team), q = std::to_string(e.seat);
    const std::string nonce = std::to_string(100000 + serial) + key + round;
    const std::string s1s = ScoreEventSignature(
        nonce, GetScoreEventKey(), {"Hall", key, "TK", tn, dn, rm, round, qn, en, e.name, t, q, e.code, "20", ""});
    return "GET /scoreevent?bldgroom=Hall&key=" + key + "&tk=TK&tn=" + tn + "&dn=" + dn + "&rm=" + rm + "&rd=" + round +
           "&qn=" + qn + "&e=" + en + "&n=" + Encoded(e.name) + "&t=" + t + "&q=" + q + "&ec=" + e.code +
           "&p1=20&p2=&ts=" + std::to_string(std::time(nullptr)) +
           "&md5=0123456789abcdef0123456789abcdef&nonce=" + nonce + "&s1s=" + Encoded(s1s) +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// What stations met: every request sent, every one not answered 200 with
// its proof (a failed request: the station keeps the event and sends it
// again), the events given up after every attempt failed, and the first
// failures as they looked.
class Traffic
{
public:
    void Sent() { ++requests_; }
    void Failed(const std::string& how)
    {
        if (++failed_ <= 5) {
            std::lock_guard<std::mutex> hold(lock_);
            how_.push_back(how);
        }
    }
    void Lost() { ++lost_; }
    int Requests() const { return requests_.load(); }
    int FailedRequests() const { return failed_.load(); }
    int LostEvents() const { return lost_.load(); }
    void Print(const char* what)
    {
        char line[160];
        std::snprintf(line, sizeof line, "%s: failed requests (of %d sent)", what, Requests());
        std::printf("  %-58s %9d\n", line, FailedRequests());
        std::snprintf(line, sizeof line, "%s: events never answered with their proof", what);
        std::printf("  %-58s %9d\n", line, LostEvents());
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& how : how_)
            std::printf("    failed: %s\n", how.c_str());
    }

private:
    std::atomic<int> requests_{0}, failed_{0}, lost_{0};
    std::mutex lock_;
    std::vector<std::string> how_;
};

// One event as a station sends it: again after a failed request, five
// attempts at most.  True when it was answered with its proof.
bool Send(int port, const std::string& request, Traffic& traffic)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        traffic.Sent();
        const auto sent = Clock::now();
        const int fd = httptest::Connect(port);
        if (fd < 0) {
            traffic.Failed(std::string("connect: ") + std::strerror(errno));
            continue;
        }
        httptest::SendAll(fd, request);
        bool reset = false;
        const std::string answer = httptest::ReadAll(fd, 60000, &reset);
        close(fd);
        if (answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("sha1sum=") != std::string::npos)
            return true;
        char how[160];
        std::snprintf(how, sizeof how, "after %.0f ms, %s", Ms(sent),
                      answer.empty() ? (reset ? "connection reset, no answer" : "closed or timed out, no answer")
                                     : answer.substr(0, answer.find('\r')).c_str());
        traffic.Failed(how);
    }
    traffic.Lost();
    return false;
}

// Stations send their new quizzes at once; the figures: seconds from each
// station's last answered event until "/tickertape" shows its final score,
// and until the end of the first audit pass that began after it.
void NewQuizzes(Program& program, int port, int stations, const std::string& round, Figure& ticker, Figure& audited,
                Traffic& traffic, int& unseen)
{
    std::vector<Clock::time_point> last(stations);
    std::vector<std::string> expected(stations);
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s) {
        const std::string key = "D" + round + "S" + std::to_string(s);
        const std::string alpha = "Alpha" + key, beta = "Beta" + key;
        expected[s] = "<td>" + alpha + "</td><td>40</td><td>" + beta + "</td><td>20</td>";
        threads.emplace_back([&, s, key, alpha, beta] {
            int serial = 0;
            for (const Event& e : QuizEvents(alpha, beta))
                Send(port, Request(key, round, e, serial++), traffic);
            last[s] = Clock::now();
        });
    }
    for (auto& t : threads)
        t.join();

    // One reader of the page for every station, as a browser would poll it.
    std::vector<bool> seen(stations, false);
    int left = stations;
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (left > 0 && Clock::now() < end) {
        const std::string page = httptest::Get(port, "/tickertape");
        const auto now = Clock::now();
        for (int s = 0; s < stations; ++s)
            if (!seen[s] && page.find(expected[s]) != std::string::npos) {
                seen[s] = true;
                --left;
                ticker.Add(std::chrono::duration<double>(now - last[s]).count());
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    unseen += left;

    const Clock::time_point lastOfAll = *std::max_element(last.begin(), last.end());
    const auto auditEnd = Clock::now() + std::chrono::seconds(300);
    int start = -1;
    while (start < 0 && Clock::now() < auditEnd) {
        start = program.After(lastOfAll, "In Idle: Auditing Quizzes");
        if (start < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (start < 0)
        return;
    const int done = program.WaitFor("Auditing Quizzes Done", start + 1, std::chrono::seconds(300));
    if (done < 0)
        return;
    const auto doneAt = program.At(done).at;
    for (int s = 0; s < stations; ++s)
        audited.Add(std::chrono::duration<double>(doneAt - last[s]).count());
}

// ---- play: a web build while stations send ---------------------------------------------

int Turns()
{
    const char* turns = std::getenv("ZV_DELIVERY_TURNS");
    return std::max(1, turns ? std::atoi(turns) : 5);
}

constexpr int kPlayStations = 5;
// A station's events during play: one a second, each room a busy quiz.
// Sent as fast as answered, five stations keep the file's write lock so
// busy that the statistic's reads wait in SQLite's busy handler for each
// game (minutes for one call at 500 games): a flood no room makes.
constexpr auto kPlayEventEvery = std::chrono::seconds(1);

// Each turn: five stations start new quizzes of twelve questions on the
// score-event servlet of an HTTP server in this process, as the program
// serves them (its timings, its servlet, the same tournament file, this
// controller asked for the audits), each station one quiz after the other,
// an event a second.  Once events are stored (the file no longer what the
// kept replays were read from) this thread asks for a web build and
// drives OnIdle until it is done; then the stations stop, and the audits
// their events asked for run before the next turn.  The figures: the
// build's time and its longest single OnIdle call.  The stations play on
// the file of this process, so play comes after everything else measured
// on it.
void PlayTurns(int games, Figure& build, Figure& longest, Traffic& traffic)
{
    ScoreEventServlet servlet;
    HttpServer server;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    server.setTimings(timings);
    server.setBindAddress("127.0.0.1");
    server.registerServlet("/scoreevent", &servlet);
    if (!server.start(0) || !server.waitUntilListening(10000)) {
        RunFailed("The HTTP server of this process did not listen: no play");
        return;
    }
    const int port = server.listeningPort();
    networkOff.store(0);
    theTournamentController = tournament.get();
    for (int turn = 0; turn < Turns(); ++turn) {
        std::mutex lock;
        std::condition_variable stopped;
        bool stop = false;
        std::atomic<int> stored{0};
        std::vector<std::thread> stations;
        for (int s = 0; s < kPlayStations; ++s)
            stations.emplace_back([&, s] {
                const std::string key =
                    "P" + std::to_string(games) + "T" + std::to_string(turn) + "S" + std::to_string(s);
                int serial = 0;
                auto next = Clock::now();
                for (int quiz = 0;; ++quiz) {
                    const std::string round = std::to_string(quiz) + "Q";
                    for (const Event& e : QuizEvents("Alpha" + key, "Beta" + key, 12)) {
                        if (Send(port, Request(key, round, e, serial++), traffic))
                            ++stored;
                        next += kPlayEventEvery;
                        std::unique_lock<std::mutex> hold(lock);
                        if (stopped.wait_until(hold, next, [&] { return stop; }))
                            return;
                    }
                }
            });
        const auto waitLimit = Clock::now() + std::chrono::seconds(60);
        while (stored.load() < kPlayStations && Clock::now() < waitLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stored.load() < kPlayStations)
            RunFailed("Play: the stations' first events were not stored within a minute");

        RequestBuild();
        double slowest = 0;
        const auto started = Clock::now();
        while (tournament->WebStage() > 0) {
            const auto call = Clock::now();
            tournament->OnIdle();
            slowest = std::max(slowest, Ms(call));
        }
        build.Add(Ms(started) / 1000);
        longest.Add(slowest);
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        stopped.notify_all();
        for (auto& station : stations)
            station.join();
        while (tournament->HasPendingWork())
            tournament->OnIdle();
    }
    theTournamentController = nullptr;
    networkOff.store(1);
    server.stop();
}

// ---- one size -------------------------------------------------------------------------

// One program turn: a fresh program on its own copy of the tournament, with
// a web build every minute; its start-up pass and its first build (the
// first background tick asks for it a minute after the start), then its
// end.  The data folder goes with it.
void ProgramTurn(const std::string& base, const std::string& name, const std::string& dbPath, bool windowed,
                 Figure& load, Figure& pass, Figure& build)
{
    const int port = zvtest::FreePort();
    const std::string appData = PrepareProgramFolder(base, name, dbPath, port, true);
    const auto started = Clock::now();
    {
        Program program(appData, windowed);
        const int loaded = program.WaitFor("LoadTournament done", 0, std::chrono::seconds(600));
        if (loaded >= 0) {
            load.Add(std::chrono::duration<double>(program.At(loaded).at - started).count());
            if (program.WaitFor("Auditing Quizzes Done", 0, std::chrono::seconds(900)) < 0)
                RunFailed("The program (" + name + ") did not end its start-up audit pass");
            else if (!WebBuild(program, build, std::chrono::seconds(1800)))
                RunFailed("The program (" + name + ") did not build its web site");
        } else {
            RunFailed("The program (" + name + ") did not load its tournament");
        }
        program.Stop();
        Passes(program, pass);
    }
    std::error_code ignored;
    std::filesystem::remove_all(appData, ignored);
}

void RunSize(const std::string& base, int games)
{
    const auto sizeStarted = Clock::now();
    const std::string folder = base + "/inprocess-" + std::to_string(games);
    std::filesystem::create_directories(folder);
    MakeTournament(folder, games);
    const std::string dbPath = folder + "/tournament.sdb";

    // The first pass joins every game to its statistic (one row each); the
    // copies the program gets are taken after it, so that its passes do
    // the same work as the ones measured here.  A first build, not timed,
    // makes the build's own replay model, as every later build here finds
    // it made.
    AuditPassBackToBack();
    WebBuildBackToBack();
    std::fflush(stdout);

    int valid = 0;
    wxString firstProblem;
    for (int i = 0; TDRRInfo* game = TDRRInfo::At(i); ++i) {
        if (game->IsDataOk())
            ++valid;
        else if (firstProblem.empty())
            firstProblem = game->GetInformation();
    }
    std::printf("\n== %d games, %d events, %d of them valid quizzes%s%s ==\n", gameCount, eventCount, valid,
                firstProblem.empty() ? "" : "; first problem: ", toNarrow(firstProblem).c_str());
    Figure work, reads;
    // In turns, the one that goes first changing from turn to turn.
    for (int i = 0; i < Turns(); ++i) {
        if (i % 2 == 0) {
            work.Add(StandingsWork(folder));
            reads.Add(Sqlite3Reads(dbPath));
        } else {
            reads.Add(Sqlite3Reads(dbPath));
            work.Add(StandingsWork(folder));
        }
    }
    std::printf("In this process, audit + statistic + CSVs in turns with sqlite3:\n");
    Print("audit + statistic + three standings CSVs", work, "s");
    Print("sqlite3 reading the same rows", reads, "s");
    Ratio("audit + statistic + CSVs over sqlite3", work, reads, bench_support::AtMost(3));
    std::fflush(stdout);

    // The program with a web build every minute, without and then with
    // windows, each turn in turns with the same work here; the side that
    // goes first, and here back to back or through OnIdle, change from
    // turn to turn.
    const char* const modes[2] = {"without windows", "with windows (xvfb-run)"};
    InProcessFigures here;
    Figure load[2], pass[2], build[2];
    for (int turn = 0; turn < Turns(); ++turn)
        for (int windowed = 0; windowed < 2; ++windowed) {
            const std::string name = std::string(windowed ? "windowed-" : "headless-") + std::to_string(games) + "-" +
                                     std::to_string(turn);
            const bool programFirst = (turn + windowed) % 2 == 0;
            if (!programFirst)
                InProcessTurn(here, turn % 2 == 0);
            ProgramTurn(base, name, dbPath, windowed != 0, load[windowed], pass[windowed], build[windowed]);
            if (programFirst)
                InProcessTurn(here, turn % 2 == 0);
        }
    std::printf("In this process, in turns with the program below:\n");
    Print("audit pass, back to back, no kept replays", here.passNoneKept, "s");
    Print("audit pass, back to back, every replay kept, file written", here.passAfterWrite, "s");
    Print("audit pass, back to back, every replay kept", here.pass, "s");
    Print("audit pass, through OnIdle at full pace", here.passIdle, "s");
    Print("  longest single OnIdle during the pass", here.passIdleLongest, "ms");
    Highest("  the longest of them", here.passIdleLongest, "ms", bench_support::AtMost(50));
    Print("web build, back to back", here.build, "s");
    Print("web build, through OnIdle at full pace", here.buildIdle, "s");
    Beside("web build, back to back over through OnIdle", here.build, here.buildIdle);
    Print("  longest single OnIdle during the build", here.buildIdleLongest, "ms");
    Highest("  the longest of them", here.buildIdleLongest, "ms", bench_support::AtMost(50));
    for (int windowed = 0; windowed < 2; ++windowed) {
        std::printf("The program %s, web build every minute, a fresh start each turn:\n", modes[windowed]);
        Print("start to tournament loaded", load[windowed], "s");
        Print("audit pass as delivered", pass[windowed], "s");
        Ratio("delivered first pass over back to back, none kept", pass[windowed], here.passNoneKept,
              bench_support::AtMost(2));
        Print("automatic web build as delivered", build[windowed], "s");
        Ratio("delivered build over back to back", build[windowed], here.build, bench_support::AtMost(2));
    }
    std::fflush(stdout);

    // The program without windows and without web builds: the passes and
    // the ticker, undisturbed by the minute's build.
    {
        const int port = zvtest::FreePort();
        const std::string appData = PrepareProgramFolder(base, "ticker-" + std::to_string(games), dbPath, port, false);
        Figure passes, ticker1, audited1, ticker50, audited50;
        Traffic traffic;
        int unseen = 0;
        {
            Program program(appData, false);
            const int startupPass = program.WaitFor("Auditing Quizzes Done", 0, std::chrono::seconds(900));
            if (startupPass < 0)
                RunFailed("The program without web builds did not end its start-up audit pass");
            // The HTTP server binds its port a few seconds after the start.
            const auto listening = Clock::now() + std::chrono::seconds(120);
            bool answered = false;
            while (!(answered = httptest::Get(port, "/HttpStatus").rfind("HTTP/1.1 200", 0) == 0) &&
                   Clock::now() < listening)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (answered) {
                NewQuizzes(program, port, 1, "A", ticker1, audited1, traffic, unseen);
                NewQuizzes(program, port, 50, "B", ticker50, audited50, traffic, unseen);
            } else {
                RunFailed("The program without web builds never answered /HttpStatus");
            }
            program.Stop();
            // The passes the stations' events brought, after the start-up pass.
            Passes(program, passes, startupPass + 1);
        }
        const bench_support::Goal goal = bench_support::AtMost(games <= 500 ? 2 : 10);
        std::printf("The program without windows, no web build, new quizzes sent by stations:\n");
        Print("audit pass as delivered", passes, "s");
        Ratio("delivered pass over back to back, kept, file written", passes, here.passAfterWrite,
              bench_support::AtMost(2));
        Print("1 station: last event to its score on /tickertape", ticker1, "s");
        Print("1 station: last event to the end of the next audit pass", audited1, "s");
        Highest("  the slowest", audited1, "s", goal);
        Print("50 stations: last event to its score on /tickertape", ticker50, "s");
        Print("50 stations: last event to the end of the next audit pass", audited50, "s");
        Highest("  the slowest", audited50, "s", goal);
        traffic.Print("stations");
        std::printf("  %-58s %9d\n", "scores never shown on /tickertape", unseen);
        if (traffic.FailedRequests() > 0 || unseen > 0)
            RunFailed("Stations' requests to the program failed or their scores were never shown");
    }
    std::fflush(stdout);

    // Play: the build through OnIdle while stations send events.
    {
        Figure playBuild, playLongest;
        Traffic traffic;
        PlayTurns(games, playBuild, playLongest, traffic);
        std::printf("In this process, web build through OnIdle while %d stations send events:\n", kPlayStations);
        Print("web build during play", playBuild, "s");
        Print("  longest single OnIdle during the build", playLongest, "ms");
        Highest("  the longest of them", playLongest, "ms", bench_support::AtMost(50));
        traffic.Print("play");
        if (traffic.FailedRequests() > 0)
            RunFailed("Stations' requests during play failed");
    }
    std::printf("Run time at %d games: %.0f s\n", gameCount,
                std::chrono::duration<double>(Clock::now() - sizeStarted).count());
    std::fflush(stdout);
    DropTournament();
}

} // namespace

int main()
{
    wxInitializer toolkit;
    // As the program does at start-up: the local zone is read once.
    pinLocalTimeZone();
    const char* source = std::getenv("ZV_SOURCE_DIR");
    sourceDir = source ? source : ZV_SOURCE_DEFAULT;
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    runtimeDir = runtime ? runtime : std::filesystem::current_path().string();
    std::string base = bench_support::OpenBenchFolder("/tmp/zv-delivery-bench-XXXXXX");
    TDRRInfo::CreateMutex();
    ScheduleInfo::CreateMutex();
    StatInfo::CreateMutex();
    RoomInfo::CreateMutex();
    CreateDatabaseMutex();

    const auto started = Clock::now();
    std::printf("Delivery of the background work (shared machine: figures are noisy; median [min .. max]).\n");
    const char* only = std::getenv("ZV_DELIVERY_GAMES");
    if (only)
        RunSize(base, std::atoi(only));
    else
        for (int games : {500, 4950})
            RunSize(base, games);
    std::printf("\nRun time: %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    std::fflush(stdout);
    std::filesystem::remove_all(base);
    if (runFailed)
        std::fprintf(stderr, "The run failed: its figures do not count\n");
    return runFailed ? 1 : 0;
}
