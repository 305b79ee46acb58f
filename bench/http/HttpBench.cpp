// Our HTTP server beside nginx, both on loopback, measured with wrk: a small
// static file and a small servlet (nginx answers the servlet's path with a
// fixed text), at 1 and 50 connections, every connection closed after its
// request.  After a warm-up the two sides take turns, run after run, and
// each figure is the median of the runs, so that a slow moment of the
// machine does not fall on one side only.  Each case is one benchmark whose
// counters carry requests per second and the 50th and 99th latency
// percentiles of both sides; a table with the ratio to nginx follows.
//
// A last case measures our server's 50 clients on 127.0.0.1 alone and
// beside 50 slow readers on 127.0.0.2, each fetching a 20 MB file at
// 10 KB/s, again in turns.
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
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HttpServer.h"
#include "LogFile.h"
#include "RunProgram.h"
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

std::pair<Result, Result> slowReaderResult;

void SlowReaderCase(benchmark::State& state)
{
    Servers& s = TheServers();
    std::pair<Result, Result> r;
    for (auto _ : state) {
        Wrk(s.ourPort, "/small.html", 50, "1");
        r = Alternate([&] { return Wrk(s.ourPort, "/small.html", 50); },
                      [&] {
                          SlowReaders readers(s.ourPort, 50);
                          return Wrk(s.ourPort, "/small.html", 50);
                      });
    }
    Report(state, "alone_", r.first);
    Report(state, "beside_slow_", r.second);
    state.counters["ratio"] = r.first.rps > 0 ? r.second.rps / r.first.rps : 0.0;
    slowReaderResult = r;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
