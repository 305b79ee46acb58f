// Job queue throughput against a raw HTTP peer on loopback that answers at
// once, with a real tournament file for the stored jobs:
//   - JobsPerSecond: unordered jobs, memory only (the transfer itself);
//   - DrainOrdered1000: 1,000 ordered, stored score-event-like jobs, each
//     marked 'C' in table jobs when delivered;
//   - RecoverAfterPeerDownOneMinute: 1,000 ordered stored jobs queued while
//     the peer refuses connections for over a minute of real time, tried by
//     the queue's own thread on the real clock, then the time from the
//     peer's return until every job is delivered, checking that none was
//     lost and the peer saw them in queue order (about two minutes to run).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// Recovery as a station lives it: the real clock, the queue's own thread at
// its real scan interval (only its first wait after start is cut short) and
// the jobs' real retry interval, nothing jumped.  The peer is away for a
// minute and a quarter, so its return falls between two scans; the figures
// are the seconds from its return to the first delivery (mostly the wait for
// the next scan, at most one interval) and to the last.
void RecoverAfterPeerDownOneMinute(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kAway = std::chrono::seconds(75);
    constexpr auto kGiveUp = std::chrono::seconds(120);   // after the return
    constexpr int kJobs = 1000;
    for (auto _ : state) {
        TheEnv().FreshDatabase("recover");
        // A port with nobody listening: every try is refused.
        int port;
        {
            LoopbackPeer probe([](const std::string&) { return HttpOk(""); });
            port = probe.Port();
        }
        JobQueue queue;
        queue.SetWaits(0, 30000);
        SetCurrentJobQueue(&queue);
        // Queued before the thread starts, as by a station whose producers ran
        // before its job thread: the thread's table load keeps them once.
        for (int i = 0; i < kJobs; ++i) {
            Job* j = new Job(1, Url(port, i));
            j->SetOrdered(true);
            j->Submit(true);
        }
        queue.Start();
        std::this_thread::sleep_until(Clock::now() + kAway);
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
            queue.Stop();
            SetCurrentJobQueue(nullptr);
            break;
        }
        const auto back = Clock::now();
        double first = -1, last = -1;
        while (Clock::now() - back < kGiveUp) {
            bool any;
            {
                std::lock_guard<std::mutex> g(m);
                any = !seen.empty();
            }
            const double since = std::chrono::duration<double>(Clock::now() - back).count();
            if (any && first < 0)
                first = since;
            if (any && AllDone(queue)) {
                last = since;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        queue.Stop();
        peer->Stop();
        SetCurrentJobQueue(nullptr);
        if (last < 0) {
            state.SkipWithError("the jobs were not all delivered in time");
            break;
        }
        state.SetIterationTime(last);
        bool inOrder = seen.size() == static_cast<size_t>(kJobs);
        for (size_t i = 0; inOrder && i < seen.size(); ++i)
            inOrder = seen[i].find("&qn=" + std::to_string(i) + "&") != std::string::npos;
        state.counters["refused_tries"] = static_cast<double>(refused);
        state.counters["delivered"] = static_cast<double>(seen.size());
        state.counters["in_order"] = inOrder ? 1 : 0;
        state.counters["first_after_s"] = first;
        state.counters["all_after_s"] = last;
        state.counters["drain_s"] = last - first;
    }
}
BENCHMARK(RecoverAfterPeerDownOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
