// Our MD5 and SHA-1 beside OpenSSL's on the same input, and log entries per
// second from five threads.  The two digest sides run in turns after a
// warm-up; at the end a short table gives each side's median and the ratio.
#include "Digest.h"
#include "LogFile.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// OpenSSL as a program that hashes many inputs uses it: the digest fetched
// once from the provider and one context reset for every input, so its
// per-input cost is the hashing, not the look-up and allocation that the
// one-shot call repeats each time.
const EVP_MD* fetched(const char* name)
{
    static std::map<std::string, EVP_MD*> digests;
    EVP_MD*& md = digests[name];
    if (!md)
        md = EVP_MD_fetch(nullptr, name, nullptr);
    return md;
}

void opensslDigest(benchmark::State& state, const char* name, std::size_t size)
{
    const std::string& data = input(size);
    const EVP_MD* md = fetched(name);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || !ctx) {
        state.SkipWithError("OpenSSL digest not available");
        return;
    }
    for (auto _ : state) {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestInit_ex2(ctx.get(), md, nullptr);
        EVP_DigestUpdate(ctx.get(), data.data(), data.size());
        EVP_DigestFinal_ex(ctx.get(), d, &len);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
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

BENCHMARK(BM_LogEntries)->Threads(5)->UseRealTime();

// The digest runs, "<digest>/<size>/<side>/run:<n>": for each digest and
// size a warm-up of both sides (run 0, not counted), then kRuns rounds in
// which the two sides take turns, the side that goes first alternating, so
// that a machine busy for a while slows both alike.
constexpr int kRuns = 5;
const char* const kDigests[] = {"MD5", "SHA1"};
const int kSizes[] = {64, 4096, 1 << 20};

void RegisterDigestRuns()
{
    using Fn = void (*)(benchmark::State&);
    for (const char* digest : kDigests) {
        const bool md5 = std::string(digest) == "MD5";
        const Fn ours = md5 ? BM_Md5Ours : BM_Sha1Ours;
        for (int size : kSizes) {
            auto add = [&](const char* side, int run) {
                const std::string name = std::string(digest) + "/" + std::to_string(size) + "/" + side +
                                         "/run:" + std::to_string(run);
                if (side[0] == 'o')
                    benchmark::RegisterBenchmark(name.c_str(), ours)->Arg(size);
                else
                    benchmark::RegisterBenchmark(name.c_str(), [digest, size](benchmark::State& st) {
                        opensslDigest(st, digest, static_cast<std::size_t>(size));
                    });
            };
            for (int run = 0; run <= kRuns; ++run) {
                const bool oursFirst = run % 2 == 0;
                add(oursFirst ? "ours" : "openssl", run);
                add(oursFirst ? "openssl" : "ours", run);
            }
        }
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Collects the rates so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            auto b = r.counters.find("bytes_per_second");
            const std::string name = r.benchmark_name();
            const std::size_t at = name.find("/run:");
            if (b != r.counters.end() && at != std::string::npos) {
                // Run 0 is the warm-up.
                if (std::atoi(name.c_str() + at + 5) > 0)
                    digestRates[name.substr(0, at)].push_back(b->second.value);
            }
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, std::vector<double>> digestRates;   // "<digest>/<size>/<side>" -> MB/s per run
};

} // namespace

int main(int argc, char** argv)
{
    setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    RegisterDigestRuns();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmedian of %d runs in turns, after a warm-up\n", kRuns);
    std::printf("%-10s %10s %12s %12s %8s\n", "digest", "input", "ours MB/s", "OpenSSL MB/s", "ratio");
    for (const char* digest : kDigests) {
        for (int size : kSizes) {
            const std::string key = std::string(digest) + "/" + std::to_string(size) + "/";
            const double ours = median(reporter.digestRates[key + "ours"]) / 1e6;
            const double theirs = median(reporter.digestRates[key + "openssl"]) / 1e6;
            std::printf("%-10s %10d %12.1f %12.1f %8.2f\n", digest, size, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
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
