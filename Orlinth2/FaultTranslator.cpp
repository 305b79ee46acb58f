// The crash report of a processor fault.  The platform layer records the
// processor state while the faulting stack is intact; this file only
// formats the record, so nothing here reads the faulting thread's memory.
#include "FaultTranslator.h"

#include "LogFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Formats into a 256-byte buffer; vsnprintf truncates longer text, so each report line is at most
// 255 characters.
std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Input address and results of one dl_iterate_phdr walk; found stays false when no loaded segment
// contains the address.
struct SegmentSearch {
    std::uint64_t address;
    const char* path;
    std::uint64_t base;
    unsigned int segment;
    std::uint64_t offset;
    bool found;
};

// Callback run for each loaded object: counts its loadable segments from 1, and for the first
// whose span holds the address records the object name, load base, that count and the offset from
// the segment start; returning 1 ends the walk.
int findSegment(struct dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<SegmentSearch*>(data);
    unsigned int loadIndex = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        ++loadIndex;
        const std::uint64_t start = info->dlpi_addr + ph.p_vaddr;
        // The span uses the larger of memory and file size, so a segment's zero-filled tail counts
        // as inside it.
        const std::uint64_t size = ph.p_memsz > ph.p_filesz ? ph.p_memsz : ph.p_filesz;
        if (s->address >= start && s->address <= start + size) {
            s->path = info->dlpi_name;
            s->base = info->dlpi_addr;
            s->segment = loadIndex;
            s->offset = s->address - start;
            s->found = true;
            return 1;
        }
    }
    return 0;
}

} // namespace

// Returns false when no loaded segment holds the address, leaving all outputs untouched; null
// outputs are skipped, and the path is cut to modulePathSize-1 characters and terminated.
bool getLogicalAddress(std::uint64_t address, char* modulePath, int modulePathSize, unsigned int* section,
                       std::uint64_t* offset)
{
    SegmentSearch s{address, nullptr, 0, 0, 0, false};
    dl_iterate_phdr(findSegment, &s);
    if (!s.found)
        return false;
    std::string path = s.path ? s.path : "";
    if (path.empty()) {
        // The main program reports an empty name; dladdr knows its file.
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fname)
            path = info.dli_fname;
    }
    if (modulePath && modulePathSize > 0) {
        std::strncpy(modulePath, path.c_str(), static_cast<std::size_t>(modulePathSize) - 1);
        modulePath[modulePathSize - 1] = '\0';
    }
    if (section)
        *section = s.segment;
    if (offset)
        *offset = s.offset;
    return true;
}

std::string describeCallStack(const zv::FaultRecord& record, bool logProgress)
{
    std::string text = "\nCall stack:\n";
    text += "Address           Frame             Logical addr          Module\n";
    // With no frames and a failed walk, only the bad address is shown.
    if (record.frameCount == 0 && record.frameWalkBadRead) {
        text += line("Bad Read Ptr 0x%016llX\n", static_cast<unsigned long long>(record.frameBadAddress));
        return text;
    }
    for (int i = 0; i < record.frameCount; ++i) {
        const auto& f = record.frames[i];
        if (logProgress)
            logCritical(ZV_HERE, "Exception Evaluate pFrame=0x%016llx pc=0x%016llx",
                        static_cast<unsigned long long>(f.frame), static_cast<unsigned long long>(f.pc));
        char module[260] = "";
        unsigned int section = 0;
        std::uint64_t offset = 0;
        // A pc outside every loaded object prints as segment 0, offset 0, with no module.
        if (!getLogicalAddress(f.pc, module, sizeof module, &section, &offset)) {
            module[0] = '\0';
            section = 0;
            offset = 0;
        }
        text += line("%016llX  %016llX  %04X:%016llX %s\n", static_cast<unsigned long long>(f.pc),
                     static_cast<unsigned long long>(f.frame), section, static_cast<unsigned long long>(offset),
                     module);
    }
    // A walk that read some frames before failing lists them, then the bad address.
    if (record.frameWalkBadRead && record.frameCount > 0)
        text += line("Bad Read Ptr 0x%016llX\n", static_cast<unsigned long long>(record.frameBadAddress));
    return text;
}

