/*
 * Reads seat buttons wired to a parallel port. A thread started in the constructor scans the
 * inputs in passes, writing each input's number to the data register and reading a status bit
 * back. It posts every input whose state changed, with its new state, through PostJump. The
 * register addresses come from the setting or from SetOption and are held in atomics the scan
 * thread loads each pass. Calibrate times the same register traffic and keeps the scan out of the
 * registers meanwhile through the calibrating and inPass flags. In seat-test mode each change also
 * plays sounds naming the seat's colour and number.
 */
#include "LptInterface.h"

#include "Config.h"
#include "LogFile.h"
#include "SettingKeys.h"
#include "Prompt.h"
#include "ZvPortIO.h"
#include "ZvThread.h"
#include "ZvWavPlayback.h"

#include <chrono>
#include <cstdlib>

namespace {

constexpr int kDefaultBase = 0x378;
constexpr int kCalibrationPasses = 12500;

// The base address from a decimal text; -1 when unusable (0 < v < 0xFFFF).
long UsableBase(const wxString& text)
{
    // The text is read as decimal: "888" gives 888, "70000" gives -1, and text such as "0x100"
    // parses as 0 and gives -1.
    long v = std::atol(toNarrow(text).c_str());
    return v > 0 && v < 0xFFFF ? v : -1;
}

} // namespace

LptInterface::LptInterface(SeatServices services, LptServices lpt)
    : SeatInterface(std::move(services)), port_(lpt.port), playSound_(std::move(lpt.playSound))
{
    // Must come before the log and Calibrate below, which go through systemPort_ and port_.
    InstallPortDriver();
    // The default stays when the stored setting is missing or unusable.
    SetPorts(kDefaultBase);
    long base = UsableBase(ReadSetting(StationKey::LptIOAddress));
    if (base > 0)
        SetPorts(static_cast<int>(base));
    if (systemPort_)
        logInfo(ZV_HERE, "Parallel port 0x%x: %s", dataPort.load(),
                systemPort_->Describe(static_cast<std::uint16_t>(dataPort.load())).c_str());
    // Runs before the thread starts, so inPass is still clear and the wait ends at once.
    Calibrate();
    StartThread("LptSeats");
}

LptInterface::~LptInterface()
{
    // Stops the scan thread before the members it reads go away.
    EndThread();
}

void LptInterface::SetPorts(int base)
{
    // Base 888 gives data 888, status 889 and control 890.
    dataPort = base;
    statusPort = base + 1;
    controlPort = base + 2;
}

void LptInterface::InstallPortDriver()
{
    // Port access needs no driver file here: the kernel's ppdev driver, or
    // direct access granted by ioperm, reaches the registers.  Nothing is
    // copied into system folders.
    if (!port_) {
        // A port passed in through lpt is kept; only without one is a system port created and
        // owned here.
        systemPort_ = std::make_unique<zv::SystemPortIO>();
        port_ = systemPort_.get();
    }
}

int LptInterface::Stop(int code)
{
    StopThread();
    return code;
}

int LptInterface::Calibrate()
{
    // Set before the wait: a scan pass sets inPass and then rechecks calibrating, so either this
    // loop sees inPass and waits, or the scan sees calibrating and drops its pass.
    calibrating = true;
    // Wait for the scan thread to leave its register loop (a pass takes
    // microseconds; the bound only guards against a thread that is stuck).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (inPass.load() && std::chrono::steady_clock::now() < deadline)
        zv::SleepMs(1);

    const std::uint16_t data = static_cast<std::uint16_t>(dataPort.load());
    const std::uint16_t status = static_cast<std::uint16_t>(statusPort.load());
    port_->Out(static_cast<std::uint16_t>(controlPort.load()), 0);
    SeatTime t0 = Now();
    for (int pass = 0; pass < kCalibrationPasses; ++pass)
        for (std::uint16_t i = 1; i <= kInputs; ++i) {
            port_->Out(data, i);
            port_->In(status);
        }
    SeatTime t1 = Now();
    calibrating = false;

    std::int64_t elapsed = SeatTimeDiffMs(t0, t1);
    if (elapsed < 1)
        elapsed = 1;   // faster than the clock can tell: count it as 1 ms
    // 250 ms gives 12500 * 1000 / 250 = 50000 passes per second; the 1 ms floor caps it at
    // 12500000.
    bogoLoops = static_cast<int>(static_cast<std::int64_t>(kCalibrationPasses) * 1000 / elapsed);
    logInfo(ZV_HERE, "BogoLoops %d", bogoLoops.load());
    return bogoLoops;
}

void LptInterface::ShowOptionsDialog()
{
    logInfo(ZV_HERE, "LPT Interface Option Dialog Called");
    ThePrompt().ShowLptOptions();
}

void LptInterface::SetOption(const wxString& name, const wxString& value)
{
    if (name.CmpNoCase("LptIOAddress") != 0)
        return;
    // An unusable value leaves the current ports unchanged.
    long base = UsableBase(value);
    if (base > 0)
        SetPorts(static_cast<int>(base));
}

