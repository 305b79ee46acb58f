/*
 * Implements the plain seat interface and the state every hardware kind shares. The constructor
 * loads the seat type and the dropped seats from the settings. Dropping a seat rebuilds inputMap,
 * and every change to dropped or enabled seats recomputes ignoredInput from it for the scan
 * threads to read. The thread helpers tie a kind's Entry to stopRequested and one wake event, so
 * Nap, WaitForAppReady, StopThread and EndThread all end their waits early on a stop. PostJump
 * turns a seat number into a posted JumpReport.
 */
#include "SeatInterface.h"

#include "AppValues.h"
#include "Config.h"
#include "LogFile.h"
#include "SettingKeys.h"
#include "ZvClock.h"

#include <chrono>
#include <cstdlib>

SeatInterface* theSeatInterface = nullptr;

SeatInterface::SeatInterface(SeatServices services) : services_(std::move(services))
{
    armed = true;
    running = false;
    testSeats = false;
    SetVersionText(wxString());

    wxString typeText = ReadSetting(StationKey::SeatType);
    // atoi gives 0 for text that is no number, so an empty or unreadable setting also falls back
    // to type 1.
    int type = std::atoi(toNarrow(typeText).c_str());
    if (type != 1 && type != 2) {
        logError(ZV_HERE, "Illegal seat type %s", toNarrow(typeText).c_str());
        type = 1;
    }
    seatType = type;

    for (int team = 0; team < kSeatGroups; ++team)
        for (int seat = 0; seat < kSeatsPerTeam; ++seat)
            SetSeatDropped(team, seat, ReadSetting(wxString::Format(StationKey::DropSeatFormat, team, seat)) == "1");
    // seatEnabled starts all false, so at this point every input is ignored until seats are
    // enabled.
    UpdateIgnoredInputs();
}

SeatInterface::~SeatInterface()
{
    EndThread();
}

Config* SeatInterface::Settings() const
{
    return services_.config ? services_.config : theConfig;
}

wxString SeatInterface::ReadSetting(const wxString& key) const
{
    Config* config = Settings();
    return config ? config->getConfig(key) : wxString();
}

const zv::Clock& SeatInterface::TheClock() const
{
    return services_.clock ? *services_.clock : zv::TheClock();
}

SeatTime SeatInterface::Now() const
{
    return MakeSeatTime(TheClock());
}

int SeatInterface::Stop(int)
{
    StopThread();
    return -1;
}

bool SeatInterface::Arm(bool arm)
{
    armed = arm;
    // Only a successful arm sets scanPause; a refused one leaves it as it was.
    if (arm && lastMask.load() != 0)
        return false;
    if (arm)
        scanPause = true;
    return arm;
}

int SeatInterface::Calibrate()
{
    return bogoLoops;
}

bool SeatInterface::IsSeatDown(int set, int seat)
{
    // Seat numbers count from 1, so set 1, seat 2 is 8. The input serving it is searched for,
    // because dropped seats move seat numbers away from i = n.
    int n = set * kSeatsPerTeam + seat + 1;
    for (int i = 1; i <= kInputs; ++i)
        if (inputMap[i].load() == n)
            return lastState[i].load() != 0;
    return false;   // a seat number that no input serves is never down
}

int SeatInterface::GetBogoLoops()
{
    return bogoLoops;
}

void SeatInterface::SetSeatEnabled(int set, int seat, bool enabled)
{
    int n = set * kSeatsPerTeam + seat + 1;
    if (n < 1 || n >= 16)
        return;
    seatEnabled[n] = enabled;
    UpdateIgnoredInputs();
}

bool SeatInterface::IsSeatEnabled(int set, int seat)
{
    int n = set * kSeatsPerTeam + seat + 1;
    if (n < 1 || n >= 16)
        return false;
    return seatEnabled[n];
}

int SeatInterface::GetSeatType()
{
    return seatType;
}

void SeatInterface::SetSeatType(int type)
{
    seatType = type;
    if (Config* config = Settings()) {
        config->setConfig(StationKey::SeatType, wxString::Format("%d", type));
        config->saveConfig();
    }
}

int SeatInterface::GetNumberOfTeams()
{
    return kSeatGroups;
}

int SeatInterface::GetSeatsPerTeam()
{
    return kSeatsPerTeam;
}

void SeatInterface::ShowOptionsDialog()
{
}

void SeatInterface::SetOption(const wxString&, const wxString&)
{
}

bool SeatInterface::Diagnose()
{
    return false;
}

