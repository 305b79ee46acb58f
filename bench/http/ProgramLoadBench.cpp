// The real ZVServer program (without windows, so with the network on), two
// of them side by side in the same run: one over a burdened tournament, its
// peer over the same tournament without the burden.  The two take turns
// request by request, so a slow moment of the machine falls on both.
//
// Log bytes per ordinary event: 30 stored games and a station's game; the
// burdened file also holds 3,000 rows that no replay can use, 100 in each of
// the 30 games (50 outside the score table's limits, 50 with event codes no
// rule knows).  Once the first audit pass is done, the station sends signed
// score events to its own game; after each one the test waits for the
// audit passes it starts (the log's "In Idle: Auditing Quizzes Done", and
// no pass begun a moment later).  Counters: odd_/plain_bytes_per_event (the
// log's growth over the events divided by their number),
// odd_/plain_output_per_event (the same on standard output),
// odd_/plain_passes_per_event, odd_/plain_start_log_bytes (the log when the
// first pass was done), and extra_bytes_per_event (odd minus plain; goal:
// at most 1,024).
//
// The coordinator's room table: four buildings list 25 rooms each, and
// each of the 100 rooms has its station, each on an address of its own
// (127.0.1.x).  The flooded program also hears 250 addresses (127.1.x.y)
// each send a heartbeat naming each of the 100 listed rooms under a new
// key.  Then a logged-in official's "/bldg_handler?bldg=All" is timed on
// both, in turns.  Counters: flood_ms/plain_ms (medians), ratio (flood
// over plain; goal: at most 2), flood_/plain_rows and _bytes of the page,
// flood_/plain_us_per_row (the median time over the rows), flood_pings
// (answered 200).
//
// Run: make bench (or build-bench/bench/http/http_program_load_bench).
// LOAD_EVENTS changes the events per program (default and most 19),
// PAGE_TURNS the page requests per program (default 30).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "HttpTestClient.h"
#include "ScoreEventSigning.h"
#include "UrlCodec.h"
#include "../common/BenchSupport.h"
#include "../common/Goals.h"
#include "../common/ServerProgram.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kEventKey = "qwertyui01234567890123asdfghjklzxcvbnmpoiuy";
const char* const kLoginSecret = "Xylophone77";
const std::string kPassDone = "In Idle: Auditing Quizzes Done";

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// One request (its whole text) from a loopback source address; the whole
// answer, "" when the connection failed.
std::string Exchange(int port, const char* source, const std::string& request)
{
    const int fd = httptest::ConnectFrom(port, source);
    if (fd < 0)
        return std::string();
    httptest::SendAll(fd, request);
    std::string answer = httptest::ReadAll(fd, 60000);
    ::close(fd);
    return answer;
}

std::string Get(int port, const char* source, const std::string& path, const std::string& cookie = std::string())
{
    return Exchange(port, source,
                    "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                        (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") + "\r\n");
}

bool Ok(const std::string& answer)
{
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

// A tournament file made from the blank template, then sql.
bool MakeTournamentFile(const std::string& dataFolder, const std::string& sql)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const std::string folder = dataFolder + "/Kestavar/Zorvane";
    fs::create_directories(folder);
    const std::string file = folder + "/ZVServer2.sdb";
    std::error_code error;
    if (!runtime || !fs::copy_file(std::string(runtime) + "/data/ZorvaneBlank3.sdb", file, error))
        return false;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    bench_support::Exec(db, "begin;" + sql + "commit;");
    sqlite3_close(db);
    return true;
}

// The program in a fresh data folder over a tournament file of sql; its log
// is that folder's "ZVServer.1".
struct Program {
    std::string dataFolder;
    std::unique_ptr<bench_support::ServerProgram> server;

