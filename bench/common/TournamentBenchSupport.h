// Shared by the benchmarks that run a whole tournament through the
// tournament controller: a score-event uploader for the tournament model
// that sends nothing (replays must not upload), and elapsed milliseconds.
#pragma once

#include <chrono>
#include <string>

#include "ScoreEventUploader.h"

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

} // namespace bench_support
