// Processor faults on worker threads.
//
// A thread that wants its faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) turned
// into exceptions calls EnableFaultRecovery() once, then runs each unit of
// work through RunFaultGuarded().  When the work faults, the signal handler
// records the processor state, the call chain and the raw stack around the
// stack pointer (reading only memory that can be read) and jumps back to the
// guard, which gives back every mutex the work had taken and returns false
// with the record.  Frames between the guard and the fault are abandoned
// without running their destructors, so guarded work should be one request
// or one job, not the whole thread.
//
// A fault on a thread without recovery, or outside a guard, gets the
// default action (the process ends with a core), as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zv {

struct FaultRecord {
    int signal = 0;
    int signalCode = 0;             // si_code
    std::uint32_t code = 0;         // fault code (access violation 0xC0000005 ...)
    std::uint64_t address = 0;      // instruction address of the fault
    bool isWrite = false;           // an access violation that was a write
    std::uint64_t writeAddress = 0; // the address written to, when isWrite

    // 64-bit registers.
    std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rip = 0, rsp = 0, rbp = 0;
    std::uint64_t eflags = 0;
    std::uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;

    // Frame-pointer walk: return addresses and frames, newest first.
    static constexpr int kMaxFrames = 64;
    struct Frame { std::uint64_t pc; std::uint64_t frame; };
    Frame frames[kMaxFrames];
    int frameCount = 0;
    bool frameWalkBadRead = false;  // the walk stopped at an unreadable frame
    std::uint64_t frameBadAddress = 0;

    // Raw stack: 43 rows of 24 bytes from rsp - 512.
    static constexpr int kRawRows = 43;
    static constexpr int kRawRowBytes = 24;
    static constexpr int kRawBelow = 512;
    std::uint64_t rawStart = 0;
    unsigned char raw[kRawRows * kRawRowBytes];
    int rawRowsRead = 0;            // rows read before an unreadable one (or all)
};

// Installs the process-wide handlers (once) and registers the calling thread,
// with an alternate signal stack so a stack overflow is caught too.
void EnableFaultRecovery();
// Unregisters the calling thread (its faults get the default action again).
void DisableFaultRecovery();
bool FaultRecoveryEnabled();

// Runs work; true when it returned (or threw: exceptions pass through
// untouched), false when it faulted, with *record filled.
bool RunFaultGuarded(const std::function<void()>& work, FaultRecord* record);

// True when size bytes at address can be read without a fault.
bool IsReadable(const void* address, std::size_t size);

} // namespace zv
