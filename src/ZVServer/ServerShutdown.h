// The one way the program ends: the room window's Exit, SIGINT and SIGTERM
// all come here.
#pragma once

// Stops, in this order: the drive watch and the seat thread (the room window
// stops being their target), the job thread (at most 60 s), the background
// tick, the HTTP server; then flushes the log and ends the process with code.
[[noreturn]] void ShutdownProcess(int code);

