// Benchmarks that open windows: without a display they start again, with
// the same arguments, on one of their own (the window tests' Xvfb script).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench_display {

// Returns only when a display is there; otherwise replaces the process, or
// returns false when that failed.
inline bool EnsureDisplay(int argc, char** argv)
{
    if (std::getenv("DISPLAY") != nullptr)
        return true;
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const std::string script = std::string(source ? source : ZV_SOURCE_DEFAULT) + "/tests/common/run-on-own-display.sh";
    std::vector<char*> args{const_cast<char*>(script.c_str())};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.c_str(), args.data());
    std::perror("run-on-own-display.sh");
    return false;
}

} // namespace bench_display
