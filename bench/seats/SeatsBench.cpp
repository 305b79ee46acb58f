// Scan passes per second of the parallel-port loop (simulated multiplexer,
// armed, no seat moving) and the delay from a seat line written to the
// pseudo-terminal to its jump report reaching the room's event handler.
#include "LptInterface.h"
#include "PtyLine.h"
#include "TrellanInterface.h"

#include "Config.h"
#include "LogFile.h"
#include "ZvPortIO.h"
#include "ZvSerialEnum.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Stands in for the room's event handler: each queued seat event is counted as a jump report or,
// for any other type, as a hardware event, and benchmark threads block until a count is reached.
// Setting the seat event target in the constructor and clearing it in the destructor keeps the
// target from pointing at a destroyed room.
class CountingRoom : public wxEvtHandler
{
public:
    CountingRoom() { SetSeatEventTarget(this); }
    ~CountingRoom() override { SetSeatEventTarget(nullptr); }
    void QueueEvent(wxEvent* event) override
    {
        // QueueEvent receives ownership of the event, so it is deleted on return; only its type is
        // read.
        std::unique_ptr<wxEvent> owned(event);
        std::lock_guard<std::mutex> lock(mutex_);
        if (event->GetEventType() == JumpReportEventType)
            ++jumps_;
        else
            ++hardware_;
        // One condition variable serves both counts; notify_all wakes every waiter, and each
        // re-checks its own predicate.
        cv_.notify_all();
    }
    bool WaitJumps(long n, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also accepts counts reached before the wait began; false means n was not
        // reached within timeoutMs.
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return jumps_ >= n; });
    }
    bool WaitHardware(long n, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return hardware_ >= n; });
    }
    long Jumps()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return jumps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long jumps_ = 0;
    long hardware_ = 0;
};

std::unique_ptr<Config> EmptySettings()
{
    std::string path = (fs::temp_directory_path() / "zv_seats_bench.ini").string();
    std::ofstream(path, std::ios::trunc) << "\n";
    return std::make_unique<Config>(wxString::FromUTF8(path));
}

void BM_LptScanPasses(benchmark::State& state)
{
    CountingRoom room;
    auto config = EmptySettings();
    zv::SimulatedSeatMux mux;
    SeatServices services;
    services.config = config.get();
    services.appReady = [] { return true; };
    LptServices lpt;
    lpt.port = &mux;
    LptInterface seats(services, lpt);
    for (int set = 0; set < 3; ++set)
        for (int seat = 0; seat < 5; ++seat)
            seats.SetSeatEnabled(set, seat, true);
    // 15 is the 3 sets × 5 seats enabled above; the result is not checked, so a slow first pass
    // only shortens the wait to 5 s.
    room.WaitJumps(15, 5000);            // the first pass reports every seat
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seats.Arm(true);                     // armed and unpaused: full speed
    seats.SetScanPause(false);

    double passes = 0, seconds = 0;
    for (auto _ : state) {
        auto a0 = mux.Accesses();
        // Each iteration is timed by hand (UseManualTime): the wall time of a 200 ms sleep, over
        // which the multiplexer's access count grows.
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto a1 = mux.Accesses();
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        // The code takes 30 multiplexer accesses as one pass, so 6000 accesses in 0.2 s count as
        // 200 passes.
        passes += double(a1 - a0) / 30.0;
        seconds += dt;
    }
    state.counters["passes_per_s"] = passes / seconds;
    state.counters["calibrated_bogoloops"] = seats.GetBogoLoops();
    seats.Stop(0);
}
BENCHMARK(BM_LptScanPasses)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_BoxSeatLineToJumpReport(benchmark::State& state)
{
    CountingRoom room;
    auto config = EmptySettings();
    PtyLine line;
    // Builds a fake sys and dev tree in which ttyUSB0 sits under a USB device path and dev/ttyUSB0
    // links to the pseudo-terminal; the earlier remove_all lets create_symlink succeed when the
    // tree exists from a previous run.
    fs::path base = fs::temp_directory_path() / "zv_seats_bench_tree";
    fs::remove_all(base);
    fs::path dev = base / "dev";
    fs::path sys = base / "sys";
    fs::create_directories(dev);
    fs::create_directories(sys / "devices/usb1/1-1/1-1:1.0/ttyUSB0");
    fs::create_directories(sys / "class/tty/ttyUSB0");
    fs::create_symlink(sys / "devices/usb1/1-1/1-1:1.0/ttyUSB0", sys / "class/tty/ttyUSB0/device");
    fs::create_symlink(line.SlavePath(), dev / "ttyUSB0");
    zv::SerialPortSystem ports(sys.string(), dev.string());

    SeatServices services;
    services.config = config.get();
    services.appReady = [] { return true; };
    TrellanServices trellan;
    trellan.ports = &ports;
    TrellanInterface seats(services, trellan);
    seats.SetSeatEnabled(0, 0, true);
    line.Send("USB Trellan Version 2.1 Millis 5000 BogoLoops 12000\r\n");
    // Up to 10 s for the first non-jump event after the banner; without it no timed sends are
    // made.
    if (!room.WaitHardware(1, 10000)) {
        state.SkipWithError("box not connected");
        return;
    }
    std::atomic<bool> drain{true};
    std::thread drainer([&] {   // the host's commands must not fill the line
        while (drain)
            line.Receive(20);
    });

    std::vector<double> delays;
    bool down = false;
    for (auto _ : state) {
        long before = room.Jumps();
        // Alternates the two lines so that consecutive sends differ and each is expected to
        // produce one more jump report.
        down = !down;
        auto t0 = std::chrono::steady_clock::now();
        line.Send(down ? "o=7ffe 1\r\n" : "o=7fff 1\r\n");
        // A 2 s timeout skips the benchmark and leaves the loop; delays gathered before it are
        // still reported.
        if (!room.WaitJumps(before + 1, 2000)) {
            state.SkipWithError("no jump report");
            break;
        }
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        delays.push_back(dt * 1e6);
    }
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        // Median is index size/2 and p99 is size*99/100 capped at size-1: with 2000 delays,
        // indexes 1000 and 1980.
        state.counters["median_us"] = delays[delays.size() / 2];
        state.counters["p99_us"] = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    }
    seats.Stop(0);
    // The drainer is stopped only after the interface, so the line is still read while the
    // interface shuts down.
    drain = false;
    drainer.join();
}
BENCHMARK(BM_BoxSeatLineToJumpReport)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    // Keeps log lines off the console while the benchmarks run.
    setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
