// Our HTTP server beside nginx, both on loopback, measured with wrk: a small
// static file and a small servlet (nginx answers the servlet's path with a
// fixed text), at 1 and 50 connections, every connection closed after its
// request.  Each case is one benchmark whose counters carry requests per
// second and the 50th and 99th latency percentiles; a table with the ratio
// to nginx follows.
//
// Run: make bench (or build-bench/bench/http/http_bench).  WRK_SECONDS
// changes the length of each wrk run (default 5).
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

Result Wrk(int port, const std::string& path, int connections)
{
    const char* secondsEnv = std::getenv("WRK_SECONDS");
    const std::string seconds = secondsEnv && *secondsEnv ? secondsEnv : "5";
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

std::map<std::string, Result> results;

void Case(benchmark::State& state, bool ourServer, const std::string& path, int connections, const std::string& key)
{
    Servers& s = TheServers();
    Result r;
    for (auto _ : state)
        r = Wrk(ourServer ? s.ourPort : s.nginxPort, path, connections);
    state.counters["req_per_s"] = r.rps;
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["errors"] = static_cast<double>(r.errors);
    results[key] = r;
}

void PrintTable()
{
    std::printf("\n%-8s %-4s %12s %9s %9s %12s %9s %9s %7s\n", "what", "conc", "ours req/s", "p50 ms", "p99 ms",
                "nginx req/s", "p50 ms", "p99 ms", "ratio");
    for (const char* what : {"static", "servlet"}) {
        for (int c : {1, 50}) {
            const std::string k = std::string(what) + "/" + std::to_string(c);
            const Result& o = results["ours/" + k];
            const Result& n = results["nginx/" + k];
            std::printf("%-8s %-4d %12.0f %9.3f %9.3f %12.0f %9.3f %9.3f %7.2f\n", what, c, o.rps, o.p50Ms, o.p99Ms,
                        n.rps, n.p50Ms, n.p99Ms, n.rps > 0 ? o.rps / n.rps : 0.0);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* what : {"static", "servlet"}) {
        const std::string path = std::string(what) == "static" ? "/small.html" : "/hello";
        for (int c : {1, 50}) {
            for (bool ours : {true, false}) {
                const std::string key = std::string(ours ? "ours/" : "nginx/") + what + "/" + std::to_string(c);
                benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& st) { Case(st, ours, path, c, key); })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
