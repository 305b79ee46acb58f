// Port I/O: reading and writing the registers of a PC parallel port (or a
// card with the same three registers: data at the base address, status at
// base + 1, control at base + 2).
//
// Backends:
//   SystemPortIO     the machine's ports: through the kernel's ppdev driver
//                    (/dev/parportN, found by its base address) when the
//                    address belongs to a port the kernel knows, else by
//                    direct access after ioperm (x86, needs the privilege);
//                    an address reached by neither reads 0xFF and ignores
//                    writes, as a port that is not fitted does.
//   SimulatedSeatMux the seat multiplexer the parallel-port seats are wired
//                    to, in memory, for tests and benchmarks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zv {

class PortIO
{
public:
    virtual ~PortIO() = default;
    virtual std::uint16_t In(std::uint16_t port) = 0;
    virtual void Out(std::uint16_t port, std::uint16_t value) = 0;
};

class SystemPortIO : public PortIO
{
public:
    // procRoot holds the kernel's parport entries (parportN/base-addr),
    // devRoot the parportN device nodes.
    explicit SystemPortIO(std::string procRoot = "/proc/sys/dev/parport", std::string devRoot = "/dev");
    ~SystemPortIO() override;

    std::uint16_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint16_t value) override;

    // How the address is reached: "ppdev /dev/parport0", "ioperm" or
    // "none: <reason>".  Looks the address up when it was not used yet.
    std::string Describe(std::uint16_t port);

private:
    struct Region
    {
        std::uint16_t base = 0;
        int fd = -1;          // ppdev descriptor, or -1
        bool ioperm = false;  // direct access granted
        std::string how;
    };
    Region& RegionFor(std::uint16_t port);   // caller holds mutex_

    std::string procRoot_;
    std::string devRoot_;
    std::mutex mutex_;
    std::map<std::uint16_t, Region> regions_;   // by the address asked for
};

// The 15-seat multiplexer: writing n (1..15) to the data register selects
// input n; the status register then shows that input's contact on bit 0x08.
// How a pressed seat drives the bit (set or clear) depends on the seats'
// electrical type; the simulation just holds the bit of each input.
class SimulatedSeatMux : public PortIO
{
public:
    explicit SimulatedSeatMux(std::uint16_t base = 0x378) : base_(base) {}

    void SetBase(std::uint16_t base) { base_ = base; }
    // The level input (1..15) shows on status bit 0x08 when selected.
    void SetStatusBit(int input, bool set);
    void SetAllStatusBits(bool set);
    // Every input's bit at once (bit i of `inputs` for input i), so that a
    // scan sees all the changes in the same pass.
    void SetStatusBits(std::uint32_t inputs) { bits_.store(inputs & 0xFFFEu); }

    std::uint16_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint16_t value) override;

    std::uint64_t Accesses() const { return accesses_.load(std::memory_order_relaxed); }
    std::uint16_t Control() const { return control_; }
    std::uint16_t Selected() const { return selected_; }

    // Runs on the accessing thread after every write of the data register,
    // with the value written.  Set it before the port is shared.
    void OnSelect(std::function<void(std::uint16_t)> hook) { onSelect_ = std::move(hook); }

private:
    std::atomic<std::uint16_t> base_;
    std::atomic<std::uint16_t> selected_{0};
    std::atomic<std::uint16_t> control_{0};
    std::atomic<std::uint32_t> bits_{0};     // bit i: status bit of input i
    std::atomic<std::uint64_t> accesses_{0};
    std::function<void(std::uint16_t)> onSelect_;
};

} // namespace zv
