// Our MD5 and SHA-1 beside OpenSSL's on the same input, and log entries per
// second from five threads.  The two digest sides run in turns after a
// warm-up; at the end a short table gives each side's median and the ratio.
// Each run reports which code it ran, and the benchmark fails when a side
// ran the other side's code (a ratio of two runs of the same function means
// nothing) or when the two sides disagree on a digest.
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

// Which code a digest run ran, reported by the run itself in the counter
// "code" so that the report can tell a run registered under the wrong side.
enum class Side { Ours = 1, OpenSsl = 2 };

void ReportSide(benchmark::State& state, Side side)
{
    state.counters["code"] = static_cast<double>(side);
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
    ReportSide(state, Side::Ours);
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
    ReportSide(state, Side::Ours);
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
    ReportSide(state, Side::OpenSsl);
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

const char* SideName(Side side) { return side == Side::Ours ? "ours" : "openssl"; }

// ZV_BENCH_ONE_SIDE=ours registers our code on both sides: the check below
// must then fail the benchmark (its own test runs it so).
bool OursOnBothSides()
{
    const char* one = std::getenv("ZV_BENCH_ONE_SIDE");
    return one && std::string(one) == "ours";
}

void RegisterDigestRuns()
{
    using Fn = void (*)(benchmark::State&);
    const bool oursOnly = OursOnBothSides();
    for (const char* digest : kDigests) {
        const bool md5 = std::string(digest) == "MD5";
        const Fn ours = md5 ? BM_Md5Ours : BM_Sha1Ours;
        for (int size : kSizes) {
            auto add = [&](Side side, int run) {
                const std::string name = std::string(digest) + "/" + std::to_string(size) + "/" + SideName(side) +
                                         "/run:" + std::to_string(run);
                if (side == Side::Ours || oursOnly)
                    benchmark::RegisterBenchmark(name.c_str(), ours)->Arg(size);
                else
                    benchmark::RegisterBenchmark(name.c_str(), [digest, size](benchmark::State& st) {
                        opensslDigest(st, digest, static_cast<std::size_t>(size));
                    });
            };
            for (int run = 0; run <= kRuns; ++run) {
                const bool oursFirst = run % 2 == 0;
                add(oursFirst ? Side::Ours : Side::OpenSsl, run);
                add(oursFirst ? Side::OpenSsl : Side::Ours, run);
            }
        }
    }
}

std::string Hex(const unsigned char* bytes, std::size_t n)
{
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Both sides' digest of every input the runs use: a side that computes
// something else is not a side to compare with.  Returns the differences.
std::vector<std::string> DigestDisagreements()
{
    std::vector<std::string> found;
    for (const char* digest : kDigests) {
        const bool md5 = std::string(digest) == "MD5";
        for (int size : kSizes) {
            const std::string& data = input(static_cast<std::size_t>(size));
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
            unsigned char d[20];
            std::size_t n = 0;
            if (md5) {
                Md5Context ctx;
                md5Init(&ctx);
                md5Update(&ctx, bytes, static_cast<unsigned>(data.size()));
                md5Final(d, &ctx);
                n = 16;
            } else {
                Sha1Context ctx;
                sha1Init(&ctx);
                sha1AddBytes(&ctx, bytes, static_cast<int>(data.size()));
                sha1Final(d, &ctx);
                n = 20;
            }
            unsigned char theirs[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            const EVP_MD* md = fetched(digest);
            if (!md || EVP_Digest(data.data(), data.size(), theirs, &len, md, nullptr) != 1 ||
                Hex(d, n) != Hex(theirs, len))
                found.push_back(std::string(digest) + " of " + std::to_string(size) + " bytes: ours " + Hex(d, n) +
                                ", OpenSSL " + Hex(theirs, len));
        }
    }
    return found;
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
                CheckSide(name.substr(0, at), r);
            }
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, std::vector<double>> digestRates;   // "<digest>/<size>/<side>" -> MB/s per run
    std::vector<std::string> wrongSides;                       // runs whose code was not their side's

private:
    // The side in the run's name against the code the run reported.
    void CheckSide(const std::string& key, const Run& r)
    {
        const std::string side = key.substr(key.rfind('/') + 1);
        auto code = r.counters.find("code");
        const double ran = code == r.counters.end() ? 0 : code->second.value;
        const Side expected = side == SideName(Side::Ours) ? Side::Ours : Side::OpenSsl;
        if (ran != static_cast<double>(expected))
            wrongSides.push_back(r.benchmark_name() + " ran " +
                                 (ran == static_cast<double>(Side::Ours)      ? "our code"
                                  : ran == static_cast<double>(Side::OpenSsl) ? "OpenSSL's code"
                                                                               : "no digest"));
    }
};

void PrintDigestTable(RatioReporter& reporter)
{
    std::printf("\nmedian of %d runs in turns, after a warm-up; ratio = ours / OpenSSL per round\n", kRuns);
    std::printf("%-10s %10s %12s %12s %8s %15s\n", "digest", "input", "ours MB/s", "OpenSSL MB/s", "ratio",
                "ratio range");
    for (const char* digest : kDigests) {
        for (int size : kSizes) {
            const std::string key = std::string(digest) + "/" + std::to_string(size) + "/";
            const std::vector<double>& oursRuns = reporter.digestRates[key + "ours"];
            const std::vector<double>& theirRuns = reporter.digestRates[key + "openssl"];
            std::vector<double> ratios;
            for (std::size_t i = 0; i < oursRuns.size() && i < theirRuns.size(); ++i)
                if (theirRuns[i] > 0)
                    ratios.push_back(oursRuns[i] / theirRuns[i]);
            const double low = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
            const double high = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
            std::printf("%-10s %10d %12.1f %12.1f %8.2f %7.2f-%-7.2f\n", digest, size, median(oursRuns) / 1e6,
                        median(theirRuns) / 1e6, median(ratios), low, high);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> disagreements = DigestDisagreements();
    for (const std::string& d : disagreements)
        std::fprintf(stderr, "The two sides disagree: %s\n", d.c_str());
    if (!disagreements.empty())
        return 1;
    RegisterDigestRuns();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& wrong : reporter.wrongSides)
        std::fprintf(stderr, "Not a comparison: %s\n", wrong.c_str());
    // The ratio of each round's two runs, which ran back to back: its
    // median and range beside the medians of the two sides.  Runs of one
    // side's code on both sides have no ratio to show.
    if (reporter.wrongSides.empty())
        PrintDigestTable(reporter);
    for (const auto& [name, rate] : reporter.rates)
        if (name.rfind("BM_LogEntries", 0) == 0)
            std::printf("\nlog entries per second from 5 threads: %.0f\n", rate);
    delete benchLog.load();
    if (!benchFolder.empty())
        std::filesystem::remove_all(benchFolder);
    benchmark::Shutdown();
    return reporter.wrongSides.empty() ? 0 : 1;
}
