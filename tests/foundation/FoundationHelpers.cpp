/*
 * Implements the shared test helpers: a unique temporary folder removed with its contents,
 * whole-file reads and writes, a redirection of the process log for the life of an object, and an
 * environment variable override undone on destruction. It also holds the gtest main for the test
 * binary.
 */
#include "FoundationHelpers.h"

#include "LogFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer that data()
    // gives.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvfoundXXXXXX").string();
    // On failure the object is never built, so nothing is left to remove.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // Copies the whole stream; a file that can't be opened yields an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // Truncates, so afterwards the file holds exactly bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

CapturedLog::CapturedLog()
{
    const std::string cur = theLog->currentPath();
    // Only the folder is kept; when the log had no current path, it is not moved back later.
    oldFolder_ = cur.empty() ? std::string() : std::filesystem::path(cur).parent_path().string();
    setLogEcho(false);
    // dir_ is declared first, so it exists before this body runs and is removed only after the
    // destructor body has moved the log away.
    theLog->moveLog(dir_.path().c_str(), "Captured");
}

CapturedLog::~CapturedLog()
{
    if (!oldFolder_.empty())
        theLog->moveLog(oldFolder_.c_str(), "ZVServer");
}

std::string CapturedLog::text() const
{
    return readFile(dir_.file("Captured.1"));
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    // The old value is copied before setenv can replace the string that getenv pointed to.
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_)
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was unset is unset again rather than set to empty.
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
