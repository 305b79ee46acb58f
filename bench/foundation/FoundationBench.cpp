// Our MD5 and SHA-1 beside OpenSSL's on the same input, and log entries per
// second from five threads.  At the end a short table gives the ratios.
#include "Digest.h"
#include "LogFile.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

const std::string& input(std::size_t size)
{
    static std::map<std::size_t, std::string> inputs;
    auto it = inputs.find(size);
    if (it == inputs.end()) {
        std::string data(size, '\0');
        std::mt19937 rng(1);
        for (char& c : data)
            c = static_cast<char>(rng());
        it = inputs.emplace(size, std::move(data)).first;
    }
    return it->second;
}

void BM_Md5Ours(benchmark::State& state)
{
    const std::string& data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Md5Context ctx;
        md5Init(&ctx);
        md5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
        unsigned char d[16];
        md5Final(d, &ctx);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha1Ours(benchmark::State& state)
{
    const std::string& data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Sha1Context ctx;
        sha1Init(&ctx);
        sha1AddBytes(&ctx, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        unsigned char d[20];
        sha1Final(d, &ctx);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void opensslDigest(benchmark::State& state, const EVP_MD* md)
{
    const std::string& data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(data.data(), data.size(), d, &len, md, nullptr);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Md5OpenSsl(benchmark::State& state)
{
    opensslDigest(state, EVP_md5());
}

void BM_Sha1OpenSsl(benchmark::State& state)
{
    opensslDigest(state, EVP_sha1());
}

// Five threads writing entries of a typical length into one log file.
// Thread 0 makes the log; the others wait until it is published.
std::atomic<LogFile*> benchLog{nullptr};
std::string benchFolder;

void BM_LogEntries(benchmark::State& state)
{
    if (state.thread_index() == 0 && !benchLog.load()) {
        benchFolder = (std::filesystem::temp_directory_path() / "zvbenchlog").string();
        std::filesystem::create_directories(benchFolder);
        benchLog.store(new LogFile(benchFolder.c_str(), "Bench", 1073741823, false));
    }
    LogFile* log;
    while (!(log = benchLog.load()))
        std::this_thread::yield();
    int i = 0;
    for (auto _ : state) {
        log->write("INFO", "Bench.cpp", 42, "Score event %d for room %s question %d", i, "Room 12", i % 20);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5OpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha1Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha1OpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_LogEntries)->Threads(5)->UseRealTime();

// Collects the rates so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            auto b = r.counters.find("bytes_per_second");
            if (b != r.counters.end())
                rates[r.benchmark_name()] = b->second.value;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %10s %12s %12s %8s\n", "digest", "input", "ours MB/s", "OpenSSL MB/s", "ratio");
    for (const char* algo : {"Md5", "Sha1"}) {
        for (const char* size : {"64", "4096", "1048576"}) {
            const double ours = reporter.rates[std::string("BM_") + algo + "Ours/" + size] / 1e6;
            const double theirs = reporter.rates[std::string("BM_") + algo + "OpenSsl/" + size] / 1e6;
            std::printf("%-10s %10s %12.1f %12.1f %8.2f\n", algo, size, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
        }
    }
    for (const auto& [name, rate] : reporter.rates)
        if (name.rfind("BM_LogEntries", 0) == 0)
            std::printf("\nlog entries per second from 5 threads: %.0f\n", rate);
    delete benchLog.load();
    if (!benchFolder.empty())
        std::filesystem::remove_all(benchFolder);
    benchmark::Shutdown();
    return 0;
}
