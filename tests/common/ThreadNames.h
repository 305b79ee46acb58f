// Test helper: the names of this process's threads, as the kernel shows
// them (a worker names itself as it starts, zv::WorkerThread from its name).
// A test that must show a worker has been joined waits for its name to go.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "WaitUntil.h"

namespace zv_test {

inline std::multiset<std::string> ThreadNames()
{
    std::multiset<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.insert(name);
    }
    return names;
}

inline std::size_t ThreadsNamed(const std::string& name)
{
    return ThreadNames().count(name);
}

// True once exactly `count` threads carry the name.  A joined thread can
// still be listed for a moment: pthread_join returns when the kernel clears
// the thread's id, a little before the thread leaves /proc/self/task.  A
// thread that was never joined stays listed, and the wait fails.
inline bool ThreadsNamedBecome(const std::string& name, std::size_t count)
{
    return WaitUntil([&] { return ThreadsNamed(name) == count; });
}

} // namespace zv_test
