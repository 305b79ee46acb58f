// The main window's benchmarks open windows: without a display they start
// again on one of their own (the tests' Xvfb script).
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench_display {

// Returns only when a display is there; otherwise replaces the process, or
// returns false when that failed.
inline bool EnsureDisplay(char** argv)
{
    if (std::getenv("DISPLAY"))
        return true;
    const char* src = std::getenv("ZV_SOURCE_DIR");
    std::string script = std::string(src ? src : ZV_SOURCE_DEFAULT) + "/tests/common/run-on-own-display.sh";
    std::string self = argv[0];
    char* args[] = {script.data(), self.data(), nullptr};
    execv(script.c_str(), args);
    return false;
}

} // namespace bench_display
