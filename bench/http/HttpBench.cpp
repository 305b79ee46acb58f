// Our HTTP server beside nginx, both on loopback, measured with wrk: a small
// static file and a small servlet (nginx answers the servlet's path with a
// fixed text), at 1 and 50 connections, every connection closed after its
// request.  After a warm-up the two sides take turns, run after run, and
// each figure is the median of the runs, so that a slow moment of the
// machine does not fall on one side only.  Each case is one benchmark whose
// counters carry requests per second and the 50th and 99th latency
// percentiles of both sides; a table with the ratio to nginx follows.
//
// Two more cases measure our server's 50 clients on 127.0.0.1 alone and
// beside 50 slow readers on 127.0.0.2, each fetching a 20 MB file at
// 10 KB/s, and beside 1,100 idle connections from 18 hosts, again in turns.
//
// The real program takes the same turns: ZVServer started without windows
// in a data folder of its own (log echo on standard output, the tournament
// controller's idle work running), serving the same small file and, as its
// servlet, the heartbeat "/pingmsg" every station sends, each against nginx
// in turns; a second table gives its figures beside the in-process ones.
//
// The ticker tape of a large tournament: the program over the test
// tournament's 4,950 stored games of 60 events with 50 rooms heard (each
// station's heartbeat from an address of its own, naming a stored game)
// answers "/tickertape" to one connection, in turns with nginx serving a
// copy of the very page the program answered.
//
// Each ratio to nginx is printed as the median and the range of the turns;
// the static file at 50 connections and "/tickertape" carry goals (met or
// NOT MET beside the figure; a missed goal leaves the exit status 0).  A
// failed request on either side of a comparison (an answer other than
// 2xx/3xx, a refused connection, a write error or a time-out; beside the
// slow readers and the idle flood only the clients alone count), a program
// that does not start or a ticker tape that does not show the 50 rooms ends
// the run with 1.
//
// Run: make bench (or build-bench/bench/http/http_bench).  WRK_SECONDS
// changes the length of each wrk run (default 3), WRK_RUNS the number of
// runs per side (default 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/init.h>

#include "Database.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RunProgram.h"
#include "ScheduleInfo.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "UrlCodec.h"
#include "../common/BenchSupport.h"
#include "../common/Goals.h"
#include "../common/ServerProgram.h"
#include "../common/TournamentBenchSupport.h"
#include "ZvSocket.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    double rps = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long errors = 0;
    std::vector<double> turns;   // requests per second of each run, in order (medians only)
};

class HelloServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest&, HttpServletResponse& res) override { res.getWriter().print("hello from the servlet\n"); }
    void doGet(HttpServletRequest& req, HttpServletResponse& res) override { doPost(req, res); }
};

double ToMs(double value, const std::string& unit)
{
    if (unit == "us")
        return value / 1000.0;
    if (unit == "s")
        return value * 1000.0;
    if (unit == "m")
        return value * 60000.0;
    return value;
}

Result Wrk(int port, const std::string& path, int connections, const std::string& seconds)
{
    const std::string out = zvtest::RunProgram({"wrk", "-t", connections > 1 ? "2" : "1", "-c",
                                                std::to_string(connections), "-d", seconds + "s", "--latency", "-H",
                                                "Connection: close", "http://127.0.0.1:" + std::to_string(port) + path},
                                               nullptr, true);
    Result r;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        r.rps = std::stod(m[1]);
    if (std::regex_search(out, m, std::regex("\\n\\s+50%\\s+([0-9.]+)(us|ms|s|m)")))
        r.p50Ms = ToMs(std::stod(m[1]), m[2]);
    if (std::regex_search(out, m, std::regex("\\n\\s+99%\\s+([0-9.]+)(us|ms|s|m)")))
        r.p99Ms = ToMs(std::stod(m[1]), m[2]);
    if (std::regex_search(out, m, std::regex("Non-2xx or 3xx responses:\\s+([0-9]+)")))
        r.errors += std::stol(m[1]);
    if (std::regex_search(out, m, std::regex("Socket errors: connect ([0-9]+), read ([0-9]+), write ([0-9]+), timeout ([0-9]+)")))
        r.errors += std::stol(m[1]) + std::stol(m[3]) + std::stol(m[4]);
    if (r.rps == 0)
        std::fprintf(stderr, "wrk said:\n%s\n", out.c_str());
    return r;
}

