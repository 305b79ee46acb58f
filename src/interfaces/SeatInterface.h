// The jump-seat hardware of the station.
//
// theSeatInterface points at one SeatInterface.  At start-up it is a plain
// SeatInterface: an installation without seat hardware that reports no seat
// down and scans nothing.  The station setup replaces it by a hardware kind
// (LptInterface, TrellanInterface, USBInterface), each of which scans on a
// thread of its own and posts what it sees as seat events (SeatEvents.h).
//
// Geometry is fixed: 3 teams (seat groups) of 5 seats, 15 inputs.
//   physical input i (1..15): team t, seat s -> i = t * 5 + s + 1
//   seat number n (1..15): what the rest of the program sees;
//                          set (n - 1) / 5, seat (n - 1) % 5
// inputMap turns inputs into seat numbers.  A dropped physical seat takes its
// input out of use and the team's remaining inputs close up, so the team's
// last seat number is served by no input.  An input is ignored when it serves
// no seat number or its seat number is not enabled: it always reads as up.
//
// Threads: the GUI thread calls every operation; a kind's scan thread reads
// and writes the flags and tables below.  Every value shared between them is
// a std::atomic, written and read whole; there is no lock.  The scan thread
// reaches no window and no model.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include <wx/string.h>

#include "SeatEvents.h"
#include "ZvThread.h"

class Config;
namespace zv { class Clock; }

// What a seat interface uses from the process, replaceable in tests.  Empty
// members mean the process-wide ones: theConfig, zv::TheClock(), IsAppReady().
struct SeatServices
{
    Config* config = nullptr;
    const zv::Clock* clock = nullptr;
    std::function<bool()> appReady;
};

class SeatInterface
{
public:
    // Seat groups of the hardware, not teams of a quiz: a team plays on the
    // seat group its seat set names, and a quiz may have more teams.
    static constexpr int kSeatGroups = 3;
    static constexpr int kSeatsPerTeam = 5;
    static constexpr int kInputs = 15;

    // Reads the seat type and the dropped seats from the settings.
    explicit SeatInterface(SeatServices services = SeatServices());
    virtual ~SeatInterface();
    SeatInterface(const SeatInterface&) = delete;
    SeatInterface& operator=(const SeatInterface&) = delete;

    // Asks a kind's thread to end and waits for it (at most 30 s).  The plain
    // interface has no thread and returns -1 at once.
    virtual int Stop(int code);
    // Arms the seats for the next jump.  False when arm is true but some
    // input was down in the last pass (armed stays true), and for a disarm.
    virtual bool Arm(bool arm);
    virtual int Calibrate();
    // The seat's state in the last completed pass.
    virtual bool IsSeatDown(int set, int seat);
    virtual int GetBogoLoops();
    virtual void SetSeatEnabled(int set, int seat, bool enabled);
    virtual bool IsSeatEnabled(int set, int seat);
    virtual int GetSeatType();
    // Stores 1 or 2, writes "/SeatType" and saves the settings file.
    virtual void SetSeatType(int type);
    virtual int GetNumberOfTeams();
    virtual int GetSeatsPerTeam();
    virtual void ShowOptionsDialog();
    virtual void SetOption(const wxString& name, const wxString& value);
    virtual bool Diagnose();

    bool IsSeatDropped(int team, int seat);
    void SetSeatDropped(int team, int seat, bool dropped);
    void UpdateIgnoredInputs();
    void SetScanPause(bool pause);
    bool GetTestSeats();
    void SetTestSeats(bool on);
    wxString GetVersion();

    // Read-only looks at the scan state, for the setup pages and for tests.
    int GetLastMask() const { return lastMask.load(); }
    int GetInputMap(int input) const;
    bool IsInputIgnored(int input) const;
    int GetInputState(int input) const;
    bool IsArmed() const { return armed.load(); }
    bool IsScanPaused() const { return scanPause.load(); }
    bool IsRunning() const { return running.load(); }
    // Probes for tests, which wait on them instead of sleeping: the thread
    // is parked in a nap (waiting for the application, or between passes),
    // and the thread has ended (or was never started).
    bool IsNapping() const { return wake_.Waiters() > 0; }
    bool ThreadEnded() const { return thread_.Finished() || !thread_.Joinable(); }

protected:
    // Settings, clock and ready flag through the services.
    wxString ReadSetting(const wxString& key) const;
    Config* Settings() const;
    const zv::Clock& TheClock() const;
    SeatTime Now() const;

    // The seat thread's wait for the application: asks every 1000 ms.  False
    // when a stop was requested meanwhile.
    bool WaitForAppReady();
    // Sleeps ms, or less when a stop is requested.  False on a stop request.
    bool Nap(int ms);

    // Starts the kind's thread on Entry().  Kinds call it last in their
    // constructor.
    void StartThread(const char* name);
    // Sets the stop flag, wakes the thread and waits for it to end, at most
    // 30 x 1000 ms; joins it when it ended.  Kinds call it from Stop.
    void StopThread();
    // Ends the thread for good, without a time limit: a kind's destructor
    // calls it before its own fields go, since the thread's body uses them.
    void EndThread();
    virtual int Entry() { return -1; }

    // Posts a report for input k (1..15) on the seat number it serves.
    void PostJump(int seatNumber, bool down, const SeatTime& time);

    // The seat map.
    std::atomic<int> lastMask{0};                    // layout belongs to the kind
    std::array<std::atomic<int>, 16> inputState{};   // 1..15: nonzero means down, in the pass in hand
    std::array<std::atomic<int>, 16> lastState{};    // copy made at the end of each completed pass
    std::atomic<bool> armed{true};
    std::atomic<bool> running{false};
    std::atomic<bool> scanPause{false};
    std::atomic<bool> testSeats{false};
    std::atomic<int> bogoLoops{0};
    std::atomic<int> versionMajor{0};
    std::atomic<int> versionMinor{0};
    SeatTime lastLineTime;                           // box thread only
    std::array<std::atomic<bool>, 16> ignoredInput{};
    std::array<std::atomic<bool>, 16> seatEnabled{}; // by seat number 1..15; no quizzer until a lineup
    std::atomic<int> seatType{1};
    std::array<std::atomic<bool>, 15> seatDropped{}; // team * 5 + seat
    std::array<std::atomic<int>, 16> inputMap{};     // seat number of input i, -1 for dropped

    std::atomic<bool> stopRequested{false};

    void SetVersionText(const wxString& text);

private:
    void RebuildInputMap();

    SeatServices services_;
    mutable std::mutex versionMutex_;
    wxString versionText_;
    zv::AutoResetEvent wake_;
    zv::WorkerThread thread_;
};

// The station's seat interface; a plain SeatInterface from start-up.
extern SeatInterface* theSeatInterface;
