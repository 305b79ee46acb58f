// Score events through the servlet beside plain commits.
//
// ScoreEvents/stations:N: N station threads each send signed GET
// "/scoreevent" requests on loopback (one connection per request, as
// stations send them), every event its own row of its station's game; the
// requests are signed before each timed round.  A station plays quizzes
// of 60 events one after the other.  They go to two servers in
// turn: the servlet on an HTTP server in this process (no tournament
// controller, the log quiet), and the real program, ZVServer started
// without windows in a data folder of its own, where each event also
// requests an audit that the program's idle work runs, and the log echoes
// every line on standard output as in production.  In the same run, in
// turns with those, the same rows are committed one per transaction with
// the plain sqlite3 API on a copy of the same template.  A fourth turn
// shows what the road itself costs: the same plain commits from one
// thread, each after one exchange with a servlet of the in-process server
// that answers at once (a connection per exchange, as above).  The turn
// that goes first changes from round to round.  A warm-up round of all
// four comes first; ten timed rounds give the median rates and their
// range.
// Counters: events_per_s (in-process servlet), commits_per_s (plain),
// ratio, exchange_commits_per_s (one bare exchange and one plain commit per
// row), ratio_to_exchange (events_per_s over it), the request latency
// p50_us / p99_us over every timed request; and for the real program
// program_events_per_s, program_ratio (to the plain commits of the same
// rounds), program_ratio_to_exchange, program_p50_us / program_p99_us and
// program_output_bytes_per_event (what its standard output carried).
// Goal: the program's events at least 0.8 of the plain commits, with one
// station and with fifty, judged on the ratio of the median rates (the
// program_ratio counter), the figure printed beside it.
//
// The blank tournament file is the one staged in ZV_RUNTIME_DIR (as the
// tests find it), wherever the benchmark is started.  A missing template,
// a failed request or a failed SQL statement ends the run with a non-zero
// status: its figures would measure something else.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "HttpServer.h"
#include "HttpServlet.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "RoomInfo.h"
#include "ScoreEventServlet.h"
#include "ScoreEventSigning.h"
#include "../common/BenchSupport.h"
#include "../common/Goals.h"
#include "../common/ServerProgram.h"
#include "TDRRInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Folder()
{
    static std::string folder = [] {
        // On the same disk as a tournament file would be, not in a RAM
        // file system: the commits are what is compared.
        char pattern[] = "zv-servletbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        char cwd[1024];
        return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + (made ? made : ".");
    }();
    return folder;
}

// The runtime folder (ZV_RUNTIME_DIR): the program and the blank template.
std::string runtimeDir;

std::string TemplatePath() { return runtimeDir + "/" + DatabaseTemplatePath; }

// A copy of the blank template in the benchmark's folder; a copy that fails
// ends the run.
std::string CopyTemplate(const std::string& name)
{
    const std::string path = Folder() + "/" + name;
    std::error_code error;
    std::filesystem::copy_file(TemplatePath(), path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "cannot copy %s to %s: %s\n", TemplatePath().c_str(), path.c_str(),
                     error.message().c_str());
        std::exit(1);
    }
    return path;
}

// Set when a run could not be measured as it should: the exit status.
bool runFailed = false;

const char* const kStamp = "2026-03-03-09.05.07.000000";
const char* const kDigest = "0123456789abcdef0123456789abcdef";

// Event n of a station: a station plays quizzes of 60 events (20 questions
// of 3), one after the other, so the program audits games of a quiz's
// size.  The round names the quiz; question and event number come from n.
constexpr int kEventsPerQuiz = 60;
int QuestionOf(int n) { return 1 + (n % kEventsPerQuiz) / 3; }
int EventOf(int n) { return n % 3; }
std::string RoundOf(int n) { return std::to_string(4 + n / kEventsPerQuiz); }
// The plain commits' game number of station s's event n.
int PlainGameOf(int station, int n) { return 1000 + station * 100 + n / kEventsPerQuiz; }


