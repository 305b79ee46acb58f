// The one way the program ends: the room window's Exit, SIGINT and SIGTERM
// all come here.
#pragma once

#include <functional>

// Stops, in this order: the drive watch, the seat thread and the help chat's
// exchanges (the room window stops being their target), the job thread (at
// most 60 s), the background tick, the HTTP server, the alert player, the
// browser reaper and the start-up's own threads; then flushes the log and
// ends the process with code.  Each of these threads is joined before the
// process's exit handlers run.
[[noreturn]] void ShutdownProcess(int code);

// The windowed start-up's own threads (the port watch and the stop-signal
// waiter), ended and joined by ShutdownProcess; set once by that start-up.
void SetStartupThreadsStop(std::function<void()> stop);

