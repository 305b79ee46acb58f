#include "USBInterface.h"

#include "LogFile.h"
#include "ZvSerialEnum.h"
#include "ZvThread.h"

USBInterface::USBInterface(SeatServices services, const zv::SerialPortSystem* ports)
    : SeatInterface(std::move(services))
{
    // The ports are probed as the other kinds do; the answer is not kept.
    zv::SerialPortSystem machine;
    const zv::SerialPortSystem& probe = ports ? *ports : machine;
    for (unsigned n = 1; n <= 255; ++n)
        probe.PortExists(n);
    Calibrate();
    StartThread("UsbSeats");
}

USBInterface::~USBInterface()
{
    EndThread();
}

int USBInterface::Stop(int)
{
    StopThread();
    return -1;
}

int USBInterface::Calibrate()
{
    calibrating = true;
    SeatTime t0 = Now();
    zv::SleepMs(1000);
    SeatTime t1 = Now();
    calibrating = false;
    std::int64_t elapsed = SeatTimeDiffMs(t0, t1);
    if (elapsed < 1)
        elapsed = 1;   // a clock that did not move: count it as 1 ms
    bogoLoops = static_cast<int>(12500000 / elapsed);
    logInfo(ZV_HERE, "BogoLoops %d", bogoLoops.load());
    return bogoLoops;
}
