// Serial ports as the seat-controller box search sees them: numbered ports
// ("COM n") with a device description, found in the kernel's device tree.
//
// The numbering is this program's own and is fixed here, in one table, so
// that log entries, settings and the operator's notes agree:
//
//   COM 1..32    /dev/ttyS0   .. /dev/ttyS31    on-board and PCI serial ports
//   COM 33..64   /dev/ttyUSB0 .. /dev/ttyUSB31   USB serial adapters (FTDI, CP210x, CH340, PL2303)
//   COM 65..96   /dev/ttyACM0 .. /dev/ttyACM31   USB modem-class boards (microcontroller boards)
//
// Descriptions, as the box search compares them:
//   ttyUSB*                                  "USB Serial Port"
//   ttyACM* whose USB vendor is 2341 or 2a03 "Arduino UNO"
//   any other ttyACM*                        "USB Serial Device"
//   ttyS* with a UART fitted                 "Communications Port"
//
// The device tree root ("/sys") and the device folder ("/dev") are
// parameters, so a fixture tree can stand in for the machine's.
#pragma once

#include <string>
#include <vector>

namespace zv {

// True when text names a port: longer than 3 characters, "COM" in any case,
// then decimal digits only (with allowColons, colons may stand among them).
// The port number is the decimal value of the digits.
bool IsPortName(const std::string& text, bool allowColons, unsigned* number = nullptr);

// The COM number of a kernel tty name ("ttyUSB0" -> 33), or -1 when the name
// belongs to no numbered family.
int SerialPortNumber(const std::string& ttyName);

// The kernel tty name of COM n ("" when the number is outside every family).
std::string SerialTtyName(unsigned number);

class SerialPortSystem
{
public:
    explicit SerialPortSystem(std::string sysRoot = "/sys", std::string devRoot = "/dev");

    // The present serial devices with their descriptions, ordered by number.
    // The two lists are emptied first and stay parallel.  False, with errno's
    // value in *error, when the device tree cannot be read; no device at all
    // is true with empty lists.
    bool ListPorts(std::vector<unsigned>& numbers, std::vector<std::string>& names,
                   int* error = nullptr) const;

    // The device path of COM n ("" for a number outside every family).
    std::string PathOf(unsigned number) const;

    // Whether COM n exists: its device opens, or refuses only because it is
    // in use or not ours (EACCES, EPERM, EBUSY).  A ttyS slot without a UART
    // (EIO) and a missing node do not exist.
    bool PortExists(unsigned number) const;

    // The description of one tty from the device tree (see the table above);
    // "" when the tty has no device behind it.
    std::string Describe(const std::string& ttyName) const;

    const std::string& SysRoot() const { return sysRoot_; }
    const std::string& DevRoot() const { return devRoot_; }

private:
    std::string sysRoot_;
    std::string devRoot_;
};

} // namespace zv