// One signed request of station s, event n, as a station builds it.
std::string Request(int station, int n)
{
    const std::string key = "BENCH" + std::to_string(station);
    const std::string tn = "Bench" + std::to_string(station);
    const std::string qn = std::to_string(QuestionOf(n)), e = std::to_string(EventOf(n)), rd = RoundOf(n);
    const std::string nonce = std::to_string(1000000 + station) + std::to_string(n) + "4711";
    const std::string s1s = ScoreEventSignature(
        nonce, GetScoreEventKey(), {"Hall", key, "TK", tn, "Senior", "3", rd, qn, e, "O'Brien", "1", "2", "TC", "20", ""});
    std::string encoded;
    for (char c : s1s) {
        if (c == '+')
            encoded += "%2B";
        else if (c == '/')
            encoded += "%2F";
        else if (c == '=')
            encoded += "%3D";
        else
            encoded += c;
    }
    return "GET /scoreevent?bldgroom=Hall&key=" + key + "&tk=TK&tn=" + tn + "&dn=Senior&rm=3&rd=" + rd + "&qn=" + qn + "&e=" + e +
           "&n=O%27Brien&t=1&q=2&ec=TC&p1=20&p2=&ts=1772528707&md5=" + kDigest + "&nonce=" + nonce + "&s1s=" + encoded +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// Answers at once: the road without a servlet's work.
class BareServlet : public HttpServlet
{
public:
    void doGet(HttpServletRequest&, HttpServletResponse& response) override { response.getWriter().print("ok\n"); }
};

// Sends one request and reads the answer; true on a 200 holding proof (the
// score event's by default).
bool Exchange(int port, const std::string& request, const char* proof = "sha1sum=")
{
    const int fd = httptest::Connect(port);
    if (fd < 0)
        return false;
    httptest::SendAll(fd, request);
    const std::string answer = httptest::ReadAll(fd, 30000);
    close(fd);
    return answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find(proof) != std::string::npos;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Lowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double Highest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The figures printed after the benchmark's own table, by station count.
struct Figures {
    std::vector<double> servlet, plain, road, program;
    // Each round's rate over its plain rate: the spread of the ratio.
    std::vector<double> programRatios;
    std::vector<double> servletRatios;
};

// The ratio of two sides' median rates; 0 when either has no round.
double RatioOfMedians(const std::vector<double>& side, const std::vector<double>& reference)
{
    const double below = Median(reference);
    return side.empty() || below <= 0 ? 0 : Median(side) / below;
}

std::map<int, Figures> figures;

void ScoreEvents(benchmark::State& state)
{
    const int stations = static_cast<int>(state.range(0));
    const int perStation = std::max(10, 400 / stations);
    const int rounds = 11;   // the first is the warm-up

    setLogEcho(false);
    networkOff.store(0);
    CreateDatabaseMutex();
    RoomInfo::CreateMutex();
    RoomInfo::Clear();
    TDRRInfo::CreateMutex();
    TDRRInfo::Clear();
    SetDatabasePath(wxString::FromUTF8(CopyTemplate("servlet-" + std::to_string(stations) + ".sdb")));
    bench_support::PlainQuizStore plain(CopyTemplate("plain-" + std::to_string(stations) + ".sdb"));
    bench_support::PlainQuizStore road(CopyTemplate("road-" + std::to_string(stations) + ".sdb"));

    ScoreEventServlet servlet;
    BareServlet bare;
    HttpServer server;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    timings.passTimeoutMs = 100;
    server.setTimings(timings);
    server.setBindAddress("127.0.0.1");
    server.registerServlet("/scoreevent", &servlet);
    server.registerServlet("/bare", &bare);
    server.start(0);
    server.waitUntilListening(5000);
    const int port = server.listeningPort();

    if (server.listeningPort() <= 0) {
        runFailed = true;
        state.SkipWithError("the in-process HTTP server did not listen");
        return;
    }

    // The real program, in a data folder of its own on the same disk.
    bench_support::ServerProgram program(runtimeDir + "/ZVServer", runtimeDir,
                                         Folder() + "/program-" + std::to_string(stations));
    if (!program.WaitReady("Network switched on")) {
        std::fprintf(stderr, "The program did not start with the network on:\n%s\n", program.StartOfOutput().c_str());
        runFailed = true;
        state.SkipWithError("ZVServer did not start with the network on");
        return;
    }

    const std::string bareRequest = "GET /bare HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<double> servletRates, plainRates, roadRates, programRates, latenciesUs, programLatenciesUs;
    std::atomic<int> failures{0}, programFailures{0};
    long long programBytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const int first = round * perStation;
            // Each station signs its events on its own machine: the signed
            // requests are made before the clock starts, so the rate is the
            // server's alone, as the commits' rate is the database's.
            auto runStations = [&](int to, std::vector<double>& rates, std::vector<double>& latencies,
                                   std::atomic<int>& failed) {
                std::vector<std::vector<std::string>> requests(stations);
                for (int s = 0; s < stations; ++s)
                    for (int n = first; n < first + perStation; ++n)
                        requests[s].push_back(Request(s, n));
                std::vector<std::vector<double>> lat(stations);
                const auto t0 = Clock::now();
                std::vector<std::thread> threads;
                for (int s = 0; s < stations; ++s)
                    threads.emplace_back([&, s] {
                        for (const std::string& request : requests[s]) {
                            const auto a = Clock::now();
                            if (!Exchange(to, request))
                                ++failed;
                            lat[s].push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
                        }
                    });
                for (auto& t : threads)
                    t.join();
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                if (round > 0) {
                    rates.push_back(stations * perStation / seconds);
                    for (auto& l : lat)
                        latencies.insert(latencies.end(), l.begin(), l.end());
                }
            };
            auto runServlet = [&] { runStations(port, servletRates, latenciesUs, failures); };
            auto runProgram = [&] {
                const long long before = program.OutputBytes();
                runStations(program.Port(), programRates, programLatenciesUs, programFailures);
                if (round > 0)
                    programBytes += program.OutputBytes() - before;
            };
            auto runPlain = [&] {
                const auto t0 = Clock::now();
                for (int s = 0; s < stations; ++s)
                    for (int n = first; n < first + perStation; ++n)
                        plain.Store(PlainGameOf(s, n), QuestionOf(n), EventOf(n), "OBrien", "20", kStamp, kDigest);
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                if (round > 0)
                    plainRates.push_back(stations * perStation / seconds);
            };
            auto runRoad = [&] {
                const auto t0 = Clock::now();
                for (int s = 0; s < stations; ++s)
                    for (int n = first; n < first + perStation; ++n) {
                        if (!Exchange(port, bareRequest, "ok\n"))
                            ++failures;
                        road.Store(PlainGameOf(s, n), QuestionOf(n), EventOf(n), "OBrien", "20", kStamp, kDigest);
                    }
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                if (round > 0)
                    roadRates.push_back(stations * perStation / seconds);
            };
            // The one that goes first changes from round to round, so a busy
            // disk slows all four alike.
            const std::function<void()> turns[] = {runServlet, runPlain, runRoad, runProgram};
            for (int k = 0; k < 4; ++k)
                turns[(round + k) % 4]();
        }
    }
    server.stop();
    auto at = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * (v.size() - 1))];
    };
    const double servletRate = Median(servletRates), plainRate = Median(plainRates), roadRate = Median(roadRates);
    const double programRate = Median(programRates);
    state.counters["events_per_s"] = servletRate;
    state.counters["commits_per_s"] = plainRate;
    state.counters["ratio"] = RatioOfMedians(servletRates, plainRates);
    state.counters["exchange_commits_per_s"] = roadRate;
    state.counters["ratio_to_exchange"] = RatioOfMedians(servletRates, roadRates);
    state.counters["p50_us"] = at(latenciesUs, 0.50);
    state.counters["p99_us"] = at(latenciesUs, 0.99);
    state.counters["failures"] = failures.load();
    state.counters["program_events_per_s"] = programRate;
    state.counters["program_ratio"] = RatioOfMedians(programRates, plainRates);
    state.counters["program_ratio_to_exchange"] = RatioOfMedians(programRates, roadRates);
    state.counters["program_p50_us"] = at(programLatenciesUs, 0.50);
    state.counters["program_p99_us"] = at(programLatenciesUs, 0.99);
    state.counters["program_failures"] = programFailures.load();
    const double timedEvents = static_cast<double>(programRates.size()) * stations * perStation;
    state.counters["program_output_bytes_per_event"] = timedEvents > 0 ? programBytes / timedEvents : 0;
    state.counters["plain_failures"] = plain.failures + road.failures;
    if (failures.load() > 0 || programFailures.load() > 0 || plain.failures > 0 || road.failures > 0) {
        std::fprintf(stderr,
                     "%d stations: %d failed requests in this process, %d through the program, %d failed plain "
                     "commits\n",
                     stations, failures.load(), programFailures.load(), plain.failures + road.failures);
        runFailed = true;
    }

    Figures& f = figures[stations];
    f.servlet = servletRates;
    f.plain = plainRates;
    f.road = roadRates;
    f.program = programRates;
    for (std::size_t i = 0; i < plainRates.size(); ++i) {
        if (plainRates[i] <= 0)
            continue;
        if (i < programRates.size())
            f.programRatios.push_back(programRates[i] / plainRates[i]);
        if (i < servletRates.size())
            f.servletRatios.push_back(servletRates[i] / plainRates[i]);
    }
    SetDatabasePath("");
}

