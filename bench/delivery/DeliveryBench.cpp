// What the running program delivers, beside the same work driven back to
// back, for the test tournament cut to 500 games and whole (4,950 games),
// each game a finished quiz of sixty events:
//
//  In this process (the work itself, on the same tournament file):
//  - audit pass back to back (AuditStep until done), and the same pass
//    through the idle dispatcher at full pace with its longest single
//    OnIdle call;
//  - web build back to back (WebBuildStep until done), and through the
//    idle dispatcher with its longest single OnIdle call;
//  - audit pass + statistic + the three standings CSVs, in turns with
//    `sqlite3` reading the same rows (games, then every event in order).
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
// The program's delivered pass and build are measured in turns with the
// same work back to back in this process: a fresh program for each turn
// (its start-up pass, then its first minute's build), then a back-to-back
// pass and build here, five turns without windows and five with (the
// program stopped meanwhile, so the two never share the machine).  The
// program's start-up pass finds no kept replays, so it is set beside a
// back-to-back pass after the statistic's replays were dropped (Force
// Recalculation); the passes that stations' quizzes bring find every other
// game kept, and are set beside a pass that finds every replay kept.  The
// machine is shared, so each figure is printed as median and range of its
// samples; each goal is printed beside its figure with "met" or "NOT MET"
// (a missed goal does not change the exit status).  The run time of each
// size and of the whole run is printed at the end.  ZV_DELIVERY_GAMES runs
// one size, ZV_DELIVERY_TURNS changes the number of turns (default 5).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
#include "Database.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "Narrow.h"
#include "ScheduleInfo.h"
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

// The highest sample (every one must keep the goal) beside its goal.
void Highest(const std::string& what, const Figure& f, const char* unit, bench_support::Goal goal)
{
    if (f.samples.empty()) {
        std::printf("  %-58s (no sample)  %s\n", what.c_str(), goal.Verdict(0, false).c_str());
        return;
    }
    std::printf("  %-58s %9.3f %s  %s\n", what.c_str(), f.Max(), unit, goal.Verdict(f.Max()).c_str());
}

// ---- the test tournament --------------------------------------------------------

std::string sourceDir;
std::string runtimeDir;
bench_support::NoUploads uploads;

std::unique_ptr<TournamentController> tournament;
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
    {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        bench_support::Exec(db, bench_support::ReadText(sourceDir + "/data/ZorvaneBlank3.sql"));
        sqlite3_close(db);
    }
    SetDatabasePath(dbPath);
    theTournamentModel = new TournamentModel(uploads);
    const std::string webRoot = folder + "/web";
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

