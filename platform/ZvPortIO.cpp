/*
 * Reaches parallel-port registers through ppdev or by direct ioperm access. Each address asked for
 * is resolved once, under mutex_, into a cached Region that In, Out and Describe all use.
 * SimulatedSeatMux keeps its registers in atomics and answers the same three offsets from base_
 * without touching the kernel.
 */
#include "ZvPortIO.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/parport.h>
#include <linux/ppdev.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZV_HAVE_IOPERM 1
#endif

namespace zv {

SystemPortIO::SystemPortIO(std::string procRoot, std::string devRoot)
    : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot))
{
}

// Several Regions can share one descriptor, one per register of the same port, so closed makes
// sure each descriptor is released and closed only once.
SystemPortIO::~SystemPortIO()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int, bool> closed;
    for (auto& [port, r] : regions_) {
        if (r.fd >= 0 && !closed[r.fd]) {
            ::ioctl(r.fd, PPRELEASE);
            ::close(r.fd);
            closed[r.fd] = true;
        }
    }
}

SystemPortIO::Region& SystemPortIO::RegionFor(std::uint16_t port)
{
    auto it = regions_.find(port);
    if (it != regions_.end())
        return it->second;

    // A failed lookup is cached as well, so an absent port is not searched for again on every
    // access.
    Region r;
    // A port the kernel drives: its entry names its base address.
    if (DIR* dir = ::opendir(procRoot_.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strncmp(e->d_name, "parport", 7) != 0)
                continue;
            std::ifstream in(procRoot_ + "/" + e->d_name + "/base-addr");
            unsigned long base = 0;
            if (!(in >> base))
                continue;
            // Accepts this port's three register addresses: with base 0x378, the addresses 0x378,
            // 0x379 and 0x37A match.
            if (port < base || port > base + 2)
                continue;
            // Reuse the descriptor when another register of it is open.
            for (auto& [p, other] : regions_)
                if (other.fd >= 0 && other.base == base) {
                    // Copies the descriptor, base and description, so both Regions use the one
                    // claimed port.
                    r = other;
                    break;
                }
            if (r.fd < 0) {
                std::string dev = devRoot_ + "/" + e->d_name;
                int fd = ::open(dev.c_str(), O_RDWR | O_CLOEXEC);
                if (fd >= 0 && ::ioctl(fd, PPCLAIM) == 0) {
                    r.fd = fd;
                    r.base = static_cast<std::uint16_t>(base);
                    r.how = "ppdev " + dev;
                } else {
                    r.how = "none: " + dev + ": " + std::strerror(errno);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
            // Stops at the first parport entry that covers the address, whether or not it could be
            // claimed.
            break;
        }
        ::closedir(dir);
    }
#ifdef ZV_HAVE_IOPERM
    // Direct access is tried only for this one address and only when ppdev gave no descriptor;
    // when it succeeds, "ioperm" replaces any ppdev failure text.
    if (r.fd < 0 && ::ioperm(port, 1, 1) == 0) {
        r.ioperm = true;
        r.how = "ioperm";
    }
#endif
    // how is still empty here only when no parport entry matched and direct access was unavailable
    // or refused.
    if (r.fd < 0 && !r.ioperm && r.how.empty())
        r.how = "none: no parallel port at this address and no direct port access";
    return regions_.emplace(port, r).first->second;
}

std::uint16_t SystemPortIO::In(std::uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Region& r = RegionFor(port);
    if (r.fd >= 0) {
        unsigned char v = 0xFF;
        int req = 0;
        // Offset 0 reads data and 1 reads status; any other offset reads control.
        switch (port - r.base) {
        case 0: req = PPRDATA; break;
        case 1: req = PPRSTATUS; break;
        default: req = PPRCONTROL; break;
        }
        // A failed ioctl reads 0xFF, the same as a port that is not fitted.
        if (::ioctl(r.fd, req, &v) != 0)
            return 0xFF;
        return v;
    }
#ifdef ZV_HAVE_IOPERM
    if (r.ioperm)
        return ::inb(port);
#endif
    return 0xFF;
}

void SystemPortIO::Out(std::uint16_t port, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Region& r = RegionFor(port);
    if (r.fd >= 0) {
        unsigned char v = static_cast<unsigned char>(value);
        switch (port - r.base) {
        case 0: ::ioctl(r.fd, PPWDATA, &v); break;
        case 2: ::ioctl(r.fd, PPWCONTROL, &v); break;
        default: break;   // the status register is read-only
        }
        // A ppdev region never falls back to direct access, even when its ioctl fails.
        return;
    }
#ifdef ZV_HAVE_IOPERM
    if (r.ioperm)
        ::outb(static_cast<unsigned char>(value), port);
#endif
}

std::string SystemPortIO::Describe(std::uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return RegionFor(port).how;
}

void SimulatedSeatMux::SetStatusBit(int input, bool set)
{
    // Inputs outside 0..15 are ignored; input 0 can be set here, although SetAllStatusBits and
    // SetStatusBits keep bit 0 clear.
    if (input < 0 || input > 15)
        return;
    std::uint32_t bit = 1u << input;
    if (set)
        bits_.fetch_or(bit);
    else
        bits_.fetch_and(~bit);
}

void SimulatedSeatMux::SetAllStatusBits(bool set)
{
    // 0xFFFE sets inputs 1..15 and leaves input 0 clear.
    bits_.store(set ? 0xFFFEu : 0u);
}

std::uint16_t SimulatedSeatMux::In(std::uint16_t port)
{
    accesses_.fetch_add(1, std::memory_order_relaxed);
    // base_ is read once, so every comparison in this call uses the same base even if SetBase runs
    // at the same time.
    std::uint16_t base = base_;
    if (port == base + 1)
        return (bits_.load() >> (selected_.load() & 0x0F)) & 1u ? 0x08 : 0x00;
    if (port == base)
        return selected_;
    if (port == base + 2)
        return control_;
    return 0xFF;
}

void SimulatedSeatMux::Out(std::uint16_t port, std::uint16_t value)
{
    accesses_.fetch_add(1, std::memory_order_relaxed);
    std::uint16_t base = base_;
    if (port == base) {
        // Only the low byte is kept, as an 8-bit register would keep it; the hook still receives
        // the full value written.
        selected_ = value & 0xFF;
        if (onSelect_)
            onSelect_(value);
    } else if (port == base + 2) {
        control_ = value & 0xFF;
    }
}

} // namespace zv