    Program(const std::string& name, const std::string& sql)
    {
        std::string pattern = "/tmp/zv-" + name + "-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        const char* runtime = std::getenv("ZV_RUNTIME_DIR");
        if (!made)
            return;
        dataFolder = made;
        if (!runtime || !MakeTournamentFile(dataFolder, sql))
            return;
        server = std::make_unique<bench_support::ServerProgram>(
            std::string(runtime) + "/ZVServer", runtime, dataFolder,
            std::string("/Tournament/ScoreEventKey=") + kEventKey + "\n/Web/LoginSecret=" + kLoginSecret + "\n");
        // The first audit pass replays every stored game, odd rows and all.
        if (!server->WaitReady(kPassDone)) {
            std::fprintf(stderr, "ZVServer did not start:\n%s\n", server->StartOfOutput().c_str());
            server.reset();
        }
    }
    ~Program()
    {
        server.reset();
        if (!dataFolder.empty())
            fs::remove_all(dataFolder);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int Port() const { return server->Port(); }
    std::string LogPath() const { return dataFolder + "/ZVServer.1"; }
    long long LogBytes() const
    {
        std::error_code error;
        const auto size = fs::file_size(LogPath(), error);
        return error ? 0 : static_cast<long long>(size);
    }
};

// Follows the audit passes in a growing log, reading only what was added
// since the last look: a pass has begun once it logs its first game, and
// ends with "Done".
class AuditWatch
{
public:
    explicit AuditWatch(std::string path) : path_(std::move(path)) { Read(); }

    size_t Passes()
    {
        Read();
        return done_;
    }