// One run of WRK_SECONDS (default 3).
Result Wrk(int port, const std::string& path, int connections)
{
    const char* secondsEnv = std::getenv("WRK_SECONDS");
    return Wrk(port, path, connections, secondsEnv && *secondsEnv ? secondsEnv : "3");
}

int FreePort()
{
    int fd = zv::OpenTcpListener("127.0.0.1", 0, 1, nullptr);
    int port = zv::LocalPort(fd);
    close(fd);
    return port;
}

// The two servers, started once for all cases.
struct Servers {
    fs::path dir;
    HttpServer ours;
    HelloServlet hello;
    pid_t nginx = -1;
    int ourPort = 0;
    int nginxPort = 0;

    Servers()
    {
        dir = fs::temp_directory_path() / ("zv-http-bench-" + std::to_string(getpid()));
        fs::create_directories(dir / "web");
        fs::create_directories(dir / "logs");
        std::ofstream(dir / "web" / "small.html") << "<html><body>" << std::string(480, 'x') << "</body></html>\n";
        {
            std::ofstream big(dir / "web" / "big.bin", std::ios::binary);
            const std::string block(1 << 20, 'b');
            for (int i = 0; i < 20; ++i)
                big.write(block.data(), static_cast<std::streamsize>(block.size()));
        }

        setenv("LOGDIR", (dir / "logs").c_str(), 1);
        setLogEcho(false);
        HttpServerTimings t;
        t.startDelayMs = 0;
        ours.setTimings(t);
        ours.setBindAddress("127.0.0.1");
        ours.setDocumentRoot((dir / "web").string());
        ours.registerServlet("/hello", &hello);
        ours.start(0);
        ours.waitUntilListening(5000);
        ourPort = ours.listeningPort();

        nginxPort = FreePort();
        const fs::path conf = dir / "nginx.conf";
        std::ofstream(conf) << "worker_processes 1;\n"
                               "daemon off;\n"
                               "pid " << (dir / "nginx.pid").string() << ";\n"
                               "error_log " << (dir / "logs" / "nginx-error.log").string() << ";\n"
                               "events { worker_connections 1024; }\n"
                               "http {\n"
                               "  access_log off;\n"
                               "  keepalive_timeout 0;\n"
                               "  client_body_temp_path " << (dir / "tmp").string() << ";\n"
                               "  default_type text/html;\n"
                               "  server {\n"
                               "    listen 127.0.0.1:" << nginxPort << ";\n"
                               "    root " << (dir / "web").string() << ";\n"
                               "    location = /hello { return 200 \"hello from the servlet\\n\"; }\n"
                               "    location = /tickertape { try_files /tickertape-copy.html =404; }\n"
                               "  }\n"
                               "}\n";
        nginx = fork();
        if (nginx == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            int fd = zv::ConnectTcp("127.0.0.1", nginxPort, 100);
            if (fd >= 0) {
                close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~Servers()
    {
        if (nginx > 0) {
            kill(nginx, SIGTERM);
            waitpid(nginx, nullptr, 0);
        }
        ours.stop();
        fs::remove_all(dir);
    }
};

Servers& TheServers()
{
    static Servers servers;
    return servers;
}

int Runs()
{
    const char* env = std::getenv("WRK_RUNS");
    const int runs = env && *env ? std::atoi(env) : 5;
    return std::max(1, runs);
}

// The median of each figure over the runs.
Result Median(std::vector<Result> runs)
{
    auto pick = [&runs](double Result::*field) {
        std::vector<double> v;
        for (const Result& r : runs)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Result m;
    m.rps = pick(&Result::rps);
    m.p50Ms = pick(&Result::p50Ms);
    m.p99Ms = pick(&Result::p99Ms);
    for (const Result& r : runs) {
        m.errors += r.errors;
        m.turns.push_back(r.rps);
    }
    return m;
}

// The first side's rate over the second's: the ratio of the two medians,
// and the range of the ratios turn by turn (a run of each side per turn).
struct Ratio {
    double median = 0;
    double min = 0;
    double max = 0;
};

Ratio RatioOf(const Result& ours, const Result& theirs)
{
    std::vector<double> each;
    for (std::size_t i = 0; i < ours.turns.size() && i < theirs.turns.size(); ++i)
        each.push_back(theirs.turns[i] > 0 ? ours.turns[i] / theirs.turns[i] : 0.0);
    Ratio r;
    if (each.empty())
        return r;
    std::sort(each.begin(), each.end());
    r.median = theirs.rps > 0 ? ours.rps / theirs.rps : 0.0;
    r.min = each.front();
    r.max = each.back();
    return r;
}

// Requests that failed (an answer other than 2xx or 3xx, a connection
// refused, a write error or a time-out) on either side of any case: the
// run then ends with a non-zero status, whatever its goals.
long failedRequests = 0;

// Two sides measured in turns after a warm-up of each; the side that goes
// first changes from run to run.
std::pair<Result, Result> Alternate(const std::function<Result()>& first, const std::function<Result()>& second)
{
    std::vector<Result> a, b;
    for (int run = 0; run < Runs(); ++run) {
        if (run % 2 == 0) {
            a.push_back(first());
            b.push_back(second());
        } else {
            b.push_back(second());
            a.push_back(first());
        }
    }
    return {Median(a), Median(b)};
}

// failures: whether a failed request of r fails the run; beside a crowd
// that takes the server's slots on purpose, refused clients are what the
// case measures, counted in its errors counter only.
void Report(benchmark::State& state, const char* prefix, const Result& r, bool failures = true)
{
    const std::string p = prefix;
    state.counters[p + "req_per_s"] = r.rps;
    state.counters[p + "p50_ms"] = r.p50Ms;
    state.counters[p + "p99_ms"] = r.p99Ms;
    state.counters[p + "errors"] = static_cast<double>(r.errors);
    if (failures)
        failedRequests += r.errors;
}

std::map<std::string, std::pair<Result, Result>> results;

void Case(benchmark::State& state, const std::string& path, int connections, const std::string& key)
{
    Servers& s = TheServers();
    std::pair<Result, Result> r;
    for (auto _ : state) {
        Wrk(s.ourPort, path, connections, "1");
        Wrk(s.nginxPort, path, connections, "1");
        r = Alternate([&] { return Wrk(s.ourPort, path, connections); },
                      [&] { return Wrk(s.nginxPort, path, connections); });
    }
    Report(state, "ours_", r.first);
    Report(state, "nginx_", r.second);
    state.counters["ratio"] = r.second.rps > 0 ? r.first.rps / r.second.rps : 0.0;
    results[key] = r;
}

// Clients that fetch the large file from 127.0.0.2 and read a kilobyte
// every tenth of a second through a small receive buffer.
class SlowReaders
{
public:
    SlowReaders(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, port] {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                const int small = 4096;
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                sockaddr_in from{};
                from.sin_family = AF_INET;
                inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(static_cast<uint16_t>(port));
                inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
                if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                    close(fd);
                    return;
                }
                const char request[] = "GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
                send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                char buf[1024];
                while (!stop_) {
                    if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                close(fd);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // all connected and sending
    }
    ~SlowReaders()
    {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// 50 clients of the small file alone and beside a crowd that the second
// side makes for each of its runs (makeCrowd(port) returns it), in turns
// after a warm-up.
template <class MakeCrowd>
std::pair<Result, Result> AloneAndBeside(MakeCrowd makeCrowd)
{
    Servers& s = TheServers();
    Wrk(s.ourPort, "/small.html", 50, "1");
    return Alternate([&] { return Wrk(s.ourPort, "/small.html", 50); },
                     [&] {
                         const auto crowd = makeCrowd(s.ourPort);
                         return Wrk(s.ourPort, "/small.html", 50);
                     });
}

std::pair<Result, Result> slowReaderResult;

void SlowReaderCase(benchmark::State& state)
{
    std::pair<Result, Result> r;
    for (auto _ : state)
        r = AloneAndBeside([](int port) { return std::make_unique<SlowReaders>(port, 50); });
    Report(state, "alone_", r.first);
    Report(state, "beside_slow_", r.second, false);
    state.counters["ratio"] = r.first.rps > 0 ? r.second.rps / r.first.rps : 0.0;
    slowReaderResult = r;
}

// Connections that never send a request, from source addresses 127.0.0.2
// on (round robin), held open while they live: an idle flood of more
// connections than the server has slots.
class IdleFlood
{
public:
    IdleFlood(int port, int count, int sources)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, ("127.0.0." + std::to_string(2 + i % sources)).c_str(), &from.sin_addr);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                fds_.push_back(fd);
            else if (fd >= 0)
                close(fd);
        }
        // The server has dealt with the flood (accepted it, closed what is
        // over the per-address cap) once a client is answered again.
        for (int attempt = 0; attempt < 100 && !Answered(port); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~IdleFlood()
    {
        for (int fd : fds_)
            close(fd);
    }
    std::size_t Connected() const { return fds_.size(); }

private:
    static bool Answered(int port)
    {
        const int fd = zv::ConnectTcp("127.0.0.1", port, 1000);
        if (fd < 0)
            return false;
        const char request[] = "GET /small.html HTTP/1.0\r\n\r\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        char buf[16];
        const bool answered = poll(&p, 1, 1000) > 0 && recv(fd, buf, sizeof buf, 0) > 0;
        close(fd);
        return answered;
    }

    std::vector<int> fds_;
};

std::pair<Result, Result> idleFloodResult;
std::size_t idleFloodConnected = 0;

// 50 clients alone and beside 1,100 idle connections from 18 hosts, in
// turns (the hostile-client tests check that the clients are answered at
// all; this is how much slower).
void IdleFloodCase(benchmark::State& state)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::pair<Result, Result> r;
    for (auto _ : state)
        r = AloneAndBeside([](int port) {
            auto flood = std::make_unique<IdleFlood>(port, 1100, 18);
            idleFloodConnected = flood->Connected();
            return flood;
        });
    Report(state, "alone_", r.first);
    Report(state, "beside_idle_", r.second, false);
    state.counters["ratio"] = r.first.rps > 0 ? r.second.rps / r.first.rps : 0.0;
    idleFloodResult = r;
}

void PrintIdleFloodLine()
{
    const Result& alone = idleFloodResult.first;
    const Result& beside = idleFloodResult.second;
    if (alone.turns.empty())
        return;
    std::printf("\n50 clients alone %.0f req/s (p99 %.3f ms); beside %zu idle connections from 18 hosts %.0f req/s "
                "(p99 %.3f ms); ratio %.2f\n",
                alone.rps, alone.p99Ms, idleFloodConnected, beside.rps, beside.p99Ms,
                alone.rps > 0 ? beside.rps / alone.rps : 0.0);
}

// The real program, started once for its cases, serving the benchmark's
// documents from a working folder whose other runtime folders are the
// build's.
struct Program {
    fs::path work;
    std::unique_ptr<bench_support::ServerProgram> server;

    Program()
    {
        Servers& s = TheServers();
        const char* runtime = std::getenv("ZV_RUNTIME_DIR");
        if (!runtime)
            return;
        work = s.dir / "program";
        fs::create_directories(work);
        for (const char* folder : {"data", "templates", "sounds", "images"})
            fs::create_directory_symlink(fs::path(runtime) / folder, work / folder);
        fs::create_directory_symlink(s.dir / "web", work / "web");
        server = std::make_unique<bench_support::ServerProgram>(std::string(runtime) + "/ZVServer", work.string(),
                                                                (s.dir / "program-data").string());
        if (!server->WaitReady("HTTP server")) {
            std::fprintf(stderr, "ZVServer did not start:\n%s\n", server->StartOfOutput().c_str());
            server.reset();
        }
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

// The station's heartbeat, the cheapest of the program's own servlets.
const char* const kHeartbeat = "/pingmsg?bldgroom=Hall&key=BENCH1&tk=TK&tn=Bench&dn=Senior&rm=3&rd=4&qn=1&zvv=1&jp=0";

std::map<std::string, std::pair<Result, Result>> programResults;
bool programStartFailed = false;

void ProgramCase(benchmark::State& state, const std::string& nginxPath, const std::string& programPath,
                 int connections, const std::string& key)
{
    Servers& s = TheServers();
    Program& p = TheProgram();
    if (!p.server) {
        programStartFailed = true;
        state.SkipWithError("ZVServer did not start");
        return;
    }
    const int port = p.server->Port();
    std::pair<Result, Result> r;
    for (auto _ : state) {
        Wrk(port, programPath, connections, "1");
        Wrk(s.nginxPort, nginxPath, connections, "1");
        r = Alternate([&] { return Wrk(port, programPath, connections); },
                      [&] { return Wrk(s.nginxPort, nginxPath, connections); });
    }
    Report(state, "program_", r.first);
    Report(state, "nginx_", r.second);
    state.counters["ratio"] = r.second.rps > 0 ? r.first.rps / r.second.rps : 0.0;
    programResults[key] = r;
}

void RegisterProgramCases()
{
    for (const char* what : {"static", "servlet"}) {
        const bool file = std::string(what) == "static";
        const std::string nginxPath = file ? "/small.html" : "/hello";
        const std::string programPath = file ? "/small.html" : kHeartbeat;
        for (int c : {1, 50}) {
            const std::string key = std::string(what) + "/" + std::to_string(c);
            benchmark::RegisterBenchmark(("program " + key).c_str(), [=](benchmark::State& st) {
                ProgramCase(st, nginxPath, programPath, c, key);
            })->Iterations(1)->Unit(benchmark::kMillisecond);
        }
    }
}

// ---- the ticker tape of a large tournament --------------------------------

constexpr int kRoomsHeard = 50;
const std::string kAuditDone = "Auditing Quizzes Done";

// The new part of a growing file since the last look (the log of a program
// that keeps writing): a text is found once it has been written, without
// reading the whole file again.
class FileTail
{
public:
    explicit FileTail(std::string path) : path_(std::move(path)) {}

    bool Holds(const std::string& text)
    {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(offset_);
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += static_cast<std::streamoff>(added.size());
        carry_ += added;
        if (carry_.find(text) != std::string::npos)
            return true;
        if (carry_.size() > text.size())
            carry_.erase(0, carry_.size() - text.size());
        return false;
    }

private:
    std::string path_;
    std::streamoff offset_ = 0;
    std::string carry_;
};

// The real program over the test tournament (100 teams, every pair once:
// 4,950 games, each a finished quiz of 60 events), stored with the
// benchmarks' own builder into the program's tournament file, after its
// start-up audit pass.  Then 50 stations, each from an address of its own,
// send their heartbeat naming one stored game (games spread over the whole
// tournament): 50 rooms heard.  The page the program then answers on
// "/tickertape" is copied into nginx's folder, so that nginx serves the
// very bytes.  Stopped at the end of its case.
struct TickerProgram {
    std::string folder;
    std::unique_ptr<bench_support::ServerProgram> server;
    std::string page;       // the body of the program's answer
    int games = 0;
    int rows = 0;           // rows of the page with a team's score
    std::string problem;    // why there is no program, or no page to compare

    TickerProgram()
    {
        const char* runtime = std::getenv("ZV_RUNTIME_DIR");
        if (!runtime) {
            problem = "ZV_RUNTIME_DIR is not set";
            return;
        }
        folder = bench_support::OpenBenchFolder("/tmp/zv-http-bench-ticker-XXXXXX");
        const std::string programData = folder + "/program";
        const std::string dataFolder = programData + "/Kestavar/Zorvane";
        fs::create_directories(dataFolder);
        const std::string file = dataFolder + "/ZVServer2.sdb";
        std::error_code error;
        if (!fs::copy_file(std::string(runtime) + "/data/ZorvaneBlank3.sdb", file, error)) {
            problem = "no blank tournament file in " + std::string(runtime) + "/data";
            return;
        }
        const std::vector<std::array<std::string, 4>> heard = StoreTournament(file);
        if (static_cast<int>(heard.size()) < kRoomsHeard) {
            problem = "the test tournament was not stored";
            return;
        }

        // A working folder of its own: the build's runtime folders, and a
        // web folder (for the ticker's template and the page the idle work
        // writes) that is not the build's.
        const fs::path work = folder + "/work";
        fs::create_directories(work / "web");
        for (const char* name : {"data", "templates", "sounds", "images"})
            fs::create_directory_symlink(fs::path(runtime) / name, work / name);
        fs::create_directory_symlink(fs::path(runtime) / "web" / "templates", work / "web" / "templates");
        server = std::make_unique<bench_support::ServerProgram>(std::string(runtime) + "/ZVServer", work.string(),
                                                                programData);
        // The start-up pass replays every game; the log says when it is done.
        FileTail log(programData + "/ZVServer.1");
        bool audited = false;
        if (server->WaitReady("HTTP server")) {
            for (int attempt = 0; attempt < 3000 && !(audited = log.Holds(kAuditDone)); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!audited) {
            problem = "ZVServer did not start or did not finish its audit pass:\n" +
                      server->StartOfOutput().substr(0, 4000);
            server.reset();
            return;
        }

        for (int r = 0; r < kRoomsHeard; ++r) {
            const std::array<std::string, 4>& game = heard[static_cast<std::size_t>(r)];
            const std::string source = "127.0.1." + std::to_string(r + 1);
            const std::string path = "/pingmsg?bldgroom=Hall" + std::to_string(r) + "&key=BENCHROOM" +
                                     std::to_string(r) + "&tk=TK&tn=" + UrlEncode(game[0]) + "&dn=" +
                                     UrlEncode(game[1]) + "&rm=" + UrlEncode(game[2]) + "&rd=" +
                                     UrlEncode(game[3]) + "&qn=20&zvv=1&jp=0";
            if (!Ok(GetFrom(server->Port(), source.c_str(), path))) {
                problem = "a station's heartbeat was refused";
                return;
            }
        }
        const std::string answer = GetFrom(server->Port(), "127.0.0.1", "/tickertape");
        page = httptest::Body(answer);
        rows = static_cast<int>(Count(page, "<tr>"));
        // Each row names its game's two teams, each followed by its score.
        if (!Ok(answer) || rows != kRoomsHeard || Count(page, "<td>Team ") != 2 * static_cast<std::size_t>(kRoomsHeard)) {
            problem = "the program's ticker tape does not show the 50 rooms with their scores:\n" + answer;
            return;
        }
        std::ofstream(TheServers().dir / "web" / "tickertape-copy.html", std::ios::binary) << page;
    }

    ~TickerProgram()
    {
        server.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    static bool Ok(const std::string& answer) { return answer.rfind("HTTP/1.1 200", 0) == 0; }

    static std::size_t Count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    // One GET from a loopback source address; the whole answer.
    static std::string GetFrom(int port, const char* source, const std::string& path)
    {
        const int fd = httptest::ConnectFrom(port, source);
        if (fd < 0)
            return std::string();
        httptest::SendAll(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        std::string answer = httptest::ReadAll(fd, 30000);
        close(fd);
        return answer;
    }

    // The test tournament generated and stored into file (schedule and
    // games); the four names of every 99th game, 50 in all.
    std::vector<std::array<std::string, 4>> StoreTournament(const std::string& file)
    {
        TDRRInfo::CreateMutex();
        ScheduleInfo::CreateMutex();
        CreateDatabaseMutex();
        fs::create_directories(toNarrow(GetDataFolder()));
        SetDatabasePath(wxString::FromUTF8(file.c_str()));
        bench_support::NoUploads uploads;
        theTournamentModel = new TournamentModel(uploads);
        std::vector<std::array<std::string, 4>> heard;
        {
            TournamentController tournament;
            tournament.GenerateTestTournament();
            tournament.LoadSchedules(GetDataFolder() + "namesched.src");
            int events = 0;
            games = bench_support::StoreTestGames(file, events);
            for (int i = 0; i < games && static_cast<int>(heard.size()) < kRoomsHeard; i += 99) {
                const ScheduleInfo::Fields f = ScheduleInfo::At(i)->Snapshot();
                heard.push_back({toNarrow(f.tournament), toNarrow(f.division), toNarrow(f.room), toNarrow(f.round)});
            }
        }
        delete theTournamentModel;
        theTournamentModel = nullptr;
        TDRRInfo::Clear();
        ScheduleInfo::Clear();
        return heard;
    }
};

std::pair<Result, Result> tickerResult;
std::string tickerProblem;
int tickerGames = 0;

// "/tickertape" on the program against nginx serving the same bytes, one
// connection, in turns after a warm-up of each.
void TickerCase(benchmark::State& state)
{
    Servers& s = TheServers();
    TickerProgram p;
    if (!p.server || !p.problem.empty()) {
        tickerProblem = p.problem;
        state.SkipWithError(p.problem.c_str());
        return;
    }
    tickerGames = p.games;
    const int port = p.server->Port();
    std::pair<Result, Result> r;
    for (auto _ : state) {
        Wrk(port, "/tickertape", 1, "1");
        Wrk(s.nginxPort, "/tickertape", 1, "1");
        r = Alternate([&] { return Wrk(port, "/tickertape", 1); },
                      [&] { return Wrk(s.nginxPort, "/tickertape", 1); });
    }
    Report(state, "program_", r.first);
    Report(state, "nginx_", r.second);
    state.counters["ratio"] = r.second.rps > 0 ? r.first.rps / r.second.rps : 0.0;
    state.counters["page_bytes"] = static_cast<double>(p.page.size());
    state.counters["rows"] = p.rows;
    tickerResult = r;
}

void PrintProgramTable()
{
    std::printf("\nthe ZVServer program (servlet: its heartbeat \"/pingmsg\") against nginx in turns, beside the "
                "in-process server; ratio: median [range of the turns]\n");
    std::printf("%-10s %-4s %12s %9s %9s %12s %19s %12s\n", "what", "conc", "program r/s", "p50 ms", "p99 ms",
                "nginx req/s", "ratio", "in-process");
    auto line = [](const char* what, int c, const std::pair<Result, Result>& program, const char* inProcessText) {
        const Result& o = program.first;
        const Result& n = program.second;
        const Ratio ratio = RatioOf(o, n);
        char range[40];
        std::snprintf(range, sizeof range, "%.2f [%.2f-%.2f]", ratio.median, ratio.min, ratio.max);
        std::printf("%-10s %-4d %12.0f %9.3f %9.3f %12.0f %19s %12s\n", what, c, o.rps, o.p50Ms, o.p99Ms, n.rps,
                    range, inProcessText);
    };
    for (const char* what : {"static", "servlet"}) {
        for (int c : {1, 50}) {
            const std::string k = std::string(what) + "/" + std::to_string(c);
            if (!programResults.count(k))
                continue;
            const Result& inProcess = results[k].first;
            const Result& inProcessNginx = results[k].second;
            char inProcessText[16] = "-";
            if (inProcessNginx.rps > 0)
                std::snprintf(inProcessText, sizeof inProcessText, "%.2f", inProcess.rps / inProcessNginx.rps);
            line(what, c, programResults[k], inProcessText);
        }
    }
    if (!tickerResult.first.turns.empty())
        line("tickertape", 1, tickerResult, "-");
    if (!tickerProblem.empty())
        std::printf("tickertape: no figure: %s\n", tickerProblem.c_str());
    else if (!tickerResult.first.turns.empty())
        std::printf("(tickertape: %d games stored, %d rooms heard; nginx serves a copy of the program's page)\n",
                    tickerGames, kRoomsHeard);
}

// The goals beside their figures: the program against nginx serving the
// same bytes.
void RecordGoals()
{
    using bench_support::AtLeast;
    using bench_support::GoalBoard;
    auto record = [](const std::string& what, const std::pair<Result, Result>* r, bench_support::Goal goal) {
        const bool measured = r && r->first.rps > 0 && r->second.rps > 0;
        const Ratio ratio = measured ? RatioOf(r->first, r->second) : Ratio{};
        char range[48];
        std::snprintf(range, sizeof range, " [%.2f-%.2f]", ratio.min, ratio.max);
        GoalBoard::Record(what + (measured ? range : ""), ratio.median, "", goal, measured);
    };
    const auto find = [](const std::string& key) {
        auto it = programResults.find(key);
        return it == programResults.end() ? nullptr : &it->second;
    };
    if (programResults.count("static/50") || programStartFailed)
        record("static file, ZVServer / nginx, c50", find("static/50"), AtLeast(0.75));
    if (!tickerResult.first.turns.empty() || !tickerProblem.empty())
        record("/tickertape (50 rooms, 4,950 games), ZVServer / nginx, c1",
               tickerResult.first.turns.empty() ? nullptr : &tickerResult, AtLeast(0.5));
}

void PrintTable()
{
    std::printf("\n%-8s %-4s %12s %9s %9s %12s %9s %9s %7s\n", "what", "conc", "ours req/s", "p50 ms", "p99 ms",
                "nginx req/s", "p50 ms", "p99 ms", "ratio");
    for (const char* what : {"static", "servlet"}) {
        for (int c : {1, 50}) {
            const std::string k = std::string(what) + "/" + std::to_string(c);
            if (!results.count(k))
                continue;
            const Result& o = results[k].first;
            const Result& n = results[k].second;
            std::printf("%-8s %-4d %12.0f %9.3f %9.3f %12.0f %9.3f %9.3f %7.2f\n", what, c, o.rps, o.p50Ms, o.p99Ms,
                        n.rps, n.p50Ms, n.p99Ms, n.rps > 0 ? o.rps / n.rps : 0.0);
        }
    }
    const Result& alone = slowReaderResult.first;
    const Result& beside = slowReaderResult.second;
    if (alone.turns.empty())
        return;
    std::printf("\n50 clients alone %.0f req/s (p99 %.3f ms); beside 50 slow readers %.0f req/s (p99 %.3f ms); "
                "ratio %.2f\n",
                alone.rps, alone.p99Ms, beside.rps, beside.p99Ms, alone.rps > 0 ? beside.rps / alone.rps : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    for (const char* what : {"static", "servlet"}) {
        const std::string path = std::string(what) == "static" ? "/small.html" : "/hello";
        for (int c : {1, 50}) {
            const std::string key = std::string(what) + "/" + std::to_string(c);
            benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& st) { Case(st, path, c, key); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("static/50 beside 50 slow readers", SlowReaderCase)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("static/50 beside 1,100 idle connections", IdleFloodCase)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    RegisterProgramCases();
    benchmark::RegisterBenchmark("program tickertape/1", TickerCase)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    PrintIdleFloodLine();
    PrintProgramTable();
    RecordGoals();
    bench_support::GoalBoard::Print();
    benchmark::Shutdown();
    if (failedRequests > 0 || programStartFailed || !tickerProblem.empty()) {
        std::fprintf(stderr, "\n%ld requests failed%s%s\n", failedRequests,
                     programStartFailed ? "; ZVServer did not start" : "",
                     tickerProblem.empty() ? "" : "; the ticker tape could not be set up");
        return 1;
    }
    return 0;
}
