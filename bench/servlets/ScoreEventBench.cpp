// Score events through the servlet beside plain commits.
//
// ScoreEvents/stations:N: N station threads each send signed GET
// "/scoreevent" requests to a loopback HTTP server (one connection per
// request, as stations send them), every event its own row of its station's
// game; the requests are signed before each timed round.  In the same run,
// in turns with the servlet rounds, the same rows are committed one per
// transaction with the plain sqlite3 API on a copy of the same template.  A
// third turn shows what the road itself costs: the same plain commits from
// one thread, each after one exchange with a servlet of the same server that
// answers at once (a connection per exchange, as above).  The turn that goes
// first changes from round to round.  A warm-up round of all three comes
// first; five timed rounds give the median rates.
// Counters: events_per_s (servlet), commits_per_s (plain), ratio,
// exchange_commits_per_s (one bare exchange and one plain commit per row),
// ratio_to_exchange (events_per_s over it), and the request latency p50_us /
// p99_us over every timed request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

std::string CopyTemplate(const std::string& name)
{
    std::ifstream in(DatabaseTemplatePath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.str();
    return path;
}

const char* const kStamp = "2026-03-03-09.05.07.000000";
const char* const kDigest = "0123456789abcdef0123456789abcdef";

// The row of event n of a station: question and event number from n.
int QuestionOf(int n) { return 1 + n / 50; }
int EventOf(int n) { return n % 50; }


// One signed request of station s, event n, as a station builds it.
std::string Request(int station, int n)
{
    const std::string key = "BENCH" + std::to_string(station);
    const std::string tn = "Bench" + std::to_string(station);
    const std::string qn = std::to_string(QuestionOf(n)), e = std::to_string(EventOf(n));
    const std::string nonce = std::to_string(1000000 + station) + std::to_string(n) + "4711";
    const std::string s1s = ScoreEventSignature(
        nonce, GetScoreEventKey(), {"Hall", key, "TK", tn, "Senior", "3", "4", qn, e, "O'Brien", "1", "2", "TC", "20", ""});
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
    return "GET /scoreevent?bldgroom=Hall&key=" + key + "&tk=TK&tn=" + tn + "&dn=Senior&rm=3&rd=4&qn=" + qn + "&e=" + e +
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

void ScoreEvents(benchmark::State& state)
{
    const int stations = static_cast<int>(state.range(0));
    const int perStation = std::max(10, 400 / stations);
    const int rounds = 6;   // the first is the warm-up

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

    const std::string bareRequest = "GET /bare HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<double> servletRates, plainRates, roadRates, latenciesUs;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const int first = round * perStation;
            auto runServlet = [&] {
                // Each station signs its events on its own machine: the
                // signed requests are made before the clock starts, so the
                // rate is the server's alone, as the commits' rate is the
                // database's.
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
                            if (!Exchange(port, request))
                                ++failures;
                            lat[s].push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
                        }
                    });
                for (auto& t : threads)
                    t.join();
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                if (round > 0) {
                    servletRates.push_back(stations * perStation / seconds);
                    for (auto& l : lat)
                        latenciesUs.insert(latenciesUs.end(), l.begin(), l.end());
                }
            };
            auto runPlain = [&] {
                const auto t0 = Clock::now();
                for (int s = 0; s < stations; ++s)
                    for (int n = first; n < first + perStation; ++n)
                        plain.Store(100 + s, QuestionOf(n), EventOf(n), "OBrien", "20", kStamp, kDigest);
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
                        road.Store(100 + s, QuestionOf(n), EventOf(n), "OBrien", "20", kStamp, kDigest);
                    }
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                if (round > 0)
                    roadRates.push_back(stations * perStation / seconds);
            };
            // The one that goes first changes from round to round, so a busy
            // disk slows all three alike.
            const std::function<void()> turns[] = {runServlet, runPlain, runRoad};
            for (int k = 0; k < 3; ++k)
                turns[(round + k) % 3]();
        }
    }
    server.stop();
    std::sort(latenciesUs.begin(), latenciesUs.end());
    auto at = [&](double q) {
        return latenciesUs.empty() ? 0.0 : latenciesUs[static_cast<std::size_t>(q * (latenciesUs.size() - 1))];
    };
    const double servletRate = Median(servletRates), plainRate = Median(plainRates), roadRate = Median(roadRates);
    state.counters["events_per_s"] = servletRate;
    state.counters["commits_per_s"] = plainRate;
    state.counters["ratio"] = plainRate > 0 ? servletRate / plainRate : 0;
    state.counters["exchange_commits_per_s"] = roadRate;
    state.counters["ratio_to_exchange"] = roadRate > 0 ? servletRate / roadRate : 0;
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["failures"] = failures.load();
    SetDatabasePath("");
}

} // namespace

BENCHMARK(ScoreEvents)->ArgName("stations")->Arg(1)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The event log and the log go to a folder of the benchmark's own.
    setenv("APPDATA", Folder().c_str(), 1);
    theConfig = new Config();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
