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
// Run: make bench (or build-bench/bench/http/http_bench).  WRK_SECONDS
// changes the length of each wrk run (default 3), WRK_RUNS the number of
// runs per side (default 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

#include "HttpServer.h"
#include "LogFile.h"
#include "RunProgram.h"
#include "../common/ServerProgram.h"
#include "ZvSocket.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    double rps = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long errors = 0;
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
    for (const Result& r : runs)
        m.errors += r.errors;
    return m;
}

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

void Report(benchmark::State& state, const char* prefix, const Result& r)
{
    const std::string p = prefix;
    state.counters[p + "req_per_s"] = r.rps;
    state.counters[p + "p50_ms"] = r.p50Ms;
    state.counters[p + "p99_ms"] = r.p99Ms;
    state.counters[p + "errors"] = static_cast<double>(r.errors);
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
    Report(state, "beside_slow_", r.second);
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
    Report(state, "beside_idle_", r.second);
    state.counters["ratio"] = r.first.rps > 0 ? r.second.rps / r.first.rps : 0.0;
    idleFloodResult = r;
}

void PrintIdleFloodLine()
{
    const Result& alone = idleFloodResult.first;
    const Result& beside = idleFloodResult.second;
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

void ProgramCase(benchmark::State& state, const std::string& nginxPath, const std::string& programPath,
                 int connections, const std::string& key)
{
    Servers& s = TheServers();
    Program& p = TheProgram();
    if (!p.server) {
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

void PrintProgramTable()
{
    std::printf("\nthe ZVServer program (servlet: its heartbeat \"/pingmsg\") against nginx in turns, beside the "
                "in-process server\n");
    std::printf("%-8s %-4s %12s %9s %9s %12s %7s %12s\n", "what", "conc", "program r/s", "p50 ms", "p99 ms",
                "nginx req/s", "ratio", "in-process");
    for (const char* what : {"static", "servlet"}) {
        for (int c : {1, 50}) {
            const std::string k = std::string(what) + "/" + std::to_string(c);
            const Result& o = programResults[k].first;
            const Result& n = programResults[k].second;
            const Result& inProcess = results[k].first;
            const Result& inProcessNginx = results[k].second;
            std::printf("%-8s %-4d %12.0f %9.3f %9.3f %12.0f %7.2f %12.2f\n", what, c, o.rps, o.p50Ms, o.p99Ms,
                        n.rps, n.rps > 0 ? o.rps / n.rps : 0.0,
                        inProcessNginx.rps > 0 ? inProcess.rps / inProcessNginx.rps : 0.0);
        }
    }
}

void PrintTable()
{
    std::printf("\n%-8s %-4s %12s %9s %9s %12s %9s %9s %7s\n", "what", "conc", "ours req/s", "p50 ms", "p99 ms",
                "nginx req/s", "p50 ms", "p99 ms", "ratio");
    for (const char* what : {"static", "servlet"}) {
        for (int c : {1, 50}) {
            const std::string k = std::string(what) + "/" + std::to_string(c);
            const Result& o = results[k].first;
            const Result& n = results[k].second;
            std::printf("%-8s %-4d %12.0f %9.3f %9.3f %12.0f %9.3f %9.3f %7.2f\n", what, c, o.rps, o.p50Ms, o.p99Ms,
                        n.rps, n.p50Ms, n.p99Ms, n.rps > 0 ? o.rps / n.rps : 0.0);
        }
    }
    const Result& alone = slowReaderResult.first;
    const Result& beside = slowReaderResult.second;
    std::printf("\n50 clients alone %.0f req/s (p99 %.3f ms); beside 50 slow readers %.0f req/s (p99 %.3f ms); "
                "ratio %.2f\n",
                alone.rps, alone.p99Ms, beside.rps, beside.p99Ms, alone.rps > 0 ? beside.rps / alone.rps : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    PrintIdleFloodLine();
    PrintProgramTable();
    benchmark::Shutdown();
    return 0;
}
