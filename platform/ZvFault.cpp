// Fault recovery on registered threads: the handler runs on the faulting
// thread (on its alternate stack), copies what the crash report needs while
// the stack is still intact, and jumps back to the innermost guard.
//
// Invariants:
//  - only memory that passed a readability test is read in the handler;
//  - a fault on a thread without recovery, or outside a guard, is handed to
//    whatever handler was installed before ours (or the default action), so
//    the process still ends with a core as it would have;
//  - the guard gives back the mutex levels taken since it was entered.
#include "ZvFault.h"

#include "ZvMutex.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace zv {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct GuardFrame {
    sigjmp_buf env;
    FaultRecord* record;
    GuardFrame* prev;
};

// Plain data only: read from the signal handler.
thread_local bool threadEnabled = false;
thread_local GuardFrame* innermostGuard = nullptr;
thread_local void* altStackMemory = nullptr;

// Gives the alternate stack back when a thread that enabled recovery ends.
struct AltStackRelease {
    bool armed = false;
    ~AltStackRelease()
    {
        if (armed)
            DisableFaultRecovery();
    }
};
thread_local AltStackRelease altStackRelease;

struct sigaction previousActions[kSignalCount];
std::mutex installMutex;
int readPipe[2] = {-1, -1};   // fallback readability test
std::atomic<bool> vmReadWorks{true};

void faultHandler(int sig, siginfo_t* info, void* uctx);

bool ourHandlerInstalled(int sig)
{
    struct sigaction cur;
    if (::sigaction(sig, nullptr, &cur) != 0)
        return false;
    return (cur.sa_flags & SA_SIGINFO) && cur.sa_sigaction == faultHandler;
}

void installHandlers()
{
    std::lock_guard<std::mutex> lk(installMutex);
    if (readPipe[0] < 0 && ::pipe(readPipe) != 0) {
        readPipe[0] = readPipe[1] = -1;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        if (ourHandlerInstalled(kSignals[i]))
            continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = faultHandler;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        ::sigaction(kSignals[i], &sa, &previousActions[i]);
    }
}

// Copies n bytes from src without faulting; false when they cannot be read.
bool safeRead(void* dst, const void* src, std::size_t n)
{
    if (n == 0)
        return true;
    if (vmReadWorks.load(std::memory_order_relaxed)) {
        struct iovec local = {dst, n};
        struct iovec remote = {const_cast<void*>(src), n};
        ssize_t r = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (r == static_cast<ssize_t>(n))
            return true;
        if (r >= 0 || errno == EFAULT)
            return false;
        vmReadWorks.store(false, std::memory_order_relaxed);   // ENOSYS / EPERM
    }
    if (readPipe[0] < 0)
        return false;
    // The kernel checks the source of a write: EFAULT when unreadable.
    auto* out = static_cast<unsigned char*>(dst);
    auto* in = static_cast<const unsigned char*>(src);
    while (n > 0) {
        std::size_t chunk = n > 4096 ? 4096 : n;
        ssize_t w = ::write(readPipe[1], in, chunk);
        if (w <= 0)
            return false;
        ssize_t r = ::read(readPipe[0], out, static_cast<std::size_t>(w));
        if (r != w)
            return false;
        in += w;
        out += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::uint32_t faultCode(int sig, int code)
{
    switch (sig) {
    case SIGSEGV:
    case SIGBUS:
        return 0xC0000005u;   // access violation
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        default: return 0xC0000090u;
        }
    case SIGILL:
        return code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
    default:
        return 0;
    }
}

void passOn(int sig, siginfo_t* info, void* uctx)
{
    int i = 0;
    while (i < kSignalCount && kSignals[i] != sig)
        ++i;
    const struct sigaction& prev = previousActions[i < kSignalCount ? i : 0];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction && prev.sa_sigaction != faultHandler) {
        prev.sa_sigaction(sig, info, uctx);
        return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
        prev.sa_handler != nullptr) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: returning re-runs the faulting instruction, which
    // faults again and ends the process with a core.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    if (info && info->si_code <= 0)   // sent, not raised by the processor
        ::raise(sig);
}

thread_local FaultRecord scratchRecord;

