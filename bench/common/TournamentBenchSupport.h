// Shared by the benchmarks that run a whole tournament through the
// tournament controller: a score-event uploader for the tournament model
// that sends nothing (replays must not upload), elapsed milliseconds, and
// the run of the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ScoreEventUploader.h"
#include "TournamentModel.h"

namespace bench_support {

class NoUploads : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel&, const ScoreEvent&) override {}
    void SetJobServerHost(const std::string&) override {}
};

inline double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the registered benchmarks, then ends the controller and the
// tournament model, in that order.  Loading a quiz echoes every row it
// reads on standard output; that text goes to /dev/null (its formatting
// still counts), the report to the original standard output, which C++
// streams keep.
template <class Controller>
void RunTournamentBenchmarks(int& argc, char** argv, std::unique_ptr<Controller>& tournament)
{
    std::fflush(stdout);
    if (FILE* sink = std::fopen("/dev/null", "w"))
        stdout = sink;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    tournament.reset();
    delete theTournamentModel;
    theTournamentModel = nullptr;
}

} // namespace bench_support