// Builds the text from the record alone: code and fault address, registers, call stack, then raw
// stack.
std::string buildCrashReport(const zv::FaultRecord& r, bool logProgress)
{
    using ull = unsigned long long;
    std::string text;
    text += line("Exception Code 0x%x\n", r.code);
    text += line("Exception IP Address 0x%16.16llx\n", static_cast<ull>(r.address));
    // The write address line appears only for this code, and only when the record marks a write.
    if (r.code == 0xC0000005u && r.isWrite)
        text += line("Write Address 0x%llx\n", static_cast<ull>(r.writeAddress));
    text += "Context Record\n--------------\n";
    text += line("RAX = %16.16llx RBX = %16.16llx RCX = %16.16llx RDX = %16.16llx\n", static_cast<ull>(r.rax),
                 static_cast<ull>(r.rbx), static_cast<ull>(r.rcx), static_cast<ull>(r.rdx));
    text += line("RSI = %16.16llx RDI = %16.16llx RIP = %16.16llx RSP = %16.16llx\n", static_cast<ull>(r.rsi),
                 static_cast<ull>(r.rdi), static_cast<ull>(r.rip), static_cast<ull>(r.rsp));
    text += line("RBP = %16.16llx EFL = %8.8llx CS = %4.4x DS = %4.4x ES = %4.4x\n", static_cast<ull>(r.rbp),
                 static_cast<ull>(r.eflags), r.cs, r.ds, r.es);
    text += line("SS = %4.4x FS = %4.4x GS = %4.4x\n", r.ss, r.fs, r.gs);
    if (logProgress)
        logCritical(ZV_HERE, "Doing Stackwalk");
    text += describeCallStack(r, logProgress);
    if (logProgress)
        logCritical(ZV_HERE, "After Stackwalk");
    text += "\nRaw Stack\n";
    // Rows lie kRawRowBytes apart from rawStart; the first row not read ends the dump with one
    // bad-read line.
    for (int row = 0; row < zv::FaultRecord::kRawRows; ++row) {
        const ull at = static_cast<ull>(r.rawStart) + static_cast<ull>(row) * zv::FaultRecord::kRawRowBytes;
        if (row >= r.rawRowsRead) {
            text += line("Bad Read Ptr 0x%016llX\n", at);
            break;
        }
        // Each row shows six 32-bit words copied from the record's raw bytes.
        std::uint32_t w[6];
        std::memcpy(w, r.raw + row * zv::FaultRecord::kRawRowBytes, sizeof w);
        text += line("0x%16.16llx : %8.8x %8.8x %8.8x %8.8x %8.8x %8.8x\n", at, w[0], w[1], w[2], w[3], w[4], w[5]);
    }
    return text;
}

// Logs a one-line summary first, then throws an SException carrying the full report and the code,
// so callers catch it as an ordinary C++ exception.
void seTranslator(unsigned int code, const zv::FaultRecord& record)
{
    logCritical(ZV_HERE, "%s",
                line("Exception Code: 0x%8.8x Address 0x%16.16llx", code,
                     static_cast<unsigned long long>(record.address))
                    .c_str());
    throw SException(buildCrashReport(record, true), static_cast<int>(code));
}

void installFaultTranslator()
{
    zv::EnableFaultRecovery();
}

// Runs work under the platform guard; when the guard reports a fault, the filled record becomes a
// thrown SException, and otherwise the call returns normally.
void runTranslated(const std::function<void()>& work)
{
    // One record per thread: large, and only one fault is in flight per thread.
    thread_local zv::FaultRecord record;
    if (!zv::RunFaultGuarded(work, &record))
        seTranslator(record.code, record);
}
