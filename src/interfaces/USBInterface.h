// The "USB Halvern" seat interface: the shape of a hardware kind that reads
// no seats.  Its thread ends at once, so it never reports a seat or a
// hardware event; a station with it behaves like one without seat hardware,
// except for the scan-speed figure.
#pragma once

#include "SeatInterface.h"

namespace zv { class SerialPortSystem; }

class USBInterface : public SeatInterface
{
public:
    // ports: the serial ports probed at construction (null: the machine's).
    explicit USBInterface(SeatServices services = SeatServices(), const zv::SerialPortSystem* ports = nullptr);
    ~USBInterface() override;

    int Stop(int code) override;
    // Sleeps a second and turns the time into a figure near 12500.
    int Calibrate() override;
    bool Diagnose() override { return false; }

    void PlaySeatSound(int) {}
    bool IsSeatSelected(int, int) { return false; }
    bool IsStatusOk() { return true; }

protected:
    int Entry() override { return -1; }

private:
    std::atomic<bool> calibrating{false};
};
