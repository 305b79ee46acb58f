// Seats wired to a parallel port through a 15-input multiplexer.
//
// The scan thread writes an input number (1..15) to the data register and
// reads the selected seat's contact on bit 0x08 of the status register.  A
// pass reads all 15 inputs; every input whose state changed since the last
// pass becomes a JumpReport, all with the one time stamp of the pass, in
// input order.  The very first pass reports every served input.
//
// Pace: armed and unpaused, passes follow each other without sleeping;
// disarmed a pass first sleeps 10 ms, paused 100 ms, calibrating 2000 ms; a
// pass that saw a change disarms and ends with a 1 ms sleep.
//
// Calibrate runs on the caller's thread and drives the same registers, so it
// first waits until the scan thread is outside its register loop: a pass
// claims the loop (inPass) before it looks at `calibrating`, and Calibrate
// sets `calibrating` before it looks at inPass, so one of the two always
// sees the other.
#pragma once

#include "SeatInterface.h"

#include <functional>
#include <memory>
#include <string>

namespace zv { class PortIO; class SystemPortIO; }

struct LptServices
{
    zv::PortIO* port = nullptr;   // null: the machine's ports
    // Plays one wave file to the end; null: the sound card.  The path is
    // relative to the working folder.
    std::function<void(const std::string& path)> playSound;
};

class LptInterface : public SeatInterface
{
public:
    explicit LptInterface(SeatServices services = SeatServices(), LptServices lpt = LptServices());
    ~LptInterface() override;

    int Stop(int code) override;
    int Calibrate() override;
    void ShowOptionsDialog() override;
    void SetOption(const wxString& name, const wxString& value) override;
    bool Diagnose() override { return false; }

    void InstallPortDriver();
    // The sounds name the physical input: its team's colour, then its seat.
    void PlaySeatSound(int input);

    int GetDataPort() const { return dataPort; }
    int GetStatusPort() const { return statusPort; }
    int GetControlPort() const { return controlPort; }

protected:
    int Entry() override;

private:
    void SetPorts(int base);
    void Play(const std::string& path);

    std::atomic<bool> calibrating{false};
    std::atomic<bool> inPass{false};      // the scan thread is in its register loop
    std::atomic<int> dataPort{0x378};     // receives the input number
    std::atomic<int> statusPort{0x379};   // bit 0x08: the selected seat's contact
    std::atomic<int> controlPort{0x37A};  // written 0 before scanning

    std::unique_ptr<zv::SystemPortIO> systemPort_;
    zv::PortIO* port_ = nullptr;
    std::function<void(const std::string&)> playSound_;
    std::atomic<bool> soundFailureLogged_{false};
};
