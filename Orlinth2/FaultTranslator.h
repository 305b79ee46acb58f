// Turns a processor fault on a worker thread into an SException whose
// message is the crash report: fault code and address, registers, call
// stack and raw stack.
//
// On the HTTP and job threads:
//     installFaultTranslator();                 // once, at the thread's start
//     ...
//     try {
//         runTranslated([&] { handleOneRequest(); });
//     } catch (const SException& e) {
//         logCritical(ZV_HERE, "%s", e.getMessage().c_str());
//     }
// After a fault the thread holds none of the mutexes the work had taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "SException.h"
#include "ZvFault.h"

void installFaultTranslator();

// Runs work; a processor fault in it becomes SException (via seTranslator).
void runTranslated(const std::function<void()>& work);

// Logs the fault and throws SException with the report; never returns.
[[noreturn]] void seTranslator(unsigned int code, const zv::FaultRecord& record);

// The report text alone (what seTranslator throws), without logging.
std::string buildCrashReport(const zv::FaultRecord& record, bool logProgress);

// The call-stack section of the report.
std::string describeCallStack(const zv::FaultRecord& record, bool logProgress = false);

// Module path, 1-based segment number and offset of a code address; false
// when no loaded module holds it.
bool getLogicalAddress(std::uint64_t address, char* modulePath, int modulePathSize,
                       unsigned int* section, std::uint64_t* offset);
