// Helpers shared by the recording and drive-exchange tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

// A fresh empty folder under the test's temporary area.
std::string MakeTempFolder(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);   // sorted names, without "." and ".."

// Runs a program with an argument list (no shell); returns its exit status
// and its standard output in *out.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);

// What Python's wave module reads from a file: "channels width rate frames",
// or the error it raised.
std::string PythonWaveInfo(const std::string& path);

// The bytes that the process-wide log gained since `mark` (a size taken with LogSize()).
std::uintmax_t LogSize();
std::string LogSince(std::uintmax_t mark);

} // namespace zvtest
