// Job queue throughput against a raw HTTP peer on loopback that answers at
// once, with a real tournament file for the stored jobs:
//   - JobsPerSecond: unordered jobs, memory only (the transfer itself);
//   - DrainOrdered1000: 1,000 ordered, stored score-event-like jobs, each
//     marked 'C' in table jobs when delivered;
//   - RecoverAfterPeerDownOneMinute: 1,000 ordered stored jobs queued while
//     the peer refuses connections for a minute of the queue's clock (one
//     scan per second, as retries come due), then the time from the peer's
//     return until every job is delivered, checking that none was lost and
//     the peer saw them in queue order.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Config.h"
#include "Database.h"
#include "Job.h"
#include "LogFile.h"
#include "LoopbackPeer.h"

namespace {

struct Env
{
    Env()
    {
        setLogEcho(false);
        char tmpl[] = "/tmp/zv-jobs-bench-XXXXXX";
        folder = mkdtemp(tmpl);
        std::string ini = folder + "/zorvane.ini";
        std::FILE* f = std::fopen(ini.c_str(), "w");
        std::fputs("/Tournament/UseServer=FALSE\n", f);
        std::fclose(f);
        theConfig = new Config(wxString::FromUTF8(ini.c_str()));
        CreateDatabaseMutex();
    }
    void FreshDatabase(const std::string& name)
    {
        std::string path = folder + "/" + name + ".sdb";
        std::remove(path.c_str());
        SetDatabasePath(wxString::FromUTF8(path.c_str()));
        CreateJobsTable(wxString::FromUTF8(path.c_str()));
    }
    std::string folder;
};

Env& TheEnv()
{
    static Env env;
    return env;
}

std::string Url(int port, int n)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/scoreevent?bldgroom=Main+Hall&qn=" + std::to_string(n) +
           "&e=1&nonce=1234567890&s1s=abc";
}

bool AllDone(JobQueue& queue)
{
    bool all = true;
    queue.WithJobs([&](std::list<Job*>& jobs) {
        for (Job* j : jobs)
            all = all && j->IsDone();
    });
    return all;
}

// Scans until every job is delivered; the clock moves on so retries and
// blocked ordered jobs come due.
void DrainAll(JobQueue& queue, int64_t& now)
{
    for (int scan = 0; scan < 100000; ++scan) {
        queue.ScanJobs();
        if (AllDone(queue))
            return;
        now += 2;
    }
}

void JobsPerSecond(benchmark::State& state)
{
    TheEnv().FreshDatabase("rate");
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok\n"); });
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        JobQueue queue;
        int64_t now = 1773140000;
        queue.SetClock([&] { return now; });
        SetCurrentJobQueue(&queue);
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            Job* j = new Job(1, Url(peer.Port(), i));
            j->Enqueue(false, true);
        }
        state.ResumeTiming();
        DrainAll(queue, now);
        SetCurrentJobQueue(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(JobsPerSecond)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void DrainOrdered1000(benchmark::State& state)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("ok\n"); });
    for (auto _ : state) {
        state.PauseTiming();
        TheEnv().FreshDatabase("drain");
        JobQueue queue;
        int64_t now = 1773140000;
        queue.SetClock([&] { return now; });
        SetCurrentJobQueue(&queue);
        for (int i = 0; i < 1000; ++i) {
            Job* j = new Job(1, Url(peer.Port(), i));
            j->SetOrdered(true);
            j->Submit(true);
        }
        state.ResumeTiming();
        DrainAll(queue, now);
        SetCurrentJobQueue(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(DrainOrdered1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecoverAfterPeerDownOneMinute(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TheEnv().FreshDatabase("recover");
        // A port with nobody listening: every try is refused.
        int port;
        {
            LoopbackPeer probe([](const std::string&) { return HttpOk(""); });
            port = probe.Port();
        }
        JobQueue queue;
        int64_t now = 1773140000;
        queue.SetClock([&] { return now; });
        SetCurrentJobQueue(&queue);
        for (int i = 0; i < 1000; ++i) {
            Job* j = new Job(1, Url(port, i));
            j->SetOrdered(true);
            j->Submit(true);
        }
        for (int second = 0; second < 60; ++second) {
            queue.ScanJobs();
            now += 1;
        }
        const long long refused = queue.Tries();
        // The peer comes back on the same port.
        std::vector<std::string> seen;
        std::mutex m;
        auto answer = [&](const std::string& request) {
            std::lock_guard<std::mutex> g(m);
            seen.push_back(request.substr(0, request.find(" HTTP/1.0")));
            return HttpOk("ok\n");
        };
        auto peer = std::make_unique<LoopbackPeer>(answer, port);
        if (peer->Port() != port) {
            state.SkipWithError("could not listen on the old port again");
            break;
        }
        state.ResumeTiming();
        now += 2;
        DrainAll(queue, now);
        state.PauseTiming();
        bool inOrder = seen.size() == 1000;
        for (size_t i = 0; inOrder && i < seen.size(); ++i)
            inOrder = seen[i].find("&qn=" + std::to_string(i) + "&") != std::string::npos;
        state.counters["refused_tries"] = static_cast<double>(refused);
        state.counters["delivered"] = static_cast<double>(seen.size());
        state.counters["in_order"] = inOrder ? 1 : 0;
        SetCurrentJobQueue(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(RecoverAfterPeerDownOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