void faultHandler(int sig, siginfo_t* info, void* uctx)
{
    GuardFrame* guard = innermostGuard;
    if (!threadEnabled || guard == nullptr) {
        passOn(sig, info, uctx);
        return;
    }
    FaultRecord* rec = guard->record ? guard->record : &scratchRecord;
    std::memset(static_cast<void*>(rec), 0, sizeof *rec);
    rec->signal = sig;
    rec->signalCode = info ? info->si_code : 0;
    rec->code = faultCode(sig, rec->signalCode);
#if defined(__x86_64__)
    auto* uc = static_cast<ucontext_t*>(uctx);
    const greg_t* g = uc->uc_mcontext.gregs;
    rec->rax = g[REG_RAX];
    rec->rbx = g[REG_RBX];
    rec->rcx = g[REG_RCX];
    rec->rdx = g[REG_RDX];
    rec->rsi = g[REG_RSI];
    rec->rdi = g[REG_RDI];
    rec->rip = g[REG_RIP];
    rec->rsp = g[REG_RSP];
    rec->rbp = g[REG_RBP];
    rec->eflags = g[REG_EFL];
    const std::uint64_t csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    rec->cs = static_cast<std::uint16_t>(csgsfs & 0xffff);
    rec->gs = static_cast<std::uint16_t>((csgsfs >> 16) & 0xffff);
    rec->fs = static_cast<std::uint16_t>((csgsfs >> 32) & 0xffff);
    rec->ss = static_cast<std::uint16_t>((csgsfs >> 48) & 0xffff);
    rec->address = rec->rip;
    // Page-fault error code: bit 1 set for a write access.
    if (sig == SIGSEGV && g[REG_TRAPNO] == 14 && (g[REG_ERR] & 2)) {
        rec->isWrite = true;
        rec->writeAddress = reinterpret_cast<std::uint64_t>(info->si_addr);
    }

    // Frame-pointer walk.
    std::uint64_t pc = rec->rip;
    std::uint64_t frame = rec->rbp;
    std::uint64_t pair[2];
    if (!safeRead(pair, reinterpret_cast<const void*>(frame), sizeof pair)) {
        rec->frameWalkBadRead = true;
        rec->frameBadAddress = frame;
    } else {
        while (rec->frameCount < FaultRecord::kMaxFrames) {
            rec->frames[rec->frameCount++] = {pc, frame};
            const std::uint64_t nextFrame = pair[0];
            const std::uint64_t nextPc = pair[1];
            if (nextFrame % 8 != 0 || nextFrame <= frame)
                break;
            if (!safeRead(pair, reinterpret_cast<const void*>(nextFrame), sizeof pair)) {
                rec->frameWalkBadRead = true;
                rec->frameBadAddress = nextFrame;
                break;
            }
            pc = nextPc;
            frame = nextFrame;
        }
    }

    // Raw stack around the stack pointer.
    rec->rawStart = rec->rsp - FaultRecord::kRawBelow;
    for (int row = 0; row < FaultRecord::kRawRows; ++row) {
        const std::uint64_t at = rec->rawStart + static_cast<std::uint64_t>(row) * FaultRecord::kRawRowBytes;
        if (!safeRead(rec->raw + row * FaultRecord::kRawRowBytes, reinterpret_cast<const void*>(at),
                      FaultRecord::kRawRowBytes))
            break;
        rec->rawRowsRead = row + 1;
    }
#else
    (void)uctx;
    rec->address = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
#endif
    siglongjmp(guard->env, 1);
}

} // namespace

void EnableFaultRecovery()
{
    installHandlers();
    if (!altStackMemory) {
        // Large enough for the handler and a stack overflow's fault.
        const std::size_t size = 64 * 1024;
        altStackMemory = std::malloc(size);
        if (altStackMemory) {
            stack_t ss;
            ss.ss_sp = altStackMemory;
            ss.ss_size = size;
            ss.ss_flags = 0;
            ::sigaltstack(&ss, nullptr);
            altStackRelease.armed = true;
        }
    }
    threadEnabled = true;
}

void DisableFaultRecovery()
{
    threadEnabled = false;
    if (altStackMemory) {
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        std::free(altStackMemory);
        altStackMemory = nullptr;
    }
}

bool FaultRecoveryEnabled()
{
    return threadEnabled;
}

bool RunFaultGuarded(const std::function<void()>& work, FaultRecord* record)
{
    GuardFrame frame;
    frame.record = record;
    frame.prev = innermostGuard;
    const std::size_t mark = HeldMutexMark();
    if (sigsetjmp(frame.env, 1) == 0) {
        innermostGuard = &frame;
        try {
            work();
        } catch (...) {
            innermostGuard = frame.prev;
            throw;
        }
        innermostGuard = frame.prev;
        return true;
    }
    // Back from the handler: the work's frames are gone; give back its locks.
    innermostGuard = frame.prev;
    ReleaseHeldSince(mark);
    if (!record)
        (void)scratchRecord;
    return false;
}

bool IsReadable(const void* address, std::size_t size)
{
    unsigned char buf[256];
    auto* p = static_cast<const unsigned char*>(address);
    while (size > 0) {
        std::size_t chunk = size > sizeof buf ? sizeof buf : size;
        if (!safeRead(buf, p, chunk))
            return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace zv