    // Waits (bounded) until a pass begun after before passes is done and no
    // further pass has begun within a moment of the last one's end (a pass
    // that ends with new data pending starts the next at once).
    bool WaitSettled(size_t before)
    {
        const auto end = Clock::now() + std::chrono::seconds(120);
        auto quietSince = Clock::now();
        size_t seen = 0;
        for (;;) {
            Read();
            if (begun_ != seen || done_ < begun_ || done_ <= before) {
                seen = begun_;
                quietSince = Clock::now();
            } else if (Clock::now() - quietSince >= std::chrono::milliseconds(200)) {
                return true;
            }
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    void Read()
    {
        static const std::string kBegun = "In Idle: Auditing Quizzes (1/";
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += added.size();
        const std::string text = carry_ + added;
        // A match counts once: when it ends in the part just read.
        auto count = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                if (at + what.size() > carry_.size())
                    ++n;
            return n;
        };
        begun_ += count(kBegun);
        done_ += count(kPassDone);
        const size_t keep = std::max(kBegun.size(), kPassDone.size()) - 1;
        carry_ = text.size() > keep ? text.substr(text.size() - keep) : text;
    }

    std::string path_;
    size_t offset_ = 0;
    size_t begun_ = 0;
    size_t done_ = 0;
    std::string carry_;
};

// ---- Log bytes per ordinary event ------------------------------------------

constexpr int kBurdenGames = 30;
constexpr int kOddRowsPerGame = 100;

std::string QuizRow(int tdrri, int question, int event, const std::string& name, int team, int seat,
                    const std::string& code)
{
    return "insert into quiz values(" + std::to_string(tdrri) + "," + std::to_string(question) + "," +
           std::to_string(event) + ",'" + name + "'," + std::to_string(team) + "," + std::to_string(seat) + ",'" +
           code + "','','','2026-03-10-14.00.00.000000','');";
}

// The station's game (tdrri 2, names only) and 30 others begun in their
// rooms: team and quizzer names, five correct answers.  With oddRows, each
// of the 30 also holds 25 rows past question 99, 25 past event 1000, and
// 50 with unknown codes.
std::string BurdenSql(bool oddRows)
{
    std::string sql = "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values "
                      "('Spring','DivA','MainHall','3',2,'N','station');";
    sql += QuizRow(2, 1, 0, "Eagles", 0, 0, "TN") + QuizRow(2, 1, 1, "Hawks", 1, 0, "TN") +
           QuizRow(2, 1, 2, "Ann", 0, 0, "QN") + QuizRow(2, 1, 3, "Bob", 1, 0, "QN");
    for (int g = 0; g < kBurdenGames; ++g) {
        const int tdrri = 10 + g;
        sql += "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values ('Spring','DivA','"
               "Room" + std::to_string(g) + "','1'," + std::to_string(tdrri) + ",'N','k" + std::to_string(tdrri) + "');";
        sql += QuizRow(tdrri, 1, 0, "Team A", 0, 0, "TN") + QuizRow(tdrri, 1, 1, "Team B", 1, 0, "TN");
        for (int s = 0; s < 4; ++s)
            sql += QuizRow(tdrri, 1, 2 + s, "Quizzer " + std::to_string(s), s % 2, s / 2, "QN");
        for (int q = 2; q <= 6; ++q)
            sql += QuizRow(tdrri, q, 0, "", q % 2, 0, "TC");
        if (!oddRows)
            continue;
        for (int k = 0; k < kOddRowsPerGame; ++k) {
            if (k < 25)
                sql += QuizRow(tdrri, 100 + k, 0, "TooHigh" + std::to_string(k), 0, 0, "TC");
            else if (k < 50)
                sql += QuizRow(tdrri, 3, 1001 + k, "PastLimit" + std::to_string(k), 0, 0, "TC");
            else
                sql += QuizRow(tdrri, 7 + k % 10, 20 + k, "Unknown" + std::to_string(k), 0, 0, k % 2 ? "ZZ" : "Q?");
        }
    }
    return sql;
}

// A signed score event of the station: a correct answer by Ann on the
// question.
std::string StationEvent(int question)
{
    const std::string nonce = "1234567890123456", qn = std::to_string(question);
    const std::string s1s = ScoreEventSignature(
        nonce, kEventKey, {"Hall", "station", "t", "Spring", "DivA", "MainHall", "3", qn, "0", "Ann", "0", "0", "TC", "", ""});
    return "/scoreevent?bldgroom=Hall&key=station&tk=t&tn=Spring&dn=DivA&rm=MainHall&rd=3&qn=" + qn +
           "&e=0&n=Ann&t=0&q=0&ec=TC&p1=&p2=&ts=1&md5=&nonce=" + nonce + "&s1s=" + UrlEncode(s1s);
}

void LogBytesPerEvent(benchmark::State& state)
{
    const int events = std::min(EnvInt("LOAD_EVENTS", 19), 19);   // questions 2..20
    Program odd("oddrows", BurdenSql(true));
    Program plain("plainrows", BurdenSql(false));
    if (!odd.server || !plain.server) {
        state.SkipWithError("ZVServer did not start");
        return;
    }
    struct Side {
        Program& program;
        AuditWatch audit;
        long long startLog = 0, startOutput = 0;
        long long endLog = 0, endOutput = 0;
        size_t startPasses = 0, endPasses = 0;
        int answered = 0;
    };
    Side sides[2] = {{odd, AuditWatch(odd.LogPath())}, {plain, AuditWatch(plain.LogPath())}};
    for (auto _ : state) {
        for (Side& side : sides) {
            if (!side.audit.WaitSettled(0)) {
                state.SkipWithError("the audit did not settle");
                return;
            }
            side.startPasses = side.audit.Passes();
            side.startLog = side.program.LogBytes();
            side.startOutput = side.program.server->OutputBytes();
        }
        for (int i = 0; i < events; ++i) {
            // The side that goes first changes from event to event.
            for (int k = 0; k < 2; ++k) {
                Side& side = sides[(i + k) % 2];
                const size_t before = side.audit.Passes();
                const std::string answer = Get(side.program.Port(), "127.0.0.1", StationEvent(2 + i));
                if (!Ok(answer) || answer.find("sha1sum=") == std::string::npos) {
                    std::fprintf(stderr, "event refused: %s\n", answer.substr(0, 200).c_str());
                    continue;
                }
                ++side.answered;
                if (!side.audit.WaitSettled(before)) {
                    state.SkipWithError("no audit pass after an event");
                    return;
                }
            }
        }
        for (Side& side : sides) {
            side.endPasses = side.audit.Passes();
            side.endLog = side.program.LogBytes();
            side.endOutput = side.program.server->OutputBytes();
        }
    }
    auto perEvent = [](long long from, long long to, int n) { return n > 0 ? static_cast<double>(to - from) / n : 0.0; };
    const char* names[2] = {"odd_", "plain_"};
    for (int s = 0; s < 2; ++s) {
        const Side& side = sides[s];
        const std::string n = names[s];
        state.counters[n + "bytes_per_event"] = perEvent(side.startLog, side.endLog, side.answered);
        state.counters[n + "output_per_event"] = perEvent(side.startOutput, side.endOutput, side.answered);
        state.counters[n + "start_log_bytes"] = static_cast<double>(side.startLog);
        state.counters[n + "events"] = side.answered;
        state.counters[n + "passes_per_event"] =
            side.answered > 0 ? static_cast<double>(side.endPasses - side.startPasses) / side.answered : 0.0;
    }
    state.counters["extra_bytes_per_event"] =
        state.counters["odd_bytes_per_event"].value - state.counters["plain_bytes_per_event"].value;
    bench_support::GoalBoard::Record("extra log bytes per event (odd rows over plain)",
                                     state.counters["extra_bytes_per_event"].value, "bytes",
                                     bench_support::AtMost(1024), sides[0].answered > 0 && sides[1].answered > 0);
}

// ---- The coordinator's room table under a listed-room flood ----------------

constexpr int kBuildings = 4;
constexpr int kRoomsPerBuilding = 25;
constexpr int kFloodAddresses = 250;

std::string RoomName(int r)
{
    char name[16];
    std::snprintf(name, sizeof name, "Room%03d", r);
    return name;
}

std::string ListedRoomsSql()
{
    std::string sql;
    for (int r = 0; r < kBuildings * kRoomsPerBuilding; ++r)
        sql += "insert into bldgroom values ('Building" + std::to_string(r / kRoomsPerBuilding) + "','" + RoomName(r) +
               "');";
    return sql;
}

std::string Heartbeat(const std::string& key, int room)
{
    const std::string name = RoomName(room);
    return "/pingmsg?bldgroom=Building" + std::to_string(room / kRoomsPerBuilding) + "&key=" + key +
           "&tk=t&tn=Spring&dn=DivA&rm=" + name + "&rd=3&qn=4&zvv=9&ts=1&jp=0";
}

// Runs work(i) for i in 0..count-1 on a few threads at once; how many
// answered true.
int Spread(int count, const std::function<bool(int)>& work)
{
    std::atomic<int> next{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                if (work(i))
                    ++done;
        });
    for (auto& t : threads)
        t.join();
    return done.load();
}

// The text of an HTML attribute value with its entities undone.
std::string Unescape(const std::string& escaped)
{
    std::string plain;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '&') {
            plain += escaped[i];
            continue;
        }
        const size_t semi = escaped.find(';', i);
        const std::string entity = escaped.substr(i, semi - i + 1);
        plain += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&quot;" ? "\"" : "'";
        i = semi;
    }
    return plain;
}