// Median and range of each side, and of the ratios of each round (the
// sides of one round ran back to back).
void PrintFigures()
{
    std::printf("\nevents or commits per second: median (lowest-highest) of the timed rounds\n");
    std::printf("%-9s %-24s %-24s %-24s %-24s\n", "stations", "plain commits", "exchange+commit",
                "in-process servlet", "ZVServer program");
    auto cell = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", Median(v), Lowest(v), Highest(v));
        return std::string(text);
    };
    for (auto& [stations, f] : figures)
        std::printf("%-9d %-24s %-24s %-24s %-24s\n", stations, cell(f.plain).c_str(), cell(f.road).c_str(),
                    cell(f.servlet).c_str(), cell(f.program).c_str());
    // The goal is judged on the figure printed beside it: the ratio of the
    // median rates above (the ratio and program_ratio counters).  Each
    // round's own ratio only shows the spread.
    std::printf("\nratio to plain commits: ratio of the median rates (lowest-highest of the rounds' ratios)\n");
    const bench_support::Goal goal = bench_support::AtLeast(0.8);
    for (auto& [stations, f] : figures) {
        const double program = RatioOfMedians(f.program, f.plain);
        std::printf("%-9d in-process %.3f (%.2f-%.2f)   program %.3f (%.2f-%.2f)   program %s\n", stations,
                    RatioOfMedians(f.servlet, f.plain), Lowest(f.servletRatios), Highest(f.servletRatios), program,
                    Lowest(f.programRatios), Highest(f.programRatios),
                    goal.Verdict(program, !f.program.empty() && !f.plain.empty()).c_str());
    }
}

} // namespace

BENCHMARK(ScoreEvents)->ArgName("stations")->Arg(1)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        std::fprintf(stderr, "ZV_RUNTIME_DIR is not set: it names the folder of ZVServer and its %s\n",
                     DatabaseTemplatePath);
        return 1;
    }
    runtimeDir = runtime;
    if (!std::filesystem::is_regular_file(TemplatePath())) {
        std::fprintf(stderr, "The blank tournament file %s is missing\n", TemplatePath().c_str());
        return 1;
    }
    // The event log and the log go to a folder of the benchmark's own.
    setenv("APPDATA", Folder().c_str(), 1);
    theConfig = new Config();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintFigures();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    if (runFailed)
        std::fprintf(stderr, "The run failed: its figures do not count\n");
    return runFailed ? 1 : 0;
}
