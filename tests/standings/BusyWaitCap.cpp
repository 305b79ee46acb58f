// Preloaded into the built program by the test that locks its tournament
// file: every busy time the program sets on a connection is capped at
// ZV_BUSY_WAIT_CAP_MS milliseconds, so that each of its reads waits for the
// lock as it always does, only for less long.  Nothing else changes.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>

extern "C" int sqlite3_busy_timeout(sqlite3* db, int ms)
{
    using Real = int (*)(sqlite3*, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "sqlite3_busy_timeout"));
    if (real == nullptr)
        return SQLITE_ERROR;
    const char* cap = std::getenv("ZV_BUSY_WAIT_CAP_MS");
    const int most = cap ? std::atoi(cap) : 0;
    return real(db, most > 0 && ms > most ? most : ms);
}
