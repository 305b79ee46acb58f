// Test helper: the names of this process's threads, as the kernel shows
// them (a worker names itself as it starts, zv::WorkerThread from its name).
// A test that must show a worker has been joined looks for its name.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

} // namespace zv_test