bool SeatInterface::IsSeatDropped(int team, int seat)
{
    int i = team * kSeatsPerTeam + seat + 1;
    if (i < 1 || i > kInputs)
        return false;
    return inputMap[i].load() < 0;
}

void SeatInterface::SetSeatDropped(int team, int seat, bool dropped)
{
    if (team < 0 || team >= kSeatGroups || seat < 0 || seat >= kSeatsPerTeam)
        return;
    seatDropped[team * kSeatsPerTeam + seat] = dropped;
    RebuildInputMap();
    UpdateIgnoredInputs();
}

void SeatInterface::RebuildInputMap()
{
    // Example: in team 0 with seat 1 dropped, inputs 1..5 map to 1, -1, 2, 3, 4, which leaves seat
    // number 5 unserved. Each team restarts its count at t * 5 + 1.
    for (int t = 0; t < kSeatGroups; ++t) {
        int n = t * kSeatsPerTeam + 1;
        for (int s = 0; s < kSeatsPerTeam; ++s) {
            if (!seatDropped[t * kSeatsPerTeam + s])
                inputMap[t * kSeatsPerTeam + s + 1] = n++;
            else
                inputMap[t * kSeatsPerTeam + s + 1] = -1;
        }
    }
}

void SeatInterface::UpdateIgnoredInputs()
{
    for (int i = 1; i <= kInputs; ++i) {
        int n = inputMap[i].load();
        // The n < 0 test comes first, so seatEnabled is never indexed with -1.
        ignoredInput[i] = n < 0 || !seatEnabled[n].load();
    }
}

void SeatInterface::SetScanPause(bool pause)
{
    scanPause = pause;
}

bool SeatInterface::GetTestSeats()
{
    return testSeats;
}

void SeatInterface::SetTestSeats(bool on)
{
    testSeats = on;
}

wxString SeatInterface::GetVersion()
{
    std::lock_guard<std::mutex> lock(versionMutex_);
    return wxString(versionText_.c_str());   // a deep copy for the caller's thread
}

void SeatInterface::SetVersionText(const wxString& text)
{
    std::lock_guard<std::mutex> lock(versionMutex_);
    versionText_ = wxString(text.c_str());
}

int SeatInterface::GetInputMap(int input) const
{
    return input >= 1 && input <= kInputs ? inputMap[input].load() : -1;
}

bool SeatInterface::IsInputIgnored(int input) const
{
    return input >= 1 && input <= kInputs ? ignoredInput[input].load() : true;
}

int SeatInterface::GetInputState(int input) const
{
    return input >= 1 && input <= kInputs ? inputState[input].load() : 0;
}

bool SeatInterface::WaitForAppReady()
{
    for (;;) {
        if (stopRequested)
            return false;
        bool ready = services_.appReady ? services_.appReady() : IsAppReady();
        if (ready)
            return true;
        if (!Nap(1000))
            return false;
    }
}

bool SeatInterface::Nap(int ms)
{
    if (stopRequested)
        return false;
    if (ms > 0)
        wake_.Wait(ms);
    return !stopRequested;
}

void SeatInterface::StartThread(const char* name)
{
    // Cleared before the start, so a stop requested for an earlier thread does not end the new one
    // at once.
    stopRequested = false;
    thread_.Start(name, [this] { Entry(); });
}

void SeatInterface::StopThread()
{
    stopRequested = true;
    wake_.Set();
    if (!thread_.Joinable())
        return;
    // At most 30 s (30 waits of 1000 ms); a thread that has not ended by
    // then is left to end by itself and joined when its object goes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // wake_ is set again on each 1 ms poll, so a thread that enters a new Nap after the first Set
    // is still woken.
    while (!thread_.Finished() && std::chrono::steady_clock::now() < deadline) {
        wake_.Set();
        zv::SleepMs(1);
    }
    if (thread_.Finished())
        thread_.Join();
}

void SeatInterface::EndThread()
{
    stopRequested = true;
    wake_.Set();
    // Unlike StopThread, this join has no deadline, so the destructor waits for as long as the
    // thread's body runs.
    thread_.Join();
}

void SeatInterface::PostJump(int seatNumber, bool down, const SeatTime& time)
{
    // Seat number 8 gives set 1, seat 2. The constructor makes the report with order 1, not
    // selected and not down, so down is set afterwards. A report posted while no handler is
    // registered is dropped.
    JumpReport report((seatNumber - 1) / kSeatsPerTeam, (seatNumber - 1) % kSeatsPerTeam, 1, time, false);
    report.SetDown(down);
    PostSeatEvent(report);
}
