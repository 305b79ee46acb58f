// The tournament servlets on our HTTP server (in this process, loopback)
// against a flood of heartbeats under new room keys.
//
// Flood: a stranger on 127.0.0.2 first sends 20,000 unsigned "/pingmsg"
// heartbeats, each under a new key, one connection at a time.  Then normal
// clients (16 stations on 127.0.0.1, each sending its own heartbeat over and
// over, a connection per request) run alone and beside the stranger, who
// keeps sending new keys, in turns; each figure is the median of the turns.
// Counters: normal_alone_rps, normal_flood_rps, ratio (flood over alone),
// flood_keys (new keys sent in all), flood_rps (the first 20,000).
//
// Ticker: 1,000 rooms heard within the hour, 100 of them with a stored game
// of 24 events, beside the flood's rooms.  "/tickertape" is asked once cold
// (every game replayed), then every 150 ms for 30 requests: a game is
// replayed at most once a second and after that only when its rows changed.
// Counters: ticker_cold_ms, ticker_p50_ms, ticker_min_ms, ticker_max_ms.
//
// Run: make bench (or build-bench/bench/http/http_rooms_bench).  FLOOD_TURNS
// changes the number of turns per side (default 5), FLOOD_SECONDS their
// length (default 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "AppValues.h"
#include "Database.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "RoomInfo.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentServlets.h"
#include "ZvClock.h"
#include "../common/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// One GET from a loopback source address; true on a 200.
bool GetFrom(int port, const char* source, const std::string& path, std::string* body = nullptr)
{
    const int fd = httptest::ConnectFrom(port, source);
    if (fd < 0)
        return false;
    httptest::SendAll(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = httptest::ReadAll(fd, 30000);
    close(fd);
    if (body)
        *body = answer;
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

std::string Heartbeat(const std::string& key, const std::string& room)
{
    return "/pingmsg?bldgroom=" + room + "&key=" + key + "&tk=TK&tn=Spring&dn=Senior&rm=" + room +
           "&rd=1&qn=3&zvv=9&ts=1772528707&jp=0";
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The stranger: new keys from 127.0.0.2 until told to stop.
class Flood
{
public:
    Flood(int port, std::atomic<int>& next) : port_(port), next_(next)
    {
        thread_ = std::thread([this] {
            while (!stop_)
                GetFrom(port_, "127.0.0.2", Heartbeat("fake" + std::to_string(next_++), "Fake"));
        });
    }
    ~Flood()
    {
        stop_ = true;
        thread_.join();
    }

private:
    int port_;
    std::atomic<int>& next_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Requests per second of 16 stations on 127.0.0.1 over seconds.
double NormalRate(int port, int seconds)
{
    std::atomic<long> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> stations;
    for (int s = 0; s < 16; ++s)
        stations.emplace_back([&, s] {
            const std::string path = Heartbeat("station" + std::to_string(s), "Hall" + std::to_string(s));
            while (!stop)
                if (GetFrom(port, "127.0.0.1", path))
                    ++answered;
        });
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : stations)
        t.join();
    return static_cast<double>(answered.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup {
    std::unique_ptr<TournamentController> controller;
    std::vector<std::unique_ptr<HttpServlet>> servlets;
    HttpServer server;
    int port = 0;
};

Setup& TheSetup()
{
    static Setup* s = [] {
        auto* setup = new Setup;
        const std::string folder = bench_support::OpenBenchFolder("/tmp/zv-roomflood-XXXXXX");
        const std::string db = folder + "/rooms.sdb";
        std::filesystem::copy_file(DatabaseTemplatePath, db);
        {
            // 100 stored games of 24 events, each played in one of the rooms.
            sqlite3* handle = nullptr;
            sqlite3_open(db.c_str(), &handle);
            std::string sql = "begin;";
            for (int g = 0; g < 100; ++g) {
                const std::string tdrri = std::to_string(10 + g), room = "Room" + std::to_string(g);
                sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values "
                       "('Spring','Senior','" + room + "','1'," + tdrri + ",'N','k" + tdrri + "');";
                for (int t = 0; t < 3; ++t)
                    sql += "insert into quiz values(" + tdrri + ",1," + std::to_string(t) + ",'Team " +
                           std::to_string(t) + "'," + std::to_string(t) + ",0,'TN','','','2026-03-03-09.05.07.000000','');";
                for (int e = 0; e < 21; ++e)
                    sql += "insert into quiz values(" + tdrri + "," + std::to_string(2 + e) + ",0,'Q'," +
                           std::to_string(e % 3) + ",0,'TC','20','','2026-03-03-09.05.07.000000','');";
            }
            bench_support::Exec(handle, sql + "commit;");
            sqlite3_close(handle);
        }
        networkOff.store(0);
        CreateDatabaseMutex();
        SetDatabasePath(wxString::FromUTF8(db.c_str()));
        RoomInfo::CreateMutex();
        RoomInfo::Clear();
        TDRRInfo::CreateMutex();
        TDRRInfo::Clear();
        theModel = GenericModel::CreateReplayModel().release();
        setup->controller = std::make_unique<TournamentController>();
        theTournamentController = setup->controller.get();
        for (const ServletRegistration& r : TournamentServletTable()) {
            setup->servlets.emplace_back(r.make());
            setup->server.registerServlet(r.path, setup->servlets.back().get());
        }
        HttpServerTimings t;
        t.startDelayMs = 0;
        t.passTimeoutMs = 100;
        setup->server.setTimings(t);
        setup->server.setBindAddress("127.0.0.1");
        setup->server.start(0);
        setup->server.waitUntilListening(5000);
        setup->port = setup->server.listeningPort();
        return setup;
    }();
    return *s;
}

std::atomic<int> nextFakeKey{0};

void FakeRoomFlood(benchmark::State& state)
{
    Setup& s = TheSetup();
    const int turns = EnvInt("FLOOD_TURNS", 5);
    const int seconds = EnvInt("FLOOD_SECONDS", 3);
    std::vector<double> alone, beside;
    double floodRate = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        while (nextFakeKey.load() < 20000)
            GetFrom(s.port, "127.0.0.2", Heartbeat("fake" + std::to_string(nextFakeKey++), "Fake"));
        floodRate = 20000 / std::chrono::duration<double>(Clock::now() - start).count();
        NormalRate(s.port, 1);   // warm-up
        for (int turn = 0; turn < turns; ++turn) {
            // The side that goes first changes from turn to turn.
            auto withFlood = [&] {
                Flood flood(s.port, nextFakeKey);
                beside.push_back(NormalRate(s.port, seconds));
            };
            auto withoutFlood = [&] { alone.push_back(NormalRate(s.port, seconds)); };
            if (turn % 2) {
                withFlood();
                withoutFlood();
            } else {
                withoutFlood();
                withFlood();
            }
        }
    }
    const double a = Median(alone), b = Median(beside);
    state.counters["normal_alone_rps"] = a;
    state.counters["normal_flood_rps"] = b;
    state.counters["ratio"] = a > 0 ? b / a : 0;
    state.counters["ratio_min"] = a > 0 ? *std::min_element(beside.begin(), beside.end()) / a : 0;
    state.counters["ratio_max"] = a > 0 ? *std::max_element(beside.begin(), beside.end()) / a : 0;
    state.counters["flood_keys"] = nextFakeKey.load();
    state.counters["flood_rps"] = floodRate;
    state.counters["stranger_records"] = static_cast<double>(RoomInfo::UnsignedCount("127.0.0.2"));
}

void TickerWithThousandRooms(benchmark::State& state)
{
    Setup& s = TheSetup();
    const int64_t now = zv::NowSeconds();
    for (int r = 0; r < 1000; ++r) {
        auto* room = new RoomInfo("room" + std::to_string(r), "Hall " + std::to_string(r), "Spring", "Senior",
                                  "Room" + std::to_string(r), "1", "10.1.0.1");
        RoomInfo::Add(room);
        room->SetLastContact(now - r);
    }
    double cold = 0;
    std::vector<double> warm;
    size_t rows = 0;
    for (auto _ : state) {
        auto timed = [&] {
            std::string page;
            const auto start = Clock::now();
            GetFrom(s.port, "127.0.0.1", "/tickertape", &page);
            rows = static_cast<size_t>(std::count(page.begin(), page.end(), '\n'));
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        cold = timed();
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            warm.push_back(timed());
        }
    }
    state.counters["ticker_cold_ms"] = cold;
    state.counters["ticker_p50_ms"] = Median(warm);
    state.counters["ticker_min_ms"] = *std::min_element(warm.begin(), warm.end());
    state.counters["ticker_max_ms"] = *std::max_element(warm.begin(), warm.end());
    state.counters["ticker_lines"] = static_cast<double>(rows);
    state.counters["rooms_heard"] = static_cast<double>(RoomInfo::HeardSince(now - 3600).size());
}

} // namespace

BENCHMARK(FakeRoomFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TickerWithThousandRooms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
