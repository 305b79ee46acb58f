// Shared by the database tests: the runtime folder (which holds the blank
// template), fresh tournament files in the test's own data folder, an
// independent look into a file with the plain SQLite API, md5sum, and the
// log text written while a test ran.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace dbtest {

// The test's data folder (APPDATA/Kestavar/Zorvane), with a trailing "/".
std::string DataFolder();
// Makes the staged runtime folder the working folder, so that
// "data/ZorvaneBlank3.sdb" is found as the program finds it.
void EnterRuntimeFolder();
// A copy of the blank template under name in the data folder; returns its path.
std::string FreshCopy(const std::string& name);
// A unique file name in the data folder (nothing created).
std::string NewPath(const std::string& stem);

// Rows of a query run with the plain sqlite3 API; every value as text
// ("<null>" for NULL).
std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql);
std::string QueryOne(const std::string& path, const std::string& sql);
void Exec(const std::string& path, const std::string& sql);

// md5sum of the bytes, as 32 lower-case hexadecimal characters.
std::string Md5sum(const std::string& bytes);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// What the log received after this object was made.
class LogWatch
{
public:
    LogWatch();
    std::string Text() const;
    bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
    int Count(const std::string& s) const;

private:
    std::string path_;
    long start_;
};

} // namespace dbtest