int LptInterface::Entry()
{
    // Nothing is scanned until the application is ready.
    if (!WaitForAppReady())
        return -1;
    port_->Out(static_cast<std::uint16_t>(controlPort.load()), 0);
    lastMask = 0;
    bool firstPass = true;

    // Each pass may first nap: 2 s while calibrating, 10 ms until armed is set again, and 100 ms
    // while scanning is paused.
    while (!stopRequested) {
        if (calibrating)
            Nap(2000);
        if (!armed)
            Nap(10);
        if (scanPause)
            Nap(100);
        if (stopRequested)
            break;

        inPass = true;
        if (calibrating) {
            inPass = false;
            continue;
        }
        const std::uint16_t data = static_cast<std::uint16_t>(dataPort.load());
        const std::uint16_t status = static_cast<std::uint16_t>(statusPort.load());
        const bool type1 = seatType.load() == 1;
        int mask = 0;
        for (int i = 1; i <= kInputs; ++i) {
            port_->Out(data, static_cast<std::uint16_t>(i));
            bool bit = (port_->In(status) & 0x08) != 0;
            // With seat type 1 a set bit means down, otherwise a cleared bit does; an ignored
            // input always reads as up.
            bool down = !ignoredInput[i] && (type1 ? bit : !bit);
            inputState[i] = down ? i : 0;
            // Each input enters at bit 15 and moves down one bit per later input, so input i ends
            // at bit 15 - kInputs + i; with 15 inputs that is bit i, the bit the loops below test
            // with 1 << k.
            mask = down ? ((mask >> 1) | 0x8000) : (mask >> 1);
        }
        inPass = false;

        int change = mask ^ lastMask.load();
        lastMask = mask;
        // Forcing every bit reports each input once on the first pass, so the receiver starts from
        // the real state.
        if (firstPass) {
            change = 0xFFFF;
            firstPass = false;
        }

        if (change != 0) {
            logInfo(ZV_HERE,
                    "%x %x %x %x %x      %x %x %x %x %x      %x %x %x %x %x",
                    inputState[1].load(), inputState[2].load(), inputState[3].load(), inputState[4].load(),
                    inputState[5].load(), inputState[6].load(), inputState[7].load(), inputState[8].load(),
                    inputState[9].load(), inputState[10].load(), inputState[11].load(), inputState[12].load(),
                    inputState[13].load(), inputState[14].load(), inputState[15].load());
            // Counts changed inputs that are now down; more than one in a pass is logged as a
            // multiple jump.
            int jumps = 0;
            for (int k = 1; k <= kInputs; ++k)
                if ((change & (1 << k)) && inputState[k] != 0)
                    ++jumps;
            // Every change of one pass shares one timestamp.
            SeatTime stamp = Now();
            for (int k = 1; k <= kInputs; ++k) {
                if (!(change & (1 << k)))
                    continue;
                int n = inputMap[k];
                // An input with a negative map entry belongs to no seat and is skipped.
                if (n < 0)
                    continue;
                PostJump(n, inputState[k] != 0, stamp);
                if (testSeats)
                    PlaySeatSound(k);
            }
            if (jumps > 1)
                logInfo(ZV_HERE, "Multiple jump! - 0x%4.4x", change);
            // After any change, the passes that follow nap 10 ms each until armed is set again.
            armed = false;
            Nap(1);
        }
        // The change test uses lastMask; lastState only keeps this pass's states.
        for (int i = 1; i <= kInputs; ++i)
            lastState[i] = inputState[i].load();
    }
    return -1;
}

void LptInterface::Play(const std::string& path)
{
    // An injected player takes every sound, and the sound device is not used then.
    if (playSound_) {
        playSound_(path);
        return;
    }
    std::string why;
    zv::PlayResult result = zv::PlayWavFile(path, &why);
    // A sound file that cannot be loaded is skipped silently; a missing or
    // failing sound card is worth one entry, not one per seat.
    if (result == zv::PlayResult::DeviceFailed && !soundFailureLogged_.exchange(true))
        logError(ZV_HERE, "Unable to play test-seat sounds: %s", why.c_str());
}

void LptInterface::PlaySeatSound(int input)
{
    static const char* const colours[] = {"sounds/red.wav", "sounds/yellow.wav", "sounds/green.wav"};
    static const char* const numbers[] = {"sounds/one.wav", "sounds/two.wav", "sounds/three.wav",
                                          "sounds/four.wav", "sounds/five.wav"};
    // With 5 seats per team, input 7 gives team 1 and seat 1, so the yellow and then the "two"
    // sound play; anything beyond 3 teams or 5 seats is logged instead.
    int team = (input - 1) / kSeatsPerTeam;
    int seat = (input - 1) % kSeatsPerTeam;
    if (team >= 0 && team < 3)
        Play(colours[team]);
    else
        logError(ZV_HERE, "Illegal color %d %d", team, input);
    if (seat >= 0 && seat < 5)
        Play(numbers[seat]);
    else
        logError(ZV_HERE, "Illegal number %d %d", seat, input);
}
