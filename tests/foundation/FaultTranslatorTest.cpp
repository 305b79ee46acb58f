/*
 * Checks that hardware faults raised inside runTranslated, on a thread that called
 * installFaultTranslator, come back as SException objects carrying the fault code and a text
 * report, and that the thread then carries on. Each fault test hands one of the faulting functions
 * to runOnWorker, which catches the SException into an Outcome and can run a second unit
 * afterwards. The report tests check the order and shape of the register dump, call stack and raw
 * stack. buildCrashReport and getLogicalAddress are also called directly with hand-made inputs.
 * Other cases show which mutexes stay held after a fault and that ordinary C++ exceptions pass
 * through untouched.
 */
#include "FaultTranslator.h"
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "ZvThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>

namespace {

// Kept out of line and behind volatile so the compiler leaves the faults in,
// and left uninstrumented so a sanitizer build lets the fault reach the
// translator instead of reporting it first.
#define DELIBERATE_FAULT __attribute__((noinline, no_sanitize("address", "undefined", "thread")))

// Read at run time, so the division below cannot be folded away at compile time.
volatile int zeroDivisor = 0;
// The pointer objects are volatile, so they are reloaded on each use and the compiler cannot prove
// their target and drop the faulting access.
int* volatile nullTarget = nullptr;
// An address that lies in no module; the logical address test expects getLogicalAddress to fail
// for the same value.
int* volatile wildTarget = reinterpret_cast<int*>(0x10);

// Stores through the null pointer; the tests expect this to be reported as a write at address 0x0.
DELIBERATE_FAULT void writeThroughNull()
{
    *nullTarget = 1;
}

// Volatile target for the faulting reads, so their results cannot be discarded.
volatile int sink = 0;

DELIBERATE_FAULT void readWild()
{
    // Only reads the bad address, so the report must carry no Write Address line.
    sink = *static_cast<volatile int*>(wildTarget);
}

DELIBERATE_FAULT void divideByZero()
{
    // The tests expect this fault to report a code of its own, different from the one the bad
    // pointer accesses get.
    sink = 10 / zeroDivisor;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Recurses until the stack runs out; the test expects the same exception code as the bad pointer
// accesses.
DELIBERATE_FAULT int recurseForever(int depth)
{
    // Each frame holds 256 bytes, so the stack is used up in fewer calls.
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    // Adding pad[0] after the call returns keeps the call out of tail position, so every level
    // keeps its own frame.
    return recurseForever(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

// caught is set only when an SException reached the catch, and its message and code are copied out
// with it.
struct Outcome {
    bool caught = false;
    std::string report;
    int code = 0;
};

// Runs one unit of work on a worker thread that has the translator, the way
// the HTTP and job threads do, then a second unit to show the thread goes on.
Outcome runOnWorker(const std::function<void()>& work, bool* secondUnitRan = nullptr)
{
    // Filled in on the worker through the reference capture; Join below ends the worker before out
    // is returned, so the lambda's references never outlive it.
    Outcome out;
    zv::WorkerThread worker("faulty", [&] {
        // Installed on the thread that will fault, before any unit runs.
        installFaultTranslator();
        try {
            runTranslated(work);
        } catch (const SException& e) {
            out.caught = true;
            out.report = e.getMessage();
            out.code = e.getCode();
        }
        // Runs only when the caller passed a flag; setting it proves that the same thread ran
        // another translated unit after the fault.
        if (secondUnitRan)
            runTranslated([&] { *secondUnitRan = true; });
    });
    worker.Join();
    return out;
}

class FaultTranslatorTest : public ::testing::Test
{
protected:
    // Keeps log output off standard output for these tests.
    void SetUp() override { setLogEcho(false); }
};

TEST_F(FaultTranslatorTest, WriteThroughNullBecomesSExceptionAndTheThreadGoesOn)
{
    // Redirects the process log so the lines the translator logged can be searched after the run.
    CapturedLog captured;
    bool second = false;
    const Outcome o = runOnWorker(writeThroughNull, &second);
    ASSERT_TRUE(o.caught);
    EXPECT_TRUE(second);
    // Compared as unsigned because 0xC0000005 is larger than the largest int.
    EXPECT_EQ(static_cast<unsigned>(o.code), 0xC0000005u);
    EXPECT_NE(o.report.find("Exception Code 0xc0000005\n"), std::string::npos) << o.report;
    // A null write reports the written address, printed as 0x0.
    EXPECT_NE(o.report.find("Write Address 0x0\n"), std::string::npos) << o.report;
    // Besides the report, the translator logs the code and address and brackets the stack walk
    // with its own lines.
    EXPECT_TRUE(captured.contains("\nException Code: 0xc0000005 Address 0x"));
    EXPECT_TRUE(captured.contains("\nDoing Stackwalk"));
    EXPECT_TRUE(captured.contains("\nAfter Stackwalk"));
}

TEST_F(FaultTranslatorTest, ReportHasTheRegisterLayoutCallStackAndRawStack)
{
    const Outcome o = runOnWorker([] { readWild(); });
    ASSERT_TRUE(o.caught);
    const std::string& r = o.report;
    // The read fault must not be described as a write.
    EXPECT_EQ(r.find("Write Address"), std::string::npos) << "a read is no write";
    const char* const ordered[] = {
        "Exception Code 0xc0000005\n",
        "Exception IP Address 0x",
        "Context Record\n--------------\n",
        "RAX = ", " RBX = ", " RCX = ", " RDX = ",
        "\nRSI = ", " RDI = ", " RIP = ", " RSP = ",
        "\nRBP = ", " EFL = ", " CS = ", " DS = ", " ES = ",
        "\nSS = ", " FS = ", " GS = ",
        "\nCall stack:\nAddress",
        "\nRaw Stack\n",
    };
    // Each piece is searched from where the previous one was found, so the loop checks order as
    // well as presence.
    std::size_t at = 0;
    for (const char* piece : ordered) {
        const std::size_t found = r.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n" << r;
        at = found;
    }
    // Registers are printed as 16 hex digits, EFL as 8 and segment registers as 4, all lower case,
    // over four lines.
    const std::regex regs("RAX = [0-9a-f]{16} RBX = [0-9a-f]{16} RCX = [0-9a-f]{16} RDX = [0-9a-f]{16}\n"
                          "RSI = [0-9a-f]{16} RDI = [0-9a-f]{16} RIP = [0-9a-f]{16} RSP = [0-9a-f]{16}\n"
                          "RBP = [0-9a-f]{16} EFL = [0-9a-f]{8} CS = [0-9a-f]{4} DS = [0-9a-f]{4} ES = [0-9a-f]{4}\n"
                          "SS = [0-9a-f]{4} FS = [0-9a-f]{4} GS = [0-9a-f]{4}\n");
    EXPECT_TRUE(std::regex_search(r, regs)) << r;
    // One raw stack row: its address, then six 8-digit groups.
    const std::regex row("0x[0-9a-f]{16} : ([0-9a-f]{8} ){5}[0-9a-f]{8}\n");
    const auto rows = std::distance(std::sregex_iterator(r.begin(), r.end(), row), std::sregex_iterator());
    // The test expects exactly 43 such rows for this fault.
    EXPECT_EQ(rows, 43) << r;
    // The first call-stack row names the faulting instruction and its module.
    const std::regex frame("\n([0-9A-F]{16})  [0-9A-F]{16}  [0-9A-F]{4}:[0-9A-F]{16} "
                           "\\S*foundation_fault_translator_test\n");
    EXPECT_TRUE(std::regex_search(r, frame)) << r;
}

TEST_F(FaultTranslatorTest, DivisionByZeroHasItsOwnCode)
{
    const Outcome o = runOnWorker([] { divideByZero(); });
    ASSERT_TRUE(o.caught);
    EXPECT_EQ(static_cast<unsigned>(o.code), 0xC0000094u);
    EXPECT_NE(o.report.find("Exception Code 0xc0000094\n"), std::string::npos);
}

TEST_F(FaultTranslatorTest, StackOverflowIsCaughtToo)
{
    const Outcome o = runOnWorker([] { recurseForever(0); });
    ASSERT_TRUE(o.caught);
    EXPECT_NE(o.report.find("Exception Code 0xc0000005\n"), std::string::npos);
}

TEST_F(FaultTranslatorTest, AfterAFaultTheThreadHoldsNoneOfTheLocksItTook)
{
    // registry is taken twice by the worker below, so it reaches depth two before the fault.
    MutexHandle registry = createMutex();
    MutexHandle database = createMutex();
    const Outcome o = runOnWorker([&] {
        MutexLock outer(database, 0);
        outer.lock(0, __FILE__, __LINE__);
        MutexLock inner(registry, 0);
        inner.lock(0, __FILE__, __LINE__);
        MutexLock again(registry, 0);
        again.lock(0, __FILE__, __LINE__);
        // Faults while three MutexLock levels are held on two mutexes.
        writeThroughNull();
    });
    ASSERT_TRUE(o.caught);
    // After the fault neither mutex has an owner, including both levels of the twice-taken one.
    EXPECT_EQ(registry->Owner(), 0);
    EXPECT_EQ(database->Owner(), 0);
    // The test thread can take registry once and release it once, so no depth was left over.
    EXPECT_EQ(registry->Lock(0), 0);
    EXPECT_TRUE(registry->Release());
    delete registry;
    delete database;
}

TEST_F(FaultTranslatorTest, LocksTakenBeforeTheGuardStayWithTheirOwner)
{
    MutexHandle m = createMutex();
    // Starts at -1, so a worker that never reaches the read cannot pass the check.
    long ownerAfter = -1;
    zv::WorkerThread worker("outer", [&] {
        installFaultTranslator();
        MutexLock held(m, 0);
        held.lock(0, __FILE__, __LINE__);
        try {
            // The lock above was taken outside runTranslated, so the fault must leave it held.
            runTranslated(writeThroughNull);
        } catch (const SException&) {
        }
        // Read while held is still in scope.
        ownerAfter = m->Owner();
    });
    worker.Join();
    EXPECT_NE(ownerAfter, 0);
    EXPECT_EQ(m->Owner(), 0);   // released by its own scoped lock afterwards
    delete m;
}

TEST_F(FaultTranslatorTest, OrdinaryExceptionsPassThroughUnchanged)
{
    std::string what;
    zv::WorkerThread worker("thrower", [&] {
        installFaultTranslator();
        try {
            runTranslated([] { throw std::runtime_error("plain failure"); });
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
    });
    worker.Join();
    // The exception arrives with its own type and message, not as an SException.
    EXPECT_EQ(what, "plain failure");
}

TEST_F(FaultTranslatorTest, ReportFormatterStopsAtUnreadableMemory)
{
    zv::FaultRecord r;
    // Zeroes every field first, so only the fields set below differ from zero.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.code = 0xC0000005u;
    r.address = 0x401000;
    r.rsp = 0x7ffc00001000;
    // Worked example: rsp 0x7ffc00001000 minus 512 gives rawStart 0x7ffc00000e00, the address of
    // the first raw row.
    r.rawStart = r.rsp - 512;
    // Two rows are read, at 0x7ffc00000e00 and 0x7ffc00000e18 (24 bytes apart); the third, at
    // 0x7ffc00000e30, is reported as a bad read that ends the dump.
    r.rawRowsRead = 2;
    // Marks the call-stack walk as stopped by an unreadable address, which the report prints as a
    // Bad Read Ptr line right after the column header.
    r.frameWalkBadRead = true;
    r.frameBadAddress = 0x1234;
    const std::string report = buildCrashReport(r, false);
    EXPECT_NE(report.find("\nCall stack:\nAddress           Frame             Logical addr          Module\n"
                          "Bad Read Ptr 0x0000000000001234\n"),
              std::string::npos)
        << report;
    // Two readable rows, then the unreadable third one ends the dump.
    EXPECT_NE(report.find("\nRaw Stack\n0x00007ffc00000e00 : 00000000"), std::string::npos) << report;
    EXPECT_NE(report.find("0x00007ffc00000e18 : "), std::string::npos);
    // 32 characters: 15 for the prefix, 16 upper-case digits and the newline.
    EXPECT_EQ(report.substr(report.size() - 32), "Bad Read Ptr 0x00007FFC00000E30\n");
}

TEST_F(FaultTranslatorTest, LogicalAddressNamesTheModuleOfCode)
{
    char module[260];
    unsigned int section = 0;
    std::uint64_t offset = 0;
    // A function of this test binary must resolve to the binary's own module, in a section
    // numbered from 1.
    ASSERT_TRUE(getLogicalAddress(reinterpret_cast<std::uint64_t>(&divideByZero), module, sizeof module, &section,
                                  &offset));
    EXPECT_NE(std::string(module).find("foundation_fault_translator_test"), std::string::npos) << module;
    EXPECT_GE(section, 1u);
    // 0x10 lies in no module, so the call reports failure.
    EXPECT_FALSE(getLogicalAddress(0x10, module, sizeof module, &section, &offset));
}

} // namespace
