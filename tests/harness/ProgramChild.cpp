// Stands in for a program test binary in the leftovers test: starts what a
// program test starts (a display of its own, openbox on it, the built
// program with its main window up), says "ready <its pid>", then ends as
// the line it reads tells it: "exit" leaves without running a destructor,
// as Xlib's default error handler ends a binary; "abort" aborts; anything
// else, or the end of its input, returns normally.  Until then it waits
// (and may be killed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

int main()
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    const char* appData = std::getenv("APPDATA");
    if (runtime == nullptr || appData == nullptr) {
        std::fprintf(stderr, "ZV_RUNTIME_DIR and APPDATA must be set\n");
        return 2;
    }
    zvtest::Desktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "Xvfb or openbox did not start\n");
        return 2;
    }
    zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(zvtest::FreePort()) + "\n");
    const auto program = zvtest::StartOnDisplay(desktop.name(), runtime, appData);
    if (desktop.WaitWindow("^Zorvane Server", std::chrono::seconds(120)).empty()) {
        std::fprintf(stderr, "no main window:\n%s\n", program->output().c_str());
        return 2;
    }
    std::printf("ready %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    std::string how;
    std::getline(std::cin, how);
    if (how == "exit")
        std::exit(1);
    if (how == "abort")
        std::abort();
    return 0;
}
