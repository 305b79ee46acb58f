// Legacy ODBC copy benchmark.
//
// Copy/<rows>/<shape>: CopyTable with validation from one SQLite data
// source to another (destination table created fresh each run), 10,000 and
// 100,000 rows, narrow (3 columns) and wide (20 columns, 10 of them text).
// PlainInsert/<rows>/<shape>: the same rows inserted through one prepared
// INSERT with bound parameters over the same driver, in the same run.
// Both in autocommit: one commit per row.  The SQLite files live on a tmpfs
// (/dev/shm), so the figures show the library's own cost, not the disk's.
//
// Counters: rows_per_second, and peak_rss_mb, the process's peak resident
// set during the run (the peak is reset before each run).
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CopyTable.h"
#include "LogFile.h"

namespace {

// Builds the working folder once per process, since the static is set on the first call only, and
// every path helper goes through it. /dev/shm is preferred when present, and the process id keeps
// two concurrent runs apart.
const std::string& folder()
{
    static const std::string path = [] {
        const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        const std::string p = base + "/zv-odbc-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

std::string srcDb() { return folder() + "/src.db"; }
std::string dstDb() { return folder() + "/dst.db"; }

// Opens its own connection for each statement string and aborts the whole benchmark on any SQLite
// error, after printing the message and the failing SQL.
void exec(const std::string& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    char* error = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", error ? error : "", sql.c_str());
        std::abort();
    }
    sqlite3_close(h);
}

// count must equal the number of columns in columns. prepareSource and PlainInsert pick the narrow
// layout only when count is 3 and treat anything else as wide.
struct Shape {
    const char* name;
    std::string columns;   // create-table column list
    int count;
};

Shape narrow() { return {"narrow", "id integer, name varchar(20), points integer", 3}; }

// One id column, then nine numbers that alternate by index (n1 integer, n2 double, …, n9 integer),
// then ten text columns: 1 + 9 + 10 = 20.
Shape wide()
{
    std::string cols = "id integer";
    for (int i = 1; i <= 9; ++i)
        cols += ", n" + std::to_string(i) + (i % 2 ? " integer" : " double");
    for (int i = 1; i <= 10; ++i)
        cols += ", t" + std::to_string(i) + " varchar(40)";
    return {"wide", cols, 20};
}

// For example "wide100000": one table per shape and size, under the same name in both the source
// and destination databases.
std::string tableName(const Shape& s, int rows) { return std::string(s.name) + std::to_string(rows); }

// Fills the source table once per shape and size (through SQLite itself).
void prepareSource(const Shape& s, int rows)
{
    const std::string t = tableName(s, rows);
    sqlite3* h = nullptr;
    sqlite3_open(srcDb().c_str(), &h);
    sqlite3_exec(h, ("drop table if exists " + t + "; create table " + t + " (" + s.columns + ")").c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    // One placeholder per column, so the narrow shape gives "?,?,?".
    std::string marks = "?";
    for (int i = 1; i < s.count; ++i)
        marks += ",?";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, ("insert into " + t + " values (" + marks + ")").c_str(), -1, &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        sqlite3_bind_int(st, 1, r);
        if (s.count == 3) {
            const std::string name = "Quizzer " + std::to_string(r);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, r % 400);
        } else {
            // Wide numbers go to parameters 2..10 (1 + i) and texts to 11..20 (10 + i). Parameter
            // 1 always holds the row number r.
            for (int i = 1; i <= 9; ++i) {
                if (i % 2)
                    sqlite3_bind_int(st, 1 + i, r * i);
                else
                    sqlite3_bind_double(st, 1 + i, r * 0.25 + i);
            }
            for (int i = 1; i <= 10; ++i) {
                const std::string text = "Text " + std::to_string(i) + " of row " + std::to_string(r);
                sqlite3_bind_text(st, 10 + i, text.c_str(), -1, SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void freshDestination(const Shape& s, int rows)
{
    const std::string t = tableName(s, rows);
    exec(dstDb(), "drop table if exists " + t + "; create table " + t + " (" + s.columns + ")");
}

void resetPeak()
{
    // On Linux, writing 5 to clear_refs resets the peak resident set (VmHWM), so each run reports
    // its own peak.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMb()
{
    // VmHWM is given in kB, so "VmHWM: 204800 kB" becomes 200 MB. If the line is missing, the
    // result is 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Standard output to /dev/null while a copy prints its progress.
class Quiet
{
public:
    Quiet()
    {
        // Flushing before swapping the descriptor sends text already buffered to the real output
        // rather than to /dev/null. The destructor flushes again before restoring, for the same
        // reason.
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        ::close(null);
    }
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_;
};

// Outside the timing: an empty destination table and a fresh peak.
void startRun(benchmark::State& state, const Shape& shape, int rows)
{
    // Recreating the table and resetting the peak happen with the clock paused, so each timed run
    // starts on an empty destination.
    state.PauseTiming();
    freshDestination(shape, rows);
    resetPeak();
    state.ResumeTiming();
}

void report(benchmark::State& state, int rows, double peak)
{
    // The rate counter divides rows by the time of each iteration. peak is the largest value seen
    // over all iterations, not their mean.
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mb"] = peak;
}

void Copy(benchmark::State& state, Shape shape)
{
    const int rows = static_cast<int>(state.range(0));
    // The source is filled before the timing loop, so only the copy with validation is measured.
    prepareSource(shape, rows);
    const std::string t = tableName(shape, rows);
    double peak = 0;
    for (auto _ : state) {
        startRun(state, shape, rows);
        int result = 0;
        {
            Quiet quiet;
            result = CopyTable("benchsrc", t, "benchdst", t, true, false);
        }
        // A nonzero result from CopyTable counts as a failed copy or validation.
        if (result != 0)
            state.SkipWithError("copy or validation failed");
        peak = std::max(peak, peakMb());
    }
    report(state, rows, peak);
}

void PlainInsert(benchmark::State& state, Shape shape)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string t = tableName(shape, rows);
    SQLHENV env;
    // The ODBC environment is shared by all iterations, while the connection is opened inside the
    // timed loop, so connect and disconnect count toward each run.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    double peak = 0;
    for (auto _ : state) {
        startRun(state, shape, rows);
        SQLHDBC dbc;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLConnect(dbc, (SQLCHAR*)"benchdst", SQL_NTS, nullptr, 0, nullptr, 0);
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        std::string marks = "?";
        for (int i = 1; i < shape.count; ++i)
            marks += ",?";
        const std::string sql = "insert into " + t + " values (" + marks + ")";
        SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        // The bound buffers are indexed by column and must stay alive until the statement is freed
        // below. Each text buffer holds 48 bytes for a 40-character column.
        std::vector<long long> ints(static_cast<std::size_t>(shape.count));
        std::vector<double> doubles(static_cast<std::size_t>(shape.count));
        std::vector<std::string> texts(static_cast<std::size_t>(shape.count), std::string(48, '\0'));
        std::vector<SQLLEN> ind(static_cast<std::size_t>(shape.count), 0);
        // Mirrors the column types of Shape. Narrow: column 1 is text, the rest integers. Wide:
        // column 0 integer, 1..9 integer when odd and double when even, 10..19 text.
        auto kind = [&](int c) {   // 0 int, 1 double, 2 text (column index from 0)
            if (shape.count == 3)
                return c == 1 ? 2 : 0;
            if (c == 0)
                return 0;
            if (c <= 9)
                return c % 2 ? 0 : 1;
            return 2;
        };
        for (int c = 0; c < shape.count; ++c) {
            const auto k = static_cast<std::size_t>(c);
            const SQLUSMALLINT p = static_cast<SQLUSMALLINT>(c + 1);
            if (kind(c) == 0)
                SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &ints[k], 8, &ind[k]);
            else if (kind(c) == 1)
                SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &doubles[k], 8, &ind[k]);
            else
                SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, texts[k].data(), 48, &ind[k]);
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < shape.count; ++c) {
                const auto k = static_cast<std::size_t>(c);
                if (kind(c) == 0) {
                    // Every integer and double length is set to 8, the size of long long and
                    // double here.
                    ints[k] = c == 0 ? r : static_cast<long long>(r) * c;
                    ind[k] = 8;
                } else if (kind(c) == 1) {
                    doubles[k] = r * 0.25 + c;
                    ind[k] = 8;
                } else {
                    // The indicator carries the text length. "Text 12 of row 99999" gives 20, well
                    // under the 48-byte buffer.
                    const int n = std::snprintf(texts[k].data(), 48, "Text %d of row %d", c, r);
                    ind[k] = n;
                }
            }
            // Each SQLExecute commits on its own, because autocommit is never turned off.
            if (!SQL_SUCCEEDED(SQLExecute(st)))
                state.SkipWithError("insert failed");
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        peak = std::max(peak, peakMb());
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    report(state, rows, peak);
}

void setUp()
{
    // unixODBC reads odbcinst.ini from ODBCSYSINI and the data sources from ODBCINI, so benchsrc
    // and benchdst resolve to the two SQLite files in the working folder.
    std::ofstream(folder() + "/odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    std::ofstream(folder() + "/odbc.ini") << "[benchsrc]\nDriver=SQLite3\nDatabase=" << srcDb()
                                          << "\nTimeout=2000\n\n[benchdst]\nDriver=SQLite3\nDatabase=" << dstDb()
                                          << "\nTimeout=2000\n";
    setenv("ODBCSYSINI", folder().c_str(), 1);
    setenv("ODBCINI", (folder() + "/odbc.ini").c_str(), 1);
    setenv("ZV_SQLDIR", (folder() + "/sqldir").c_str(), 1);   // no directory: names are real DSNs
    // Sends the library's log to the working folder, which is removed when the benchmarks end.
    setenv("LOGDIR", folder().c_str(), 1);
    setLogEcho(false);
}

} // namespace

int main(int argc, char** argv)
{
    setUp();
    // Benchmarks are registered before Initialize so that command-line filters apply to them. The
    // 100,000-row cases run once and the 10,000-row cases three times, all measured in wall-clock
    // time.
    for (int rows : {10000, 100000}) {
        for (const Shape& s : {narrow(), wide()}) {
            benchmark::RegisterBenchmark(("PlainInsert/" + std::string(s.name)).c_str(), PlainInsert, s)
                ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(rows > 10000 ? 1 : 3)->UseRealTime();
            benchmark::RegisterBenchmark(("Copy/" + std::string(s.name)).c_str(), Copy, s)
                ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(rows > 10000 ? 1 : 3)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