double WebBuildBackToBack()
{
    if (StatInfo* stat = StatInfo::Find("Prelims"))
        stat->SetDirty(true);
    tournament->RequestWebUpdate();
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
                execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", program.c_str(),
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

// Pass durations (s): every kept pass start paired with the end that
// follows it.
void Passes(Program& program, Figure& into)
{
    int start = -1;
    for (int i = 0; i < program.Count(); ++i) {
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

void WebBuild(Program& program, Figure& into, std::chrono::seconds limit)
{
    const int start = program.WaitFor("Generating Index Page", 0, limit);
    if (start < 0)
        return;
    const int done = program.WaitFor("Web built", start + 1, limit);
    if (done < 0)
        return;
    into.Add(std::chrono::duration<double>(program.At(done).at - program.At(start).at).count());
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

// A new quiz of station s: two teams with two quizzers each, then three
// correct answers by three different quizzers (no bonus): 40 to 20.
std::vector<Event> QuizEvents(const std::string& alpha, const std::string& beta)
{
    std::vector<Event> events;
    int n = 0;
    const std::string teams[2] = {alpha, beta};
    for (int t = 0; t < 2; ++t) {
        events.push_back({1, n++, teams[t], t, t, "TN"});
        for (int q = 0; q < 2; ++q)
            events.push_back({1, n++, teams[t] + "Q" + std::to_string(q), t, q, "QN"});
    }
    events.push_back({1, n++, "", 0, 0, "TC"});
    events.push_back({2, n++, "", 0, 1, "TC"});
    events.push_back({3, n++, "", 1, 0, "TC"});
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

bool Send(int port, const std::string& request)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = httptest::Connect(port);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        httptest::SendAll(fd, request);
        const std::string answer = httptest::ReadAll(fd, 60000);
        close(fd);
        if (answer.find("sha1sum=") != std::string::npos)
            return true;
    }
    return false;
}

// Stations send their new quizzes at once; the figures: seconds from each
// station's last answered event until "/tickertape" shows its final score,
// and until the end of the first audit pass that began after it.
void NewQuizzes(Program& program, int port, int stations, const std::string& round, Figure& ticker, Figure& audited,
                int& failures)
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
                if (!Send(port, Request(key, round, e, serial++)))
                    ++failures;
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
    failures += left;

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

// ---- one size -------------------------------------------------------------------------

int Turns()
{
    const char* turns = std::getenv("ZV_DELIVERY_TURNS");
    return std::max(1, turns ? std::atoi(turns) : 5);
}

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
        if (loaded >= 0)
            load.Add(std::chrono::duration<double>(program.At(loaded).at - started).count());
        program.WaitFor("Auditing Quizzes Done", 0, std::chrono::seconds(900));
        WebBuild(program, build, std::chrono::seconds(1800));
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
    // the same work as the ones measured here.
    AuditPassBackToBack();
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
    std::printf("In this process (the work itself):\n");
    Figure passIdle, passLongest, buildIdle, buildLongest, work, reads;
    for (int i = 0; i < 3; ++i) {
        const auto [total, longest] = DrivenByIdle([] { tournament->RequestAudit(false); });
        passIdle.Add(total);
        passLongest.Add(longest);
    }
    for (int i = 0; i < 2; ++i) {
        const auto [total, longest] = DrivenByIdle([] {
            if (StatInfo* stat = StatInfo::Find("Prelims"))
                stat->SetDirty(true);
            tournament->RequestWebUpdate();
        });
        buildIdle.Add(total);
        buildLongest.Add(longest);
    }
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
    Print("audit pass, through OnIdle at full pace", passIdle, "s");
    Print("  longest single OnIdle during the pass", passLongest, "ms");
    Highest("  the longest of them", passLongest, "ms", bench_support::AtMost(50));
    Print("web build, through OnIdle at full pace", buildIdle, "s");
    Print("  longest single OnIdle during the build", buildLongest, "ms");
    Highest("  the longest of them", buildLongest, "ms", bench_support::AtMost(50));
    Print("audit + statistic + three standings CSVs", work, "s");
    Print("sqlite3 reading the same rows", reads, "s");
    Ratio("audit + statistic + CSVs over sqlite3", work, reads, bench_support::AtMost(3));
    std::fflush(stdout);

    // The program with a web build every minute, without and then with
    // windows, each turn followed by the same work back to back here.
    const char* const modes[2] = {"without windows", "with windows (xvfb-run)"};
    Figure passB2B, passWarmB2B, buildB2B, load[2], pass[2], build[2];
    for (int turn = 0; turn < Turns(); ++turn)
        for (int windowed = 0; windowed < 2; ++windowed) {
            const std::string name = std::string(windowed ? "windowed-" : "headless-") + std::to_string(games) + "-" +
                                     std::to_string(turn);
            ProgramTurn(base, name, dbPath, windowed != 0, load[windowed], pass[windowed], build[windowed]);
            passB2B.Add(AuditPassBackToBack(true));
            passWarmB2B.Add(AuditPassBackToBack());
            buildB2B.Add(WebBuildBackToBack());
        }
    std::printf("Back to back in this process, in turns with the program below:\n");
    Print("audit pass, back to back, no kept replays", passB2B, "s");
    Print("audit pass, back to back, every replay kept", passWarmB2B, "s");
    Print("web build, back to back", buildB2B, "s");
    for (int windowed = 0; windowed < 2; ++windowed) {
        std::printf("The program %s, web build every minute, a fresh start each turn:\n", modes[windowed]);
        Print("start to tournament loaded", load[windowed], "s");
        Print("audit pass as delivered", pass[windowed], "s");
        Ratio("delivered first pass over back to back, none kept", pass[windowed], passB2B, bench_support::AtMost(2));
        Print("automatic web build as delivered", build[windowed], "s");
        Ratio("delivered build over back to back", build[windowed], buildB2B, bench_support::AtMost(2));
    }
    std::fflush(stdout);

    // The program without windows and without web builds: the passes and
    // the ticker, undisturbed by the minute's build.
    {
        const int port = zvtest::FreePort();
        const std::string appData = PrepareProgramFolder(base, "ticker-" + std::to_string(games), dbPath, port, false);
        Figure passes, ticker1, audited1, ticker50, audited50;
        int failures = 0;
        {
            Program program(appData, false);
            program.WaitFor("Auditing Quizzes Done", 0, std::chrono::seconds(900));
            // The HTTP server binds its port a few seconds after the start.
            const auto listening = Clock::now() + std::chrono::seconds(120);
            while (httptest::Get(port, "/HttpStatus").rfind("HTTP/1.1 200", 0) != 0 && Clock::now() < listening)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            NewQuizzes(program, port, 1, "A", ticker1, audited1, failures);
            NewQuizzes(program, port, 50, "B", ticker50, audited50, failures);
            program.Stop();
            Passes(program, passes);
        }
        const bench_support::Goal goal = bench_support::AtMost(games <= 500 ? 2 : 10);
        std::printf("The program without windows, no web build, new quizzes sent by stations:\n");
        Print("audit pass as delivered", passes, "s");
        Ratio("delivered pass over back to back, replays kept", passes, passWarmB2B, bench_support::AtMost(2));
        Print("1 station: last event to its score on /tickertape", ticker1, "s");
        Print("1 station: last event to the end of the next audit pass", audited1, "s");
        Highest("  the slowest", audited1, "s", goal);
        Print("50 stations: last event to its score on /tickertape", ticker50, "s");
        Print("50 stations: last event to the end of the next audit pass", audited50, "s");
        Highest("  the slowest", audited50, "s", goal);
        std::printf("  %-58s %9d\n", "failed requests or scores never shown", failures);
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
    std::filesystem::remove_all(base);
    return 0;
}