// Logs in as an official from 127.0.0.1; the session cookie ("" on failure).
std::string LogIn(int port)
{
    auto cookieOf = [](const std::string& answer) {
        const size_t at = answer.find("\r\nSet-Cookie: ");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + 14;
        return answer.substr(start, answer.find_first_of(";\r", start) - start);
    };
    const std::string login = Get(port, "127.0.0.1", "/login");
    const std::string cookie = cookieOf(login);
    const std::string marker = "name=\"challenge\" id=\"challenge\" value=\"";
    const size_t at = login.find(marker);
    if (cookie.empty() || at == std::string::npos)
        return std::string();
    const size_t start = at + marker.size();
    const std::string challenge = Unescape(login.substr(start, login.find('"', start) - start));
    const std::string fields = "username=Judge1&password=" + UrlEncode(kLoginSecret) + "&challenge=" + UrlEncode(challenge);
    const std::string answer = Exchange(port, "127.0.0.1",
                                        "POST /login HTTP/1.0\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                            std::to_string(fields.size()) + "\r\n\r\n" + fields);
    if (answer.rfind("HTTP/1.1 302", 0) != 0)
        return std::string();
    const std::string renewed = cookieOf(answer);
    return renewed.empty() ? cookie : renewed;
}

void CoordinatorPageUnderListedFlood(benchmark::State& state)
{
    const int turns = EnvInt("PAGE_TURNS", 30);
    Program flood("listedflood", ListedRoomsSql());
    Program plain("listedplain", ListedRoomsSql());
    if (!flood.server || !plain.server) {
        state.SkipWithError("ZVServer did not start");
        return;
    }
    const int rooms = kBuildings * kRoomsPerBuilding;
    // Each room's own station, on an address of its own, on both programs.
    for (Program* p : {&flood, &plain}) {
        const int port = p->Port();
        Spread(rooms, [&](int r) {
            const std::string source = "127.0.1." + std::to_string(r + 1);
            return Ok(Get(port, source.c_str(), Heartbeat("station" + std::to_string(r), r)));
        });
    }
    const std::string cookies[2] = {LogIn(flood.Port()), LogIn(plain.Port())};
    if (cookies[0].empty() || cookies[1].empty()) {
        state.SkipWithError("the official's login failed");
        return;
    }
    std::vector<double> times[2];
    std::string pages[2];
    int floodPings = 0;
    for (auto _ : state) {
        const int floodPort = flood.Port();
        floodPings = Spread(kFloodAddresses * rooms, [&](int i) {
            const int address = i / rooms;
            const std::string source = "127.1." + std::to_string(address / 200) + "." + std::to_string(address % 200 + 1);
            return Ok(Get(floodPort, source.c_str(), Heartbeat("flood" + std::to_string(i), i % rooms)));
        });
        Program* programs[2] = {&flood, &plain};
        for (int turn = 0; turn < turns + 1; ++turn) {
            for (int k = 0; k < 2; ++k) {
                const int s = (turn + k) % 2;
                const auto start = Clock::now();
                pages[s] = Get(programs[s]->Port(), "127.0.0.1", "/bldg_handler?bldg=All", cookies[s]);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (turn > 0)   // the first turn warms up
                    times[s].push_back(ms);
            }
        }
    }
    const double f = Median(times[0]), p = Median(times[1]);
    state.counters["flood_ms"] = f;
    state.counters["plain_ms"] = p;
    state.counters["ratio"] = p > 0 ? f / p : 0;
    bench_support::GoalBoard::Record("room table under the flood over without it (medians)",
                                     state.counters["ratio"].value, "x", bench_support::AtMost(2), p > 0 && f > 0);
    state.counters["flood_max_ms"] = times[0].empty() ? 0 : *std::max_element(times[0].begin(), times[0].end());
    state.counters["plain_max_ms"] = times[1].empty() ? 0 : *std::max_element(times[1].begin(), times[1].end());
    state.counters["flood_rows"] = static_cast<double>(Count(pages[0], "<tr>"));
    state.counters["plain_rows"] = static_cast<double>(Count(pages[1], "<tr>"));
    state.counters["flood_bytes"] = static_cast<double>(pages[0].size());
    state.counters["plain_bytes"] = static_cast<double>(pages[1].size());
    state.counters["flood_us_per_row"] = state.counters["flood_rows"] > 0 ? 1000 * f / state.counters["flood_rows"] : 0;
    state.counters["plain_us_per_row"] = state.counters["plain_rows"] > 0 ? 1000 * p / state.counters["plain_rows"] : 0;
    state.counters["flood_pings"] = floodPings;
}

} // namespace

BENCHMARK(LogBytesPerEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CoordinatorPageUnderListedFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench_support::GoalBoard::Print();
    benchmark::Shutdown();
    return 0;
}
